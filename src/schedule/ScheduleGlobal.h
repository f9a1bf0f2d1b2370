// ScheduleGlobal: the schedule file's path, the Windows directory, the event
// table, and the procedures that read the schedule file into the event list
// and describe an event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/services.h"
#include "forms/controls.h"
#include "runtime/date.h"
#include "schedule/event_keys.h"

namespace qv {

struct EventProblem;  // stored_event.h

// One event's launch data as loaded from its section "Event" N.
struct EventType {
  int16_t EventID = 0;
  std::string Program;
  std::string CommandLine;
  std::string Frequency;
  DateValue StartDate = 0;
  DateValue StartTime = 0;  // a time of day: whole part 0
  DateValue LastRun = 0;    // 0 = never
};

class ScheduleGlobal {
 public:
  explicit ScheduleGlobal(Services& services) : s_(services) {}

  std::string ScheduleFile;
  std::string WindowsDir;

  // The folder of ScheduleFile. It stands for the program's folder: started
  // programs run in it and the editors open on it (see ScheduleFolderOf).
  std::string ScheduleFolder() const;

  // Positions 1..EventCount() once a load has found an event; unallocated
  // (nothing) until then.
  bool TableAllocated() const { return table_.has_value(); }
  int EventCount() const { return table_ ? static_cast<int>(table_->size()) : 0; }
  // The record at `position` (1-based); raises 9 outside the table.
  EventType& Event(int position);

  // Reads the schedule file into `ThisList` (one item per listed event, its
  // item data the event number) and the table. The table then holds exactly
  // the records this load read, so an event removed or changed outside the
  // program can never start with old data; it stays unallocated until a load
  // finds an event. A value that does not convert stops the load there with
  // a run-time error: the items and records before it stay. A MaxEventID
  // below 0 loads nothing, and says so. Every load replaces the records
  // (RebuildTable makes no difference), so a caller must not keep a
  // reference into the table across one.
  void FillListWithEvents(forms::ListBox& ThisList, bool RebuildTable);
  // Told when a load stops at event `N` (listed as `description`), before
  // the error is raised: the scheduler records it in the start history.
  std::function<void(int N, const std::string& description, const EventProblem& problem)> OnLoadStopped;

  // Remembers that event N started at `when`, its record having held
  // `previous` before. Every later load keeps `when` for as long as the file
  // still holds `previous`: a start whose "LastRun" could not be written
  // (a full disk, a read-only file) must not come due again.
  void RecordStart(int16_t N, DateValue previous, DateValue when);
  // The scheduler's: its first load also counts as made every start its
  // start history recorded whose last run the file still lacks (a run that
  // died between a start and its "LastRun" write), as RecordStart does for
  // the starts of this run, so no start is made twice across a crash.
  bool CountRecordedStarts = false;

  // The edit lock of ScheduleFile (see Platform::LockScheduleForEdit): held
  // by every writer of ours around one read-change-replace of the schedule.
  // Null when it could not be had; the writer goes on all the same.
  std::unique_ptr<platform::EditLock> LockForEdit() { return s_.platform.LockScheduleForEdit(ScheduleFile); }

  // Whether ScheduleFile changed since the last load began: another
  // program's save, a file restored or removed. Our own saves count too,
  // until the load that follows them, or AdoptOwnSave.
  bool ChangedSinceLoad() { return Stamp() != loaded_stamp_; }
  // The stamp to take before writes of our own that no load follows.
  platform::FileStamp Stamp() { return s_.platform.StampFile(ScheduleFile); }
  // After such writes: when the file was still the version loaded before
  // them (`before`), what they left counts as loaded; else the change
  // another program made meanwhile still shows.
  void AdoptOwnSave(const platform::FileStamp& before) {
    if (before == loaded_stamp_) loaded_stamp_ = Stamp();
  }

  // What the scheduler says each time event N starts: values the last load
  // read other than the file stores them (a command line cut by the read).
  // Null when there is nothing to say.
  const std::vector<std::string>* StartWarnings(int N) const;

  // The description of event N as the list shows it: its schedule, the
  // program and command line, and the date of its last run.
  std::string NameEvent(std::string_view ProgramPath, std::string_view CommandLine, int16_t N);

 private:
  Services& s_;
  std::optional<std::vector<EventType>> table_;
  platform::FileStamp loaded_stamp_;  // the file as the last load began
  struct Start {
    DateValue previous;
    DateValue when;
  };
  std::unordered_map<int, Start> starts_;  // by event number
  std::unordered_map<int, std::vector<std::string>> start_warnings_;  // by event number
  bool recorded_starts_read_ = false;
};

}  // namespace qv
