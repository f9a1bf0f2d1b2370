/*
 * Checks NumberFormat::FormatThousands in two forms. An empty form groups whole numbers with a
 * thousands separator, and "x" writes fixed point. Both separators are read from the [intl]
 * section of the Windows profile, which is kept after the first nonempty read.
 */
#include "stayrix/FormatThousands.h"

#include <string>

#include "test_support.h"

namespace qv {
namespace {

using qv::testing::TestPlatform;
using qv::testing::WriteFile;

TEST(FormatThousands, WholeNumbersAndFixedPoint) {
  TestPlatform tp;
  NumberFormat nf(*tp.platform);
  // The table expects at most three separators (1234567890123 keeps 1234 at the front) and no
  // grouping for a negative value; "x" pads to five integer digits and six decimals, so 12.5 gives
  // 00012.500000.
  const struct {
    double value;
    const char* form;
    const char* expected;
  } cases[] = {
      {1000, "", "1,000"},           {1234567, "", "1,234,567"},
      {999, "", "999"},              {12345678, "", "12,345,678"},
      {1234567890123, "", "1234,567,890,123"},
      {-1234567, "", "-1234567"},   {0, "", "0"},
      {12.5, "x", "00012.500000"},   {0.25, "x", "00000.250000"},
      {3, "x", "00003.000000"},      {0, "x", "00000.000000"},
      {3.14159, "x", "00003.141590"}, {99999.999999, "x", "99999.999999"},
      {0.000021, "x", "00000.000021"},  // written with an exponent by the plain form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(nf.FormatThousands(c.value, c.form), c.expected);
  }
  // Outside the fixed-point range: some text, no failure.
  for (double v : {-3.0, 123456.5, 1e20, 1e-9, -1e300})
    EXPECT_FALSE(nf.FormatThousands(v, "x").empty());
}

TEST(FormatThousands, SeparatorsFromTheWindowsProfile) {
  TestPlatform tp;
  // sDecimal ",;" is cut to its first character, so the decimal mark is ",".
  WriteFile(tp.WinIni(), "[intl]\r\nsThousand=.\r\nsDecimal=,;\r\n");
  NumberFormat nf(*tp.platform);
  EXPECT_EQ(nf.FormatThousands(1234567, ""), "1.234.567");
  EXPECT_EQ(nf.FormatThousands(12.5, "x"), "00012,500000");  // cut to one character
  // Rewriting the profile has no effect once a nonempty separator has been read: 1000 still gives
  // "1.000".
  WriteFile(tp.WinIni(), "[intl]\r\nsThousand='\r\n");
  EXPECT_EQ(nf.FormatThousands(1000, ""), "1.000");  // read once per run
}

TEST(FormatThousands, AnEmptySeparatorIsReadAgainOnEveryCall) {
  TestPlatform tp;
  // An empty or blank sThousand means no grouping and is not kept, so each call reads the profile
  // again and the later "_" takes effect.
  WriteFile(tp.WinIni(), "[intl]\r\nsThousand=\r\n");
  NumberFormat nf(*tp.platform);
  EXPECT_EQ(nf.FormatThousands(1234567, ""), "1234567");
  WriteFile(tp.WinIni(), "[intl]\r\nsThousand= \r\n");
  EXPECT_EQ(nf.FormatThousands(1234567, ""), "1234567");  // a blank reads as empty too
  WriteFile(tp.WinIni(), "[intl]\r\nsThousand=_\r\n");
  EXPECT_EQ(nf.FormatThousands(1234567, ""), "1_234_567");
}

}  // namespace
}  // namespace qv
