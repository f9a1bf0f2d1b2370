/*
 * Converts between doubles and text under the language's numeric rules. CInt and CLng round
 * through RoundChecked, and their text forms first need ParseNumber to accept the whole text,
 * while Val reads only a leading number and gives 0 otherwise. Both readers try &H/&O notation
 * through ReadRadix before decimal digits, and rewrite a D exponent to E for strtod.
 */
#include "runtime/convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/ascii.h"
#include "runtime/errors.h"

namespace qv {
namespace {

template <typename T>
T RoundChecked(double value, double lo, double hi) {
  if (!std::isfinite(value)) Raise(kErrOverflow);
  double r = std::nearbyint(value);  // default rounding mode: halves to even
  // Checked after rounding, so 32767.4 gives 32767 but 32767.5 rounds to 32768 and raises.
  if (r < lo || r > hi) Raise(kErrOverflow);
  return static_cast<T>(r);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a "&H..." or "&O..." number at s[i]; returns the characters used (0 if none).
size_t ReadRadix(std::string_view s, size_t i, double* out) {
  // Needs at least two characters, so "&" alone reads nothing.
  if (i + 1 >= s.size() || s[i] != '&') return 0;
  char kind = AsciiUpper(s[i + 1]);
  int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
  if (base == 0) return 0;
  size_t j = i + 2;
  uint64_t v = 0;
  size_t digits = 0;
  for (; j < s.size(); ++j) {
    char c = AsciiUpper(s[j]);
    int d = IsDigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
    if (d >= base) break;
    v = v * base + d;
    // Only the low 32 bits are kept, so an overlong literal wraps instead of overflowing.
    if (v > 0xFFFFFFFFull) v &= 0xFFFFFFFFull;
    ++digits;
  }
  if (digits == 0) return 0;
  // Hexadecimal and octal literals denote 16-bit values when they fit, 32-bit otherwise.
  if (v <= 0xFFFF && digits <= (base == 16 ? 4u : 6u))
    *out = static_cast<int16_t>(static_cast<uint16_t>(v));
  else
    *out = static_cast<int32_t>(static_cast<uint32_t>(v));
  // The count includes the "&H" or "&O", so ParseNumber can check that the literal spans the whole
  // text.
  return j - i;
}

}  // namespace

int16_t CInt(double value) { return RoundChecked<int16_t>(value, -32768.0, 32767.0); }
int32_t CLng(double value) { return RoundChecked<int32_t>(value, -2147483648.0, 2147483647.0); }

std::optional<double> ParseNumber(std::string_view text) {
  std::string_view s = TrimWhite(text);
  if (s.empty()) return std::nullopt;
  double v = 0;
  if (size_t n = ReadRadix(s, 0, &v); n > 0) {
    // A radix literal must span the whole text; "&H1Z" is not a number.
    if (n == s.size()) return v;
    return std::nullopt;
  }
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t mantissa = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++mantissa;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++mantissa;
  }
  // Digits on either side of the point count, so ".5" and "5." pass but "." alone does not.
  if (mantissa == 0) return std::nullopt;
  if (i < s.size() && (AsciiUpper(s[i]) == 'E' || AsciiUpper(s[i]) == 'D')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < s.size() && IsDigit(s[j])) ++j, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
    i = j;
  }
  if (i != s.size()) return std::nullopt;
  std::string copy(s);
  for (char& c : copy)
    if (AsciiUpper(c) == 'D') c = 'E';
  // An exponent too large gives an infinity here, which CInt and CLng then reject as Overflow.
  return std::strtod(copy.c_str(), nullptr);
}

int16_t CInt(std::string_view text) {
  auto v = ParseNumber(text);
  if (!v) Raise(kErrTypeMismatch);
  return CInt(*v);
}

int32_t CLng(std::string_view text) {
  auto v = ParseNumber(text);
  if (!v) Raise(kErrTypeMismatch);
  return CLng(*v);
}

double Val(std::string_view text) {
  // Drop the characters the language skips anywhere in the text first.
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s.push_back(c);
  double radix = 0;
  // A radix prefix wins even with other characters after it: "&H1Z" gives 1.
  if (ReadRadix(s, 0, &radix) > 0) return radix;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissa = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++mantissa;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++mantissa;
  }
  if (mantissa == 0) return 0;
  size_t end = i;
  if (i < s.size() && (AsciiUpper(s[i]) == 'E' || AsciiUpper(s[i]) == 'D')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t digits = 0;
    while (j < s.size() && IsDigit(s[j])) ++j, ++digits;
    // An exponent without digits is left out, so "2E" gives 2.
    if (digits > 0) end = j;
  }
  std::string number = s.substr(0, end);
  for (char& c : number)
    if (AsciiUpper(c) == 'D') c = 'E';
  double v = std::strtod(number.c_str(), nullptr);
  // An overflowing exponent gives 0 rather than an infinity.
  return std::isfinite(v) ? v : 0;
}

std::string Str(double value) {
  if (std::isnan(value)) return "NaN";
  if (value == 0) return " 0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s(buf);
  // Two exponent digits at least, as printf writes them; the form shows no leading zero.
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
  // Negative values already start with "-"; the others get the blank, so 12.5 gives " 12.5".
  if (value >= 0 || s == "0") s.insert(s.begin(), ' ');
  return s;
}

}  // namespace qv
