// Regional settings from the Windows profile's [intl] section.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/regional.h"

namespace qv::platform {

// The user's own settings (Platform::UserRegionalSettings), each replaced by
// its [intl] key when present:
// sShortDate, sLongDate, sTimeFormat (or iTime, iTLZero and sTime), s1159,
// s2359, sDate, sTime, sThousand, sDecimal. A present empty designator stays
// empty (24-hour locales leave them blank). A value that is no valid setting
// of its kind (a picture without a day, a separator of digits, binary
// garbage) keeps the default instead, and adds a line to `problems` naming
// the file, the key, the value and the default used.
RegionalSettings LoadRegionalSettings(Platform& platform,
                                      std::vector<std::string>* problems = nullptr);

}  // namespace qv::platform
