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
  EXPECT_EQ(DateToText(36136.9375, rs), "07.12.1998 22:30:00");
  EXPECT_EQ(ParseDate("07.12.1998", rs, 2026), 36136);
}

TEST(RegionalProfile, OlderTimeKeys) {
  TestPlatform tp;
  WriteFile(tp.WinIni(), "[intl]\r\niTime=1\r\niTLZero=1\r\nsTime=.\r\n");
  EXPECT_EQ(LoadRegionalSettings(*tp.platform).time_format, "HH.mm.ss");
}

}  // namespace
}  // namespace qv::platform
