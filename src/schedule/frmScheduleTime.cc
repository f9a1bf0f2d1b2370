#include "schedule/frmScheduleTime.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "runtime/ascii.h"
#include "runtime/convert.h"
#include "runtime/errors.h"
#include "schedule/key_save.h"
#include "schedule/stored_event.h"
#include "stayrix/traced.h"

namespace qv {
namespace {

constexpr const char* kModule = "frmScheduleTime";
constexpr const char* kInvalidTitle = "Invalid Date";

using ControlList = std::vector<forms::Control*>;

// The frequency options in Frame1: which stored frequency each option button
// stands for, in tab order. The first is the one a new event, or one whose
// frequency the table does not know, starts with. Every frequency of the
// table has its row here.
const struct FrequencyOption {
  forms::OptionButton frmScheduleTime::*button;
  std::string_view frequency;  // Frequency::stored
  const char* caption;
  int left, top, width, height;
} kFrequencyOptions[] = {
    {&frmScheduleTime::DailyRadio, "DAILY", "Daily", 180, 324, 1164, 336},
    {&frmScheduleTime::WeeklyRadio, "WEEKLY", "Weekly", 180, 684, 1164, 336},
    {&frmScheduleTime::MonthlyRadio, "MONTHLY", "Monthly", 1440, 396, 984, 228},
    {&frmScheduleTime::OneTimeRadio, "ONETIME", "One Time", 1440, 684, 1164, 336},
};

}  // namespace

frmScheduleTime::frmScheduleTime(Services& services, ScheduleGlobal& schedule)
    : Form("frmScheduleTime"), s_(services), schedule_(schedule) {
  ReportSize(4692 + frame_width, 3624 + frame_height, 4692, 3624);

  Frame1.SetCaption("Run this event:");
  Frame1.Move(216, 252, 4260, 1272);
  for (const FrequencyOption& o : kFrequencyOptions) {
    (this->*o.button).SetCaption(o.caption);
    (this->*o.button).Move(o.left, o.top, o.width, o.height);
  }
  for (const FrequencyOption& o : kFrequencyOptions) (this->*o.button).SetContainer(&Frame1);

  Frame2.SetCaption("Start Event at:");
  Frame2.Move(216, 1728, 4260, 1020);
  Label5.SetCaption("hh:mm am/pm");
  Label5.Move(180, 324, 1344, 216);
  TimeText.Move(180, 576, 900, 300);
  Label1.SetCaption("starting");
  Label1.Move(1260, 600, 576, 276);
  Label2.SetCaption("Month");
  Label2.Move(1872, 324, 660, 192);
  MonthText.Move(1872, 576, 372, 288);
  Label3.SetCaption("Day");
  Label3.Move(2484, 324, 660, 192);
  DayText.Move(2460, 576, 372, 288);
  Label4.SetCaption("Year");
  Label4.Move(3060, 324, 660, 192);
  YearText.Move(3060, 576, 552, 288);
  for (forms::Control* c : ControlList({&Label5, &TimeText, &Label1, &Label2, &MonthText,
                                        &Label3, &DayText, &Label4, &YearText}))
    c->SetContainer(&Frame2);

  OKButton.SetCaption("OK");
  OKButton.Move(1032, 3024, 1176, 372);
  OKButton.Default = true;
  CancelButton.SetCaption("Cancel");
  CancelButton.Move(2340, 3024, 1176, 372);
  CancelButton.Cancel = true;

  int tab = 0;
  Frame1.SetTabIndex(tab++);
  for (const FrequencyOption& o : kFrequencyOptions) (this->*o.button).SetTabIndex(tab++);
  for (forms::Control* c : ControlList({&Frame2, &Label5, &TimeText, &Label1, &Label2, &MonthText,
                                        &Label3, &DayText, &Label4, &YearText, &OKButton,
                                        &CancelButton}))
    c->SetTabIndex(tab++);

  OKButton.Click = [this] { OKButton_Click(); };
  CancelButton.Click = [this] { CancelButton_Click(); };
  // The close box unloads without writing: no QueryUnload of its own.
}

forms::OptionButton& frmScheduleTime::OptionFor(const Frequency& frequency) {
  for (const FrequencyOption& o : kFrequencyOptions)
    if (o.frequency == frequency.stored) return this->*o.button;
  Raise(kErrInternal);
}

void frmScheduleTime::Init(int16_t ThisEventIndex) {
  const std::string args =
      stayrix::ArgText({{"ThisEventIndex", std::to_string(ThisEventIndex)}});
  stayrix::Traced(s_.kit, kModule, "SUB INIT", args, [&] {
    ThisEventIndex_ = ThisEventIndex;
    SetCaption("Schedule Time - " + s_.DateText(s_.Now()));
    ReadFormData();
    s_.ui.ShowModal(*this);
  });
}

void frmScheduleTime::ReadFormData() {
  stayrix::Traced(s_.kit, kModule, "SUB READFORMDATA", "()", [&] {
    CommonModule& c = s_.common;
    const std::string section = EventSection(ThisEventIndex_);
    const Frequency* frequency = FindFrequency(
        c.ReadINI(schedule_.ScheduleFile, section, keys::kFrequency, time_editor_default::kFrequency));
    // A new event, or one whose frequency is unknown, starts as the first option (Daily).
    (frequency ? OptionFor(*frequency) : this->*kFrequencyOptions[0].button).SetValue(true);

    TimeText.SetText(
        c.ReadINI(schedule_.ScheduleFile, section, keys::kStartTime, DefaultStartTime(s_)));

    const DateValue start = s_.CDate(
        c.ReadINI(schedule_.ScheduleFile, section, keys::kStartDate, DefaultStartDate(s_)));
    const DateParts parts = SplitDate(start);
    MonthText.SetText(std::to_string(parts.month));
    DayText.SetText(std::to_string(parts.day));
    YearText.SetText(std::to_string(parts.year));
  });
}

DateValue frmScheduleTime::StartDateFromBoxes() {
  const int16_t year = CInt(Val(YearText.Text()));
  const int16_t month = CInt(Val(MonthText.Text()));
  const int16_t day = CInt(Val(DayText.Text()));
  return DateSerial(year, month, day);
}

bool frmScheduleTime::ValidateForm() {
  bool result = false;
  stayrix::Traced(s_.kit, kModule, "FUNCTION VALIDATEFORM", "()", [&] {
    auto refuse = [&](const std::string& message, forms::TextBox& focus) {
      s_.ui.MsgBox(message, forms::MsgButtons::kOK, forms::MsgIcon::kInformation, kInvalidTitle);
      focus.SetFocus();
    };

    bool chosen = false;
    for (const FrequencyOption& o : kFrequencyOptions) chosen = chosen || (this->*o.button).Value();
    if (!chosen) {
      refuse("You must select a Frequency. Please correct and try again.", TimeText);
      return;
    }

    const std::string& time = TimeText.Text();
    if (time.empty()) {
      refuse("You must enter a valid time. Please correct and try again.", TimeText);
      return;
    }
    const std::optional<DateValue> when = ParseDate(time, s_.regional, Year(s_.Now()));
    if (!when) {
      refuse(time + " is not a valid time. Please correct and try again.", TimeText);
      return;
    }
    if (std::floor(*when) != 0) {
      refuse(time +
                 " is not a valid time.  It must not contain any date parts, just the time. "
                 "Please correct and try again.",
             TimeText);
      return;
    }

    YearText.SetText(std::string(TrimBlanks(YearText.Text())));
    const std::string year = YearText.Text();
    if (year.size() != 2 && year.size() != 4) {
      refuse("The year must be either 2 or 4 characters. Please correct and try again.", YearText);
      return;
    }
    if (year.size() == 2) YearText.SetText((Val(year) <= 50 ? "20" : "19") + year);

    // Month first whatever the regional order, as the boxes are laid out.
    const std::string date = MonthText.Text() + "/" + DayText.Text() + "/" + YearText.Text();
    const std::optional<DateValue> read =
        ParseDate(date, s_.regional, Year(s_.Now()), DateOrder::kMonthDayYear);
    // The save builds the date from the boxes' leading numbers; a box the
    // parser reads otherwise (a month name gives 0, which rolls back into
    // December of the year before) would store another date than the one
    // accepted here.
    bool same = false;
    if (read) {
      try {
        same = StartDateFromBoxes() == *read;
      } catch (const RuntimeError&) {
        same = false;
      }
    }
    if (!same) {
      refuse(date + " is not a valid date. Please correct and try again.", MonthText);
      return;
    }
    result = true;
  });
  return result;
}

bool frmScheduleTime::SaveFormData() {
  bool saved = false;
  stayrix::Traced(s_.kit, kModule, "SUB SAVEFORMDATA", "()", [&] {
    const std::string section = EventSection(ThisEventIndex_);
    const auto lock = schedule_.LockForEdit();
    std::string_view frequency;
    for (const FrequencyOption& o : kFrequencyOptions) {
      if ((this->*o.button).Value()) {
        frequency = o.frequency;
        break;
      }
    }
    // The time as typed, but without blanks or tabs at its ends: the profile
    // drops them on reading, and the stored value must read back as written.
    const std::string time(TrimWhite(TimeText.Text()));
    // The date alone (whole part, fraction 0) shows as the short date.
    const std::string date = s_.DateText(StartDateFromBoxes());
    // The three keys are one schedule: a frequency saved without its time
    // would move the event. The first refused write ends the save and takes
    // back what it wrote.
    KeySave save(s_, schedule_.ScheduleFile);
    if (!save.Write(section, keys::kFrequency, frequency) ||
        !save.Write(section, keys::kStartTime, time) ||
        !save.Write(section, keys::kStartDate, date)) {
      save.PutBack();
      return;
    }
    saved = true;
  });
  return saved;
}

void frmScheduleTime::OKButton_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB OKBUTTON_CLICK", "()", [&] {
    if (!ValidateForm()) return;
    // A save the file refused has been reported: the dialog stays open with
    // the user's entries, to be confirmed again once the file takes them,
    // or cancelled.
    if (!SaveFormData()) return;
    Unload();
  });
}

void frmScheduleTime::CancelButton_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB CANCELBUTTON_CLICK", "()", [&] { Unload(); });
}

}  // namespace qv
