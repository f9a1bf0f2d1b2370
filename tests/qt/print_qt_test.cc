// Printing through Qt's printer into a PDF, read back with pdftotext, and the
// error dialog on screen: More shows the report in a multi-line box, the
// buttons answer through the widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/PrintModule.h"
#include "common/services.h"
#include "qt/qt_ui.h"
#include "stayrix/frmSTAYRIX.h"
#include "../test_support.h"

namespace qv::qt {
namespace {

using testing::FakeClock;
using testing::ReadFile;
using testing::TestPlatform;
using testing::WriteFile;

using testing::CommandOutput;

// Runs pdftotext in layout mode with the output on stdout and splits the text at each newline.
// Lines made only of spaces and form feeds are dropped, and text after the last newline is not
// kept.
std::vector<std::string> PdfLines(const std::string& pdf) {
  std::vector<std::string> lines;
  const std::string text = CommandOutput("pdftotext -layout '" + pdf + "' -");
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
    std::string line = text.substr(start, at - start);
    if (line.find_first_not_of(" \f") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Counts the leading spaces and form feeds; a blank line would give npos, but PdfLines has already
// removed those.
size_t Indent(const std::string& line) { return line.find_first_not_of(" \f"); }

TEST(QtPrinting, TitleCentredBodyIndentedInOrder) {
  TestPlatform tp;
  FakeClock clock;
  QtUi ui;
  Services s{*tp.platform, clock, ui};
  forms::CommonDialog dialog;
  const std::string pdf = tp.dir / "out.pdf";
  // QVSCHED_PRINT_FILE sends the print job into this PDF. It is unset straight afterwards so later
  // tests print normally.
  setenv("QVSCHED_PRINT_FILE", pdf.c_str(), 1);
  // The body is split at CRLF, and its second line carries leading blanks of its own.
  PrintString(s, dialog, "alpha one\r\n  beta two\r\ngamma three", "Quorvex Error", "Header line",
              "Footer line");
  unsetenv("QVSCHED_PRINT_FILE");

  const std::vector<std::string> lines = PdfLines(pdf);
  // Expected order: title, header, the three body lines, footer.
  ASSERT_EQ(lines.size(), 6u) << ReadFile(pdf).size() << " bytes of PDF";
  const char* words[] = {"Quorvex Error", "Header line", "alpha one", "beta two", "gamma three", "Footer line"};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(words[i]);
    EXPECT_EQ(lines[i].substr(Indent(lines[i])), words[i]);
  }
  // Header and footer start at the margin, the body a few blanks in, the
  // title far in (centred on the page).
  EXPECT_EQ(Indent(lines[1]), Indent(lines[5]));
  EXPECT_GT(Indent(lines[2]), Indent(lines[1]));
  EXPECT_EQ(Indent(lines[2]), Indent(lines[3])) << "beta loses its own blanks";
  EXPECT_EQ(Indent(lines[3]), Indent(lines[4]));
  EXPECT_GT(Indent(lines[0]), Indent(lines[2]) + 10);

  // Centred exactly: the title's middle is the middle of the page.
  const std::string boxes = CommandOutput("pdftotext -bbox '" + pdf + "' -");
  // Finds `key="` at or after `from` and parses the number that follows the quote; for example
  // `xMin="72.5"` gives 72.5.
  auto number = [&](const std::string& key, size_t from) {
    return std::stod(boxes.substr(boxes.find(key + "=\"", from) + key.size() + 2));
  };
  // The first width attribute in the output is the page's.
  const double page = number("width", 0);
  // Searching back from each word's text to its "<word" tag makes the xMin/xMax lookups read that
  // word's own box. The title spans from the left edge of "Quorvex" to the right edge of "Error".
  const size_t quorvex = boxes.rfind("<word", boxes.find(">Quorvex<"));
  const size_t error = boxes.rfind("<word", boxes.find(">Error<"));
  EXPECT_NEAR((number("xMin", quorvex) + number("xMax", error)) / 2, page / 2, 1.0);
}

TEST(QtErrorDialog, MoreShowsTheReportAndContinueAnswers) {
  TestPlatform tp;
  FakeClock clock;
  QtUi ui;
  Services s{*tp.platform, clock, ui};
  // Naming a log file makes the error report also go to errors.log in the program directory, which
  // is checked at the end.
  WriteFile(tp.dir / "windows/quorvx.ini", "[LogFile]\r\nLogFile=errors.log\r\n");
  s.kit.sxSTART();

  int report_lines = 0;
  bool args_editable = false, type_read_only = false;
  // The zero-delay timer first fires inside the event loop that the error dialog runs, so the
  // active modal widget is that dialog.
  QTimer::singleShot(0, [&] {
    QWidget* window = QApplication::activeModalWidget();
    ASSERT_NE(window, nullptr);
    const int before = window->height();
    window->findChild<QPushButton*>("sxMore")->click();
    EXPECT_GT(window->height(), before + 100) << "the dialog grew to show the report";
    auto* args = window->findChild<QPlainTextEdit*>("nsCtrlArgs");
    ASSERT_NE(args, nullptr);
    report_lines = args->document()->blockCount();
    args_editable = !args->isReadOnly();
    type_read_only = window->findChild<QLineEdit*>("ErrType")->isReadOnly();
    // After use, More is disabled and the second More button stays hidden.
    EXPECT_FALSE(window->findChild<QPushButton*>("sxMore")->isEnabled());
    EXPECT_TRUE(window->findChild<QPushButton*>("nsCtrlMore")->isHidden());
    if (const char* dir = std::getenv("QVSCHED_SCREENSHOT_DIR"))
      window->grab().save(QString::fromLocal8Bit(dir) + "/error_dialog.png", "PNG");
    // Continue closes the dialog, and sxERROR then returns false.
    window->findChild<QPushButton*>("nsCtrlContinue")->click();
  });
  s.kit.sxPUSH("frmScheduleGrid", "SUB FORM_LOAD", "()");
  s.kit.sxPUSH("SCHEDU~1", "SUB FILLLISTWITHEVENTS", "(ThisList=<ListBox>)");
  EXPECT_FALSE(s.kit.sxERROR(13, 0, "Type mismatch"));
  s.kit.UnwindTo(0);

  // More than 70 report lines means the full system state was written, not just the call stack.
  EXPECT_GT(report_lines, 70);
  EXPECT_TRUE(args_editable);
  EXPECT_TRUE(type_read_only);
  const std::string log = ReadFile(tp.dir / "program/errors.log");
  EXPECT_NE(log.find("System State Information\r\nCall Stack:\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qv::qt
