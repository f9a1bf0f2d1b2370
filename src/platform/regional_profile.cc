#include "platform/regional_profile.h"

#include <string>

namespace qv::platform {
namespace {

constexpr size_t kBuffer = 256;
// Stands for "key missing": no real setting holds a NUL character.
const std::string kMissing(1, '\0');

bool Read(Platform& p, const char* key, std::string* out) {
  std::string v = p.GetProfileString("intl", key, kMissing, kBuffer);
  if (v == kMissing) return false;
  *out = v;
  return true;
}

}  // namespace

RegionalSettings LoadRegionalSettings(Platform& platform) {
  RegionalSettings rs = RegionalSettings::UnitedStates();
  Read(platform, "sShortDate", &rs.short_date);
  Read(platform, "sLongDate", &rs.long_date);
  Read(platform, "s1159", &rs.am);
  Read(platform, "s2359", &rs.pm);
  Read(platform, "sDate", &rs.date_separator);
  Read(platform, "sTime", &rs.time_separator);
  Read(platform, "sThousand", &rs.thousands_separator);
  Read(platform, "sDecimal", &rs.decimal_separator);
  if (!Read(platform, "sTimeFormat", &rs.time_format)) {
    // Older profiles describe the time format by its parts.
    std::string i_time, i_tlzero;
    bool has_time = Read(platform, "iTime", &i_time);
    bool has_zero = Read(platform, "iTLZero", &i_tlzero);
    if (has_time || has_zero) {
      bool h24 = i_time == "1";
      std::string hour = h24 ? "H" : "h";
      if (i_tlzero == "1") hour += hour;
      rs.time_format = hour + rs.time_separator + "mm" + rs.time_separator + "ss" + (h24 ? "" : " tt");
    }
  }
  return rs;
}

}  // namespace qv::platform
