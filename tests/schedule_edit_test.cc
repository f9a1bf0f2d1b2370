// qvschedctl add, modify, remove and run: each must leave the file exactly
// as the window's commands and editors do, refuse what they refuse with
// their words, and change nothing when it refuses.
#include "schedule/schedule_edit.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "schedule/frmScheduleEvent.h"
#include "schedule/frmScheduleTime.h"
#include "schedule/schedule_report.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::ReadFile;
using qv::testing::Scheduler;
using qv::testing::WriteFile;

// A schedule with one event already, a comment and a key of another
// program's, so that where each write lands shows.
const char* const kStart =
    "; kept by hand\r\n[Globals]\r\nMaxEventID=3\r\nOther=1\r\n"
    "[EventList]\r\nEvent2=Daily at 8:00 AM run job\r\n"
    "[Event2]\r\nProgram={job}\r\nCommandLine=START(A.MIS) CLOSE\r\nFrequency=DAILY\r\n"
    "StartTime=8:00 AM\r\nStartDate=12/1/1998\r\nLastRun=12/07/1998 08:00:01\r\nMissionList=A.MIS\r\n"
    "Close=1\r\nMinimized=0\r\nHangup=0\r\nOverride=0\r\nRetryTimes=\r\nRetryWait=\r\n";

// The cases name only the fields they set; GCC 12 warns about the others
// even under designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// What a user enters in the editors, and the same as qvschedctl's options.
struct Entry {
  // Passed to SCOPED_TRACE so a failing case names itself; the modify test also compares it to
  // pick out the one case it drives by hand.
  const char* name;
  // qvschedctl's arguments after the verb: each test puts "add" or "modify" in front, and Ctl then
  // puts "--schedule" and the file in front of that.
  std::vector<std::string> args;
  std::string program;                 // "" keeps the editor's
  // ThroughTheWindow strips "m/" and browses only when the editor's current folder differs, so
  // {"B.MIS", "m/C.MIS", "A.MIS"} browses twice: out to the other folder and back.
  std::vector<std::string> missions;   // names in the list, or "m/" + name for the other folder
  bool close = false, minimized = false, hangup = false;
  // A non-empty retry_times makes ThroughTheWindow tick Override before typing both values;
  // retry_wait alone is never typed.
  std::string retry_times, retry_wait;  // both "" for no override
  std::string frequency;                // "" keeps the editor's (Daily for a new event)
  std::string time, month, day, year;   // "" keeps the editor's
};

// Each test gets a fresh Scheduler, and a file rewritten from kStart before every comparison, so
// the window's save and qvschedctl's save start from the same bytes.
class ScheduleEditTest : public ::testing::Test {
 protected:
  Scheduler s;
  std::ostringstream out, err;
  // Taken when the fixture is built, before any verb has moved the current directory, so TearDown
  // can put it back.
  const std::filesystem::path cwd = std::filesystem::current_path();

  void SetUp() override {
    WriteFile(s.tp.dir / "windows/quorvx.ini", "[Application]\r\nPath=" + s.program_dir + "\r\n");
    // Empty files: only their existence counts. The Mission listing shows only the .MIS files ("it
    // holds A.MIS, B.MIS"), and the run test deletes job.sh to reach "Program Not Found".
    for (const char* name : {"qv.exe", "A.MIS", "B.MIS", "job.sh"}) WriteFile(Path(name), "");
    std::filesystem::create_directories(s.tp.dir / "m");
    WriteFile(s.tp.dir / "m/C.MIS", "");
    // The file is written before Start so the scheduler loads kStart.
    Reset();
    s.Start();
  }
  // The verbs work in the schedule's folder, as the scheduler does.
  void TearDown() override { std::filesystem::current_path(cwd); }

  std::string Path(const std::string& name) const { return s.program_dir + testing::kSep + name; }
  void Reset() {
    std::string text = kStart;
    // Replaces the five characters of "{job}"; kStart holds it only once.
    text.replace(text.find("{job}"), 5, Path("job.sh"));
    s.Write(text);
  }
  // Clears both streams and the recorded boxes, so each call's checks see only that call's output.
  // Statuses seen in these tests: 0 on success, 1 on a refusal, 2 on a usage error.
  int Ctl(std::vector<std::string> args) {
    out.str("");
    err.str("");
    s.ui.boxes.clear();
    args.insert(args.begin(), {"--schedule", s.ini});
    return RunScheduleCtl(s.services, args, "0", out, err);
  }
  // The user's way: the window's New (or Modify of event `n`) and the editors.
  void ThroughTheWindow(const Entry& e, int n = 0) {
    // Answers each modal form: the time editor in the first branch, anything else as the event
    // editor, where the reference dynamic_cast throws std::bad_cast for any other form.
    s.ui.on_modal = [&](forms::Form& f) {
      if (auto* t = dynamic_cast<frmScheduleTime*>(&f)) {
        // Daily is the editor's default, so "" and "DAILY" click no radio button.
        if (e.frequency == "WEEKLY") t->WeeklyRadio.SetValue(true);
        if (e.frequency == "MONTHLY") t->MonthlyRadio.SetValue(true);
        if (e.frequency == "ONETIME") t->OneTimeRadio.SetValue(true);
        if (!e.time.empty()) t->TimeText.SetText(e.time);
        if (!e.month.empty()) t->MonthText.SetText(e.month);
        if (!e.day.empty()) t->DayText.SetText(e.day);
        if (!e.year.empty()) t->YearText.SetText(e.year);
        return t->OKButton.UserClick();
      }
      auto& ed = dynamic_cast<frmScheduleEvent&>(f);
      if (!e.program.empty()) ed.ProgramText.SetText(e.program);
      for (const std::string& m : e.missions) {
        const bool other = m.starts_with("m/");
        s.ui.folder_answers = {other ? s.tp.dir / "m" : s.program_dir};
        // The browse dialog takes the folder given in folder_answers just above; it is clicked
        // only when the folder must change.
        if (other != (ed.MissionFolder() == s.tp.dir / "m")) ed.BrowseMissionsButton.UserClick();
        const std::string name = other ? m.substr(2) : m;
        // Selects the row whose text is the Mission's bare name, so the following ToRunButton
        // moves that one.
        for (int i = 0; i < ed.AllMissionList.ListCount(); ++i)
          if (ed.AllMissionList.List(i) == name) ed.AllMissionList.SetListIndex(i);
        ed.ToRunButton.UserClick();
      }
      if (e.close) ed.CloseCheck.UserClick();
      if (e.minimized) ed.MinimizedCheck.UserClick();
      if (e.hangup) ed.HangupCheck.UserClick();
      if (!e.retry_times.empty()) {
        ed.OverrideCheck.UserClick();
        ed.RetryTimesText.SetText(e.retry_times);
        ed.RetryWaitText.SetText(e.retry_wait);
      }
      // A new event always goes through the time editor; a modify goes there only when a time or
      // frequency is given, so the stored schedule is otherwise kept as it is.
      if (n == 0 || !e.time.empty() || !e.frequency.empty()) ed.TimeButton.UserClick();
      ed.FinishedButton.UserClick();
    };
    // New for n == 0; otherwise the list is rebuilt and the row whose ItemData is event n is
    // selected before Modify.
    if (n == 0) {
      s.grid.NewEventButton.UserClick();
    } else {
      s.grid.SetupEventList();
      for (int i = 0; i < s.grid.EventList.ListCount(); ++i)
        if (s.grid.EventList.ItemData(i) == n) s.grid.EventList.SetListIndex(i);
      s.grid.ModifyEventButton.UserClick();
    }
    // The lambda captures `e` by reference, so it is cleared before `e` goes out of scope and
    // before any later Ctl shows a box.
    s.ui.on_modal = nullptr;
  }
};

// Each entry is saved twice from the same start, once through the window and once by "add", and
// the two files must match byte for byte. With MaxEventID=3 the new event is Event4.
TEST_F(ScheduleEditTest, AddWritesTheFileTheEditorsWrite) {
  const Entry entries[] = {
      {.name = "daily, the editors' defaults", .args = {"--mission", "A.MIS"}, .missions = {"A.MIS"}},
      {.name = "weekly",
       .args = {"--mission", "A.MIS", "--frequency", "weekly", "--time", "7:15 AM", "--date", "12/9/1998"},
       .missions = {"A.MIS"}, .frequency = "WEEKLY", .time = "7:15 AM", .month = "12", .day = "9",
       .year = "1998"},
      {.name = "monthly, a 24-hour time and a two-digit year",
       .args = {"--mission", "B.MIS", "--frequency", "MONTHLY", "--time", "23:00", "--date", "1/31/99"},
       .missions = {"B.MIS"}, .frequency = "MONTHLY", .time = "23:00", .month = "1", .day = "31", .year = "99"},
      {.name = "once",
       .args = {"--mission", "A.MIS", "--frequency", "once", "--time", "10:45 PM", "--date", "12/7/1998"},
       .missions = {"A.MIS"}, .frequency = "ONETIME", .time = "10:45 PM", .month = "12", .day = "7",
       .year = "1998"},
      {.name = "close", .args = {"--mission", "A.MIS", "--close"}, .missions = {"A.MIS"}, .close = true},
      {.name = "minimized", .args = {"--mission", "A.MIS", "--minimized"}, .missions = {"A.MIS"},
       .minimized = true},
      {.name = "hangup", .args = {"--mission", "A.MIS", "--hangup"}, .missions = {"A.MIS"}, .hangup = true},
      {.name = "retry", .args = {"--mission", "A.MIS", "--retry", "3,60"}, .missions = {"A.MIS"},
       .retry_times = "3", .retry_wait = "60"},
      {.name = "retry values with blanks, stored quoted and read back as typed",
       .args = {"--mission", "A.MIS", "--retry", " 3 , 60"}, .missions = {"A.MIS"}, .retry_times = " 3 ",
       .retry_wait = " 60"},
      // (Few words besides: the other folder's full path counts against the
      // command line's 128 characters.)
      {.name = "Missions of two folders, and back",
       .args = {"--mission", "B.MIS", "--mission", (s.tp.dir / "m/C.MIS"), "--mission", "A.MIS", "--close"},
       .missions = {"B.MIS", "m/C.MIS", "A.MIS"}, .close = true},
      {.name = "another program, no Missions", .args = {"--program", Path("job.sh")}, .program = Path("job.sh")},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    Reset();
    ThroughTheWindow(e);
    const std::string by_window = ReadFile(s.ini);
    // The streamed text is evaluated only on failure, when boxes is non-empty.
    ASSERT_TRUE(s.ui.boxes.empty()) << s.ui.boxes[0].text;
    ASSERT_NE(by_window.find("\r\nEvent4="), std::string::npos) << "the editors saved nothing";
    Reset();
    std::vector<std::string> args = e.args;
    args.insert(args.begin(), "add");
    EXPECT_EQ(Ctl(args), 0) << err.str();
    EXPECT_EQ(ReadFile(s.ini), by_window);
    // rfind(prefix, 0) == 0 is a starts-with test.
    EXPECT_EQ(out.str().rfind("Event 4 added: ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("\nNext start: "), std::string::npos) << out.str();
    EXPECT_EQ(err.str(), "");
  }
}

// The flags of Entry mean clicks, not states: event 2 has Close=1, so close = true unticks it,
// which matches --no-close.
TEST_F(ScheduleEditTest, ModifyKeepsWhatIsNotGivenAsTheEditorDoes) {
  const Entry entries[] = {
      {.name = "options only", .args = {"2", "--no-close", "--hangup", "--retry", "1,5"}, .close = true,
       .hangup = true, .retry_times = "1", .retry_wait = "5"},
      {.name = "the time only", .args = {"2", "--time", "9:00 PM"}, .time = "9:00 PM"},
      {.name = "the Missions replaced", .args = {"2", "--mission", "B.MIS"}},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    Reset();
    // ThroughTheWindow can only add Missions, so this case drives the editor by hand: take out row
    // 0 of the run list (A.MIS) and add row 1 of the folder's list, B.MIS in a folder holding
    // A.MIS and B.MIS.
    if (std::string(e.name) == "the Missions replaced") {
      // The user takes A.MIS out and puts B.MIS in.
      s.ui.on_modal = [](forms::Form& f) {
        auto& ed = dynamic_cast<frmScheduleEvent&>(f);
        ed.RunMissionList.SetListIndex(0);
        ed.NotToRunButton.UserClick();
        ed.AllMissionList.SetListIndex(1);
        ed.ToRunButton.UserClick();
        ed.FinishedButton.UserClick();
      };
      s.grid.SetupEventList();
      // Event 2 is the only event, so it is row 0.
      s.grid.EventList.SetListIndex(0);
      s.grid.ModifyEventButton.UserClick();
    } else {
      ThroughTheWindow(e, 2);
    }
    const std::string by_window = ReadFile(s.ini);
    ASSERT_TRUE(s.ui.boxes.empty()) << s.ui.boxes[0].text;
    Reset();
    std::vector<std::string> args = e.args;
    args.insert(args.begin(), "modify");
    EXPECT_EQ(Ctl(args), 0) << err.str();
    EXPECT_EQ(ReadFile(s.ini), by_window);
    EXPECT_EQ(out.str().rfind("Event 2 modified: ", 0), 0u) << out.str();
  }
}

TEST_F(ScheduleEditTest, RemoveIsTheWindowsDelete) {
  s.grid.SetupEventList();
  s.grid.EventList.SetListIndex(0);
  s.grid.DeleteEventButton.UserClick();
  const std::string by_window = ReadFile(s.ini);
  Reset();
  EXPECT_EQ(Ctl({"remove", "2"}), 0) << err.str();
  EXPECT_EQ(ReadFile(s.ini), by_window);
  // The removal line repeats the event's EventList text.
  EXPECT_EQ(out.str(), "Event 2 removed: Daily at 8:00 AM run job\n");
}

// Every refusal: the file stays byte for byte as it was (New's number too),
// the status is 1 and the editor's own message is shown.
TEST_F(ScheduleEditTest, RefusalsChangeNothing) {
  // box says where the message appears: true for an editor's message box, false for a line on
  // standard error with no box.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // the editor's box, or else qvschedctl's line on standard error
    bool box = true;
  } cases[] = {
      {"a bad time", {"add", "--mission", "A.MIS", "--time", "25:99"},
       "25:99 is not a valid time. Please correct and try again."},
      {"a time with a date", {"add", "--mission", "A.MIS", "--time", "12/7/1998 10:00 PM"},
       "12/7/1998 10:00 PM is not a valid time.  It must not contain any date parts"},
      {"a bad date", {"add", "--mission", "A.MIS", "--date", "2/30/1998"},
       "2/30/1998 is not a valid date. Please correct and try again."},
      {"a three-digit year", {"modify", "2", "--date", "12/1/199"},
       "The year must be either 2 or 4 characters."},
      {"no Mission for qv.exe", {"add"}, "No missions were selected to run with Quorvex."},
      {"a retry without its wait", {"add", "--mission", "A.MIS", "--retry", "3,"},
       "but you have not provided information for both options"},
      {"a program that is not there", {"modify", "2", "--program", "/nonexistent/x.exe"},
       "/nonexistent/x.exe\r\rFile not found.  Please correct path."},
      {"a command line too long", {"add", "--program", Path("job.sh"), "--retry", std::string(120, '9') + ",1"},
       "Windows command line must not exceed 128 characters"},
      {"an unknown Mission", {"add", "--mission", "Z.MIS"},
       "there is no Mission \"Z.MIS\" in \"" + s.program_dir + "\" (it holds A.MIS, B.MIS)", false},
      {"an unknown Mission in another folder", {"add", "--mission", s.tp.dir / "m/A.MIS"},
       "there is no Mission \"A.MIS\" in \"" + (s.tp.dir / "m") + "\" (it holds C.MIS)", false},
      {"modify an unknown event", {"modify", "3", "--close"}, "there is no event 3 in", false},
      {"remove an unknown event", {"remove", "1"}, "there is no event 1 in", false},
      {"run an unknown event", {"run", "7"}, "there is no event 7 in", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // Taken after Reset, so the comparison covers MaxEventID as well: a refused add must not take
    // a number.
    const std::string before = ReadFile(s.ini);
    EXPECT_EQ(Ctl(c.args), 1);
    EXPECT_EQ(ReadFile(s.ini), before);
    EXPECT_EQ(out.str(), "");
    if (c.box) {
      ASSERT_EQ(s.ui.boxes.size(), 1u) << err.str();
      EXPECT_NE(s.ui.boxes[0].text.find(c.message), std::string::npos) << s.ui.boxes[0].text;
      EXPECT_EQ(err.str(), "");
    } else {
      EXPECT_TRUE(s.ui.boxes.empty());
      EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
  }
  // The number a refused add would have had is the next add's.
  Reset();
  // kStart's MaxEventID=3 makes this add Event 4.
  EXPECT_EQ(Ctl({"add", "--mission", "A.MIS"}), 0) << err.str();
  EXPECT_EQ(out.str().rfind("Event 4 added", 0), 0u) << out.str();
}

// Every case must exit with 2, leave the file alone and print a "qvschedctl: " line. None calls
// Reset, so the file stays as SetUp wrote it.
TEST_F(ScheduleEditTest, UsageErrors) {
  const std::vector<std::string> cases[] = {
      {"add", "7"}, {"modify"}, {"modify", "x"}, {"remove", "2", "--close"}, {"run", "2", "--time", "1:00"},
      {"add", "--frequency", "hourly"}, {"add", "--retry", "3"}, {"add", "--bogus"}, {"due", "--close"},
  };
  for (const auto& args : cases) {
    // 1 % size keeps the index in range: for {"modify"} it is 0 and the trace reads "modify
    // modify".
    SCOPED_TRACE(args[0] + " " + args[1 % args.size()]);
    const std::string before = ReadFile(s.ini);
    EXPECT_EQ(Ctl(args), 2);
    EXPECT_EQ(ReadFile(s.ini), before);
    EXPECT_NE(err.str().find("qvschedctl: "), std::string::npos);
  }
}

// run N starts as a due start does, through the same launch and messages,
// and records nothing.
TEST_F(ScheduleEditTest, RunStartsNowAndKeepsTheLastRun) {
  // "run" must launch exactly once, with the event's program, command line and the program folder
  // as working directory, and must leave LastRun unchanged.
  const std::string before = ReadFile(s.ini);
  EXPECT_EQ(Ctl({"run", "2"}), 0) << err.str();
  ASSERT_EQ(s.platform.launches.size(), 1u);
  EXPECT_EQ(s.platform.launches[0].file, Path("job.sh"));
  EXPECT_EQ(s.platform.launches[0].parameters, "START(A.MIS) CLOSE");
  EXPECT_EQ(s.platform.launches[0].directory, s.program_dir);
  // Daily at 8:00 AM with LastRun on 12/07: the next start is 12/8, two seconds before 8:00.
  EXPECT_EQ(out.str(), "Event 2 started: " + Path("job.sh") + " START(A.MIS) CLOSE\n"
                       "Next start: 12/8/1998 7:59:58 AM\n");
  EXPECT_EQ(ReadFile(s.ini), before);

  // The shell's refusal, with the scheduler's words for it.
  s.platform.result = platform::kShellFileNotFound;
  EXPECT_EQ(Ctl({"run", "2"}), 1);
  ASSERT_EQ(s.ui.boxes.size(), 1u);
  EXPECT_EQ(s.ui.boxes[0].title, "Shell Error");
  EXPECT_EQ(s.ui.boxes[0].text, "Error running " + Path("job.sh") + "\nFile was not found.");
  EXPECT_EQ(ReadFile(s.ini), before);

  // A program that is not there never reaches the shell.
  std::filesystem::remove(Path("job.sh"));
  // Cleared so that an empty list shows this run never reached the shell.
  s.platform.launches.clear();
  EXPECT_EQ(Ctl({"run", "2"}), 1);
  EXPECT_TRUE(s.platform.launches.empty());
  ASSERT_EQ(s.ui.boxes.size(), 1u);
  EXPECT_EQ(s.ui.boxes[0].title, "Program Not Found");
  EXPECT_EQ(s.ui.boxes[0].text, Path("job.sh") + "\nis an invalid file. Please check and try again.");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(ReadFile(s.ini), before);
}

}  // namespace
}  // namespace qv
