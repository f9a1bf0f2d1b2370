/*
 * Tests CInt, CLng, Val and Str from the runtime conversions. This covers rounding and range
 * checks when a double becomes a 16- or 32-bit integer, reading integers and leading numbers from
 * text, and the plain text form of numbers. Failures are caught as RuntimeError and compared by
 * error number.
 */
#include "runtime/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "runtime/errors.h"

namespace qv {
namespace {

// Runs `call` and returns the number of the RuntimeError it throws, or 0 when it returns normally.
// Any other exception passes through.
int ErrorOf(auto&& call) {
  try {
    call();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

TEST(Convert, IntegersRoundHalfToEvenAndOverflow) {
  // Halves round to the even neighbour: 2.5 gives 2 and 1.5 gives 2. The range is checked after
  // rounding, so 32767.4 fits 16 bits but 32767.5 rounds to 32768 and overflows. NaN and infinity
  // overflow both widths.
  const struct {
    double value;
    std::optional<int> int16;  // nothing: Overflow
    std::optional<long long> int32;
  } cases[] = {
      {0.5, 0, 0},         {1.5, 2, 2},         {2.5, 2, 2},     {-2.5, -2, -2},
      {2.4999, 2, 2},      {32767.4, 32767, 32767}, {32767.5, std::nullopt, 32768},
      {-32768.5, -32768, -32768}, {-32768.6, std::nullopt, -32769},
      {2147483647.4, std::nullopt, 2147483647}, {2147483647.5, std::nullopt, std::nullopt},
      {NAN, std::nullopt, std::nullopt}, {INFINITY, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    if (c.int16) EXPECT_EQ(CInt(c.value), *c.int16);
    else EXPECT_EQ(ErrorOf([&] { CInt(c.value); }), kErrOverflow);
    if (c.int32) EXPECT_EQ(CLng(c.value), *c.int32);
    else EXPECT_EQ(ErrorOf([&] { CLng(c.value); }), kErrOverflow);
  }
}

TEST(Convert, TextToIntegers) {
  EXPECT_EQ(CInt(" 42 "), 42);
  EXPECT_EQ(CInt("-7"), -7);
  EXPECT_EQ(CInt("12.5"), 12);
  EXPECT_EQ(CInt("1e3"), 1000);
  EXPECT_EQ(CInt("&H10"), 16);
  // &HFFFF fits 16 bits as its two's-complement value -1, while &H10000 needs CLng.
  EXPECT_EQ(CInt("&HFFFF"), -1);
  EXPECT_EQ(CLng("&H10000"), 65536);
  EXPECT_EQ(CInt("&O17"), 15);
  // Text that holds anything other than one number between blanks is a type mismatch, never zero.
  for (const char* text : {"", " ", "abc", "12abc", "1 2", "--1", ".", "1e", "&H", "&HG"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorOf([&] { CInt(text); }), kErrTypeMismatch);
  }
  // Text that parses but lies outside the range is Overflow instead.
  EXPECT_EQ(ErrorOf([] { CInt("40000"); }), kErrOverflow);
  EXPECT_EQ(ErrorOf([] { CLng("1e10"); }), kErrOverflow);
}

TEST(Convert, LeadingNumericValue) {
  // Val reads the longest leading number, skipping blanks, tabs and newlines even inside it ("1 2
  // 3" is 123). It stops at the first other character, so "1e" is 1, and it gives 0 when there is
  // no number at all.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},      {"abc", 0},    {"12abc", 12},   {"  12", 12},  {"1 2 3", 123},
      {"-5", -5},   {"3.25x", 3.25}, {"1e3", 1000}, {"1e", 1},     {"&H1F", 31},
      {"98", 98},   {"0", 0},      {"\t7\n", 7},    {"+4", 4},     {".5", 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Val(c.text), c.value);
  }
}

TEST(Convert, PlainNumberForm) {
  // A number that is not negative gets a leading blank where the sign would go, and negative zero
  // is written as " 0". Values below 1 drop the 0 before the point (" .25"). 1e15 switches to
  // exponent form while 1234567890123 does not.
  EXPECT_EQ(Str(0), " 0");
  EXPECT_EQ(Str(-0.0), " 0");
  EXPECT_EQ(Str(12.5), " 12.5");
  EXPECT_EQ(Str(0.25), " .25");
  EXPECT_EQ(Str(-0.25), "-.25");
  EXPECT_EQ(Str(1234567890123), " 1234567890123");
  EXPECT_EQ(Str(1e15), " 1E+15");
  EXPECT_EQ(Str(-3), "-3");
}

}  // namespace
}  // namespace qv
