// Text comparisons "without regard to case" fold the ASCII letters only, so
// bytes of other characters (UTF-8 sequences, other code pages) compare exactly.
#pragma once

#include <string>
#include <string_view>

namespace qv {

constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string UCase(std::string_view s);
std::string LCase(std::string_view s);
// Inline: the profile look-ups and the date scan compare names millions of
// times a load, nearly always of different lengths.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}
// Strict weak order of texts without regard to case (for deterministic listings).
bool LessNoCase(std::string_view a, std::string_view b);

// Blanks (spaces only) removed at the ends, as the language's trimming does.
std::string_view TrimBlanks(std::string_view s);
std::string_view LTrimBlanks(std::string_view s);
std::string_view RTrimBlanks(std::string_view s);
// Blanks and tabs removed at the ends.
inline std::string_view TrimWhite(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace qv
