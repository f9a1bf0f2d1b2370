#include "stayrix/FormatThousands.h"

#include <cstdio>

#include "runtime/ascii.h"
#include "runtime/convert.h"

namespace qv {

std::string NumberFormat::FormatThousands(double value, const std::string& form) {
  // A buffer of two characters: one for the separator and one for the terminator.
  if (thousands_.empty()) thousands_ = platform_.GetProfileString("INTL", "sThousand", ",", 2);
  if (decimal_.empty()) decimal_ = platform_.GetProfileString("INTL", "sDecimal", ".", 2);

  std::string s(TrimBlanks(Str(value)));
  if (form.empty()) {
    if (value > 999) {
      if (s.size() > 3) s.insert(s.size() - 3, thousands_);
      if (s.size() > 7) s.insert(s.size() - 7, thousands_);
      if (s.size() > 11) s.insert(s.size() - 11, thousands_);
    }
    return s;
  }

  // The plain form writes very small and very large values with an exponent,
  // which the fixed-point shape cannot hold: write them out in full instead.
  if (s.find('E') != std::string::npos) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.15f", value);
    s = buf;
  }
  if (s.find('.') == std::string::npos) s += '.';
  s = "00000" + s + "000000";
  size_t point = s.find('.');  // at least 5 characters in, past the zeros put in front
  std::string out = s.substr(point - 5, 6) + s.substr(point + 1, 6);
  out.replace(5, 1, decimal_);
  return out;
}

}  // namespace qv
