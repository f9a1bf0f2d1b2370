// Number conversions with the language's rules: halves round to even, a value
// outside the target range raises Overflow (6), a text that is not a number
// raises Type mismatch (13).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Rounds half to even; raises 6 when the result leaves the 16-bit or 32-bit
// signed range or the value is not finite.
int16_t CInt(double value);
int32_t CLng(double value);

// Converts a numeric text (blanks around it, a sign, digits with an optional
// decimal point and exponent, or &H/&O notation), then rounds as above.
// Raises 13 for "" or any text that is not wholly a number.
int16_t CInt(std::string_view text);
int32_t CLng(std::string_view text);

// The whole text as a number, or nothing when it is not one.
std::optional<double> ParseNumber(std::string_view text);

// The leading numeric value of a text: blanks, tabs and line feeds anywhere
// are skipped, reading stops at the first character that cannot continue the
// number. "" and "abc" give 0, "12abc" gives 12, "1 2" gives 12.
double Val(std::string_view text);

// The plain number form: up to 15 significant digits, "." as the decimal
// point, no leading zero before it, exponent form for very large or small
// magnitudes, and a leading blank for values >= 0 (" 12.5", "-.25", " 1E+15").
std::string Str(double value);

}  // namespace qv
