// The time editor: what it shows for a stored event, the validation rules in
// their order, what OK writes and that Cancel and the close box write nothing.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/services.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/frmScheduleTime.h"
#include "schedule/stored_event.h"
#include "scripted_ui.h"
#include "test_support.h"

namespace qv {
namespace {

using forms::MsgButtons;
using forms::MsgIcon;
using qv::testing::ReadFile;
using qv::testing::WriteFile;

// Dereferences MakeDate's result with no check, so every call here must name a real date and time.
DateValue At(int y, int mo, int d, int h = 0, int mi = 0) { return *MakeDate(y, mo, d, h, mi); }

// Records every profile write with the trace frame that made it.
class WriteRecorder : public platform::ForwardingPlatform {
 public:
  // The kit is taken as a reference to a pointer because this recorder is built before the
  // Services that own the kit. TimeEditor fills the pointer in its constructor body, so no profile
  // write may reach this recorder before then.
  WriteRecorder(platform::Platform& inner, stayrix::Kit*& kit) : ForwardingPlatform(inner), kit_(kit) {}
  // One recorded write: the section, key and value as passed, and the trace line of the procedure
  // that asked for it.
  struct Write {
    std::string section, key, value, frame;
  };
  std::vector<Write> writes;
  // Records the write first and then forwards it, so the file on disk still changes and Stored can
  // read the value back.
  int WritePrivateProfileString(const Text& s, const Text& k, const Text& v, const Text& f) override {
    // The frame below WriteINI's own.
    writes.push_back({s.str(), k.str(), v.str(), kit_->TraceStack(kit_->TraceDepth() - 1)});
    return ForwardingPlatform::WritePrivateProfileString(s, k, v, f);
  }

 private:
  // Reads the pointer at each write, not at construction, so it sees the kit that TimeEditor sets
  // afterwards.
  stayrix::Kit*& kit_;
};

// The members are built in the order declared, and that order is needed: tp before the recorder
// that wraps *tp.platform, kit before the recorder that holds a reference to it, and platform,
// clock and ui before the Services that use them.
struct TimeEditor {
  qv::testing::TestPlatform tp;
  stayrix::Kit* kit = nullptr;
  WriteRecorder platform{*tp.platform, kit};
  // 22:30 on 7 December 1998, the time the "new event" case expects to see as "10:30 PM" with 12,
  // 7 and 1998.
  qv::testing::FakeClock clock{At(1998, 12, 7, 22, 30)};
  qv::testing::ScriptedUi ui;
  // The dialog's profile reads and writes pass through the recorder, not through tp.platform
  // directly.
  Services services{platform, clock, ui};
  // Holds the path of the schedule file the dialog reads and writes; the constructor sets it to
  // ini.
  ScheduleGlobal schedule{services};
  std::vector<stayrix::ErrorReport> errors;
  // Lies in the "program" folder that TestPlatform creates, so it is removed with the test's
  // temporary folder.
  const std::string ini = tp.dir / "program/qvsched.ini";

  // Points the kit at the Services' own kit and routes every error report into errors, so a test
  // can check how many there were and their fields.
  TimeEditor() {
    kit = &services.kit;
    schedule.ScheduleFile = ini;
    services.kit.SetErrorSink([this](const stayrix::ErrorReport& e) {
      errors.push_back(e);
      return false;
    });
  }
  // Opens event `n` in a fresh dialog and runs `script` while it is shown.
  void Open(int16_t n, const std::function<void(frmScheduleTime&)>& script) {
    // The script runs while the dialog is shown modally, which happens inside Init, so the
    // script's reference is still valid when it is called.
    ui.on_modal = [&](forms::Form& f) { script(static_cast<frmScheduleTime&>(f)); };
    frmScheduleTime form(services, schedule);
    // Init returns only after the dialog is closed, and by then the script has already run.
    form.Init(n);
  }
  // "<missing>" tells a key that is absent apart from one stored empty; the default n of 3 matches
  // the section every test writes.
  std::string Stored(const std::string& key, int n = 3) {
    return platform.GetPrivateProfileString(EventSection(n), key, "<missing>", 2048, ini);
  }
};

// Checks the options in a fixed order and names the first one set, or "none" when no option is
// set.
const char* Selected(const frmScheduleTime& f) {
  if (f.DailyRadio.Value()) return "Daily";
  if (f.WeeklyRadio.Value()) return "Weekly";
  if (f.MonthlyRadio.Value()) return "Monthly";
  if (f.OneTimeRadio.Value()) return "OneTime";
  return "none";
}

// Fills the four boxes exactly as given; any trimming or widening of the text is left to the
// dialog.
void Enter(frmScheduleTime& f, const std::string& time, const std::string& month,
           const std::string& day, const std::string& year) {
  f.TimeText.SetText(time);
  f.MonthText.SetText(month);
  f.DayText.SetText(day);
  f.YearText.SetText(year);
}

// A layout check on a dialog built but never shown: the size of the form's scale and, for each
// control, its caption, container, position, size and tab index.
TEST(TimeEditor, ControlsAreLaidOutAsDesigned) {
  TimeEditor t;
  frmScheduleTime f(t.services, t.schedule);
  EXPECT_EQ(f.ScaleWidth(), 4692);
  EXPECT_EQ(f.ScaleHeight(), 3624);
  const struct {
    forms::Control& control;
    const char* caption;
    forms::Control* container;
    int left, top, width, height, tab;
  } rows[] = {
      {f.Frame1, "Run this event:", nullptr, 216, 252, 4260, 1272, 0},
      {f.DailyRadio, "Daily", &f.Frame1, 180, 324, 1164, 336, 1},
      {f.WeeklyRadio, "Weekly", &f.Frame1, 180, 684, 1164, 336, 2},
      {f.MonthlyRadio, "Monthly", &f.Frame1, 1440, 396, 984, 228, 3},
      {f.OneTimeRadio, "One Time", &f.Frame1, 1440, 684, 1164, 336, 4},
      {f.Frame2, "Start Event at:", nullptr, 216, 1728, 4260, 1020, 5},
      {f.Label5, "hh:mm am/pm", &f.Frame2, 180, 324, 1344, 216, 6},
      {f.TimeText, "", &f.Frame2, 180, 576, 900, 300, 7},
      {f.Label1, "starting", &f.Frame2, 1260, 600, 576, 276, 8},
      {f.Label2, "Month", &f.Frame2, 1872, 324, 660, 192, 9},
      {f.MonthText, "", &f.Frame2, 1872, 576, 372, 288, 10},
      {f.Label3, "Day", &f.Frame2, 2484, 324, 660, 192, 11},
      {f.DayText, "", &f.Frame2, 2460, 576, 372, 288, 12},
      {f.Label4, "Year", &f.Frame2, 3060, 324, 660, 192, 13},
      {f.YearText, "", &f.Frame2, 3060, 576, 552, 288, 14},
      {f.OKButton, "OK", nullptr, 1032, 3024, 1176, 372, 15},
      {f.CancelButton, "Cancel", nullptr, 2340, 3024, 1176, 372, 16},
  };
  // The control count must equal the 17 rows, so adding a control without a row here makes this
  // test fail.
  EXPECT_EQ(f.Controls().size(), std::size(rows));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.control.Name());
    EXPECT_EQ(r.control.Caption(), r.caption);
    EXPECT_EQ(r.control.Container(), r.container);
    EXPECT_EQ(r.control.Left(), r.left);
    EXPECT_EQ(r.control.Top(), r.top);
    EXPECT_EQ(r.control.Width(), r.width);
    EXPECT_EQ(r.control.Height(), r.height);
    EXPECT_EQ(r.control.TabIndex(), r.tab);
  }
  // The frequency buttons are one option group and follow one another in tab
  // order (1 to 4 above), as the native front-end's group marks need.
  EXPECT_EQ(f.OneTimeRadio.Group(), (std::vector<forms::OptionButton*>{
                                        &f.DailyRadio, &f.WeeklyRadio, &f.MonthlyRadio,
                                        &f.OneTimeRadio}));
  const forms::Form& form = f;  // the control named CancelButton hides the form's query
  EXPECT_EQ(form.DefaultButton(), &f.OKButton);
  EXPECT_EQ(form.CancelButton(), &f.CancelButton);
}

// Each case stores a section for event 3 and sets the clock. Where a value is missing or not
// recognised, the dialog falls back to the current date and time: "weekly" in lower case is not
// recognised and shows Daily. A stored StartTime is shown as typed ("22:30", "7 AM"). Only the
// date part of StartDate fills the boxes, so "12/25/98" shows the year 1998.
TEST(TimeEditor, OpensWithTheStoredScheduleOrItsDefaults) {
  const struct {
    const char* name;
    const char* section;  // the lines of [Event3]
    DateValue now;
    const char* option;
    const char* time, *month, *day, *year;
  } cases[] = {
      {"new event", "", At(1998, 12, 7, 22, 30), "Daily", "10:30 PM", "12", "7", "1998"},
      {"morning time has two-digit hour", "", At(2001, 3, 4, 9, 5), "Daily", "09:05 AM", "3", "4",
       "2001"},
      {"lower case frequency", "Frequency=weekly\r\n", At(1998, 12, 7, 22, 30), "Daily",
       "10:30 PM", "12", "7", "1998"},
      {"weekly", "Frequency=WEEKLY\r\nStartTime=22:30\r\nStartDate=3/4/1999 10:00:00 AM\r\n",
       At(1998, 12, 7), "Weekly", "22:30", "3", "4", "1999"},
      {"monthly", "Frequency=MONTHLY\r\nStartDate=1/31/2000\r\n", At(1998, 12, 7, 22, 30),
       "Monthly", "10:30 PM", "1", "31", "2000"},
      {"one time", "Frequency=ONETIME\r\nStartTime=7 AM\r\nStartDate=12/25/98\r\n",
       At(1998, 12, 7), "OneTime", "7 AM", "12", "25", "1998"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimeEditor t;
    // Set before Open, because the defaults and the caption take the clock's time when the dialog
    // loads.
    t.clock.Set(c.now);
    WriteFile(t.ini, std::string("[Event3]\r\n") + c.section);
    std::string frame;
    t.Open(3, [&](frmScheduleTime& f) {
      // Depth 1 of the trace during the script is Init's frame, which carries the event index it
      // was given.
      frame = t.services.kit.TraceStack(1);
      EXPECT_STREQ(Selected(f), c.option);
      EXPECT_EQ(f.TimeText.Text(), c.time);
      EXPECT_EQ(f.MonthText.Text(), c.month);
      EXPECT_EQ(f.DayText.Text(), c.day);
      EXPECT_EQ(f.YearText.Text(), c.year);
      EXPECT_EQ(f.Caption(), "Schedule Time - " + t.services.DateText(c.now));
    });
    // Opening the dialog shows exactly one modal form, reports no error and writes nothing.
    EXPECT_EQ(frame, " 1 : frmScheduleTime : SUB INIT : (ThisEventIndex=3)");
    EXPECT_EQ(t.ui.modal_forms, std::vector<std::string>{"frmScheduleTime"});
    EXPECT_TRUE(t.errors.empty());
    EXPECT_TRUE(t.platform.writes.empty());
  }
}

// The date is read after the frequency and the time, so those two are already filled in when error
// 13 is reported from READFORMDATA; the month stays empty, and the dialog is still shown.
TEST(TimeEditor, AStoredStartDateThatIsNoDateIsReportedAndTheDialogStillOpens) {
  TimeEditor t;
  WriteFile(t.ini, "[Event3]\r\nFrequency=WEEKLY\r\nStartTime=8 PM\r\nStartDate=someday\r\n");
  bool shown = false;
  t.Open(3, [&](frmScheduleTime& f) {
    shown = true;
    EXPECT_TRUE(f.WeeklyRadio.Value());
    EXPECT_EQ(f.TimeText.Text(), "8 PM");
    EXPECT_EQ(f.MonthText.Text(), "");
  });
  EXPECT_TRUE(shown);
  ASSERT_EQ(t.errors.size(), 1u);
  EXPECT_EQ(t.errors[0].number, 13);
  EXPECT_EQ(t.errors[0].module, "frmScheduleTime");
  EXPECT_EQ(t.errors[0].procedure, "SUB READFORMDATA");
}

// The rules are checked in this order: frequency, time, year length, date. Only the first rule
// that fails shows its message. In the "no frequency" case every box holds "x", yet only the
// frequency message appears. The year is trimmed before its length is counted (" 998 " becomes
// "998" and is refused). A two-digit year is widened before the date check and stays widened even
// when the date is then refused ("2/30/1998").
TEST(TimeEditor, OkRefusesTheFirstFailingRuleAndWritesNothing) {
  const std::string kYear = "The year must be either 2 or 4 characters. Please correct and try again.";
  const struct {
    const char* name;
    bool clear_frequency;
    const char* time, *month, *day, *year;
    std::string message;
    const char* focus;
    const char* year_after;
  } cases[] = {
      {"no frequency", true, "", "x", "x", "x",
       "You must select a Frequency. Please correct and try again.", "TimeText", "x"},
      {"empty time", false, "", "12", "7", "1998",
       "You must enter a valid time. Please correct and try again.", "TimeText", "1998"},
      {"time is no time", false, "25:00", "12", "7", "1998",
       "25:00 is not a valid time. Please correct and try again.", "TimeText", "1998"},
      {"blanks only", false, "  ", "12", "7", "1998",
       "   is not a valid time. Please correct and try again.", "TimeText", "1998"},
      {"time with a date", false, "12/7/1998 10:30 PM", "12", "7", "1998",
       "12/7/1998 10:30 PM is not a valid time.  It must not contain any date parts, just the "
       "time. Please correct and try again.",
       "TimeText", "1998"},
      {"year of 1", false, "10:30 PM", "12", "7", "8", kYear, "YearText", "8"},
      {"year of 3", false, "10:30 PM", "12", "7", "998", kYear, "YearText", "998"},
      {"year of 5", false, "10:30 PM", "12", "7", "19988", kYear, "YearText", "19988"},
      {"year of 3 after trimming", false, "10:30 PM", "12", "7", " 998 ", kYear, "YearText", "998"},
      {"no 30 February, the year stays widened", false, "10:30 PM", "2", "30", " 98 ",
       "2/30/1998 is not a valid date. Please correct and try again.", "MonthText", "1998"},
      {"month 13", false, "10:30 PM", "13", "1", "1998",
       "13/1/1998 is not a valid date. Please correct and try again.", "MonthText", "1998"},
      // The parser reads a month name, but the save would take its number 0
      // and store December of the year before.
      {"month name", false, "10:30 PM", "Feb", "3", "1998",
       "Feb/3/1998 is not a valid date. Please correct and try again.", "MonthText", "1998"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimeEditor t;
    const std::string before = "[Event3]\r\nFrequency=MONTHLY\r\nStartTime=1 AM\r\n";
    WriteFile(t.ini, before);
    std::vector<std::string> frames;
    // Takes the whole trace at the moment the box is shown, so the message can be tied to
    // VALIDATEFORM at depth 3, below the OK click and Init.
    t.ui.on_box = [&](const qv::testing::ShownBox&) {
      for (int i = 1; i <= t.services.kit.TraceDepth(); ++i)
        frames.push_back(t.services.kit.TraceStack(i));
    };
    t.Open(3, [&](frmScheduleTime& f) {
      // The stored frequency is MONTHLY, so the Monthly option starts out set; clearing it leaves
      // no option selected.
      if (c.clear_frequency) f.MonthlyRadio.SetValue(false);
      Enter(f, c.time, c.month, c.day, c.year);
      // A refused OK keeps the dialog loaded and moves the focus to the box named in the case.
      f.OKButton.UserClick();
      EXPECT_FALSE(f.Unloaded());
      ASSERT_NE(f.ActiveControl(), nullptr);
      EXPECT_EQ(f.ActiveControl()->Name(), c.focus);
      EXPECT_EQ(f.YearText.Text(), c.year_after);
    });
    ASSERT_EQ(t.ui.boxes.size(), 1u);
    EXPECT_EQ(t.ui.boxes[0].text, c.message);
    EXPECT_EQ(t.ui.boxes[0].title, "Invalid Date");
    EXPECT_EQ(t.ui.boxes[0].icon, MsgIcon::kInformation);
    EXPECT_EQ(t.ui.boxes[0].buttons, MsgButtons::kOK);
    EXPECT_EQ(frames, (std::vector<std::string>{
                          " 1 : frmScheduleTime : SUB INIT : (ThisEventIndex=3)",
                          " 2 : \tfrmScheduleTime : SUB OKBUTTON_CLICK : ()",
                          " 3 : \t\tfrmScheduleTime : FUNCTION VALIDATEFORM : ()"}));
    // Nothing is written, so the file stays byte for byte as it was.
    EXPECT_TRUE(t.platform.writes.empty());
    EXPECT_EQ(ReadFile(t.ini), before);
    EXPECT_TRUE(t.errors.empty());
  }
}

// Two-digit years from 00 to 50 become 20xx and from 51 to 99 become 19xx (50 gives 2050, 51 gives
// 1951). The time is stored trimmed of blanks but otherwise as typed, so "7 am" and "10.30" stay
// as they are. The boxes are always read as month, day and year; the stored date then follows the
// short-date picture, so 2, 3 and 1998 become "03/02/1998" under "dd/MM/yyyy".
TEST(TimeEditor, OkWritesFrequencyTimeAndDateInOrder) {
  const struct {
    const char* name;
    const char* option;
    const char* time, *month, *day, *year;
    const char* short_date;  // the settings' short-date picture
    const char* frequency, *stored_time, *stored_date, *year_after;
  } cases[] = {
      {"98 is 1998", "Daily", "10:30 PM", "12", "7", "98", "M/d/yyyy", "DAILY", "10:30 PM",
       "12/7/1998", "1998"},
      {"50 is 2050", "Weekly", "22:30", "1", "15", "50", "M/d/yyyy", "WEEKLY", "22:30",
       "1/15/2050", "2050"},
      {"51 is 1951", "Monthly", "7 am", "6", "30", "51", "M/d/yyyy", "MONTHLY", "7 am",
       "6/30/1951", "1951"},
      {"00 is 2000", "OneTime", "10:30:15 PM", "2", "29", "00", "M/d/yyyy", "ONETIME",
       "10:30:15 PM", "2/29/2000", "2000"},
      {"blanks around the year", "Daily", "10:30 PM", "12", "7", " 98 ", "M/d/yyyy", "DAILY",
       "10:30 PM", "12/7/1998", "1998"},
      {"blanks around the time are not stored", "Daily", "  10:30 PM\t", "12", "7", "1998",
       "M/d/yyyy", "DAILY", "10:30 PM", "12/7/1998", "1998"},
      {"leading zeros", "Daily", "10:30 PM", "02", "03", "1998", "M/d/yyyy", "DAILY", "10:30 PM",
       "2/3/1998", "1998"},
      {"a dot separates the time", "Daily", "10.30", "12", "7", "1998", "M/d/yyyy", "DAILY", "10.30",
       "12/7/1998", "1998"},
      {"two-digit short date", "Daily", "10:30 PM", "12", "7", "1998", "M/d/yy", "DAILY",
       "10:30 PM", "12/7/98", "1998"},
      {"boxes month first under day-first settings", "Daily", "10:30 PM", "2", "3", "1998",
       "dd/MM/yyyy", "DAILY", "10:30 PM", "03/02/1998", "1998"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimeEditor t;
    // Set before Open so that the save formats its date with this picture.
    t.services.regional.short_date = c.short_date;
    bool unloaded = false;
    t.Open(3, [&](frmScheduleTime& f) {
      // Selects the option whose name is the case's option followed by "Radio"; this relies on
      // setting one option clearing the others in its group.
      for (forms::OptionButton* o : {&f.DailyRadio, &f.WeeklyRadio, &f.MonthlyRadio, &f.OneTimeRadio})
        if (o->Name() == std::string(c.option) + "Radio") o->SetValue(true);
      Enter(f, c.time, c.month, c.day, c.year);
      f.OKButton.UserClick();
      unloaded = f.Unloaded();
      EXPECT_EQ(f.YearText.Text(), c.year_after);
    });
    EXPECT_TRUE(unloaded);
    EXPECT_TRUE(t.ui.boxes.empty());
    EXPECT_TRUE(t.errors.empty());
    // Depth 3 under INIT and OKBUTTON_CLICK: the writes come from SAVEFORMDATA, and there are
    // three of them, in the order Frequency, StartTime, StartDate.
    const std::string frame = " 3 : \t\tfrmScheduleTime : SUB SAVEFORMDATA : ()";
    ASSERT_EQ(t.platform.writes.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Frequency", c.frequency}, {"StartTime", c.stored_time}, {"StartDate", c.stored_date}};
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(t.platform.writes[i].section, "Event3");
      EXPECT_EQ(t.platform.writes[i].key, expected[i].first);
      EXPECT_EQ(t.platform.writes[i].value, expected[i].second);
      EXPECT_EQ(t.platform.writes[i].frame, frame);
      // Every value reads back exactly as it was written.
      EXPECT_EQ(t.Stored(expected[i].first), expected[i].second);
    }
  }
}

// The editor's layout maps its option buttons to the table's frequencies: a
// frequency added to the table without an option could be neither shown nor saved.
TEST(TimeEditor, EveryFrequencyOfTheTableHasItsOwnOptionAndSavesUnchanged) {
  // Each frequency in the table is stored, must be shown by exactly one option, and must be saved
  // back unchanged by OK.
  std::vector<std::string> shown_by;
  for (const Frequency& frequency : Frequencies()) {
    SCOPED_TRACE(std::string(frequency.stored));
    TimeEditor t;
    WriteFile(t.ini, "[Event3]\r\nFrequency=" + std::string(frequency.stored) +
                         "\r\nStartTime=10:30 PM\r\nStartDate=12/7/1998\r\n");
    t.Open(3, [&](frmScheduleTime& f) {
      std::vector<std::string> selected;
      for (const forms::Control* c : f.Controls())
        if (c->Kind() == forms::ControlKind::kOptionButton &&
            static_cast<const forms::OptionButton*>(c)->Value())
          selected.push_back(c->Name());
      ASSERT_EQ(selected.size(), 1u);
      shown_by.push_back(selected.front());
      f.OKButton.UserClick();
    });
    EXPECT_TRUE(t.errors.empty());
    EXPECT_EQ(t.Stored("Frequency"), frequency.stored);
  }
  // If two frequencies were shown by the same option, the distinct names would number fewer than
  // the table's entries.
  std::vector<std::string> distinct = shown_by;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(distinct.size(), Frequencies().size());
}

// SaveFormData is called with no validation first. Each box gives its leading number, rounded half
// to even (2.5 becomes 2, 3.5 becomes 4), and the date rolls over: month 13 of 1998 becomes
// 1/1/1999, day 0 of March becomes 2/28/1998, and 30 February becomes 3/2/1998.
TEST(TimeEditor, SaveBuildsTheDateFromLeadingNumbersWithRollOver) {
  // The save on its own, as a caller that skips validation would run it.
  const struct {
    const char* name;
    const char* month, *day, *year;
    const char* stored;
  } cases[] = {
      {"month 13", "13", "1", "1998", "1/1/1999"},
      {"day 0", "3", "0", "1998", "2/28/1998"},
      {"30 February", "2", "30", "1998", "3/2/1998"},
      {"halves round to even", "2.5", "3.5", "1998", "2/4/1998"},
      {"trailing text", "4x", "5 ", "1998ad", "4/5/1998"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimeEditor t;
    t.Open(3, [&](frmScheduleTime& f) {
      Enter(f, "10:30 PM", c.month, c.day, c.year);
      // Called while the dialog is still shown, so the stored value comes from this call alone and
      // not from OK.
      f.SaveFormData();
    });
    EXPECT_EQ(t.Stored("StartDate"), c.stored);
    EXPECT_TRUE(t.errors.empty());
  }
}

// The option and the time are changed before each way out, so a write from any of these paths
// would show up in the recorder and in the file.
TEST(TimeEditor, CancelAndTheCloseBoxWriteNothing) {
  const struct {
    const char* name;
    std::function<void(frmScheduleTime&)> leave;
  } cases[] = {
      {"cancel", [](frmScheduleTime& f) { f.CancelButton.UserClick(); }},
      {"close box", [](frmScheduleTime& f) { EXPECT_TRUE(f.UserClose()); }},
      {"cancel after a refused OK", [](frmScheduleTime& f) {
         // With no StartDate stored, the month defaults to the clock's 12, so day 32 fails the
         // date check and OK is refused before Cancel is clicked.
         f.YearText.SetText("98");
         f.DayText.SetText("32");
         f.OKButton.UserClick();
         f.CancelButton.UserClick();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimeEditor t;
    const std::string before = "[Event3]\r\nFrequency=WEEKLY\r\nStartTime=1 AM\r\n";
    WriteFile(t.ini, before);
    t.Open(3, [&](frmScheduleTime& f) {
      f.OneTimeRadio.SetValue(true);
      f.TimeText.SetText("11:00 PM");
      c.leave(f);
      EXPECT_TRUE(f.Unloaded());
    });
    EXPECT_TRUE(t.platform.writes.empty());
    EXPECT_EQ(ReadFile(t.ini), before);
    EXPECT_TRUE(t.errors.empty());
  }
}

}  // namespace
}  // namespace qv
