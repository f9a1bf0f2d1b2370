// sxERROR, pfErr and the kit's message table: what the error dialog shows,
// the special errors, the categories, the answers, the log record, silent
// runs and the headless report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "common/services.h"
#include "headless/headless.h"
#include "runtime/errors.h"
#ifdef _WIN32
#include "win32/process_support.h"
#else
#include "posix/posix_support.h"
#endif
#include "scheduler_support.h"
#include "stayrix/frmSTAYRIX.h"
#include "stayrix/messages.h"
#include "stayrix/traced.h"

// The kit's version in its Start and Stop lines.
#ifdef _WIN32
#define KIT "1.30.07 (Windows build)"
#else
// The kit's version text is spliced into the expected Start and Stop lines by string-literal
// concatenation, so it must match what the kit writes on a non-Windows build.
#define KIT "1.30.07 (POSIX build)"
#endif

namespace qv::stayrix {
namespace {

using testing::At;
using testing::FakeClock;
using testing::ReadFile;
using testing::ScriptedUi;
using testing::TestPlatform;
using testing::WriteFile;

// What the dialog held when it was shown.
struct Shown {
  // Captions and texts as the dialog held them; the tests expect each with a leading blank, for
  // example " 13" for the error number.
  std::string type, module, procedure, line, no, text;
  // Every entry of the call list in list order; in these tests the last entry is the error line or
  // the failing source line.
  std::vector<std::string> calls;
  // Stays -1 only if no snapshot was taken; otherwise it is the call list's ListIndex.
  int selected = -1;
  // break_visible reads nsCtrlMore, the button the tests treat as "Break to".
  bool goto_visible = false, break_visible = false;
  // The Goto text: the procedure name, or the whole source line when the debugger finds one.
  std::string goto_text;
};

// A scripted UI that also counts beeps and EndProgram calls, so tests can tell whether a sound was
// played or the program was ended.
struct WatchingUi : ScriptedUi {
  int beeps = 0, ended = 0;
  std::function<void()> on_end;
  void Beep() override { ++beeps; }
  // The count goes up before the hook runs, so the hook sees the program as ended once.
  void EndProgram() override {
    ++ended;
    // The hook runs while the error handler is still inside EndProgram, which lets a test inspect
    // the log at that moment.
    if (on_end) on_end();
  }
};

// Each test builds a fresh fixture, so the counters, the shown list and the trace stack all start
// empty.
struct ErrorFixture {
  TestPlatform tp;
  // The fixed clock makes every Start and Stop line read "12-07-1998 22:30:00".
  FakeClock clock{At(1998, 12, 7, 22, 30, 0)};
  WatchingUi ui;
  // This must come after tp, clock and ui: members are built in declaration order, and Services
  // takes references to all three.
  Services s{*tp.platform, clock, ui};
  // The constructor names the log only as "errors.log", and the tests expect it in the program
  // folder.
  const std::string log = tp.dir / "program/errors.log";
  // One entry for each time the dialog was shown modally.
  std::vector<Shown> shown;
  // The button the user presses in the dialog.
  forms::CommandButton frmSTAYRIX::*press = &frmSTAYRIX::nsCtrlContinue;

  // `settings` goes into the product INI file's [ErrorReporting].
  explicit ErrorFixture(const std::string& settings = "", bool debugger = false) {
    // The settings text is appended right after the [ErrorReporting] heading, so it must be whole
    // CR LF lines such as "DisplayMode=1\r\n".
    WriteFile(tp.dir / "windows/quorvx.ini",
              "[LogFile]\r\nLogFile=errors.log\r\n[ErrorReporting]\r\n" + settings);
    // The debugger flag decides whether Goto and Break to are visible, and whether Break to
    // answers true.
    tp.platform->under_debugger = debugger;
    // Called for every modal form; the dialog's fields are captured before any button is pressed.
    ui.on_modal = [this](forms::Form& form) {
      auto* d = dynamic_cast<frmSTAYRIX*>(&form);
      // The ASSERT only leaves this lambda; the failure is still recorded and nothing is captured.
      ASSERT_NE(d, nullptr);
      // The call list is left empty here and filled by the loop below.
      Shown w{d->ErrType.Text(), d->ErrModule.Caption(), d->ErrProcedure.Caption(),
              d->ErrLine.Caption(), d->ErrNo.Caption(), d->ErrText.Text(), {},
              d->nsCtrlCalls.ListIndex(), d->nsCtrlGoto.Visible(), d->nsCtrlMore.Visible(), d->GotoText()};
      for (int i = 0; i < d->nsCtrlCalls.ListCount(); ++i) w.calls.push_back(d->nsCtrlCalls.List(i));
      // The snapshot is stored before the click, so it is kept even if the press ends the program.
      shown.push_back(w);
      (d->*press).Click();  // hidden buttons too: the answer rules must hold whatever was pressed
    };
  }
  // Error `number` inside ReadINI called at depth 2.
  bool FailInReadIni(int number, const std::string& description) {
    bool answer = false;
    // Two pushes put the error at depth 2; the argument text is shown later exactly as given here.
    s.kit.sxPUSH("frmScheduleGrid", "SUB FORM_LOAD", "()");
    s.kit.sxPUSH("COMMON", "FUNCTION READINI", "(INIFileName=x.ini, Section=Globals, Entry=MaxEventID, lDefault=0)");
    // sxERROR returns the user's answer: false to continue, true to break, as the answer tests
    // check.
    answer = s.kit.sxERROR(number, 0, description);
    // Popping the trace stack back to 0 lets a second call in the same fixture start at depth 2
    // again, not 4.
    s.kit.UnwindTo(0);
    return answer;
  }
  // Splits the log on CR LF; a tail without a final CR LF is dropped and fails the check below.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const std::string text = ReadFile(log);
    size_t start = 0;
    // For example, "a\r\nb\r\n" gives "a" and "b" and leaves start at 6, the text's size.
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
      lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
  }
};

// Message numbers 1 to 60 exist; 0, 61 and negatives give an empty string. Numbers 20 and 31 end
// with the time they are given.
TEST(KitMessages, TableEdgesAndComposedLines) {
  struct Case {
    const char* name;
    int n;
    std::string expected;
  } cases[] = {
      {"0 is empty", 0, ""},
      {"61 is empty", 61, ""},
      {"negative is empty", -1, ""},
      {"first", 1, "] END PROGRAM "},
      {"Module with four blanks", 19, "Module    "},
      {"Network with one blank", 60, "Network "},
      {"leading blank", 16, " error"},
      {"misspelt as given", 26, " has occured in module STAYRIX, proceure pfErr(), line "},
      {"Start line", 20, "Start STAYRIX client v" KIT " data capture - 12-07-1998 22:30:05"},
      {"Stop line", 31, "Stop STAYRIX client v" KIT " data capture - 12-07-1998 22:30:05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pfMsg(c.n, At(1998, 12, 7, 22, 30, 5)), c.expected);
  }
  // Called here with the number alone, the time left to its default.
  for (int n = 1; n <= 60; ++n) EXPECT_FALSE(pfMsg(n).empty()) << n;
  // The same message one second apart differs only in its last character, 5 against 6, so the
  // stamp is taken from the argument.
  const std::string a = pfMsg(20, At(1998, 12, 7, 22, 30, 5)), b = pfMsg(20, At(1998, 12, 7, 22, 30, 6));
  EXPECT_EQ(a.substr(0, a.size() - 1), b.substr(0, b.size() - 1));
  EXPECT_NE(a, b);
}

TEST(ErrorHandler, ALoadThatFailsShowsTheDialogAndLogsOneRecord) {
  ErrorFixture f;
  ScheduleGlobal schedule{f.s};
  frmScheduleGrid grid{f.s, schedule, ""};
  // A non-numeric MaxEventID makes the load fail with error 13, Type mismatch.
  WriteFile(f.tp.dir / "program/qvsched.ini", "[Globals]\r\nMaxEventID=abc\r\n");
  grid.RaiseLoad();

  ASSERT_EQ(f.shown.size(), 1u);
  const Shown& w = f.shown[0];
  EXPECT_EQ(w.type, " General run-time error");
  EXPECT_EQ(w.module, " SCHEDU~1");
  EXPECT_EQ(w.procedure, " SUB FILLLISTWITHEVENTS");
  EXPECT_EQ(w.line, " <unavailable: line numbers not used>");
  EXPECT_EQ(w.no, " 13");
  EXPECT_EQ(w.text, " Type mismatch");
  // At least the form's load, the list-filling procedure and the error line.
  ASSERT_GE(w.calls.size(), 3u);
  // Index of the error line, which equals the number of frames.
  const size_t depth = w.calls.size() - 1;
  EXPECT_EQ(w.calls[0], " 1 : frmScheduleGrid : SUB FORM_LOAD : ()");
  // Each level is indented by one tab more than the one above. With 4 entries, depth is 3 and
  // calls[2] is " 3 : \t\tSCHEDU~1 : …".
  EXPECT_EQ(w.calls[depth - 1],
            " " + std::to_string(depth) + " : " + std::string(depth - 1, '\t') +
                "SCHEDU~1 : SUB FILLLISTWITHEVENTS : (ThisList=<ListBox>)");
  EXPECT_EQ(w.calls.back(), "     " + std::string(depth, '\t') + "ERROR: TYPE MISMATCH NO: 13");
  // The error line is the selected entry.
  EXPECT_EQ(w.selected, static_cast<int>(depth));
  EXPECT_FALSE(w.goto_visible);
  EXPECT_FALSE(w.break_visible);
  // No sound is configured, so the handler beeps once.
  EXPECT_EQ(f.ui.beeps, 1);
  // The kit is not left busy once the dialog has been answered.
  EXPECT_FALSE(f.s.kit.Busy());

  // One record: a Start line, a line of 65 asterisks, the fields, the same call tree as the
  // dialog, an empty system section and a Stop line.
  std::vector<std::string> expected = {
      "Start STAYRIX client v" KIT " data capture - 12-07-1998 22:30:00",
      std::string(65, '*'),
      "Error Information",
      "Category     General run-time error",
      "Module       SCHEDU~1",
      "Procedure    SUB FILLLISTWITHEVENTS",
      "Line Number  <unavailable: line numbers not used>",
      "Error No.    13",
      "Description  Type mismatch",
      "",
      "Call Tree & Arguments",
  };
  expected.insert(expected.end(), w.calls.begin(), w.calls.end());
  for (const char* line : {"", "System State Information", "",
                           "Stop STAYRIX client v" KIT " data capture - 12-07-1998 22:30:00"})
    expected.push_back(line);
  EXPECT_EQ(f.LogLines(), expected);
}

TEST(ErrorHandler, RecordsAccumulateAndCarryTheReportWhenBuilt) {
  ErrorFixture f("DisplayMode=1\r\n");
  f.FailInReadIni(5, "Invalid procedure call or argument");
  f.FailInReadIni(75, "Path/File access error");
  const std::vector<std::string> lines = f.LogLines();
  // Each record has exactly one separator line, so two failures give two.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(65, '*')), 2);
  // rfind with position 0 only tests for a prefix.
  EXPECT_EQ(lines.front().rfind("Start STAYRIX", 0), 0u);
  EXPECT_EQ(lines.back().rfind("Stop STAYRIX", 0), 0u);
  // DisplayMode built the report: it follows its heading.
  auto heading = std::find(lines.begin(), lines.end(), "System State Information");
  ASSERT_NE(heading, lines.end());
  // With DisplayMode=1 the system section is filled, starting with "Call Stack:".
  EXPECT_EQ(*(heading + 1), "Call Stack:");
}

TEST(ErrorHandler, FieldsOfAnErrorInReadIni) {
  ErrorFixture f;
  // The default press is Continue, so the answer is false.
  EXPECT_FALSE(f.FailInReadIni(5, "Invalid procedure call or argument"));
  ASSERT_EQ(f.shown.size(), 1u);
  EXPECT_EQ(f.shown[0].type, " General run-time error");
  EXPECT_EQ(f.shown[0].module, " COMMON");
  EXPECT_EQ(f.shown[0].procedure, " FUNCTION READINI");
  EXPECT_EQ(f.shown[0].line, " <unavailable: line numbers not used>");
  EXPECT_EQ(f.shown[0].no, " 5");
  // Depth 2 gives two tabs before the error line.
  EXPECT_EQ(f.shown[0].calls.back(), "     \t\tERROR: INVALID PROCEDURE CALL OR ARGUMENT NO: 5");
  // With no source line available, the Goto text is the procedure.
  EXPECT_EQ(f.shown[0].goto_text, " FUNCTION READINI");
}

TEST(ErrorHandler, ATabInTheArgumentsDoesNotShiftTheLabels) {
  ErrorFixture f;
  // The arguments hold a tab, the same character that indents call entries; the module and the
  // procedure must still come out whole.
  f.s.kit.sxPUSH("COMMON", "FUNCTION PARSEITEM", "(ParseString=a\tb, Start=-1)");
  f.s.kit.sxERROR(5, 0, "Invalid procedure call or argument");
  ASSERT_EQ(f.shown.size(), 1u);
  EXPECT_EQ(f.shown[0].module, " COMMON");
  EXPECT_EQ(f.shown[0].procedure, " FUNCTION PARSEITEM");
}

// Each error number maps to a category; the dialog shows it as " <category> error". "Network "
// keeps its trailing blank, which gives two blanks before "error".
TEST(ErrorHandler, Categories) {
  struct Case {
    int number;
    const char* category;
  } cases[] = {
      {3, "General run-time"},     {5, "General run-time"},
      {51, "General run-time"},    {70, "Network "},
      {52, "File System (disk, directory or file) access"},
      {75, "File System (disk, directory or file) access"},
      {708, "File System (disk, directory or file) access"},
      {709, "Design-time"},        {91, "Non-initialzed object or variant"},
      {285, "Dynamic Data Exchange protocol"},
      {260, "Form, control, property or object value"},
      {380, "Form, control, property or object value"},
      {426, "Form or MDI child form"},
      {421, "Object reference"},   {430, "Object Linking and Embedding"},
      {520, "Clipboard access or format"},
      {485, "Picturebox or image control"},
      {482, "Printer access"},     {457, "ODBC"},
      {3260, "ODBC Network"},      {3261, "ODBC Network"},
      {3262, "Data Access"},       {3343, "Miscellaneous"},
      {30000, "Grid control"},     {32001, "Grid control"},
      {31001, "OLE Automation Error"},
      {28665, "Common Dialog"},    {32766, "Common Dialog"},
      {32000, "Custom Control or user defined"},
      {32767, "Custom Control or user defined"},
      {-1, "Miscellaneous"},       {1, "Miscellaneous"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // A fresh fixture per case, so exactly one dialog is expected each time.
    ErrorFixture f;
    f.FailInReadIni(c.number, "x");
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0].type, std::string(" ") + c.category + " error");
  }
}

// Out of memory, out of string space and disk full get a plain OK/Cancel box instead of the
// dialog. String space is matched by its description, in any case and with any number.
TEST(ErrorHandler, ErrorsUsersCanCureGetAPlainQuestion) {
  const std::string tail =
      " If the problem still does not go away, please contact us.\r\n\r\nWould you like to try to "
      "continue anyway?";
  const std::string memory =
      "An 'Out of Memory' Error has been detected.\r\n\r\nThis error is generally caused from a) Low "
      "disk space  b) Low memory.  Try freeing up additional disk space on your hard drive(s) and "
      "closing one or more background applications, then run your Mission again.  If this does not "
      "work, you could also try reducing the number of Search Matches to scan on the Options Tab.";
  const std::string string_space =
      "An 'Out of String Space' Error has been detected.\r\n\r\nThis error is generally caused from "
      "a) Low disk space  b) Low memory.  Try freeing up additional disk space and closing one or "
      "more background applications, then run your Mission again.  You could also try reducing the "
      "number of Search Matches to scan on the Options Tab.";
  const std::string disk_full =
      "A 'Disk full' error has been detected.\r\n\r\nAn operation attempted to write to a disk that "
      "had insufficient space available. You will need to delete the files from, or replace, the "
      "disk that is full before retrying the operation that failed.";
  struct Case {
    const char* name;
    int number;
    const char* description;
    forms::MsgAnswer press;
    std::string text;
    bool answer;
  } cases[] = {
      {"out of memory, OK continues", 7, "Out of memory", forms::MsgAnswer::kOK, memory, false},
      {"out of memory, Cancel breaks", 7, "Out of memory", forms::MsgAnswer::kCancel, memory, true},
      {"string space by its description, any number and case", 5, "oUt Of StRiNg space",
       forms::MsgAnswer::kOK, string_space, false},
      {"disk full", 61, "Disk full", forms::MsgAnswer::kOK, disk_full, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorFixture f;
    // The scripted UI gives this answer to the message box.
    f.ui.answers.push_back(c.press);
    // OK continues (false); Cancel breaks (true).
    EXPECT_EQ(f.FailInReadIni(c.number, c.description), c.answer);
    ASSERT_EQ(f.ui.boxes.size(), 1u);
    EXPECT_EQ(f.ui.boxes[0].title, "Error Occurred");
    EXPECT_EQ(f.ui.boxes[0].buttons, forms::MsgButtons::kOKCancel);
    EXPECT_EQ(f.ui.boxes[0].icon, forms::MsgIcon::kExclamation);
    EXPECT_EQ(f.ui.boxes[0].text, c.text + tail);
    // These errors show no dialog, log nothing and do not beep.
    EXPECT_TRUE(f.shown.empty());
    EXPECT_FALSE(std::filesystem::exists(f.log)) << "nothing is logged";
    EXPECT_EQ(f.ui.beeps, 0);
  }
}

// The full disk's question over a write the schedule file refused keeps its
// box, but Cancel's break does not end the scheduler: outside the debugger
// the write is dropped and WriteINI answers false, so its command stops; in
// the debugger the break stops there and the write is tried again.
TEST(ErrorHandler, TheFullDisksCancelForARefusedWriteStopsOnlyTheWrite) {
  // The same refused write is run once outside and once inside the debugger.
  for (const bool debugger : {false, true}) {
    SCOPED_TRACE(debugger ? "in the debugger" : "outside the debugger");
    ErrorFixture f("", debugger);
    // Forwards every call to the test platform except profile writes.
    struct Full : platform::ForwardingPlatform {
      using ForwardingPlatform::ForwardingPlatform;
      int refusals = 1;  // the disk has room again after the first
      int WritePrivateProfileString(const Text& s, const Text& k, const Text& v, const Text& file) override {
        // Post-decrement: the first call sees 1 and is refused with the disk-full code; later
        // calls see 0 or less and are forwarded.
        return refusals-- > 0 ? kErrDiskFull : ForwardingPlatform::WritePrivateProfileString(s, k, v, file);
      }
    } full(*f.tp.platform);
    // The module writes through the refusing platform but reports through the fixture's kit.
    CommonModule common(full, f.s.kit);
    const std::string ini = f.tp.dir / "program/qvsched.ini";
    f.ui.answers.push_back(forms::MsgAnswer::kCancel);
    // Outside the debugger the write is dropped and WriteINI answers false; inside, the retry
    // succeeds and it answers true.
    EXPECT_EQ(common.WriteINI(ini, "Globals", "MaxEventID", "5"), debugger);
    ASSERT_EQ(f.ui.boxes.size(), 1u);
    EXPECT_EQ(f.ui.boxes[0].title, "Error Occurred");
    EXPECT_EQ(f.ui.boxes[0].text.rfind("A 'Disk full' error has been detected.", 0), 0u);
    // Only the debugger case records a break.
    EXPECT_EQ(f.tp.platform->debugger_breaks, debugger ? 1 : 0);
    // The file exists only when the retry wrote it.
    EXPECT_EQ(std::filesystem::exists(ini), debugger);
    // Either way the trace stack is unwound fully.
    EXPECT_EQ(f.s.kit.TraceDepth(), 0);
  }
}

TEST(ErrorHandler, TheErrorSoundFollowsSystemHandAndTheSoundDevices) {
  struct Case {
    const char* name;
    // The "@" form is rewritten below into a full path under the test folder.
    const char* win_ini;  // "" = no win.ini; "@" + a path names that path below the test folder
    int devices;
    bool file_exists;      // windows/ding.wav, and the folder's file alarm.wav
    int beeps;
    const char* played;  // below the test folder, "" = nothing
  } cases[] = {
      {"no profile: beep", "", 1, true, 1, ""},
      {"no key: beep", "[sounds]\r\nOther=x\r\n", 1, true, 1, ""},
      {"empty value: beep", "[sounds]\r\nSystemHand=\r\n", 1, true, 1, ""},
      {"a name in the Windows directory, the part before the comma, plays",
       "[sounds]\r\nSystemHand=ding.wav,Critical Stop\r\n", 2, true, 0, "windows/ding.wav"},
      {"a full path plays", "[sounds]\r\nSystemHand=@program/alarm.wav\r\n", 1, true, 0, "program/alarm.wav"},
      {"no device: beep", "[sounds]\r\nSystemHand=ding.wav,Critical Stop\r\n", 0, true, 1, ""},
      {"a missing file: no sound", "[sounds]\r\nSystemHand=ding.wav,Critical Stop\r\n", 1, false, 0, ""},
      {"nothing before the comma: no sound", "[sounds]\r\nSystemHand=,ding.wav\r\n", 1, true, 0, ""},
      {"a folder is no sound file", "[sounds]\r\nSystemHand=@program\r\n", 1, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorFixture f;
    std::string ini = c.win_ini;
    // For example, "SystemHand=@program/alarm.wav\r\n" becomes "SystemHand=<test
    // folder>/program/alarm.wav\r\n". The cases with "@" all have a CR after the path.
    if (const size_t at = ini.find('@'); at != std::string::npos) {
      const size_t end = ini.find('\r', at);
      ini.replace(at, end - at, f.tp.dir / ini.substr(at + 1, end - at - 1));
    }
    // With an empty profile no win.ini is written at all.
    if (!ini.empty()) WriteFile(f.tp.WinIni(), ini);
    if (c.file_exists) {
      // Only the files' existence matters to the cases; the content is a short placeholder.
      WriteFile(f.tp.dir / "windows/ding.wav", "RIFF");
      WriteFile(f.tp.dir / "program/alarm.wav", "RIFF");
    }
    // Zero devices makes the handler beep even when a sound file is named.
    f.tp.platform->sound_devices = c.devices;
    f.FailInReadIni(5, "Invalid procedure call or argument");
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.ui.beeps, c.beeps);
    // A played sound is recorded as one full path, and then no beep is expected.
    if (*c.played)
      EXPECT_EQ(f.tp.platform->played, std::vector<std::string>{f.tp.dir / c.played});
    else
      EXPECT_TRUE(f.tp.platform->played.empty());
  }
}

TEST(ErrorHandler, AnswersInsideAndOutsideTheDebugger) {
  struct Case {
    const char* name;
    bool debugger;
    forms::CommandButton frmSTAYRIX::*press;
    bool answer;
  } cases[] = {
      {"outside, Continue", false, &frmSTAYRIX::nsCtrlContinue, false},
      {"outside, Break to is hidden and would not break", false, &frmSTAYRIX::nsCtrlMore, false},
      {"inside, Continue", true, &frmSTAYRIX::nsCtrlContinue, false},
      {"inside, Break to", true, &frmSTAYRIX::nsCtrlMore, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorFixture f("", c.debugger);
    f.press = c.press;
    EXPECT_EQ(f.FailInReadIni(5, "Invalid procedure call or argument"), c.answer);
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0].goto_visible, c.debugger);
    EXPECT_EQ(f.shown[0].break_visible, c.debugger);
    // No answer ends the program.
    EXPECT_EQ(f.ui.ended, 0);
  }
}

TEST(ErrorHandler, InTheDebuggerTheFailingSourceLineEndsTheCallList) {
  ErrorFixture f("", true);
  // The source file is named after the module and sits in the program folder; its lines carry
  // numbers, one of them after leading blanks.
  WriteFile(f.tp.dir / "program/COMMON", "10 x = 1\r\n  20 y = Mid$(a, 0)\r\n30 z = 2\r\n");
  f.s.kit.sxPUSH("COMMON", "FUNCTION READINI", "()");
  // The line number 20 is what lets the debugger find the failing source line.
  f.s.kit.sxERROR(5, 20, "Invalid procedure call or argument");
  ASSERT_EQ(f.shown.size(), 1u);
  EXPECT_EQ(f.shown[0].line, " 20");
  // The call list ends with the source text without its number, indented one tab for depth 1.
  EXPECT_EQ(f.shown[0].calls.back(), "     \ty = Mid$(a, 0)");
  // The Goto text is the source line as it stands in the file, blanks and number included.
  EXPECT_EQ(f.shown[0].goto_text, "  20 y = Mid$(a, 0)");
}

TEST(ErrorHandler, EndProgramLogsFirstThenEnds) {
  ErrorFixture f;
  f.press = &frmSTAYRIX::EndProgramButton;
  std::string log_at_end;
  // Reads the log while EndProgram runs, to show the record and its Stop line were written before
  // the program ended.
  f.ui.on_end = [&] { log_at_end = ReadFile(f.log); };
  EXPECT_FALSE(f.FailInReadIni(13, "Type mismatch"));
  EXPECT_EQ(f.ui.ended, 1);
  EXPECT_NE(log_at_end.find("Description  Type mismatch\r\n"), std::string::npos);
  EXPECT_NE(log_at_end.find("Stop STAYRIX"), std::string::npos);
}

TEST(ErrorHandler, SilentRunLogsWithoutSoundOrDialog) {
  ErrorFixture f("SilentRun=1\r\n");
  bool after = false;
  // Raise leaves the traced lambda, so the line after it never runs.
  Traced(f.s.kit, "COMMON", "FUNCTION READINI", "()", [&] {
    Raise(kErrTypeMismatch);
    after = true;
  });
  EXPECT_FALSE(after);
  // A silent run shows no form and no box, and makes no sound.
  EXPECT_TRUE(f.ui.modal_forms.empty());
  EXPECT_EQ(f.ui.beeps, 0);
  const std::vector<std::string> lines = f.LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(65, '*')), 1);
  // Depth 1 gives one tab.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "     \tERROR: TYPE MISMATCH NO: 13"), lines.end());
}

TEST(ErrorHandler, ALogThatCannotBeWrittenLosesTheRecordAndSaysSoOnce) {
  struct Case {
    const char* name;
    std::string log;  // relative to the test folder; "" for none
    std::string why;  // "" when nothing is said
    // What the start says instead, for a log no record is ever appended to;
    // "{log}" stands for its path.
    std::string said_at_start = "";
  } cases[] = {{"no log", "", ""},
               {"missing folder", "missing/errors.log", "Path not found"},
               {"a folder", "program", "Path/File access error"},
#ifndef _WIN32  // Windows has no FIFOs in its file system
               {"a FIFO nobody reads", "fifo.log", "Path/File access error"},
               // A link in its place may lead anywhere (another user's link
               // to a file of ours), and another user's file is theirs.
               {"a symbolic link", "link.log", "", "The error log {log} is a symbolic link, which is "
                "not followed: errors are not recorded. Name the file itself in [LogFile] LogFile."},
               {"another user's file", "theirs.log", "", "The error log {log} belongs to nobody: errors are "
                "not recorded in another user's file. Give it to root (chown), or name a file of your "
                "own in [LogFile] LogFile."},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorFixture f;
#ifndef _WIN32
    // Every odd file is made in every case, beside whichever path the case names: a FIFO with no
    // reader, a link to "kept", and a file anyone may write.
    mkfifo((f.tp.dir / "fifo.log").c_str(), 0600);
    WriteFile(f.tp.dir / "kept", "kept\n");
    symlink((f.tp.dir / "kept").c_str(), (f.tp.dir / "link.log").c_str());
    WriteFile(f.tp.dir / "theirs.log", "");
    chmod((f.tp.dir / "theirs.log").c_str(), 0666);
    // Giving the file to another user needs privilege; without it, that case is skipped.
    if (c.log == "theirs.log" && chown((f.tp.dir / "theirs.log").c_str(), 65534, 65534) != 0) continue;
#endif
    WriteFile(f.tp.dir / "windows/quorvx.ini",
              "[LogFile]\r\nLogFile=" + (c.log.empty() ? std::string() : f.tp.dir / c.log) + "\r\n");
    // sxSTART reads the product INI, and the log path is checked as resolved.
    f.s.kit.sxSTART();
    ASSERT_EQ(f.s.kit.Settings().LogFile, c.log.empty() ? "" : f.tp.dir / c.log);
    // In a child: a log that blocks its writer must fail the test, not hang it.
    const int status = testing::ExitStatusWithin(std::chrono::seconds(5), [&] {
      for (int i = 0; i < 2; ++i)
        if (f.FailInReadIni(5, "Invalid procedure call or argument")) return 10;
      // Both dialogs must still be shown, and the kit must not be left busy.
      if (f.shown.size() != 2 || f.s.kit.Busy()) return 11;
      const std::string& log = f.s.kit.Settings().LogFile;
      std::string said = c.said_at_start;
      if (const size_t at = said.find("{log}"); at != std::string::npos) said.replace(at, 5, log);
      // A case with a reason but no start text expects the general "cannot be written" message.
      if (said.empty() && !c.why.empty())
        said = "The error log " + log + " cannot be written (" + c.why + "): errors are not recorded.";
      if (said.empty()) return f.ui.boxes.empty() ? 0 : 12;
      // Exactly one box for two failed records: the loss is reported once.
      if (f.ui.boxes.size() != 1) return 13;
      const auto& box = f.ui.boxes[0];
      // The title is the program's name, not the error dialog's.
      return box.title == "qvsched" && box.icon == forms::MsgIcon::kExclamation && box.text == said ? 0 : 14;
    });
    EXPECT_EQ(status, 0) << "-1: blocked; otherwise the check that failed";
#ifndef _WIN32
    // Neither the link's target nor the other user's file was written.
    EXPECT_EQ(ReadFile(f.tp.dir / "kept"), "kept\n");
    EXPECT_EQ(ReadFile(f.tp.dir / "theirs.log"), "");
#endif
  }
}

TEST(ErrorHandler, ASecondErrorWaitsForTheFirstDialog) {
  ErrorFixture f;
  f.s.kit.sxSTART();
  // Marks a dialog as up, so the next error must wait for it.
  f.s.kit.DialogOpened();  // the dialog of a first error is up
  f.ui.arriving = [&] {
    // The hook runs as each event arrives; on the third arrival the first dialog is answered,
    // which lets the waiting error go on.
    if (f.ui.waits.size() + f.ui.do_events == 3) f.s.kit.DialogAnswered();  // ...and its button is pressed
  };
  f.FailInReadIni(5, "Invalid procedure call or argument");
  // Three blocking waits, one per arrival, before the error's own dialog is shown.
  EXPECT_EQ(f.ui.waits.size(), 3u) << "each pass blocks for the next event";
  EXPECT_EQ(f.ui.do_events, 0) << "no polling";
  EXPECT_EQ(f.shown.size(), 1u);
}

TEST(ErrorHandler, TheSinkReplacesOnlyTheDialog) {
  ErrorFixture f;
  std::vector<ErrorReport> reports;
  // The sink's return value becomes sxERROR's answer; here true, a break.
  f.s.kit.SetErrorSink([&](const ErrorReport& r) {
    reports.push_back(r);
    return true;
  });
  EXPECT_TRUE(f.FailInReadIni(5, "Invalid procedure call or argument"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].module, "COMMON");
  EXPECT_EQ(reports[0].procedure, "FUNCTION READINI");
  // The sink replaces the dialog, but the record is still logged.
  EXPECT_TRUE(f.ui.modal_forms.empty());
  EXPECT_NE(ReadFile(f.log).find("Error No.    5\r\n"), std::string::npos);
}

TEST(ErrorHandler, InternalErrorMessages) {
  struct Case {
    int number;
    std::string detail;
  } cases[] = {
      {5, "Invalid procedure call or argument : 0 : 5"},
      {32766, "The program is too deeply nested. The error handler can only handle 1000 levels of recursion."},
      {32767, "The error handler was not initialized before a call to 'sxPOP()' was made."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    ErrorFixture f;
    // The internal handler is called directly with a number and the name of the routine that
    // failed.
    f.s.kit.pfErr(c.number, "sxERROR()");
    ASSERT_EQ(f.ui.boxes.size(), 1u);
    EXPECT_EQ(f.ui.boxes[0].title, "qvsched - Internal Error Handler");
    EXPECT_EQ(f.ui.boxes[0].icon, forms::MsgIcon::kCritical);
    // For 5 the detail joins the description with the two numbers, separated by " : ".
    EXPECT_EQ(f.ui.boxes[0].text, "There has been an error in the internal error handler.\r\n" + c.detail);
  }
}

TEST(ErrorHandler, HeadlessWritesTheErrorToStandardErrorAndLogs) {
  TestPlatform tp;
  FakeClock clock{At(1998, 12, 7, 22, 30, 0)};
  std::ostringstream err;
  // The headless UI writes its report to this stream instead of showing a dialog.
  headless::HeadlessUi ui(err);
  Services s{*tp.platform, clock, ui};
  WriteFile(tp.dir / "windows/quorvx.ini", "[LogFile]\r\nLogFile=errors.log\r\n");
  bool answer = true;
  s.kit.sxPUSH("COMMON", "FUNCTION READINI", "()");
  // The headless report answers Continue, so the result is false.
  answer = s.kit.sxERROR(13, 0, "Type mismatch");
  EXPECT_FALSE(answer);
  EXPECT_FALSE(s.kit.Busy());
  const std::string out = err.str();
  // The double blank before Quorvex is part of the expected text.
  for (const char* line : {"An error has occured in  Quorvex\n", "Category  General run-time error\n",
                           "Module  COMMON\n", "Procedure  FUNCTION READINI\n", "Error No.  13\n",
                           "Description  Type mismatch\n", " 1 : COMMON : FUNCTION READINI : ()\n",
                           "     \tERROR: TYPE MISMATCH NO: 13\n", "Answer: Continue\n"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(out.find(line), std::string::npos) << out;
  }
  EXPECT_NE(ReadFile(tp.dir / "program/errors.log").find("Error No.    13\r\n"), std::string::npos);
}

// With DESIGNMODE nothing traps an error: the headless loop ends the program
// with the runtime's message where it called the handler, instead of letting
// the exception reach std::terminate (an abort and a core dump).
void TickThatFailsUntrapped(void (*fail)()) {
  TestPlatform tp;
  FakeClock clock{At(1998, 12, 7, 22, 30, 0)};
  headless::HeadlessUi ui(std::cerr);
  Services s{*tp.platform, clock, ui};
  ScheduleGlobal schedule{s};
  // With DESIGNMODE the timer's error is not trapped by the handler.
  frmScheduleGrid grid{s, schedule, "DESIGNMODE"};
  // Each tick runs the failing function inside a traced frame.
  grid.TickTimer.TimerEvent = [&s, fail] { Traced(s.kit, "frmScheduleGrid", "SUB TICKTIMER_TIMER", "()", fail); };
  // Never set: the run is expected to end by exiting the process, not by a stop request.
  std::atomic<bool> stop{false};
  headless::Run(grid, s, stop);
}

TEST(UntrappedErrorDeathTest, TheHeadlessLoopEndsTheRunWithTheRuntimesMessage) {
  struct Case {
    const char* name;
    void (*fail)();
    const char* message;  // the box, written on standard error with its title
  } cases[] = {
      {"run-time error", [] { Raise(kErrTypeMismatch); }, "qvsched: Run-time error '13': +Type mismatch"},
      {"out of memory counts as error 7", [] { throw std::bad_alloc(); },
       "qvsched: Run-time error '7': +Out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_EXIT runs the tick in a child and matches its standard error against the message as a
    // regular expression, where " +" allows one or more blanks after the colon.
    EXPECT_EXIT(TickThatFailsUntrapped(c.fail), ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace qv::stayrix
