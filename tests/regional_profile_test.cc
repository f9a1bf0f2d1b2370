/*
 * Tests how regional settings load from win.ini's [intl] section. With no file the United States
 * defaults apply, and each key replaces its own default. The older iTime, iTLZero and sTime keys
 * build a time format. A value that is no setting of its kind is refused with one problem line
 * while the defaults stay. DateToText, FormatDate and ParseDate confirm that the loaded settings
 * are the ones dates are printed and read with.
 */
#include "platform/regional_profile.h"

#include "runtime/date.h"
#include "test_support.h"

namespace qv::platform {
namespace {

using qv::testing::TestPlatform;
using qv::testing::WriteFile;

TEST(RegionalProfile, UnitedStatesWithAFourDigitYearByDefault) {
  TestPlatform tp;
  RegionalSettings rs = LoadRegionalSettings(*tp.platform);
  EXPECT_EQ(rs.short_date, "M/d/yyyy");
  EXPECT_EQ(rs.long_date, "dddd, MMMM dd, yyyy");
  EXPECT_EQ(rs.time_format, "h:mm:ss tt");
  EXPECT_EQ(rs.am, "AM");
  EXPECT_EQ(rs.thousands_separator, ",");
}

TEST(RegionalProfile, IntlKeysReplaceTheDefaults) {
  TestPlatform tp;
  WriteFile(tp.WinIni(),
            "[intl]\r\nsShortDate=dd.MM.yyyy\r\nsLongDate=dddd, d. MMMM yyyy\r\nsTimeFormat=HH:mm:ss\r\n"
            "s1159=\r\ns2359=\r\nsDate=.\r\nsThousand=.\r\nsDecimal=,\r\n");
  RegionalSettings rs = LoadRegionalSettings(*tp.platform);
  EXPECT_EQ(rs.short_date, "dd.MM.yyyy");
  EXPECT_EQ(rs.time_format, "HH:mm:ss");
  EXPECT_EQ(rs.am, "");
  EXPECT_EQ(rs.pm, "");
  EXPECT_EQ(rs.date_separator, ".");
  EXPECT_EQ(rs.decimal_separator, ",");
  // 36136.9375 is day 36136 plus 0.9375 of a day, and 0.9375 × 24 = 22.5 hours. So the moment is
  // 22:30, printed with the day-first pattern and the 24-hour clock.
  EXPECT_EQ(DateToText(36136.9375, rs), "07.12.1998 22:30:00");
  EXPECT_EQ(ParseDate("07.12.1998", rs, 2026), 36136);
}

// As the expected format shows, iTime=1 and iTLZero=1 give a 24-hour hour with a leading zero, and
// sTime=. becomes the separator.
TEST(RegionalProfile, OlderTimeKeys) {
  TestPlatform tp;
  WriteFile(tp.WinIni(), "[intl]\r\niTime=1\r\niTLZero=1\r\nsTime=.\r\n");
  EXPECT_EQ(LoadRegionalSettings(*tp.platform).time_format, "HH.mm.ss");
}

// Garbage in win.ini must not print every date wrongly: each value that is no
// setting of its kind keeps the default, and is named once.
TEST(RegionalProfile, ValuesThatAreNoSettingsKeepTheDefaults) {
  const struct {
    const char* key;
    std::string value;
  } bad[] = {
      {"sShortDate", "zzz"},         {"sShortDate", "M/d"},          {"sShortDate", "M/d/yyyy 9"},
      {"sShortDate", "'M/d/yyyy"},   {"sLongDate", std::string("\x01\x02", 2)},
      {"sTimeFormat", "ss"},         {"sTimeFormat", "h:mm tt qq"},  {"s1159", "12"},
      {"s2359", std::string(16, 'P')}, {"sDate", "9"},               {"sDate", "abc"},
      {"sDate", ""},                 {"sTime", "::::"},              {"sThousand", "1"},
      {"sDecimal", ","},             {"iTime", "2"},
  };
  // Each bad value gets its own platform and win.ini, so exactly one problem is expected per run.
  for (const auto& c : bad) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    TestPlatform tp;
    WriteFile(tp.WinIni(), "[intl]\r\n" + std::string(c.key) + "=" + c.value + "\r\n");
    std::vector<std::string> problems;
    const RegionalSettings rs = LoadRegionalSettings(*tp.platform, &problems);
    EXPECT_EQ(DateToText(36136.9375, rs), "12/7/1998 10:30:00 PM");
    EXPECT_EQ(FormatDate(36136.9375, "Long Date", rs), "Monday, December 07, 1998");
    ASSERT_EQ(problems.size(), 1u);
    // rfind at position 0 checks that the problem starts with the file, section, key, quoted value
    // and the words "is not".
    EXPECT_EQ(problems[0].rfind(tp.WinIni() + " [intl] " + c.key + " \"" + c.value + "\" is not ", 0), 0u)
        << problems[0];
  }
  // Real settings of other places are no problem.
  TestPlatform tp;
  WriteFile(tp.WinIni(),
            "[intl]\r\nsShortDate=yyyy-MM-dd\r\nsLongDate=dddd d 'de' MMMM 'de' yyyy\r\n"
            "sTimeFormat=H' h 'mm\r\ns1159=a.m.\r\ns2359=p.m.\r\nsThousand=\r\nsDecimal=,\r\n");
  std::vector<std::string> problems;
  LoadRegionalSettings(*tp.platform, &problems);
  EXPECT_EQ(problems, std::vector<std::string>{});
}

}  // namespace
}  // namespace qv::platform
