// The number formatter: counts and sizes with the user's thousands separator,
// and elapsed seconds in the fixed-point form "00000.000000".
// It belongs to the kit, its one user (the trace monitor's lines and the
// system report), so the kit needs nothing from the common helpers.
#pragma once

#include <string>

#include "platform/platform.h"

namespace qv {

class NumberFormat {
 public:
  explicit NumberFormat(platform::Platform& platform) : platform_(platform) {}

  // An empty `form` selects the whole-number form: values above 999 get the
  // thousands separator at up to three places ("1,234,567"; 1234567890123
  // gives "1234,567,890,123"). Any other `form` selects the fixed-point form
  // with five integer and six decimal places ("00012.500000"), meant for
  // values from 0 up to 100000; other values give some text, never an error.
  // The separators come from the Windows profile's [INTL] keys "sThousand"
  // and "sDecimal", one character each, read once per run (again while empty).
  std::string FormatThousands(double value, const std::string& form);

 private:
  platform::Platform& platform_;
  std::string thousands_;
  std::string decimal_;
};

}  // namespace qv
