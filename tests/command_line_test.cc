/*
 * Checks SplitCommandLine against a table of command lines and the argument lists each must
 * produce, under the Windows rules for blanks, tabs, quotes, backslashes and an embedded NUL.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {
namespace {

TEST(ShellSplitCommandLine, WindowsRules) {
  struct Case {
    const char* name;
    std::string_view line;
    std::vector<std::string> args;
  };
  // Backslashes matter only before a quote. 2n backslashes and a quote give n backslashes and
  // toggle quoting, while 2n+1 give n backslashes and a literal quote. In the "four backslashes
  // then quoted blank" case the four become two, and the quoted blank joins the word to "b". A
  // doubled quote inside quotes yields one literal quote and stays in quoted mode.
  const Case cases[] = {
      {"empty", "", {}},
      {"blanks and tabs only", " \t  ", {}},
      {"product command line",
       "START(A.MIS,B.MIS) RETRY(3,10) CLOSE",
       {"START(A.MIS,B.MIS)", "RETRY(3,10)", "CLOSE"}},
      {"quoted path with blanks", R"("C:\My Missions\a.MIS" x)", {R"(C:\My Missions\a.MIS)", "x"}},
      {"runs of blanks and tabs separate once", "  a \t\t b  ", {"a", "b"}},
      {"quotes group inside a word", R"(a"b c"d)", {"ab cd"}},
      {"empty quotes give an empty argument", R"(a "" b)", {"a", "", "b"}},
      {"unterminated quote runs to the end", R"("a b)", {"a b"}},
      {"doubled quote inside quotes is a literal quote", R"("a""b" c)", {R"(a"b)", "c"}},
      {"doubled quote outside quotes opens and closes", R"(a""b)", {"ab"}},
      {"backslashes not before a quote are literal", R"(a\\b\c\)", {R"(a\\b\c\)"}},
      {"odd backslashes escape the quote", R"(a\"b)", {R"(a"b)"}},
      {"three backslashes and a quote", R"(a\\\"b)", {R"(a\"b)"}},
      {"even backslashes halve and toggle quoting", R"("a\\" b)", {R"(a\)", "b"}},
      {"four backslashes then quoted blank", R"(a\\\\" "b)", {R"(a\\ b)"}},
      {"trailing backslash in quotes", R"("C:\dir\\")", {R"(C:\dir\)"}},
      {"embedded NUL ends the line", std::string_view("a b\0c", 5), {"a", "b"}},
  };
  // SCOPED_TRACE adds the case name to each failing expectation, so one loop reports exactly which
  // row broke.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitCommandLine(c.line), c.args);
  }
}

}  // namespace
}  // namespace qv::platform
