/*
 * Implements the ASCII-only case folding and space trimming: UCase and LCase map copies byte by
 * byte, and the trims return views into the caller's text, which must outlive them.
 */
#include "runtime/ascii.h"

#include <algorithm>

namespace qv {

std::string UCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string LCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool LessNoCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The unsigned comparison puts bytes above 0x7F after every ASCII character.
    return static_cast<unsigned char>(AsciiUpper(x)) < static_cast<unsigned char>(AsciiUpper(y));
  });
}

std::string_view LTrimBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string_view RTrimBlanks(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

std::string_view TrimBlanks(std::string_view s) { return RTrimBlanks(LTrimBlanks(s)); }

}  // namespace qv
