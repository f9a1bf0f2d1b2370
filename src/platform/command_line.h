// A command line as the Windows programs' start-up code splits it into
// arguments. Programs there get their command line whole; elsewhere it is
// split here before the program starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// Splits a command line into arguments by the Windows rules: blanks and tabs
// separate, double quotes group (a doubled quote inside quotes is a literal
// quote), backslashes are literal except before a quote (2n backslashes + "
// give n backslashes and toggle quoting, 2n+1 give n backslashes and a quote).
std::vector<std::string> SplitCommandLine(std::string_view command_line);

}  // namespace qv::platform
