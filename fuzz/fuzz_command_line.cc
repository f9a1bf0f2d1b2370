// Fuzzes the splitting of a command line into a program's arguments (blanks
// separate, double quotes group, backslashes escape only before a quote).
// Whatever the line, the arguments must survive being quoted back into one
// line: a program started with them sees exactly them. A line without quotes
// is plain words between blanks, its backslashes kept as they are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"

using qv::platform::SplitCommandLine;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One argument quoted so that the splitting rules give it back: wrapped in
// quotes when it is empty or holds a blank or quote; inside, a quote is
// escaped and the backslashes in front of a quote (or of the closing quote)
// are doubled.
std::string Quote(std::string_view arg) {
  bool wrap = arg.empty();
  for (char c : arg) wrap = wrap || IsBlank(c) || c == '"';
  if (!wrap) return std::string(arg);
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      out.append(2 * slashes + 1, '\\');
    } else {
      out.append(slashes, '\\');
    }
    slashes = 0;
    out.push_back(c);
  }
  out.append(2 * slashes, '\\');
  out.push_back('"');
  return out;
}

// Words between runs of blanks, taken literally.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !IsBlank(line[j])) ++j;
    if (j > i) words.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> args = SplitCommandLine(line);

  // The line ends at its first NUL, as the C string it stands for.
  const std::string_view text = line.substr(0, line.find('\0'));
  size_t bytes = 0;
  for (const std::string& a : args) {
    if (a.find('\0') != std::string::npos) __builtin_trap();
    bytes += a.size();
  }
  // Every character of an argument comes from the line (quotes and escapes
  // only ever take characters away).
  if (bytes > text.size()) __builtin_trap();

  if (text.find('"') == std::string_view::npos && args != Words(text)) __builtin_trap();

  std::string joined;
  for (const std::string& a : args) {
    if (!joined.empty()) joined.push_back(' ');
    joined += Quote(a);
  }
  if (SplitCommandLine(joined) != args) __builtin_trap();
  return 0;
}
