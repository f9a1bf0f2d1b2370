/*
 * Exercises the tracing kit: each sxPUSH opens a frame of module, procedure and argument text,
 * each sxPOP with the same labels closes it, and TraceStack renders a frame as its number, one tab
 * per level below the first, and the three labels. A kit built from KitServices starts on its
 * first push or on sxSTART, reading the product INI file and looking for the companion library,
 * and uses the scripted Ui and fake platform for its dialogs and debugger breaks. Traced wraps a
 * body in a frame, hands a raised error to the error sink with the open call list, and unwinds the
 * frames the failure left.
 */
#include "stayrix/kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/regional.h"
#include "runtime/errors.h"
#include "scripted_ui.h"
#include "stayrix/frmSTAYRIX.h"
#include "stayrix/traced.h"
#include "test_support.h"

namespace qv::stayrix {
namespace {

// Frame n reads " n : ", then n-1 tabs, then module, procedure and arguments joined by " : ";
// frame 3 has two tabs. EventCount counts three pushes and one matched pop: 4.
TEST(Kit, FramesCarryDepthIndentAndLabels) {
  Kit kit;
  kit.sxPUSH("SCHEDU~1", "SUB FILLLISTWITHEVENTS", "(ThisList=<ListBox>)");
  kit.sxPUSH("COMMON", "FUNCTION READINI", "(a=1)");
  kit.sxPUSH("frmScheduleTime", "SUB CANCELBUTTON_CLICK", "()");
  EXPECT_EQ(kit.TraceDepth(), 3);
  EXPECT_EQ(kit.TraceStack(1), " 1 : SCHEDU~1 : SUB FILLLISTWITHEVENTS : (ThisList=<ListBox>)");
  EXPECT_EQ(kit.TraceStack(3), " 3 : \t\tfrmScheduleTime : SUB CANCELBUTTON_CLICK : ()");
  kit.sxPOP("frmScheduleTime", "SUB CANCELBUTTON_CLICK", "");
  // A popped frame reads as empty text.
  EXPECT_EQ(kit.TraceStack(3), "");
  EXPECT_EQ(kit.TraceDepth(), 2);
  EXPECT_EQ(kit.EventCount(), 4);
}

// A pop must match both the module and the procedure of the top frame; a mismatch in either is
// ignored, leaves the frame and is not counted.
TEST(Kit, AnUnbalancedPopChangesNothing) {
  Kit kit;
  kit.sxPUSH("COMMON", "FUNCTION READINI", "()");
  kit.sxPOP("COMMON", "SUB WRITEINI", "");
  kit.sxPOP("PRINT", "FUNCTION READINI", "");
  EXPECT_EQ(kit.TraceDepth(), 1);
  EXPECT_EQ(kit.EventCount(), 1);
  EXPECT_EQ(kit.TraceStack(1), " 1 : COMMON : FUNCTION READINI : ()");
}

TEST(Kit, FramesBeyondTheCapacityAreCountedNotRecorded) {
  Kit kit;
  // All 1005 pushes count toward the depth, and frame 1000 can still be read.
  for (int i = 0; i < 1005; ++i) kit.sxPUSH("M", "SUB P" + std::to_string(i), "()");
  EXPECT_EQ(kit.TraceDepth(), 1005);
  EXPECT_EQ(kit.TraceStack(1000).substr(0, 8), " 1000 : ");
  // Popping all of them in reverse, the unrecorded ones included, brings the depth back to zero.
  for (int i = 1004; i >= 0; --i) kit.sxPOP("M", "SUB P" + std::to_string(i), "");
  EXPECT_EQ(kit.TraceDepth(), 0);
  EXPECT_EQ(kit.TraceStack(1), "");
}

TEST(Kit, DisabledTracesNothing) {
  Kit kit;
  kit.Disable();
  kit.sxPUSH("M", "SUB P", "()");
  EXPECT_EQ(kit.TraceDepth(), 0);
  // Disabled, sxERROR also returns false.
  EXPECT_FALSE(kit.sxERROR(5, 0, "x"));
}

// A kit given what a run gives it: temporary Windows and program folders, a
// fixed clock, a scripted Ui and no monitor.
struct KitRun {
  testing::TestPlatform tp;
  // The start record shows this time as "12-07-1998, 22:30:05".
  testing::FakeClock clock{*MakeDate(1998, 12, 7, 22, 30, 5)};
  testing::ScriptedUi ui;
  RegionalSettings regional;
  Kit kit{KitServices{*tp.platform, clock, ui, regional, {}}};
  // Tests set the debugger flag and hooks and read the break count through this reference to the
  // fake platform.
  platform::KitAnswersPlatform& platform = *tp.platform;
};

TEST(KitStart, TheFirstPushInitialisesTheKitAndWritesTheStartRecord) {
  KitRun run;
  EXPECT_FALSE(run.kit.Initialised());
  // No sxSTART is called: the push alone starts the kit.
  run.kit.sxPUSH("frmScheduleGrid", "SUB FORM_LOAD", "()");
  EXPECT_TRUE(run.kit.Initialised());
  // Frame 0 holds the start record, not a call.
  EXPECT_EQ(run.kit.TraceStack(0), "STAYRIX(tm) : Program START <12-07-1998, 22:30:05>");
  EXPECT_EQ(run.kit.TraceDepth(), 1);
  // The kit's own look for the product INI file was traced before this frame.
  EXPECT_EQ(run.kit.EventCount(), 3);
  EXPECT_EQ(run.kit.Settings().ExePrefix, "[qvsched] ");
  EXPECT_FALSE(run.kit.MonitorOn());
}

TEST(KitStart, ADisabledKitStaysUninitialised) {
  KitRun run;
  // Disabled before its first push, the kit neither starts nor counts the push.
  run.kit.Disable();
  run.kit.sxPUSH("frmScheduleGrid", "SUB FORM_LOAD", "()");
  EXPECT_FALSE(run.kit.Initialised());
  EXPECT_EQ(run.kit.EventCount(), 0);
}

// A log file named with its folder.
#ifdef _WIN32
#define QV_LOG_PATH "C:\\logs\\qv\\errors.log"
#else
#define QV_LOG_PATH "/var/log/qv/errors.log"
#endif

TEST(KitStart, SettingsComeFromTheProductIniFile) {
  struct Row {
    const char* name;
    const char* file_name;  // in the Windows folder; nullptr: no product INI file
    const char* content;
    const char* log_file;   // "@" stands for the program's folder
    bool silent, display;
    const char* warning = "";  // the start of what the kit says, "" for nothing
  };
  // 9 + 200 + 4 = 213 characters, beyond the 127 the warning names, so the kit warns and keeps no
  // log name rather than a cut one.
  const std::string long_log = "/var/log/" + std::string(200, 'q') + ".log";

  // Numbers are read from their leading digits: "2 times" turns SilentRun on, while empty,
  // non-numeric and negative values leave it off. DisplayMode "00000001" stays off because only
  // its first seven characters, all zeros, are read. The file name is matched in any letter case.
  const Row rows[] = {
      {"no product INI file", nullptr, "", "", false, false},
      {"empty file", "quorvx.ini", "", "", false, false},
      {"bare log name goes to the program folder", "quorvx.ini", "[LogFile]\nLogFile=errors.log\n",
       "@errors.log", false, false},
      {"log path kept", "quorvx.ini", "[LogFile]\nLogFile=" QV_LOG_PATH "\n", QV_LOG_PATH, false, false},
      {"log path with a folder and slashes kept", "quorvx.ini", "[LogFile]\nLogFile=logs/errors.log\n",
       "logs/errors.log", false, false},
      {"SilentRun 1", "quorvx.ini", "[ErrorReporting]\nSilentRun=1\n", "", true, false},
      {"SilentRun 0", "quorvx.ini", "[ErrorReporting]\nSilentRun=0\n", "", false, false},
      {"SilentRun empty", "quorvx.ini", "[ErrorReporting]\nSilentRun=\n", "", false, false},
      {"SilentRun without digits", "quorvx.ini", "[ErrorReporting]\nSilentRun=abc\n", "", false, false},
      {"SilentRun negative", "quorvx.ini", "[ErrorReporting]\nSilentRun=-3\n", "", false, false},
      {"leading number counts", "quorvx.ini", "[ErrorReporting]\nSilentRun=2 times\nDisplayMode=1\n", "",
       true, true},
      {"DisplayMode read within 7 characters", "quorvx.ini", "[ErrorReporting]\nDisplayMode=00000001\n", "",
       false, false},
      {"file name in another case", "QuorVx.INI", "[ErrorReporting]\nDisplayMode=1\n", "", false, true},
      // Cut by the read, the name would send the records to another file.
      {"log name longer than the read gives", "quorvx.ini", nullptr, "", false, false,
       "[LogFile] LogFile \"/var/log/qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq...\" is longer than 127 characters"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KitRun run;
    // Rows with null content get a log entry holding the long name.
    if (row.file_name)
      testing::WriteFile(run.tp.dir / (std::string("windows/") + row.file_name),
                         row.content ? row.content : "[LogFile]\nLogFile=" + long_log + "\n");
    // sxSTART reads the settings directly, without a push.
    run.kit.sxSTART();
    // An expected warning must come as exactly one box whose text contains it; otherwise no box
    // may appear.
    if (*row.warning) {
      ASSERT_EQ(run.ui.boxes.size(), 1u);
      EXPECT_NE(run.ui.boxes[0].text.find(row.warning), std::string::npos) << run.ui.boxes[0].text;
    } else {
      EXPECT_TRUE(run.ui.boxes.empty());
    }
    std::string log = row.log_file;
    // A leading '@' becomes the program folder and the platform separator, where a bare log name
    // is expected to resolve.
    if (!log.empty() && log[0] == '@') log = run.tp.dir / "program" + testing::kSep + log.substr(1);
    EXPECT_EQ(run.kit.Settings().LogFile, log);
    EXPECT_EQ(run.kit.Settings().SilentRun, row.silent);
    EXPECT_EQ(run.kit.Settings().DisplayMode, row.display);
  }
}

TEST(KitStart, TheCompanionLibraryIsFoundInEitherFolderInAnyCase) {
  struct Row {
    const char* name;
    const char* path;  // under the temporary folder; nullptr: nowhere
    bool found;
  };
  // The library counts in the SYSTEM subfolder of the Windows folder, in any letter case, or in
  // the program folder; a copy directly in the Windows folder is not found.
  const Row rows[] = {
      {"nowhere", nullptr, false},
      {"Windows SYSTEM folder", "windows/SYSTEM/TOOLS4SX.DLL", true},
      {"system folder in lower case", "windows/system/tools4sx.dll", true},
      {"program folder", "program/Tools4sx.dll", true},
      {"Windows folder itself does not count", "windows/TOOLS4SX.DLL", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KitRun run;
    if (row.path) {
      std::filesystem::path file = run.tp.dir / row.path;
      std::filesystem::create_directories(file.parent_path());
      testing::WriteFile(file.string(), "");
    }
    run.kit.sxSTART();
    EXPECT_EQ(run.kit.Settings().ToolsAvailable, row.found);
  }
}

TEST(KitPop, AnUnbalancedPopInsideTheDebuggerResetsTheDepthAndSaysSo) {
  struct Row {
    const char* name;
    forms::MsgAnswer answer;
    int breaks;
  };
  // OK on the box asks for one debugger break; Cancel goes on without one.
  const Row rows[] = {{"OK breaks", forms::MsgAnswer::kOK, 1}, {"Cancel goes on", forms::MsgAnswer::kCancel, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KitRun run;
    // Seen under a debugger, the kit reports InDevEnvironment, which the assertion below checks.
    run.platform.under_debugger = true;
    run.ui.answers.push_back(row.answer);
    run.kit.sxPUSH("SCHEDU~1", "SUB SETUPEVENTLIST", "()");
    run.kit.sxPUSH("COMMON", "FUNCTION READINI", "()");
    ASSERT_TRUE(run.kit.Settings().InDevEnvironment);
    const int32_t count = run.kit.EventCount();
    // With mismatched labels the depth drops to 0 instead of staying, the event count is
    // unchanged, and one SX100 box explains.
    run.kit.sxPOP("COMMON", "SUB WRITEINI", "");
    EXPECT_EQ(run.kit.TraceDepth(), 0);
    EXPECT_EQ(run.kit.EventCount(), count);
    EXPECT_EQ(run.platform.debugger_breaks, row.breaks);
    ASSERT_EQ(run.ui.boxes.size(), 1u);
    const testing::ShownBox& box = run.ui.boxes[0];
    EXPECT_EQ(box.title, "SX100");
    EXPECT_EQ(box.buttons, forms::MsgButtons::kOKCancel);
    EXPECT_EQ(box.icon, forms::MsgIcon::kExclamation);
    EXPECT_EQ(box.text,
              "Module    \tCOMMON\r\nProcedure\tSUB WRITEINI\r\n\r\n"
              "Procedure is unbalanced or contains calls to unbalanced routines. \r\n\r\n"
              "'sxPOP()' was called without 'sxPUSH()'. \r\n\r\n"
              "Choose OK to break into the debugger at this point.\r\n"
              "Choose CANCEL to continue with program.");
  }
}

// Outside the debugger the same pop is ignored silently, as with a bare Kit.
TEST(KitPop, AnUnbalancedPopOutsideTheDebuggerChangesNothingAndShowsNothing) {
  KitRun run;
  run.kit.sxPUSH("COMMON", "FUNCTION READINI", "()");
  const int32_t count = run.kit.EventCount();
  run.kit.sxPOP("COMMON", "SUB WRITEINI", "");
  EXPECT_EQ(run.kit.TraceDepth(), 1);
  EXPECT_EQ(run.kit.EventCount(), count);
  EXPECT_TRUE(run.ui.boxes.empty());
}

TEST(KitBusy, TraceCallsBlockUntilTheErrorDialogCloses) {
  // Each pass of the wait blocks for the next event instead of polling with
  // DoEvents, which kept a core busy for as long as the dialog was up.
  struct Case {
    const char* name;
    void (*call)(Kit&);
    int depth_after;
  } cases[] = {
      {"push", [](Kit& k) { k.sxPUSH("SCHEDU~1", "SUB TICKTIMER_TIMER", "()"); }, 2},
      {"pop", [](Kit& k) { k.sxPOP("frmScheduleGrid", "SUB FORM_LOAD", ""); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitRun run;
    run.kit.sxPUSH("frmScheduleGrid", "SUB FORM_LOAD", "()");
    // DialogOpened marks the error dialog as up; trace calls then wait until DialogAnswered.
    run.kit.DialogOpened();
    int events = 0;
    // The scripted Ui calls arriving once per wait for an event; the third answers the dialog, so
    // the call below waits three times before doing its push or pop.
    run.ui.arriving = [&] {
      if (++events == 3) run.kit.DialogAnswered();  // the click that closes the dialog
    };
    c.call(run.kit);
    EXPECT_EQ(run.ui.do_events, 0);
    ASSERT_EQ(run.ui.waits.size(), 3u);
    for (int ms : run.ui.waits) {
      EXPECT_GT(ms, 0) << "a wait without a bound polls";
      EXPECT_LE(ms, 1000) << "a change made outside an event would be seen late";
    }
    // The held call completes once the dialog closes: the push gives depth 2, the pop closes
    // FORM_LOAD to 0.
    EXPECT_EQ(run.kit.TraceDepth(), c.depth_after);
  }
}

TEST(Traced, AnErrorAbandonsTheProcedureAndUnwindsItsCallees) {
  Kit kit;
  std::vector<ErrorReport> reports;
  // The sink collects each report; it returns false in every test here.
  kit.SetErrorSink([&](const ErrorReport& r) {
    reports.push_back(r);
    return false;
  });
  std::string result;
  bool after_error = false;
  // Raise inside the callee skips the rest of the body; Traced reports once, with the callee's
  // labels and both frames, and unwinds to depth 0 while the caller's partial result stays.
  Traced(kit, "SCHEDU~1", "SUB TICKTIMER_TIMER", "()", [&] {
    result = "composed so far";
    // A callee without a handler of its own leaves its frame open.
    TracedNoHandler(kit, "SCHEDU~1", "SUB RUNEVENT", "(ThisEvent=<EventType>)",
                    [] { Raise(kErrTypeMismatch); });
    after_error = true;
  });
  EXPECT_EQ(result, "composed so far");
  EXPECT_FALSE(after_error);
  EXPECT_EQ(kit.TraceDepth(), 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].number, 13);
  EXPECT_EQ(reports[0].description, "Type mismatch");
  EXPECT_EQ(reports[0].module, "SCHEDU~1");
  EXPECT_EQ(reports[0].procedure, "SUB RUNEVENT");
  ASSERT_EQ(reports[0].calls.size(), 2u);
  EXPECT_EQ(reports[0].calls[1], " 2 : \tSCHEDU~1 : SUB RUNEVENT : (ThisEvent=<EventType>)");
}

TEST(Traced, OutOfMemoryBecomesError7) {
  Kit kit;
  int number = 0;
  kit.SetErrorSink([&](const ErrorReport& r) {
    number = r.number;
    return false;
  });
  // A std::bad_alloc from the body is reported as kErrOutOfMemory and unwinds like a raised error.
  Traced(kit, "M", "SUB P", "()", [] { throw std::bad_alloc(); });
  EXPECT_EQ(number, kErrOutOfMemory);
  EXPECT_EQ(kit.TraceDepth(), 0);
}

TEST(TracedBreak, InTheDebuggerBreakToStopsThereThenRunsTheBodyAgain) {
  struct Case {
    const char* name;
    int failing_runs;  // the body fails on its first runs
    int dialogs;
    bool finished;  // the body ran to its end
  } cases[] = {
      {"fails again: the second dialog answers Continue", 2, 2, false},
      {"succeeds when run again", 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitRun run;
    run.platform.under_debugger = true;
    int dialogs = 0;
    // Each dialog shown is the kit's frmSTAYRIX; the first is answered with nsCtrlMore, every
    // later one with nsCtrlContinue.
    run.ui.on_modal = [&](forms::Form& form) {
      auto& d = dynamic_cast<frmSTAYRIX&>(form);
      (++dialogs == 1 ? d.nsCtrlMore : d.nsCtrlContinue).Click();  // Break to, then Continue
    };
    std::vector<int> depths;
    bool finished = false;
    // The debugger stops with the failure's frames still in the trace.
    run.platform.on_break = [&] { EXPECT_EQ(run.kit.TraceDepth(), 2); };
    // After the break the body runs again from its start at depth 1, the failed callee's frame
    // gone. Failing twice, the second dialog's Continue abandons the body; failing once, the rerun
    // reaches its end. Either way there is one break and the depth ends at 0.
    Traced(run.kit, "frmScheduleGrid", "SUB TICKTIMER_TIMER", "()", [&] {
      depths.push_back(run.kit.TraceDepth());
      // A callee without a handler leaves its frame open when it fails.
      TracedNoHandler(run.kit, "SCHEDU~1", "SUB RUNEVENT", "(ThisEvent=<EventType>)", [&] {
        // depths grows by one per run, so its size is the number of this run.
        if (static_cast<int>(depths.size()) <= c.failing_runs) Raise(kErrInvalidCall);
      });
      finished = true;
    });
    EXPECT_EQ(depths, std::vector<int>({1, 1})) << "run twice, the open frame cleared between";
    EXPECT_EQ(run.platform.debugger_breaks, 1);
    EXPECT_EQ(dialogs, c.dialogs);
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(run.kit.TraceDepth(), 0);
  }
}

TEST(TracedBreakDeathTest, OutsideTheDebuggerABreakEndsTheProgram) {
  KitRun run;
  // The out-of-memory question: Cancel asks for a break.
  run.ui.answers.push_back(forms::MsgAnswer::kCancel);
  // EXPECT_EXIT runs the call in a child process, which must exit with EXIT_FAILURE; its output is
  // not checked.
  EXPECT_EXIT(Traced(run.kit, "COMMON", "FUNCTION READINI", "()", [] { Raise(kErrOutOfMemory); }),
              ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

// Frames given as pairs keep the pairs and write their text when it is read:
// what a reader sees must be what a text frame would have held.
TEST(Traced, PairFramesReadAsTheirText) {
  Kit kit;
  std::vector<ErrorReport> reports;
  kit.SetErrorSink([&](const ErrorReport& r) {
    reports.push_back(r);
    return false;
  });
  const std::string expected =
      " 2 : \tCOMMON : FUNCTION READINI : (INIFileName=/s/qvsched.ini, Section=Event7, Entry=Program)";
  // The inner Traced handles its own error, so the outer body goes on at depth 1 with frame 2
  // empty, and only one report arrives.
  Traced(kit, "SCHEDU~1", "SUB FILLLISTWITHEVENTS", "(ThisList=<ListBox>)", [&] {
    const std::string file = "/s/qvsched.ini", section = "Event7";
    Traced(kit, "COMMON", "FUNCTION READINI",
           {{"INIFileName", file}, {"Section", section}, {"Entry", "Program"}}, [&] {
             EXPECT_EQ(kit.TraceStack(2), expected);
             Raise(kErrTypeMismatch);
           });
    EXPECT_EQ(kit.TraceDepth(), 1);
    EXPECT_EQ(kit.TraceStack(2), "");
  });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].procedure, "FUNCTION READINI");
  ASSERT_EQ(reports[0].calls.size(), 2u);
  EXPECT_EQ(reports[0].calls[1], expected);

  // An exception the convention does not handle leaves the frame open with
  // its text written while the arguments still existed.
  EXPECT_THROW(
      {
        std::string section(100, 'x');
        Traced(kit, "COMMON", "FUNCTION READINI", {{"Section", section}},
               [] { throw std::logic_error("foreign"); });
      },
      std::logic_error);
  // The frame text was fixed before section left scope, so it still reads the hundred x's;
  // UnwindTo(0) clears the open frame for the next part.
  EXPECT_EQ(kit.TraceDepth(), 1);
  EXPECT_EQ(kit.TraceStack(1), " 1 : COMMON : FUNCTION READINI : (Section=" + std::string(100, 'x') + ")");
  kit.UnwindTo(0);

  // A pop of other labels leaves a pair frame as it leaves a text frame.
  kit.sxPUSH("COMMON", "SUB WRITEINI", {{"Entry", "LastRun"}});
  // Mismatched labels leave the pair frame; the matching pop below closes it.
  kit.sxPOP("COMMON", "FUNCTION READINI", "");
  EXPECT_EQ(kit.TraceDepth(), 1);
  EXPECT_EQ(kit.TraceStack(1), " 1 : COMMON : SUB WRITEINI : (Entry=LastRun)");
  kit.sxPOP("COMMON", "SUB WRITEINI", "");
  EXPECT_EQ(kit.TraceDepth(), 0);
}

TEST(Traced, ArgumentText) {
  EXPECT_EQ(ArgText({}), "()");
  EXPECT_EQ(ArgText({{"ThisEventIndex", "3"}}), "(ThisEventIndex=3)");
  // An empty value still writes its name and "="; pairs are joined by ", ".
  EXPECT_EQ(ArgText({{"a", ""}, {"b", "x"}}), "(a=, b=x)");
}

TEST(Traced, AValueEndsAtItsFirstNulInEveryFrameAndTheCallList) {
  // A fixed-size buffer as an argument: its text, then the zeros after it.
  std::string buffer(127, '\0');
  buffer.replace(0, 10, "C:\\WINDOWS");
  const std::string expected = " 1 : COMMON : FUNCTION REPLACESTRING : (InputString=C:\\WINDOWS, ReplacePattern=\\)";
  EXPECT_EQ(ArgText({{"InputString", buffer}, {"ReplacePattern", "\\"}}),
            "(InputString=C:\\WINDOWS, ReplacePattern=\\)");
  Kit kit;
  std::vector<ErrorReport> reports;
  kit.SetErrorSink([&](const ErrorReport& r) {
    reports.push_back(r);
    return false;
  });
  // As pairs (written when read), and as a text composed by hand.
  Traced(kit, "COMMON", "FUNCTION REPLACESTRING", {{"InputString", buffer}, {"ReplacePattern", "\\"}}, [&] {
    EXPECT_EQ(kit.TraceStack(1), expected);
    Raise(kErrTypeMismatch);
  });
  // Composed by hand, the NULs sit inside the argument text; the frame drops them and keeps the
  // text after, so it reads the same as the pair form.
  kit.sxPUSH("COMMON", "FUNCTION REPLACESTRING", "(InputString=" + buffer + ", ReplacePattern=\\)");
  EXPECT_EQ(kit.TraceStack(1), expected);
  // sxERROR reports straight to the sink; like the report from Traced above, its call list holds
  // just this one frame.
  kit.sxERROR(5, 0, "Invalid procedure call or argument");
  ASSERT_EQ(reports.size(), 2u);
  for (const ErrorReport& report : reports) EXPECT_EQ(report.calls, std::vector<std::string>{expected});
}

}  // namespace
}  // namespace qv::stayrix
