/*
 * Builds the history views of a schedule: the table and JSON records the history verb prints, and
 * each event's last outcome. Missed starts the scheduler has not recorded yet are worked out from
 * the schedule report and from the history's last sign of the scheduler running. They are added
 * after the records read from the file and marked as unrecorded. RunHistoryVerb parses its
 * arguments, reads the history file, adds those missed starts, filters by event, time and limit,
 * and writes a table or JSON.
 */
#include "schedule/history_report.h"

#include <algorithm>
#include <charconv>

#include "schedule/missed_starts.h"
#include "schedule/schedule_location.h"
#include "schedule/schedule_report.h"

namespace qv {
namespace {

// Accepts only text that is wholly a non-negative decimal number that fits an int: "12" gives 12,
// while "", "12x", "-3" and a number too large for int give nothing.
std::optional<int> Count(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// The table's Outcome column; a kind without its own wording falls back to its history word.
std::string Outcome(const HistoryRecord& r) {
  switch (r.kind) {
    case HistoryKind::kStarted: return "started";
    case HistoryKind::kFailed: return "failed (error " + std::to_string(r.code) + ")";
    case HistoryKind::kEnded: return "ended (exit status " + std::to_string(r.code) + ")";
    case HistoryKind::kLoadStopped: return "load stopped (error " + std::to_string(r.code) + ")";
    case HistoryKind::kMissed: return "missed";
    default: return std::string(HistoryKindWord(r.kind));
  }
}

// An end's text is its run time, so an end with process 42 and text "3" shows "process 42, after 3
// s"; a start shows only its process id, or nothing without one.
std::string Details(const HistoryRecord& r) {
  switch (r.kind) {
    case HistoryKind::kStarted: return r.process_id.empty() ? "" : "process " + r.process_id;
    case HistoryKind::kEnded:
      return (r.process_id.empty() ? "" : "process " + r.process_id + ", ") + "after " + r.text + " s";
    default: return r.text;
  }
}

// The launch error's first sentence: the list has no room for the rest.
std::string FirstSentence(const std::string& text) {
  // The period is kept (end + 1): "Not found. Check the path." gives "Not found."; text without ".
  // " is returned whole.
  const size_t end = text.find(". ");
  return end == std::string::npos ? text : text.substr(0, end + 1);
}

}  // namespace

// Empty when MissedStartsCountFrom gives no count for the last time the scheduler was seen
// running. Only rows with a tick record are passed on; `events` and `rows` stay parallel, so
// m.index names the row whose description the missed record carries.
std::vector<HistoryRecord> UnrecordedMissedStarts(const ScheduleReport& report,
                                                  const std::vector<HistoryRecord>& history, DateValue now) {
  std::vector<HistoryRecord> records;
  std::optional<DateValue> since;
  if (!MissedStartsCountFrom(SchedulerLastSeenIn(history), &since)) return records;
  std::vector<const EventType*> events;
  std::vector<const StoredEvent*> rows;
  for (const StoredEvent& row : report.rows) {
    if (const EventType* record = report.TickRecord(row)) {
      events.push_back(record);
      rows.push_back(&row);
    }
  }
  for (const MissedStart& m : FindMissedStarts(events, since, now))
    records.push_back(MissedStartRecord(m, rows[m.index]->description));
  return records;
}

// Keyed by event number; only started, failed, ended and missed records count, so a load stop
// never hides an event's outcome.
std::unordered_map<int, LastOutcome> LastOutcomes(Services& s, const ScheduleReport& report, DateValue now) {
  std::unordered_map<int, LastOutcome> outcomes;
  HistoryRead read = ReadHistory(s.platform, HistoryFileFor(s.platform, report.file));
  std::vector<HistoryRecord> missed = UnrecordedMissedStarts(report, read.records, now);
  auto take = [&](HistoryRecord& r, bool recorded) {
    switch (r.kind) {
      case HistoryKind::kStarted:
      case HistoryKind::kFailed:
      case HistoryKind::kEnded:
      case HistoryKind::kMissed: outcomes[r.event] = {std::move(r), recorded}; break;
      default: break;
    }
  };
  // Oldest first: the newest outcome of each event stays.
  for (HistoryRecord& r : read.records) take(r, true);
  // Unrecorded missed starts come last, so one replaces any recorded outcome of the same event and
  // is marked unrecorded.
  for (HistoryRecord& r : missed) take(r, false);
  return outcomes;
}

std::string LastOutcomeText(Services& s, const HistoryRecord& r) {
  switch (r.kind) {
    case HistoryKind::kStarted: return "started";
    case HistoryKind::kFailed: return "failed: " + FirstSentence(r.text);
    case HistoryKind::kEnded: return "ended, exit status " + std::to_string(r.code);
    case HistoryKind::kMissed: return "missed " + s.DateText(r.when);
    default: return std::string(HistoryKindWord(r.kind));
  }
}

void WriteHistoryRecordJson(JsonWriter& json, const HistoryRecord& r, bool recorded) {
  // Texts the record leaves empty are absent values; so are the code and
  // the signal where the kind has none.
  auto text = [&json](std::string_view name, const std::string& value) {
    json.Key(name);
    if (value.empty()) json.Null();
    else json.String(value);
  };
  std::string kind(HistoryKindWord(r.kind));
  // Spaces become underscores, so "load stopped" is written as "load_stopped".
  std::replace(kind.begin(), kind.end(), ' ', '_');
  const bool has_code =
      r.kind == HistoryKind::kFailed || r.kind == HistoryKind::kEnded || r.kind == HistoryKind::kLoadStopped;
  json.BeginObject();
  json.Key("when").Moment(r.when);
  json.Key("event");
  // An event number of 0 or less is written as null.
  if (r.event > 0) json.Int(r.event);
  else json.Null();
  json.Key("outcome").String(kind);
  text("description", r.description);
  text("program", r.program);
  text("command_line", r.command_line);
  json.Key("process_id").Decimal(r.process_id);
  json.Key("code");
  if (has_code) json.Int(r.code);
  else json.Null();
  json.Key("signal");
  // The signal is written only for an end that has a non-zero one.
  if (r.kind == HistoryKind::kEnded && r.signal != 0) json.Int(r.signal);
  else json.Null();
  // An end's text is its run time, a number of seconds; every other kind's
  // is words (the launch error's, what stopped the load, the schedule).
  json.Key("run_time_seconds");
  if (r.kind == HistoryKind::kEnded) json.Decimal(r.text);
  else json.Null();
  // An end's text already went out as run_time_seconds, so its message is null.
  text("message", r.kind == HistoryKind::kEnded ? std::string() : r.text);
  json.Key("recorded").Bool(recorded);
  json.EndObject();
}

// The event and time filters run first; the limit then keeps the newest matches, so 10 matches
// with limit 3 keep the last 3, and limit 0 keeps none. The pointers refer into read.records and
// last only while it is not changed.
std::vector<const HistoryRecord*> FilterHistory(const HistoryRead& read, const HistoryFilter& filter) {
  std::vector<const HistoryRecord*> shown;
  for (const HistoryRecord& r : read.records) {
    if (filter.event && r.event != *filter.event) continue;
    if (filter.since && r.when < *filter.since) continue;
    shown.push_back(&r);
  }
  if (filter.limit && shown.size() > *filter.limit)
    shown.erase(shown.begin(), shown.end() - static_cast<std::ptrdiff_t>(*filter.limit));
  return shown;
}

// With no records the answer is "No records match." under a header, or nothing without one.
std::string HistoryTable(Services& s, const std::vector<const HistoryRecord*>& records, bool header) {
  if (records.empty()) return header ? "No records match.\n" : "";
  constexpr size_t kColumns = 5;
  // Made texts are kept in `made` (reserved, so the views stay valid).
  std::vector<std::string> made;
  // Each record adds exactly five strings, so this reserve means `made` never reallocates, which
  // would leave the views in `cells` pointing at moved strings.
  made.reserve(5 * records.size());
  std::vector<std::string_view> cells;
  cells.reserve(kColumns * (records.size() + 1));
  if (header) cells.insert(cells.end(), {"When", "Event", "Outcome", "Command", "Details"});
  for (const HistoryRecord* r : records) {
    const std::string& when = made.emplace_back(s.DateText(r->when));
    const std::string& event = made.emplace_back(r->event > 0 ? std::to_string(r->event) : "-");
    const std::string& outcome = made.emplace_back(Outcome(*r));
    const std::string& command =
        made.emplace_back(r->command_line.empty() ? r->program : r->program + " " + r->command_line);
    cells.insert(cells.end(), {when, event, outcome, command});
    cells.push_back(made.emplace_back(Details(*r)));
  }
  return AlignedTable(cells, kColumns);
}

// Returns 0, or what UsageError returns for the first bad argument.
int RunHistoryVerb(Services& s, const std::optional<std::string>& given, const std::vector<std::string>& args,
                   std::ostream& out, std::ostream& err) {
  std::optional<std::string> schedule = given;
  HistoryFilter filter;
  ReportForm form;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "--name VALUE" or "--name=VALUE".
    std::string value;
    // "--event 3" consumes the next argument; "--event=3" splits at '='. A bare option given last
    // answers false and falls through to the "needs a value" branch.
    auto takes = [&](std::string_view name) {
      if (a == name) {
        if (i + 1 >= args.size()) return false;
        value = args[++i];
        return true;
      }
      if (a.size() > name.size() && a.starts_with(name) && a[name.size()] == '=') {
        value = a.substr(name.size() + 1);
        return true;
      }
      return false;
    };
    if (takes("--schedule")) {
      schedule = value;
    } else if (takes("--event")) {
      const std::optional<int> n = Count(value);
      // Event numbers start at 1, so 0 is refused.
      if (!n || *n == 0) return UsageError(err, "\"" + value + "\" is not an event number");
      filter.event = *n;
    } else if (takes("--since")) {
      filter.since = ParseMoment(s, value);
      if (!filter.since)
        return UsageError(err, "\"" + value + "\" is not a date (mm/dd/yyyy [hh:mm:ss], month first)");
    } else if (takes("--limit")) {
      const std::optional<int> n = Count(value);
      if (!n) return UsageError(err, "\"" + value + "\" is not a number of records");
      filter.limit = static_cast<size_t>(*n);
    } else if (a == "--json") {
      form.json = true;
    } else if (a == "--no-header") {
      form.header = false;
    } else if (a == "--schedule" || a == "--event" || a == "--since" || a == "--limit") {
      return UsageError(err, a + " needs a value");
    } else {
      return UsageError(err, "unknown argument \"" + a + "\" for history");
    }
  }
  const std::string schedule_file = ScheduleFileFor(s.platform, schedule);
  const std::string file = HistoryFileFor(s.platform, schedule_file);
  HistoryRead read = ReadHistory(s.platform, file);
  // What the scheduler missed since it stopped is named here as its next
  // start would name it. Only a stopped scheduler leaves any, so the
  // schedule is read only then.
  const DateValue now = s.Now();
  std::optional<DateValue> since;
  std::vector<HistoryRecord> missed;
  // The schedule is loaded only when missed starts can be counted.
  if (MissedStartsCountFrom(SchedulerLastSeenIn(read.records), &since))
    missed = UnrecordedMissedStarts(LoadScheduleReport(s, schedule_file, now), read.records, now);
  // Records read from the file come first; after the missed ones are appended, comparing a
  // record's address with this boundary tells them apart. The pointers are taken only after every
  // push_back, so a reallocation cannot leave them stale.
  const size_t recorded = read.records.size();
  if (form.json) {
    for (HistoryRecord& r : missed) read.records.push_back(std::move(r));
    JsonWriter json;
    json.BeginArray();
    for (const HistoryRecord* r : FilterHistory(read, filter))
      WriteHistoryRecordJson(json, *r, r < read.records.data() + recorded);
    out << json.EndArray().Text();
  } else {
    for (HistoryRecord& r : missed) {
      // The table has no recorded column, so unrecorded missed starts are marked in their text
      // instead.
      r.text += " (not recorded yet)";
      read.records.push_back(std::move(r));
    }
    // Checked before filtering: "No starts recorded" means neither the file nor the missed starts
    // gave any record, while a filter matching none prints "No records match."
    if (read.records.empty()) {
      if (form.header) out << "No starts recorded in " << file << ".\n";
    } else {
      out << HistoryTable(s, FilterHistory(read, filter), form.header);
    }
  }
  // Skipped lines are noted on the error stream, so the table or JSON on the output stays
  // unchanged.
  if (read.skipped > 0)
    err << "Note: " << read.skipped << " line" << (read.skipped == 1 ? "" : "s") << " of " << file
        << " could not be read (a record cut short by a crash) and were left out.\n";
  return 0;
}

}  // namespace qv
