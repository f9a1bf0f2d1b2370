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
bool EqualsNoCase(std::string_view a, std::string_view b);
// Strict weak order of texts without regard to case (for deterministic listings).
bool LessNoCase(std::string_view a, std::string_view b);

// Blanks (spaces only) removed at the ends, as the language's trimming does.
std::string_view TrimBlanks(std::string_view s);
std::string_view LTrimBlanks(std::string_view s);
std::string_view RTrimBlanks(std::string_view s);
// Blanks and tabs removed at the ends.
std::string_view TrimWhite(std::string_view s);

}  // namespace qv
