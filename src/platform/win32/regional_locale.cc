#include "platform/win32/regional_locale.h"

#include "platform/win32/win32_support.h"

namespace qv::platform::win32 {
namespace {

// One locale value of the user's locale into `*out`; left as it is when the
// locale has none.
void Take(LCTYPE type, std::string* out) {
  wchar_t buffer[128];
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, static_cast<int>(std::size(buffer)));
  if (n > 1) *out = Narrow(std::wstring_view(buffer, static_cast<size_t>(n - 1)));
}

}  // namespace

RegionalSettings UserLocaleSettings() {
  RegionalSettings rs = RegionalSettings::UnitedStates();
  Take(LOCALE_SSHORTDATE, &rs.short_date);
  Take(LOCALE_SLONGDATE, &rs.long_date);
  Take(LOCALE_STIMEFORMAT, &rs.time_format);
  // A 24-hour locale has no designators: empty, as the locale gives them.
  for (auto [type, out] : {std::pair{LOCALE_S1159, &rs.am}, std::pair{LOCALE_S2359, &rs.pm}}) {
    wchar_t buffer[32];
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, static_cast<int>(std::size(buffer)));
    if (n > 0) *out = Narrow(std::wstring_view(buffer, static_cast<size_t>(n - 1)));
  }
  Take(LOCALE_SDATE, &rs.date_separator);
  Take(LOCALE_STIME, &rs.time_separator);
  Take(LOCALE_STHOUSAND, &rs.thousands_separator);
  Take(LOCALE_SDECIMAL, &rs.decimal_separator);
  for (int m = 0; m < 12; ++m) {
    Take(LOCALE_SMONTHNAME1 + m, &rs.month_names[m]);
    Take(LOCALE_SABBREVMONTHNAME1 + m, &rs.month_abbrevs[m]);
  }
  // The locale counts its days from Monday; ours from Sunday.
  for (int d = 0; d < 7; ++d) {
    Take(LOCALE_SDAYNAME1 + d, &rs.day_names[(d + 1) % 7]);
    Take(LOCALE_SABBREVDAYNAME1 + d, &rs.day_abbrevs[(d + 1) % 7]);
  }
  return rs;
}

}  // namespace qv::platform::win32
