// The regional settings of the user's locale, as the platform's locale
// functions give them: what win.ini's [intl] keys are laid over.
#pragma once

#include "runtime/regional.h"

namespace qv::platform::win32 {

// The settings of the user's default locale. A setting the locale cannot
// give keeps the United States value.
RegionalSettings UserLocaleSettings();

}  // namespace qv::platform::win32
