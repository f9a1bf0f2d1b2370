// The start history: every start attempt of a schedule's events and every
// start and stop of the scheduler on it, kept per schedule in the user's
// state folder, so that "did my event run last night, and if not, why" has
// an answer after the fact.
//
// One record is one line, written with one append: a crash can tear only the
// last line, and a reader skips a line it cannot read instead of failing.
// The file is bounded: past kHistoryRotateBytes it becomes the one older
// file (name + ".1", replacing the one before), and a reader reads that and
// then the current file, so the newest records are always kept.
//
// A line holds tab-separated fields, with a backslash escaping tab, line end
// and backslash inside a field:
//   kind, moment (yyyy-mm-dd hh:mm:ss, local), event number, description,
//   program, command line, process id, code, text, signal, replaces, "."
// The final "." tells a whole record from one a crash cut short (whose line
// the next run's first record closes). A reader ignores fields between the
// last it knows and the "." mark, so a later writer may add some there;
// "signal" and "replaces" may be missing (records of older writers) and
// read as empty.
//
// "ended" (a program the scheduler started ended): code is its exit status,
// or 128 + the signal's number when a signal ended it (as a shell reports
// it), signal that number ("" when it exited), text its run time in seconds
// with three decimals, process id the one its "started" record gave. On
// Windows code is the process's exit code (as a signed number) and signal
// is always empty. A start whose platform gave no process id (a document
// opened through its association) never gets an "ended" record.
//
// "started": replaces is the last run the event's file record held before
// this start ("never", or a moment), written before the start's last run
// is: a scheduler that dies between the two finds on its next load that
// the file still holds that value, and counts the start as made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/services.h"
#include "platform/platform.h"
#include "runtime/date.h"

namespace qv {

enum class HistoryKind {
  kStarted,           // the program was started (process id where the platform gives one)
  kFailed,            // the start failed: code is the shell's code, text the launch error's words
  kEnded,             // a started program ended: code its exit status, text its run time in seconds
  kSchedulerStarted,  // the scheduler started on the schedule (text: the schedule file)
  kSchedulerStopped,  // and stopped
  kLoadStopped,       // a load stopped at this event: code the run-time error, text what is wrong
  kMissed,            // the event's window passed while the scheduler was not running (moment:
                      // the start time it missed); named when the scheduler started again
};

// The kind's word in the file and in the table: "started", "failed",
// "ended", "scheduler started", "scheduler stopped", "load stopped", "missed".
std::string_view HistoryKindWord(HistoryKind kind);

struct HistoryRecord {
  HistoryKind kind = HistoryKind::kStarted;
  DateValue when = 0;  // local, whole seconds
  int event = 0;       // 0 for the scheduler's own records
  std::string description;
  std::string program;
  std::string command_line;
  std::string process_id;  // "" where the platform gives none
  int code = 0;
  std::string text;
  int signal = 0;  // kEnded: the signal that ended the program, 0 when it exited
  // kStarted: the last run this start replaces (0: never), when recorded.
  std::optional<DateValue> replaces;
};

// The "ended" record's code and text for the end of a program.
void DescribeEnd(const platform::ProgramEnd& end, HistoryRecord& record);

// Where the history is rotated: 1 MiB, some 5000 starts.
inline constexpr int64_t kHistoryRotateBytes = int64_t{1} << 20;

// The folder of every schedule's history: "quorvex" in the user's state
// folder (Platform::StateDirectory).
std::string HistoryFolder(platform::Platform& platform);

// The history of the schedule file `schedule`: in HistoryFolder, the
// schedule's name without extension, "-", eight hex digits of a hash of its
// full path (links resolved; letter case folded on Windows, where names
// match without regard to it) and ".history", so two schedules never share
// one and every name of one schedule finds the same.
std::string HistoryFileFor(platform::Platform& platform, const std::string& schedule);

// One record as its line, with the line end.
std::string EncodeHistoryRecord(const HistoryRecord& record);
// The record of one line (without its line end); nothing for a line that is
// not a whole record.
std::optional<HistoryRecord> DecodeHistoryLine(std::string_view line);

// Appends `record` to `file`, first moving a file that the record would take
// past `rotate_bytes` to file + ".1". `after_torn` puts a line end first, so
// a record torn by a crash does not swallow this one. Returns 0 or the
// run-time error number of the write.
// `durable` puts the record on the disk before returning (a start's record,
// which the next load relies on).
int AppendHistoryRecord(platform::Platform& platform, const std::string& file,
                        const HistoryRecord& record, bool after_torn = false,
                        int64_t rotate_bytes = kHistoryRotateBytes, bool durable = false);

struct HistoryRead {
  std::vector<HistoryRecord> records;  // oldest first
  int skipped = 0;                     // lines that are no whole record (a torn last one)
};

// The history of `file`: its ".1" file, then itself. A file missing or
// unreadable reads as empty.
HistoryRead ReadHistory(platform::Platform& platform, const std::string& file);

// What the history knows of the scheduler's last run on its schedule.
struct SchedulerLastSeen {
  bool known = false;    // the history holds a start or a stop of the scheduler
  bool stopped = false;  // the newest of them is a stop
  // The stop; after a start that no stop followed (the scheduler still
  // runs, or ended without a word), the newest moment recorded since.
  DateValue when = 0;
};
// Reads `file` (then its ".1" file) from the end, only as far back as the
// scheduler's newest start or stop: cheap however long the history.
SchedulerLastSeen ReadSchedulerLastSeen(platform::Platform& platform, const std::string& file);
// The same from records already read (oldest first).
SchedulerLastSeen SchedulerLastSeenIn(const std::vector<HistoryRecord>& records);

// The scheduler's writer of one schedule's history. Recording never raises
// and never stops what it records: a record that cannot be written is
// dropped, and the first such failure of the run is a warning.
class StartHistory {
 public:
  explicit StartHistory(Services& services) : s_(services) {}

  // Records `record` in the history of `schedule`, at the moment now unless
  // the record has one. `may_warn` false keeps a failure quiet (the program
  // is ending, and nobody is left to tell). A record is in the file when
  // this returns, where a scheduler killed next cannot take it back.
  void Record(const std::string& schedule, HistoryRecord record, bool may_warn = true);
  // The mark for the next start of `event` (see StartMarkFolder); "" when
  // its folder cannot be had.
  std::string StartMark(const std::string& schedule, int event, DateValue replaces, DateValue when);
  // Puts each "started" record on the disk, not only in the file, before
  // Record returns. Off: a start's record has to outlive a killed
  // scheduler, which the file does; a flush per start (milliseconds of disk
  // wait each) would let a burst of starts outlast its window, and a
  // machine that loses its power loses the window with it. The tick's one
  // save of the schedule flushes the disk anyway. (A benchmark's measure.)
  void SetDurableStarts(bool on) { durable_starts_ = on; }
  // Records all of `records` with one write (many at a time cost no more than one).
  void RecordAll(const std::string& schedule, std::vector<HistoryRecord> records, bool may_warn = true);

 private:
  Services& s_;
  std::string schedule_;  // the schedule file_ belongs to
  std::string file_;
  bool tail_checked_ = false;
  bool warned_ = false;
  bool durable_starts_ = false;
  std::string mark_folder_;  // made already
};

// Start marks close the moment between a program's start and its
// "started" record: each start asks the platform to create an empty file,
// named after the event, the last run it replaces and its moment, in the
// history's ".starts" folder from inside the new process just before the
// program takes it over (Platform::MarkNextStart); the scheduler removes it
// once the record is written. A mark found at the next start is a start
// that was made and maybe never recorded.
std::string StartMarkFolder(platform::Platform& platform, const std::string& schedule);
// "E" event "-" replaces ("never" or yyyymmddhhmmss) "-" when (yyyymmddhhmmss).
std::string StartMarkName(int event, DateValue replaces, DateValue when);
// The "started" record a mark's name stands for; nothing for another name.
std::optional<HistoryRecord> ParseStartMark(std::string_view name);

// The last "started" record of each event in the history of `schedule`
// whose "replaces" is known, in event order: what a scheduler's first load
// needs to count a start as made when the file missed its last run. The
// start marks left behind become "started" records first (when the history
// lacks them) and are removed.
std::vector<HistoryRecord> LastRecordedStarts(Services& services, const std::string& schedule);

}  // namespace qv
