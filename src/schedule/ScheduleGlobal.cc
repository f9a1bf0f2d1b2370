#include "schedule/ScheduleGlobal.h"

#include "runtime/convert.h"
#include "runtime/errors.h"
#include "stayrix/traced.h"

namespace qv {
namespace {
constexpr const char* kModule = "SCHEDU~1";
}

std::string EventSection(int n) { return "Event" + std::to_string(n); }

EventType& ScheduleGlobal::Event(int position) {
  if (!table_ || position < 1 || position > static_cast<int>(table_->size())) Raise(kErrSubscript);
  return (*table_)[static_cast<size_t>(position - 1)];
}

void ScheduleGlobal::FillListWithEvents(forms::ListBox& ThisList, bool RebuildTable) {
  stayrix::Traced(s_.kit, kModule, "SUB FILLLISTWITHEVENTS", "(ThisList=<ListBox>)", [&] {
    CommonModule& c = s_.common;
    ThisList.Clear();
    const int16_t max = CInt(c.ReadINI(ScheduleFile, kGlobals, "MaxEventID", "0"));
    int16_t count = 0;
    for (int n = 1; n <= max; ++n) {
      const std::string section = EventSection(n);
      std::string description = c.ReadINI(ScheduleFile, kEventListSection, section, "");
      if (description.empty()) continue;
      ThisList.AddItem(std::move(description));
      ThisList.SetItemData(ThisList.ListCount() - 1, n);
      count = CInt(count + 1.0);
      // The record is read whole before it enters the table: a value that
      // does not convert must not leave a half-set record that the tick would
      // start (an unset start time reads as midnight).
      EventType e;
      e.EventID = static_cast<int16_t>(n);
      e.Program = c.ReadINI(ScheduleFile, section, "Program", "");
      e.CommandLine = c.ReadINI(ScheduleFile, section, "CommandLine", "");
      e.Frequency = c.ReadINI(ScheduleFile, section, "Frequency", "DAILY");
      e.StartTime = s_.CDate(s_.FormatText(c.ReadINI(ScheduleFile, section, "StartTime", ""), "hh:mm:ss"));
      e.StartDate = s_.CDate(c.ReadINI(ScheduleFile, section, "StartDate", s_.DateText(s_.Now())));
      // Written as "mm/dd/yyyy hh:mm:ss" whatever the regional settings: read it month first.
      e.LastRun = s_.CDate(c.ReadINI(ScheduleFile, section, "LastRun", "0"), DateOrder::kMonthDayYear);
      if (RebuildTable) {
        if (!table_) table_.emplace();
        table_->resize(static_cast<size_t>(count));
      }
      Event(count) = std::move(e);
    }
    if (ThisList.ListCount() > 0) ThisList.SetListIndex(0);
  });
}

std::string ScheduleGlobal::NameEvent(std::string_view ProgramPath, std::string_view CommandLine,
                                      int16_t N) {
  std::string result;
  stayrix::Traced(s_.kit, kModule, "FUNCTION NAMEEVENT", "()", [&] {
    CommonModule& c = s_.common;
    const std::string section = EventSection(N);
    const std::string frequency = c.ReadINI(ScheduleFile, section, "Frequency", "");
    auto start_date = [&] { return c.ReadINI(ScheduleFile, section, "StartDate", s_.DateText(s_.Now())); };
    if (frequency == "DAILY") {
      result = "Daily at ";
    } else if (frequency == "WEEKLY") {
      result = s_.FormatText(start_date(), "dddd") + "s at ";
    } else if (frequency == "MONTHLY") {
      result = "On day " + std::to_string(Day(s_.CDate(start_date()))) + " of the month at ";
    } else if (frequency == "ONETIME") {
      result = "On " + start_date() + " at ";
    }
    result += c.ReadINI(ScheduleFile, section, "StartTime", "");
    result.append(" run ").append(ProgramPath).append(" ").append(CommandLine);
    DateValue last_run = s_.CDate(c.ReadINI(ScheduleFile, section, "LastRun", "0"), DateOrder::kMonthDayYear);
    if (last_run > 0) result += ". Last run on " + s_.Format(last_run, "Long Date");
  });
  return result;
}

}  // namespace qv
