// Regional settings from the Windows profile's [intl] section.
#pragma once

#include "platform/platform.h"
#include "runtime/regional.h"

namespace qv::platform {

// The United States defaults, each replaced by its [intl] key when present:
// sShortDate, sLongDate, sTimeFormat (or iTime, iTLZero and sTime), s1159,
// s2359, sDate, sTime, sThousand, sDecimal. A present empty designator stays
// empty (24-hour locales leave them blank).
RegionalSettings LoadRegionalSettings(Platform& platform);

}  // namespace qv::platform
