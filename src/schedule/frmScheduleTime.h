// frmScheduleTime: the time editor, a modal dialog that edits one event's
// frequency, start time and start date.
#pragma once

#include <cstdint>

#include "common/services.h"
#include "forms/form.h"
#include "runtime/date.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/stored_event.h"

namespace qv {

class frmScheduleTime : public forms::Form {
 public:
  frmScheduleTime(Services& services, ScheduleGlobal& schedule);

  forms::Frame Frame1{*this, "Frame1"};
  forms::OptionButton DailyRadio{*this, "DailyRadio"};
  forms::OptionButton WeeklyRadio{*this, "WeeklyRadio"};
  forms::OptionButton MonthlyRadio{*this, "MonthlyRadio"};
  forms::OptionButton OneTimeRadio{*this, "OneTimeRadio"};
  forms::Frame Frame2{*this, "Frame2"};
  forms::Label Label5{*this, "Label5"};
  forms::TextBox TimeText{*this, "TimeText"};
  forms::Label Label1{*this, "Label1"};
  forms::Label Label2{*this, "Label2"};
  forms::TextBox MonthText{*this, "MonthText"};
  forms::Label Label3{*this, "Label3"};
  forms::TextBox DayText{*this, "DayText"};
  forms::Label Label4{*this, "Label4"};
  forms::TextBox YearText{*this, "YearText"};
  forms::CommandButton OKButton{*this, "OKButton"};
  forms::CommandButton CancelButton{*this, "CancelButton"};

  // Loads event `ThisEventIndex`'s schedule, shows the dialog modally and
  // returns when it has closed; OK writes the three keys at once.
  void Init(int16_t ThisEventIndex);

  // Fills the controls from the event's section: the frequency (Daily for
  // anything unknown), the start time as stored and the start date's month,
  // day and year. A stored start date that is no date is reported (13) and
  // leaves the date boxes as they were.
  void ReadFormData();
  // Checks the controls; on the first failing rule shows why, puts the focus
  // on the box to correct and answers false. A two-digit year is widened to
  // four digits in its box on the way.
  bool ValidateForm();
  // Writes "Frequency", "StartTime" (the time box without blanks at its
  // ends) and "StartDate" (the settings' short date), in that order. False
  // when the file refused one (reported by WriteINI): the save stops there
  // and the keys it wrote before are put back.
  bool SaveFormData();
  // Validates, saves and unloads; a refused entry or a refused save leaves
  // the dialog open.
  void OKButton_Click();
  // Unloads without writing anything.
  void CancelButton_Click();

  // The option button the editor's layout gives a frequency of the table;
  // raises an internal error for a frequency the layout lacks. Public so that
  // a caller without a screen (qvschedctl) chooses a frequency by the table's
  // name, as a click on that button would.
  forms::OptionButton& OptionFor(const Frequency& frequency);

 private:
  // The date the month, day and year boxes stand for: their leading numbers
  // rounded to 16 bits, out-of-range months and days rolling over. Raises 6
  // or 5 when the numbers are out of range.
  DateValue StartDateFromBoxes();

  Services& s_;
  ScheduleGlobal& schedule_;
  int16_t ThisEventIndex_ = 0;
};

}  // namespace qv
