// Regional settings: how dates, times and numbers are written and read.
//
// One place holds them; tests build them explicitly and never depend on the
// machine's locales. The platform layer fills them from the Windows profile's
// [intl] keys (platform/regional_profile.h).
#pragma once

#include <array>
#include <string>

namespace qv {

struct RegionalSettings {
  // Pictures in the platform's locale notation: d dd ddd dddd, M MM MMM MMMM,
  // y yy yyyy, h hh (12-hour), H HH (24-hour), m mm, s ss, t tt, 'quoted text'.
  std::string short_date = "M/d/yyyy";
  std::string long_date = "dddd, MMMM dd, yyyy";
  std::string time_format = "h:mm:ss tt";
  std::string am = "AM";
  std::string pm = "PM";
  std::string date_separator = "/";
  std::string time_separator = ":";
  std::string thousands_separator = ",";
  std::string decimal_separator = ".";
  // January first.
  std::array<std::string, 12> month_names = {"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  std::array<std::string, 12> month_abbrevs = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Sunday first.
  std::array<std::string, 7> day_names = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  std::array<std::string, 7> day_abbrevs = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

  // United States English with a four-digit short-date year: the defaults above.
  static RegionalSettings UnitedStates() { return {}; }
};

}  // namespace qv
