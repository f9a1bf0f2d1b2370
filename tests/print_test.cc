// PrintModule: the indentation of the body, the order and sizes of what is
// printed, and the one message every printer failure ends in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/PrintModule.h"
#include "common/services.h"
#include "scripted_ui.h"
#include "test_support.h"

namespace qv {
namespace {

using testing::FakeClock;
using testing::ScriptedUi;
using testing::TestPlatform;

struct PrintFixture {
  TestPlatform tp;
  FakeClock clock;
  ScriptedUi ui;
  // Members are built in the order declared, so tp, clock and ui exist before s takes references
  // to them.
  Services s{*tp.platform, clock, ui};
  forms::CommonDialog dialog;
  std::vector<stayrix::ErrorReport> errors;
  PrintFixture() {
    // The sink keeps every report in errors and answers false; the lambda holds this, so reports
    // land in this fixture object.
    s.kit.SetErrorSink([this](const stayrix::ErrorReport& e) {
      errors.push_back(e);
      return false;
    });
  }
};

TEST(IndentLines, EveryLineGetsTheBlanksAndEndsWithCrLf) {
  struct Case {
    const char* name;
    std::string text;
    int16_t n;
    std::string expected;
  } cases[] = {
      {"empty text", "", 5, ""},
      {"one line", "a", 5, "     a\r\n"},
      {"later lines lose their own blanks, the first keeps them", "  a\r\n  b\r\nc", 5,
       "       a\r\n     b\r\n     c\r\n"},
      {"a final CR LF adds a line of blanks", "a\r\n", 2, "  a\r\n  \r\n"},
      {"a lone LF does not split", "a\nb", 1, " a\nb\r\n"},
      {"no indentation", "a\r\nb", 0, "a\r\nb\r\n"},
  };
  // A fresh fixture per case keeps one case's services state out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintFixture f;
    EXPECT_EQ(IndentLines(f.s.common, c.text, c.n), c.expected);
  }
}

// Expected entries are the scripted printer's call log ("size", "x", "print", "end"); the body is
// always "a\r\n  b\r\nc" indented by five blanks, giving "     a\r\n     b\r\n     c\r\n", with
// title at x 4850 and header and footer at x 0.
TEST(PrintString, PrintsTitleHeaderBodyAndFooterInOrder) {
  struct Case {
    const char* name;
    Text title, header, footer;
    std::vector<std::string> expected;
  } cases[] = {
      {"all absent: the body and its empty line only",
       Text::Absent(),
       Text::Absent(),
       Text::Absent(),
       {"size 12", "print      a\r\n     b\r\n     c\r\n", "end"}},
      // The error dialog's call: empty header and footer still print a line each.
      {"title with empty header and footer",
       "Quorvex Error",
       "",
       "",
       {"size 14", "x 4850", "print Quorvex Error", "size 14", "x 0", "print ", "size 12",
        "print      a\r\n     b\r\n     c\r\n", "size 12", "x 0", "print ", "end"}},
      {"header and footer",
       Text::Absent(),
       "Head",
       "Foot",
       {"size 14", "x 0", "print Head", "size 12", "print      a\r\n     b\r\n     c\r\n", "size 12",
        "x 0", "print Foot", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintFixture f;
    PrintString(f.s, f.dialog, "a\r\n  b\r\nc", c.title, c.header, c.footer);
    EXPECT_EQ(f.ui.printer.calls, c.expected);
    EXPECT_EQ(f.ui.printer_dialogs, 1);
    // PrintString leaves CancelError set on the dialog it was given.
    EXPECT_TRUE(f.dialog.CancelError);
    EXPECT_TRUE(f.ui.boxes.empty());
    // Depth zero means PrintString left every trace frame it entered.
    EXPECT_EQ(f.s.kit.TraceDepth(), 0);
  }
}

// With the printer set to fail, the whole outcome is a single OK box with error number 482,
// nothing sent to the error sink.
TEST(PrintString, APrinterFailureEndsInOneMessageAndAReturn) {
  PrintFixture f;
  f.ui.printer.fail = true;
  PrintString(f.s, f.dialog, "text", "Title");
  ASSERT_EQ(f.ui.boxes.size(), 1u);
  EXPECT_EQ(f.ui.boxes[0].title, "Printer Error");
  EXPECT_EQ(f.ui.boxes[0].icon, forms::MsgIcon::kExclamation);
  EXPECT_EQ(f.ui.boxes[0].buttons, forms::MsgButtons::kOK);
  EXPECT_EQ(f.ui.boxes[0].text,
            "There was an error attempting to print to your printer.  Some possible causes are the "
            "printer is:  1) off-line 2) out of paper 3) not plugged in or there's no printer hooked "
            "to computer.  You might also try resetting printer.  Error Number: 482");
  // The kit never hears of it, and the frame is left.
  EXPECT_TRUE(f.errors.empty());
  EXPECT_EQ(f.s.kit.TraceDepth(), 0);
}

TEST(PrintString, ACancelInThePrintDialogPrintsNothingAndSaysNothing) {
  PrintFixture f;
  // A false answer stands for the user cancelling the print dialog.
  f.ui.printer_dialog_answer = false;
  PrintString(f.s, f.dialog, "text", "Title", "", "");
  EXPECT_TRUE(f.ui.printer.calls.empty());
  EXPECT_TRUE(f.ui.boxes.empty());
}

// Checks the trace frame PrintString pushes, captured from inside ShowPrinter while that frame is
// still current.
TEST(PrintString, TracesItsArgumentsWithMissingOnesNamed) {
  // The frame as it stands while the print dialog is up.
  struct FrameUi : ScriptedUi {
    stayrix::Kit* kit = nullptr;
    std::string frame;
    // Takes a snapshot of the top frame, then defers to the scripted behaviour so printing goes on
    // as usual.
    bool ShowPrinter(forms::CommonDialog& d, forms::Form* o) override {
      frame = kit->TraceStack(kit->TraceDepth());
      return ScriptedUi::ShowPrinter(d, o);
    }
  };
  TestPlatform tp;
  FakeClock clock;
  FrameUi ui;
  Services s{*tp.platform, clock, ui};
  // The kit lives inside s, which is built after ui, so the pointer can only be set here.
  ui.kit = &s.kit;
  forms::CommonDialog dialog;
  // An absent header is traced as <Missing>, while an empty footer is traced as nothing after
  // "Footer=".
  PrintString(s, dialog, "x", "T", Text::Absent(), "");
  EXPECT_EQ(ui.frame,
            " 1 : PRINT : SUB PRINTSTRING : (CMDialog=<CommonDialog>, InString=x, Title=T, "
            "Header=<Missing>, Footer=)");
}

}  // namespace
}  // namespace qv
