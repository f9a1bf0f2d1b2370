#include "schedule/ScheduleGlobal.h"

#include <cmath>

#include "runtime/convert.h"
#include "runtime/errors.h"
#include "schedule/schedule_location.h"
#include "schedule/start_history.h"
#include "schedule/stored_event.h"
#include "stayrix/traced.h"

namespace qv {
namespace {
constexpr const char* kModule = "SCHEDU~1";
}

std::string ScheduleGlobal::ScheduleFolder() const { return ScheduleFolderOf(ScheduleFile); }

EventType& ScheduleGlobal::Event(int position) {
  if (!table_ || position < 1 || position > static_cast<int>(table_->size())) Raise(kErrSubscript);
  return (*table_)[static_cast<size_t>(position - 1)];
}

void ScheduleGlobal::FillListWithEvents(forms::ListBox& ThisList, bool /*RebuildTable*/) {
  stayrix::Traced(s_.kit, kModule, "SUB FILLLISTWITHEVENTS", "(ThisList=<ListBox>)", [&] {
    CommonModule& c = s_.common;
    ThisList.Clear();
    // However the load ends, the table holds what it read and nothing older:
    // records left from an earlier load would start events the file no
    // longer lists, with values it no longer holds.
    std::vector<EventType> loaded;
    struct Commit {
      ScheduleGlobal& g;
      std::vector<EventType>& loaded;
      ~Commit() {
        if (g.table_ || !loaded.empty()) g.table_ = std::move(loaded);
      }
    } commit{*this, loaded};

    // Taken before a byte is read: a change from now on shows on the next
    // tick, even one that lands while the load reads.
    loaded_stamp_ = Stamp();
    // One version of the file for the whole load, checked against the disk once.
    const platform::ProfileHold hold(s_.platform, ScheduleFile);
    start_warnings_.clear();
    const MaxEventID max_id = ReadMaxEventID(s_, ScheduleFile);
    const int16_t max = max_id.Value();
    if (max < 0) s_.Warning(max_id.Problem() + ": no event of " + ScheduleFile + " is loaded.");
    if (CountRecordedStarts && !recorded_starts_read_) {
      recorded_starts_read_ = true;
      // The history's moments are whole seconds, as "LastRun" is.
      for (const HistoryRecord& r : LastRecordedStarts(s_, ScheduleFile))
        if (r.event <= INT16_MAX) RecordStart(static_cast<int16_t>(r.event), *r.replaces, r.when);
    }
    const LoadMoment at(s_, s_.Now());
    int16_t count = 0;
    for (int n = 1; n <= max; ++n) {
      std::string description =
          c.ReadINI(ScheduleFile, kEventListSection, EventSection(n), list_default::kDescription);
      if (description.empty()) continue;
      ThisList.AddItem(std::move(description));
      ThisList.SetItemData(ThisList.ListCount() - 1, n);
      count = CInt(count + 1.0);
      StoredEvent event = LoadEvent(s_, ScheduleFile, n, "", at, false);
      // Only a whole record enters the table: an unset start time would read as midnight.
      if (const EventProblem* failure = event.LoadFailure()) {
        if (OnLoadStopped) OnLoadStopped(n, ThisList.List(ThisList.ListCount() - 1), *failure);
        Raise(failure->error);
      }
      for (const EventProblem& p : event.problems)
        if (p.at_start) start_warnings_[n].push_back(p.key + " " + p.what);
      EventType& record = *event.record;
      if (auto start = starts_.empty() ? starts_.end() : starts_.find(n); start != starts_.end()) {
        // Within half a second: a value read back from the history's text
        // need not be the very double the file's text gives.
        if (std::fabs(record.LastRun - start->second.previous) < 0.5 / 86400) record.LastRun = start->second.when;
        else starts_.erase(start);  // the file has moved on: its value counts again
      }
      loaded.push_back(std::move(record));
    }
    if (ThisList.ListCount() > 0) ThisList.SetListIndex(0);
  });
}

const std::vector<std::string>* ScheduleGlobal::StartWarnings(int N) const {
  auto it = start_warnings_.find(N);
  return it == start_warnings_.end() ? nullptr : &it->second;
}

void ScheduleGlobal::RecordStart(int16_t N, DateValue previous, DateValue when) {
  starts_[N] = Start{previous, when};
}

std::string ScheduleGlobal::NameEvent(std::string_view ProgramPath, std::string_view CommandLine,
                                      int16_t N) {
  std::string result;
  stayrix::Traced(s_.kit, kModule, "FUNCTION NAMEEVENT", "()", [&] {
    CommonModule& c = s_.common;
    const std::string section = EventSection(N);
    const std::string frequency =
        c.ReadINI(ScheduleFile, section, keys::kFrequency, describe_default::kFrequency);
    if (const Frequency* f = FindFrequency(frequency)) {
      // A daily description never names the start date, so it is not read.
      const std::string start_date =
          f->rule == DateRule::kEveryDay
              ? std::string()
              : c.ReadINI(ScheduleFile, section, keys::kStartDate, DefaultStartDate(s_));
      result = f->describe(s_, start_date);
    }
    result += c.ReadINI(ScheduleFile, section, keys::kStartTime, describe_default::kStartTime);
    result.append(" run ").append(ProgramPath).append(" ").append(CommandLine);
    const DateValue last_run =
        ParseLastRun(s_, c.ReadINI(ScheduleFile, section, keys::kLastRun, describe_default::kLastRun));
    if (last_run > 0) result += ". Last run on " + s_.Format(last_run, "Long Date");
  });
  return result;
}

}  // namespace qv
