// Regional settings on Windows: the user's locale as the platform's locale
// functions give it, with win.ini's [intl] keys laid over it.
// First: it includes the platform's headers and undoes their macros.
#include "platform/win32/win32_support.h"

#include <string>

#include "platform/regional_profile.h"
#include "test_support.h"

namespace qv::platform {
namespace {

using qv::testing::TempDir;
using qv::testing::WriteFile;

std::string LocaleValue(LCTYPE type) {
  wchar_t buffer[128];
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 128);
  return n > 0 ? win32::Narrow(std::wstring_view(buffer, static_cast<size_t>(n - 1))) : "";
}

TEST(RegionalLocale, TheUsersLocaleUnderWinIniIntl) {
  TempDir dir;
  auto platform = MakeSystemPlatform({dir.path(), std::nullopt});
  const RegionalSettings locale = platform->UserRegionalSettings();
  EXPECT_EQ(locale.short_date, LocaleValue(LOCALE_SSHORTDATE));
  EXPECT_EQ(locale.long_date, LocaleValue(LOCALE_SLONGDATE));
  EXPECT_EQ(locale.am, LocaleValue(LOCALE_S1159));
  EXPECT_EQ(locale.decimal_separator, LocaleValue(LOCALE_SDECIMAL));
  EXPECT_EQ(locale.month_names[11], LocaleValue(LOCALE_SMONTHNAME12));
  // The locale's week starts on Monday, ours on Sunday.
  EXPECT_EQ(locale.day_names[0], LocaleValue(LOCALE_SDAYNAME7));
  EXPECT_EQ(locale.day_abbrevs[1], LocaleValue(LOCALE_SABBREVDAYNAME1));

  WriteFile(dir / "win.ini", "[intl]\r\nsLongDate=d MMMM yyyy\r\nsThousand=.\r\n");
  const RegionalSettings settings = LoadRegionalSettings(*platform);
  EXPECT_EQ(settings.long_date, "d MMMM yyyy");
  EXPECT_EQ(settings.thousands_separator, ".");
  EXPECT_EQ(settings.short_date, locale.short_date);  // no key: the locale's
}

}  // namespace
}  // namespace qv::platform
