// The event editor: loading with the controls' own cascades, the Mission
// lists, the Finished checks, saving and cancelling, walked through the
// real forms with a scripted Ui.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "schedule/frmScheduleEvent.h"
#include "schedule/frmScheduleTime.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using forms::MsgIcon;
using qv::testing::ReadFile;
using qv::testing::Scheduler;
using qv::testing::WriteFile;

// One-character string holding the platform's path separator, so the expected paths match what the
// editor builds on either platform.
const std::string kSep(1, platform::kPathSeparator);
// Profile lines giving Event1 a daily frequency, start time and start date, so the check for a
// scheduled time passes wherever a case tests something else.
const char* const kScheduled = "Frequency=DAILY\r\nStartTime=10:30 PM\r\nStartDate=12/7/1998\r\n";

// A scheduler whose own folder is the product directory, holding qv.exe and
// two Missions. Scripts run inside the editor; the time editor, when opened,
// confirms 10:30 PM unless told otherwise.
class EditorTest : public ::testing::Test {
 protected:
  // Shared scheduler harness: temporary folders, services, schedule file, scripted Ui and the
  // error records every test inspects at its end.
  Scheduler s;
  // Default answer for any time editor opened inside a script; a test may replace it before
  // calling Edit.
  std::function<void(frmScheduleTime&)> time_script = [](frmScheduleTime& t) {
    t.TimeText.SetText("10:30 PM");
    t.OKButton.UserClick();
  };

  // Runs before each test body, so a test that removes or rewrites the product ini or adds files
  // works on top of this layout.
  void SetUp() override {
    Product(s.program_dir);
    for (const char* name : {"qv.exe", "A.MIS", "B.MIS"}) WriteFile(s.program_dir + testing::kSep + name, "");
  }
  // Writes the product ini whose Path key names the product directory; Missions in that directory
  // are listed by bare name, all others by full path.
  void Product(const std::string& path) {
    WriteFile(s.tp.dir / "windows/quorvx.ini", "[Application]\r\nPath=" + path + "\r\n");
  }
  // Full path of the default program, which the editor proposes for a new event.
  std::string Qv() const { return s.program_dir + testing::kSep + "qv.exe"; }
  // The script only runs while Init shows the editor modally, and the editor is destroyed when
  // this returns, so anything a test checks later has to be copied out inside the script.
  void Edit(int n, const std::function<void(frmScheduleEvent&)>& script) {
    // Captures the script by reference; that is sound only because Init and every modal form it
    // opens finish before Edit returns.
    s.ui.on_modal = [&](forms::Form& f) {
      if (auto* t = dynamic_cast<frmScheduleTime*>(&f)) return time_script(*t);
      // A reference dynamic_cast throws std::bad_cast if any modal form other than these two
      // reaches this point.
      script(dynamic_cast<frmScheduleEvent&>(f));
    };
    frmScheduleEvent editor(s.services, s.schedule);
    // Loads event n from the schedule file and shows the form; for an event absent from the file
    // the controls keep their defaults.
    editor.Init(static_cast<int16_t>(n));
  }
  std::string Key(const std::string& section, const char* key) {
    return s.services.common.ReadINI(s.ini, section, key, "<none>");
  }
  // Copies the entries in display order, so comparisons also check the list's sort.
  static std::vector<std::string> Items(const forms::ListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.ListCount(); ++i) out.push_back(list.List(i));
    return out;
  }
  // Selects the first matching entry; FAIL() marks the test failed and returns only from Select,
  // so the caller's script goes on with the selection unchanged.
  static void Select(forms::ListBox& list, const std::string& entry) {
    for (int i = 0; i < list.ListCount(); ++i)
      if (list.List(i) == entry) return list.SetListIndex(i);
    FAIL() << "no entry " << entry;
  }
};

// Event 7 is not in the schedule file, so every control shows its default.
TEST_F(EditorTest, NewEventOpensWithDefaults) {
  s.Start();
  // Set inside the script; stays false if Init never showed the form, which the final check
  // catches.
  bool shown = false;
  Edit(7, [&](frmScheduleEvent& e) {
    shown = true;
    EXPECT_EQ(e.Caption(), "Schedule Event");
    EXPECT_EQ(e.EventNumber(), 7);
    EXPECT_EQ(e.ProgramText.Text(), Qv());
    EXPECT_TRUE(e.FinishedButton.Enabled());
    EXPECT_FALSE(e.FinishedButton.Default);
    EXPECT_TRUE(e.CancelButton.Cancel);
    EXPECT_EQ(e.CommandLineText.Text(), "");
    // Both Missions come from the scheduler's folder, which SetUp made the product directory, so
    // they appear by bare name with the first one selected.
    EXPECT_EQ(Items(e.AllMissionList), (std::vector<std::string>{"A.MIS", "B.MIS"}));
    EXPECT_EQ(e.AllMissionList.ListIndex(), 0);
    EXPECT_TRUE(e.ToRunButton.Enabled());
    // The label ends with the separator; Mission names are appended to this folder directly.
    EXPECT_EQ(e.PathLabel.Caption(), "Mission Path: " + s.program_dir + kSep);
    EXPECT_EQ(e.RunMissionList.ListCount(), 0);
    EXPECT_FALSE(e.NotToRunButton.Enabled());
    for (const forms::CheckBox* c : {&e.CloseCheck, &e.MinimizedCheck, &e.HangupCheck, &e.OverrideCheck})
      EXPECT_EQ(c->Value(), 0) << c->Name();
    for (const forms::Control* c : std::initializer_list<const forms::Control*>{
             &e.RetryLabel1, &e.RetryTimesText, &e.RetryLabel2, &e.RetryWaitText, &e.RetryLabel3}) {
      EXPECT_FALSE(c->Enabled()) << c->Name();
      EXPECT_EQ(c->Container(), &e.Frame1) << c->Name();
    }
    EXPECT_EQ(e.ScaleWidth(), 7980);
    EXPECT_EQ(e.ScaleHeight(), 5496);
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(s.errors.empty());
}

// With the product ini removed there is no product directory, yet the default program still comes
// from the scheduler's own folder.
TEST_F(EditorTest, WithoutProductIniTheSchedulerFolderStandsIn) {
  std::filesystem::remove(s.tp.dir / "windows/quorvx.ini");
  std::filesystem::create_directories(s.tp.dir / "m");
  WriteFile(s.tp.dir / "m/C.MIS", "");
  s.Start();
  Edit(1, [&](frmScheduleEvent& e) {
    EXPECT_EQ(e.ProgramText.Text(), Qv());
    // No product directory: every Mission goes by its full path.
    e.ToRunButton.UserClick();
    // Queued answer consumed by the next folder browse; the ToRun click after it adds the selected
    // C.MIS from that folder.
    s.ui.folder_answers = {s.tp.dir / "m"};
    e.BrowseMissionsButton.UserClick();
    e.ToRunButton.UserClick();
    // Both entries carry full paths, even A.MIS from the scheduler's folder, because no product
    // directory allows bare names.
    EXPECT_EQ(Items(e.RunMissionList),
              (std::vector<std::string>{s.program_dir + kSep + "A.MIS", s.tp.dir / "m" + kSep + "C.MIS"}));
  });
}

// Stored values go through the controls as the user's edits would: check
// boxes raise their click handlers, retry fields their change handlers.
TEST_F(EditorTest, LoadingRunsTheControlsCascades) {
  // Each case pairs the stored keys with the command line, run list and retry state the loaded
  // editor must show.
  const struct {
    const char* name;
    const char* keys;
    const char* command_line;
    std::vector<std::string> runs;
    bool retry_enabled;
  } cases[] = {
      {"RETRY moves to the end",
       "CommandLine=RETRY(3,60) START(A.MIS)\r\nMissionList=A.MIS\r\nOverride=1\r\nRetryTimes=3\r\n"
       "RetryWait=60\r\n",
       "START(A.MIS) RETRY(3,60)", {"A.MIS"}, true},
      {"a checked box puts its missing word on the line",
       "CommandLine=START(A.MIS)\r\nMissionList=A.MIS,A.MIS,B.MIS\r\nClose=1\r\nMinimized=1\r\n",
       "START(A.MIS) CLOSE MINIMIZE", {"A.MIS", "B.MIS"}, false},
      {"a clear box leaves a typed word alone; the START word is not rebuilt",
       "CommandLine=HANGUP START(Z.MIS)\r\nMissionList=A.MIS\r\n", "HANGUP START(Z.MIS)", {"A.MIS"}, false},
      {"an override without both retry values drops the RETRY word",
       "CommandLine=RETRY(3,60) CLOSE\r\nOverride=1\r\nRetryTimes=3\r\nClose=1\r\n", "CLOSE", {}, true},
  };
  s.Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites the whole file each pass, so one case's keys never leak into the next editor.
    WriteFile(s.ini, std::string("[Event3]\r\n") + c.keys);
    Edit(3, [&](frmScheduleEvent& e) {
      // Case one: RETRY(3,60) leads the stored line, Override and both values reload it, and the
      // override cascade moves RETRY to the end.
      EXPECT_EQ(e.CommandLineText.Text(), c.command_line);
      // Case two's duplicate A.MIS is listed once; case four has no MissionList key and loads an
      // empty run list.
      EXPECT_EQ(Items(e.RunMissionList), c.runs);
      // Case four: Override=1 enables the retry fields even though a missing RetryWait drops the
      // RETRY word.
      EXPECT_EQ(e.RetryWaitText.Enabled(), c.retry_enabled);
    });
  }
  EXPECT_TRUE(s.errors.empty());
}

// The caption gains the stored LastRun text verbatim, including the never-run value 0; with no key
// it stays plain.
TEST_F(EditorTest, CaptionShowsTheStoredLastRun) {
  s.Start();
  const struct {
    const char* keys;
    const char* caption;
  } cases[] = {
      {"", "Schedule Event"},
      {"LastRun=0\r\n", "Schedule Event - Last Run: 0"},
      {"LastRun=12/07/1998 22:30:00\r\n", "Schedule Event - Last Run: 12/07/1998 22:30:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    WriteFile(s.ini, std::string("[Event2]\r\n") + c.keys);
    Edit(2, [&](frmScheduleEvent& e) { EXPECT_EQ(e.Caption(), c.caption); });
  }
}

// The value x cannot be taken as a flag; the error is recorded and the editor opens all the same.
TEST_F(EditorTest, ABadStoredFlagIsReportedUnderInit) {
  s.Start();
  WriteFile(s.ini, "[Event4]\r\nClose=x\r\n");
  Edit(4, [](frmScheduleEvent&) {});
  // Exactly one record: a bad flag raises no further errors during loading.
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0].number, 13);
  EXPECT_EQ(s.errors[0].module, "frmScheduleEvent");
  EXPECT_EQ(s.errors[0].procedure, "SUB INIT");
  // The call trace names the event index that was loading, so the record shows which event held
  // the bad value.
  EXPECT_NE(std::find(s.errors[0].calls.begin(), s.errors[0].calls.end(),
                      " 1 : frmScheduleEvent : SUB INIT : (ThisEventIndex=4)"),
            s.errors[0].calls.end());
}

// Finished is disabled whenever the program text is empty and enabled again once any text is
// typed.
TEST_F(EditorTest, FinishedFollowsTheProgramText) {
  s.Start();
  Edit(1, [](frmScheduleEvent& e) {
    e.ProgramText.SetText("");
    EXPECT_FALSE(e.FinishedButton.Enabled());
    e.ProgramText.SetText("x");
    EXPECT_TRUE(e.FinishedButton.Enabled());
  });
}

// Three Browse clicks: one with no queued answer, one choosing a file, one after typing; only the
// chosen answer replaces the text.
TEST_F(EditorTest, ProgramBrowse) {
  s.Start();
  Edit(1, [&](frmScheduleEvent& e) {
    // Cancelled before anything was chosen: the program stays.
    e.BrowseButton.UserClick();
    EXPECT_EQ(e.ProgramText.Text(), Qv());
    EXPECT_TRUE(e.FinishedButton.Enabled());
    // Consumed by the next Browse click; the third click finds the queue empty again and leaves
    // the typed path.
    s.ui.open_answers = {std::string("/usr/bin/env")};
    e.BrowseButton.UserClick();
    EXPECT_EQ(e.ProgramText.Text(), "/usr/bin/env");
    // Typed afterwards, then cancelled: what was typed stays.
    e.ProgramText.SetText("/bin/true");
    e.BrowseButton.UserClick();
    EXPECT_EQ(e.ProgramText.Text(), "/bin/true");
  });
  // One open dialog is recorded for each click, cancelled or not.
  ASSERT_EQ(s.ui.opens.size(), 3u);
  EXPECT_EQ(s.ui.opens[0].Filter, "Program Files (EXE COM BAT)|*.com;*.bat;*.exe|All Files (*.*)|*.*");
  EXPECT_EQ(s.ui.opens[0].FilterIndex, 1);
  // The dialog's flags are compared as a whole; the value comes from the editor unchanged.
  EXPECT_EQ(s.ui.opens[0].Flags, 0x201004);
  EXPECT_EQ(s.ui.opens[2].FileName, "/usr/bin/env");  // the dialog keeps the last choice
  EXPECT_TRUE(s.errors.empty());
}

// Folder a mixes Mission files in two letter cases with a file of another extension; empty holds
// nothing.
TEST_F(EditorTest, MissionListsFollowTheFolderAndTheProductDirectory) {
  const std::string a = s.tp.dir / "a", empty = s.tp.dir / "empty";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(empty);
  for (const char* name : {"B.MIS", "a.mis", "notes.txt"}) WriteFile(a + "/" + name, "");
  // The product directory in other letters still names the scheduler's folder.
  std::string upper = s.program_dir;
  // Upper-cases the scheduler's folder path before it becomes the product directory.
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  Product(upper);
  s.Start();
  Edit(1, [&](frmScheduleEvent& e) {
    // A.MIS is selected by default; with the product directory matched in other letters it goes in
    // by bare name.
    e.ToRunButton.UserClick();
    e.ToRunButton.UserClick();  // the same file again adds nothing
    EXPECT_EQ(Items(e.RunMissionList), std::vector<std::string>{"A.MIS"});
    EXPECT_EQ(e.CommandLineText.Text(), "START(A.MIS)");

    s.ui.folder_answers = {a};
    e.BrowseMissionsButton.UserClick();
    // The browse starts in the folder currently listed, here the scheduler's own.
    EXPECT_EQ(s.ui.browses.back().default_folder, s.program_dir);
    EXPECT_EQ(s.ui.browses.back().prompt, "Select the directory that contains your mission files:");
    // The .mis match ignores case, notes.txt is skipped, and the order puts a.mis before B.MIS.
    EXPECT_EQ(Items(e.AllMissionList), (std::vector<std::string>{"a.mis", "B.MIS"}));
    EXPECT_EQ(e.PathLabel.Caption(), "Mission Path: " + a + kSep);
    Select(e.AllMissionList, "B.MIS");
    e.AllMissionList.DblClick();
    // Added from a folder other than the product directory, so the command line carries its full
    // path after the bare A.MIS.
    EXPECT_EQ(e.CommandLineText.Text(), "START(A.MIS," + a + kSep + "B.MIS)");

    // A cancelled browse lists the same folder again.
    e.BrowseMissionsButton.UserClick();
    // The queue is empty after the previous browse, so this one gets no answer and the folder
    // stays a.
    EXPECT_EQ(e.MissionFolder(), a);
    EXPECT_EQ(e.AllMissionList.ListCount(), 2);

    // A folder without Missions: nothing to add, the run list stays.
    s.ui.folder_answers = {empty};
    e.BrowseMissionsButton.UserClick();
    // No Mission files: the list is empty and ToRun is disabled, while the run list keeps its two
    // entries.
    EXPECT_EQ(e.AllMissionList.ListCount(), 0);
    EXPECT_FALSE(e.ToRunButton.Enabled());
    e.AllMissionList.DblClick();  // nothing selected: nothing added
    EXPECT_EQ(e.RunMissionList.ListCount(), 2);
    EXPECT_EQ(e.CommandLineText.Text(), "START(A.MIS," + a + kSep + "B.MIS)");

    // The same name from another folder is another Mission.
    s.ui.folder_answers = {s.program_dir};
    // Back to the product directory: B.MIS here goes in by bare name and does not clash with a's
    // B.MIS, giving three entries.
    e.BrowseMissionsButton.UserClick();
    Select(e.AllMissionList, "B.MIS");
    e.ToRunButton.UserClick();
    EXPECT_EQ(e.RunMissionList.ListCount(), 3);

    // Removing with nothing selected removes nothing.
    EXPECT_FALSE(e.NotToRunButton.Enabled());
    // Double-click with no selection in the run list removes nothing.
    e.RunMissionList.DblClick();
    EXPECT_EQ(e.RunMissionList.ListCount(), 3);
    Select(e.RunMissionList, "A.MIS");
    EXPECT_TRUE(e.NotToRunButton.Enabled());
    e.NotToRunButton.UserClick();
    // Removing A.MIS rebuilds the START word from the remaining entries in list order.
    EXPECT_EQ(e.CommandLineText.Text(), "START(" + a + kSep + "B.MIS,B.MIS)");
    EXPECT_TRUE(e.NotToRunButton.Enabled());  // entries left, none selected: unchanged
    // Each pass selects and removes the first entry, emptying the list in two steps.
    for (int i = 0; i < 2; ++i) {
      e.RunMissionList.SetListIndex(0);
      e.RunMissionList.DblClick();
    }
    EXPECT_EQ(e.RunMissionList.ListCount(), 0);
    EXPECT_FALSE(e.NotToRunButton.Enabled());
    // With no Missions left the START word is dropped entirely rather than left empty.
    EXPECT_EQ(e.CommandLineText.Text(), "");
  });
  EXPECT_TRUE(s.errors.empty());
}

// The six checks of Finished, in their order: the first failing one speaks,
// moves the focus and writes nothing.
TEST_F(EditorTest, FinishedChecks) {
  // File for cases that should pass the time check; no_schedule lacks Frequency, StartTime and
  // StartDate, so only the time check fails.
  const std::string scheduled = std::string("[Event1]\r\n") + kScheduled;
  const std::string no_schedule = "[Event1]\r\nRetryTimes=\r\n";
  // Longer than the 2,045 characters a read returns, so the save cannot read this MissionList
  // back.
  const std::string long_name(2100, 'M');
  // Each case's setup also satisfies the checks it does not test, such as adding a Mission for
  // qv.exe or keeping the time scheduled.
  const struct {
    const char* name;
    std::string file;
    std::function<void(frmScheduleEvent&)> setup;
    std::string text;  // empty: passes and saves
    const char* title;
    MsgIcon icon;
    const char* focus;  // null: focus unchanged
  } cases[] = {
      {"program missing", scheduled, [](auto& e) { e.ProgramText.SetText("/nonexistent/qv.exe"); },
       "/nonexistent/qv.exe\r\rFile not found.  Please correct path.", "Program File Not Found",
       MsgIcon::kExclamation, "ProgramText"},
      {"program blank", scheduled, [](auto& e) { e.ProgramText.SetText(" "); },
       " \r\rFile not found.  Please correct path.", "Program File Not Found", MsgIcon::kExclamation,
       "ProgramText"},
      {"qv.exe in any case without Missions", scheduled,
       [&](auto& e) { e.ProgramText.SetText(s.program_dir + testing::kSep + "QV.Exe"); },
       "No missions were selected to run with Quorvex. Please choose at least one Mission or browse "
       "to find new ones.",
       "Program File Not Found", MsgIcon::kExclamation, "RunMissionList"},
      {"another program needs no Missions", scheduled, [](auto& e) { e.ProgramText.SetText("/bin/true"); },
       "", nullptr, MsgIcon::kNone, nullptr},
      {"override with both retry fields empty", scheduled,
       [](auto& e) {
         // Adds a Mission first so the Missions check passes and only the retry check can fail.
         e.ToRunButton.UserClick();
         e.OverrideCheck.UserClick();
       },
       "You have selected to override the retry time and interval, but you have not provided "
       "information for both options. Please correct the retry time or wait.",
       "Program File Not Found", MsgIcon::kExclamation, "RetryTimesText"},
      {"override with the wait field empty", scheduled,
       [](auto& e) {
         e.ToRunButton.UserClick();
         e.OverrideCheck.UserClick();
         // With only the retry count filled, the focus goes to the wait field rather than the
         // count.
         e.RetryTimesText.SetText("3");
       },
       "You have selected to override the retry time and interval, but you have not provided "
       "information for both options. Please correct the retry time or wait.",
       "Program File Not Found", MsgIcon::kExclamation, "RetryWaitText"},
      {"override with a blank wait passes", scheduled,
       [](auto& e) {
         e.ToRunButton.UserClick();
         e.OverrideCheck.UserClick();
         e.RetryTimesText.SetText("3");
         // A single blank counts as provided, so the check passes and the event saves.
         e.RetryWaitText.SetText(" ");
       },
       "", nullptr, MsgIcon::kNone, nullptr},
      {"time never scheduled", no_schedule, [](auto& e) { e.ToRunButton.UserClick(); },
       "The Scheduled times for this event are not valid or have not been selected. Please schedule "
       "a valid time to run this event.",
       "Program File Not Found", MsgIcon::kExclamation, "TimeButton"},
      {"129 characters", scheduled,
       [](auto& e) {
         e.ProgramText.SetText("/bin/true");  // 9 characters
         // 9 characters of program, one separating blank and 119 characters of command line give
         // 129, one over the limit of 128.
         e.CommandLineText.SetText(std::string(119, 'c'));
         // The length check leaves the focus where it was, so focus is placed here first and
         // expected to stay.
         e.CancelButton.SetFocus();
       },
       "Command line is 129 characters.\r\rWindows command line must not exceed 128 characters "
       "including the file/path name.  You may need to shorten Mission names or schedule separate "
       "events for multiple Missions.",
       "Notice", MsgIcon::kExclamation, "CancelButton"},
      {"128 characters pass", scheduled,
       [](auto& e) {
         e.ProgramText.SetText("/bin/true");
         // 9 + 1 + 118 = 128: exactly at the limit, which passes.
         e.CommandLineText.SetText(std::string(118, 'c'));
       },
       "", nullptr, MsgIcon::kNone, nullptr},
      {"a line break cannot be stored", scheduled,
       [](auto& e) {
         e.ProgramText.SetText("/bin/true");
         // Stays under the length limit, so the line-break check is the one that fails.
         e.CommandLineText.SetText("a\nb");
       },
       "The command line contains a line break, which the schedule file cannot keep. Please remove "
       "it and try again.",
       "Notice", MsgIcon::kExclamation, "CommandLineText"},
      {"a value that would not read back", scheduled,
       [&](auto& e) {
         e.ProgramText.SetText("/bin/true");
         // Bypasses the list controls to put an entry longer than a read returns.
         e.AddToRunMissionList(long_name);  // beyond what a read returns
         // A failed save does not move the focus, so it is set here and expected unchanged.
         e.FinishedButton.SetFocus();
       },
       "There was an error saving the event data. Please try again, or cancel.", "Save Error",
       MsgIcon::kCritical, "FinishedButton"},
  };
  // Every case reuses Event1, rewriting the file before each Edit.
  s.Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(s.ini, c.file);
    // Cleared per case so the message count covers only this case's Finished click.
    s.ui.boxes.clear();
    bool unloaded = false;
    Edit(1, [&](frmScheduleEvent& e) {
      c.setup(e);
      e.FinishedButton.UserClick();
      // Read while the editor still exists; after Edit returns it is destroyed.
      unloaded = e.Unloaded();
      // Checked only for failing cases; a passing click unloads the form.
      if (c.focus) {
        ASSERT_NE(e.ActiveControl(), nullptr);
        EXPECT_EQ(e.ActiveControl()->Name(), c.focus);
      }
    });
    // Success means no message at all and an unloaded form.
    if (c.text.empty()) {
      EXPECT_TRUE(s.ui.boxes.empty());
      EXPECT_TRUE(unloaded);
      continue;
    }
    ASSERT_EQ(s.ui.boxes.size(), 1u);
    EXPECT_EQ(s.ui.boxes[0].text, c.text);
    EXPECT_EQ(s.ui.boxes[0].title, c.title);
    EXPECT_EQ(s.ui.boxes[0].icon, c.icon);
    EXPECT_EQ(s.ui.boxes[0].buttons, forms::MsgButtons::kOK);
    EXPECT_FALSE(unloaded);
    // Every failing check before the save leaves the file byte for byte as written; a save error
    // may follow partial writes, so the file is not compared then.
    if (std::string(c.title) != "Save Error") {
      EXPECT_EQ(ReadFile(s.ini), c.file);
    }
  }
  EXPECT_TRUE(s.errors.empty());
}

// MaxEventID and a stored LastRun exist; the editor sets the schedule through the time editor,
// adds two Missions and Close, then saves.
TEST_F(EditorTest, SavedEventReadsBackIntoAFreshEditor) {
  s.Write("[Globals]\r\nMaxEventID=1\r\n[Event1]\r\nLastRun=12/06/1998 22:30:00\r\n");
  s.Start();
  Edit(1, [&](frmScheduleEvent& e) {
    // Opens the time editor, which time_script answers with 10:30 PM.
    e.TimeButton.UserClick();
    e.ToRunButton.UserClick();
    Select(e.AllMissionList, "B.MIS");
    e.ToRunButton.UserClick();
    e.CloseCheck.UserClick();
    e.FinishedButton.UserClick();
    EXPECT_TRUE(e.Unloaded());
  });
  EXPECT_TRUE(s.ui.boxes.empty());
  // The description is built from frequency, time, program and command line, and ends with the
  // date of the LastRun stored before the save.
  const std::string description = "Daily at 10:30 PM run " + Qv() +
                                  " START(A.MIS,B.MIS) CLOSE. Last run on Sunday, December 06, 1998";
  EXPECT_EQ(Key("EventList", "Event1"), description);
  const struct {
    const char* key;
    std::string value;
  } keys[] = {{"Frequency", "DAILY"}, {"StartTime", "10:30 PM"}, {"Program", Qv()},
              {"CommandLine", "START(A.MIS,B.MIS) CLOSE"}, {"LastRun", "0"},
              {"MissionList", "A.MIS,B.MIS"}, {"Close", "1"}, {"Minimized", "0"}, {"Hangup", "0"},
              {"Override", "0"}, {"RetryTimes", ""}, {"RetryWait", ""}};
  for (const auto& k : keys) EXPECT_EQ(Key("Event1", k.key), k.value) << k.key;
  // Stores the label's whole caption, prefix included, not the bare folder.
  EXPECT_EQ(Key("Globals", "MissionPathDefault"), "Mission Path: " + s.program_dir + kSep);

  Edit(1, [&](frmScheduleEvent& e) {
    // The save replaced LastRun with 0, and a fresh editor shows that in its caption.
    EXPECT_EQ(e.Caption(), "Schedule Event - Last Run: 0");
    EXPECT_EQ(e.ProgramText.Text(), Qv());
    EXPECT_EQ(e.CommandLineText.Text(), "START(A.MIS,B.MIS) CLOSE");
    EXPECT_EQ(Items(e.RunMissionList), (std::vector<std::string>{"A.MIS", "B.MIS"}));
    EXPECT_EQ(e.CloseCheck.Value(), 1);
    EXPECT_EQ(e.HangupCheck.Value(), 0);
  });
  EXPECT_TRUE(s.errors.empty());
}

// Surrounding blanks and enclosing quotes would be lost by the reader; they
// are stored so that the editor and the launch see the value as typed.
TEST_F(EditorTest, ValuesSurviveTheProfileReader) {
#ifdef _WIN32
  // Windows drops the trailing blanks of a file name.
  const std::string program = s.program_dir + testing::kSep + "my prog";
#else
  // A trailing blank in the file name, which a plain profile read would lose.
  const std::string program = s.program_dir + "/my prog ";
#endif
  WriteFile(program, "");
  s.Write(std::string("[Globals]\r\nMaxEventID=1\r\n[Event1]\r\n") + kScheduled);
  s.Start();
  // Command lines and wait values with quotes and blanks at their ends, each saved and then read
  // back by both the editor and the schedule's loader.
  const struct {
    const char* name;
    std::string command_line, wait;
  } cases[] = {
      {"enclosing double quotes", "\"/home/me/My File.txt\"", "60"},
      {"enclosing single quotes", "'a b'", " 5"},
      {"surrounding blanks", "  x  ", "\t"},
      {"quotes already doubled", "\"\"x\"\"", "\"\""},
      {"plain", "START(A.MIS) CLOSE", "60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Edit(1, [&](frmScheduleEvent& e) {
      e.ProgramText.SetText(program);
      e.CommandLineText.SetText(c.command_line);
      // Sets the override box directly; filling both retry fields afterwards rewrites the command
      // line with a RETRY word.
      e.OverrideCheck.SetValue(1);
      e.RetryTimesText.SetText("3");
      e.RetryWaitText.SetText(c.wait);
      e.CommandLineText.SetText(c.command_line);  // as typed, after the RETRY rewrite
      e.FinishedButton.UserClick();
      EXPECT_TRUE(e.Unloaded());
    });
    // A second editor on the same event must show the program and wait value exactly as typed.
    Edit(1, [&](frmScheduleEvent& e) {
      EXPECT_EQ(e.ProgramText.Text(), program);
      EXPECT_EQ(e.RetryWaitText.Text(), c.wait);
    });
    // Reloads the schedule from the file, so the program and command line are checked as the
    // launcher's reader gets them.
    s.grid.SetupEventList();
    ASSERT_EQ(s.schedule.EventCount(), 1);
    EXPECT_EQ(s.schedule.Event(1).Program, program);
    EXPECT_EQ(s.schedule.Event(1).CommandLine, c.command_line);
  }
  EXPECT_TRUE(s.ui.boxes.empty());
  EXPECT_TRUE(s.errors.empty());
}

TEST_F(EditorTest, CancelWritesNothing) {
  // A complete Event1 with its EventList entry; every Cancel must leave this text byte for byte.
  const std::string original = std::string("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=d\r\n") +
                               "[Event1]\r\nProgram=" + Qv() + "\r\nCommandLine=START(A.MIS)\r\n" +
                               "MissionList=A.MIS\r\nFrequency=WEEKLY\r\nStartTime=9:00 AM\r\n" +
                               "StartDate=12/7/1998\r\n";
  // Touches every editable control and a Mission browse, so a write from any of them would show in
  // the file.
  auto change_everything = [&](frmScheduleEvent& e) {
    e.ProgramText.SetText("/bin/true");
    e.ToRunButton.UserClick();
    Select(e.AllMissionList, "B.MIS");
    e.AllMissionList.DblClick();
    for (forms::CheckBox* c : {&e.CloseCheck, &e.MinimizedCheck, &e.HangupCheck, &e.OverrideCheck})
      c->UserClick();
    e.RetryTimesText.SetText("3");
    e.RetryWaitText.SetText("60");
    // The temporary root holds no Mission files, so the browse empties the available list.
    s.ui.folder_answers = {s.tp.dir.path()};
    e.BrowseMissionsButton.UserClick();
  };
  s.Write(original);
  s.Start();
  Edit(1, [&](frmScheduleEvent& e) {
    change_everything(e);
    e.CancelButton.UserClick();
  });
  // Cancel after all those changes leaves the file as it was.
  EXPECT_EQ(ReadFile(s.ini), original);

  // The time editor's keys stay; nothing else changes.
  std::string after_time_editor;
  Edit(1, [&](frmScheduleEvent& e) {
    // The time editor writes its keys when confirmed, before Finished or Cancel.
    e.TimeButton.UserClick();
    after_time_editor = ReadFile(s.ini);
    change_everything(e);
    e.CancelButton.UserClick();
  });
  // Proves the time editor did write: StartTime moved from 9:00 AM to 10:30 PM.
  EXPECT_NE(after_time_editor, original);
  EXPECT_EQ(Key("Event1", "StartTime"), "10:30 PM");
  // The later Cancel undoes nothing of the time editor's writes and adds nothing.
  EXPECT_EQ(ReadFile(s.ini), after_time_editor);
  EXPECT_TRUE(s.errors.empty());
}

// The keys are written one by one in a fixed order; a reader that looks
// while the editor saves sees the description first.
TEST(EventEditorSave, WritesTheKeysInOrder) {
  qv::testing::TestPlatform tp;
  // Forwards each profile write unchanged and records its section and key in call order.
  struct Recorder : platform::ForwardingPlatform {
    using ForwardingPlatform::ForwardingPlatform;
    std::vector<std::string> writes;
    int WritePrivateProfileString(const Text& s, const Text& k, const Text& v, const Text& f) override {
      writes.push_back(s.str() + "/" + k.str());
      return ForwardingPlatform::WritePrivateProfileString(s, k, v, f);
    }
  } platform(*tp.platform);
  // Fixed clock, so saving reads the same time on every run.
  qv::testing::FakeClock clock(qv::testing::At(1998, 12, 7, 22, 30));
  qv::testing::ScriptedUi ui;
  Services services(platform, clock, ui);
  ScheduleGlobal schedule(services);
  schedule.ScheduleFile = tp.dir / "program/qvsched.ini";
  schedule.WindowsDir = tp.dir / "windows";
  frmScheduleEvent e(services, schedule);
  // Saves straight from the shown form without pressing Finished; the save itself must report
  // success.
  ui.on_modal = [&](forms::Form&) { EXPECT_TRUE(e.SaveEventData()); };
  // Event 9 is absent from the file, so the editor saves its defaults.
  e.Init(9);
  // The EventList description comes first, then the event's keys, with the Globals mission path
  // between LastRun and MissionList.
  EXPECT_EQ(platform.writes,
            (std::vector<std::string>{"EventList/Event9", "Event9/Program", "Event9/CommandLine",
                                      "Event9/LastRun", "Globals/MissionPathDefault",
                                      "Event9/MissionList", "Event9/Close", "Event9/Minimized",
                                      "Event9/Hangup", "Event9/Override", "Event9/RetryTimes",
                                      "Event9/RetryWait"}));
}

// Opened on a command line longer than a read gives, the editor shows it
// cut, and a save would store it so: said before the editor opens.
TEST_F(EditorTest, AValueTheReadCutIsSaidBeforeItIsShown) {
  // A command line of 3,000 characters, more than a read returns.
  s.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=long\r\n[Event1]\r\nProgram=" + Qv() +
          "\r\nCommandLine=" + std::string(3000, 'c') + "\r\n" + kScheduled);
  s.Start();
  bool shown = false;
  Edit(1, [&](frmScheduleEvent& e) {
    shown = true;
    // The editor shows only the first 2,045 characters the read returned.
    EXPECT_EQ(e.CommandLineText.Text(), std::string(2045, 'c'));
    // Cancelled so the cut value is not saved over the stored one.
    e.CancelButton.UserClick();
  });
  EXPECT_TRUE(shown);
  // One notice, raised while loading; the scripted Ui records it before the script runs.
  ASSERT_EQ(s.ui.boxes.size(), 1u);
  EXPECT_EQ(s.ui.boxes[0].text,
            "Event1: CommandLine is longer than 2,045 characters: only the first 2,045 are shown, and a "
            "save keeps only those.");
}

}  // namespace
}  // namespace qv
