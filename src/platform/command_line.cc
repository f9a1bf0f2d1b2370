#include "platform/command_line.h"

#include <utility>

namespace qv::platform {

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  // A command line ends at the first NUL, as the C string it once was.
  command_line = command_line.substr(0, command_line.find('\0'));
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = command_line.size();
  auto blank = [&](size_t at) {
    return at < n && (command_line[at] == ' ' || command_line[at] == '\t');
  };
  for (;;) {
    while (blank(i)) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    for (;;) {
      size_t slashes = 0;
      while (i < n && command_line[i] == '\\') {
        ++slashes;
        ++i;
      }
      bool copy = true;
      if (i < n && command_line[i] == '"') {
        if (slashes % 2 == 0) {
          if (quoted && i + 1 < n && command_line[i + 1] == '"') {
            ++i;  // "" inside quotes: one literal quote, still quoted
          } else {
            copy = false;
            quoted = !quoted;
          }
        }
        slashes /= 2;
      }
      arg.append(slashes, '\\');
      if (i >= n || (!quoted && blank(i))) break;
      if (copy) arg.push_back(command_line[i]);
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace qv::platform
