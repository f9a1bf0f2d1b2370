/*
 * Loads a schedule file once into a ScheduleReport and answers qvschedctl's read-only questions
 * from it. LoadScheduleReport looks at the file once, checks for the schedule's sections and
 * MaxEventID, then loads each listed event up to that maximum and records where the scheduler's
 * own load would stop. List, next, due and check all render that same report, and TickRecord
 * decides for each of them which rows the scheduler would really run. RunScheduleCtl parses the
 * command line. It hands history, why and the edit verbs their remaining arguments, and for the
 * four read verbs loads the report before dispatching.
 */
#include "schedule/schedule_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "runtime/ascii.h"
#include "runtime/errors.h"
#include "schedule/due_rules.h"
#include "schedule/history_report.h"
#include "schedule/report_output.h"
#include "schedule/schedule_edit.h"
#include "schedule/schedule_file.h"
#include "schedule/why_report.h"

namespace qv {
namespace {

// Large enough for every key name of the event list section.
constexpr size_t kKeyListSize = 1 << 20;

// No escaping: the text appears between the quotes exactly as stored.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A whole decimal number of 1-5 digits, nothing else.
std::optional<int> ParseEventNumber(std::string_view text) {
  // Five digits at most, so every accepted value fits an int.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring the parse to end at the text's end rejects trailing characters: "12a" gives nothing,
  // not 12.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Names of the keys of `section`, as the profile lists them (NUL after each).
std::vector<std::string> KeyNames(Services& s, const std::string& file, std::string_view section) {
  // With the key left absent, the profile read returns the names of every key of the section, each
  // followed by a NUL.
  const std::string list =
      s.platform.GetPrivateProfileString(section, Text::Absent(), "", kKeyListSize, file);
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t nul = list.find('\0'); nul != std::string::npos; nul = list.find('\0', start)) {
    // Skipping empty names ignores the extra NUL that can close the list.
    if (nul > start) names.push_back(list.substr(start, nul - start));
    start = nul + 1;
  }
  return names;
}

// Listed events the scheduler never reaches because their number lies above
// MaxEventID: the list names them, but the load counts only up to the maximum.
void FindEventsBeyondMax(Services& s, ScheduleReport& report, int max) {
  std::vector<int> beyond;
  for (const std::string& key : KeyNames(s, report.file, kEventListSection)) {
    // Only keys named "Event" in any letter case followed by at least one more character are event
    // entries; "Event" alone is skipped.
    if (key.size() <= 5 || !EqualsNoCase(std::string_view(key).substr(0, 5), "Event")) continue;
    const std::optional<int> n = ParseEventNumber(std::string_view(key).substr(5));
    // Numbers up to the maximum are already loaded by LoadScheduleReport's own loop.
    if (!n || *n <= max) continue;
    // An empty description means no event, as in the main load loop, so such a key is not
    // reported.
    if (s.common.ReadINI(report.file, kEventListSection, key, list_default::kDescription).empty()) continue;
    beyond.push_back(*n);
  }
  // The list names a key as often as the file repeats it; the load reads the first.
  std::sort(beyond.begin(), beyond.end());
  beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
  // One line per distinct number, in ascending order, naming the maximum that hides it.
  for (int n : beyond)
    report.global_problems.push_back(std::string(kEventListSection) + ": " + EventSection(n) +
                                     " lies beyond " + std::string(keys::kMaxEventID) + " " +
                                     std::to_string(max) + " (the event is never loaded)");
}

// "Event3: StartTime "" is not a time": the line check prints for a problem.
std::string ProblemLine(const StoredEvent& row, const EventProblem& p) {
  return EventSection(row.number) + ": " + p.key + " " + Quoted(p.value) + " " + p.what;
}

// An event as list and next show it: its next start and last outcome
// worked out once, for the table and the JSON alike.
struct EventLine {
  // Points into the report's rows, so a line is only valid while that report lives.
  const StoredEvent* row;
  const EventType* record;        // null: the scheduler's load does not reach it
  std::optional<DateValue> next;  // nothing: never (or not loaded)
  const LastOutcome* outcome = nullptr;
};

std::vector<EventLine> EventLines(const ScheduleReport& report, DateValue now) {
  std::vector<EventLine> lines;
  for (const StoredEvent& row : report.rows) {
    // Null for a row that did not convert and for every row at or after the load stop, even one
    // that converted.
    const EventType* record = report.TickRecord(row);
    // The outcome stays null here; ReportList fills it from the history it reads.
    lines.push_back({&row, record, record ? NextStart(*record, now) : std::nullopt});
  }
  return lines;
}

// The lines in the order of their next starts, the soonest first; events
// that never start again, or are not loaded, after them in number order.
void ByNextStart(std::vector<EventLine>& lines) {
  // Stable, so lines with equal starts, and all lines without one, keep their number order; a line
  // with a next start always comes before one without.
  std::stable_sort(lines.begin(), lines.end(), [](const EventLine& a, const EventLine& b) {
    if (a.next && b.next) return *a.next < *b.next;
    return a.next.has_value() && !b.next.has_value();
  });
}

// "22:30:00" and "1998-12-07": a start time and a start date in ISO 8601.
std::string IsoTimeOfDay(DateValue d) {
  const DateParts p = SplitDate(d);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", p.hour, p.minute, p.second);
  return text;
}

std::string IsoDay(DateValue d) {
  const DateParts p = SplitDate(d);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.year, p.month, p.day);
  return text;
}

void NoteLoadStop(const ScheduleReport& report, std::ostream& err) {
  // Zero means the load ran through every listed event.
  if (report.load_stops_at == 0) return;
  err << "Note: Event " << report.load_stops_at
      << " does not load: the scheduler stops its load there, so neither it nor any event "
         "listed after it starts (run check for details).\n";
}

// The help text; HelpFooter adds the history and default schedule file for this run below it.
const char kUsage[] =
    "Usage: qvschedctl [--schedule FILE] COMMAND\n"
    "Answers questions about the qvsched schedule file, changes its events as the\n"
    "scheduler's editors do, and starts an event now.\n"
    "\n"
    "Commands that only read the file:\n"
    "  list [--json] [--no-header]\n"
    "                           every event: schedule, last run, next start, last\n"
    "                           outcome, description\n"
    "  next [N] [--json] [--no-header]\n"
    "                           when event N (or every event) starts next\n"
    "  due --at \"mm/dd/yyyy hh:mm:ss\" [--json]\n"
    "                           the events a tick at that moment would start (a dry run:\n"
    "                           nothing starts, nothing is written)\n"
    "  why N [--at \"mm/dd/yyyy hh:mm:ss\"]\n"
    "                           whether event N starts at that moment (default: now)\n"
    "                           and why, rule by rule; exit status 1 when it does not\n"
    "  check [--json]           every stored value that keeps an event from loading or\n"
    "                           starting; exit status 1 when there is any\n"
    "  history [--event N] [--since \"mm/dd/yyyy [hh:mm:ss]\"] [--limit N] [--json]\n"
    "          [--no-header]\n"
    "                           the start history, newest last: every start of an\n"
    "                           event and how it went, the scheduler's starts and\n"
    "                           stops, and loads that stopped at an event\n"
    "\n"
    "Commands that change it (a running qvsched follows at once):\n"
    "  add [EVENT OPTIONS]      a new event, as Schedule New Event does; it takes the\n"
    "                           next event number only when the event is saved\n"
    "  modify N [EVENT OPTIONS] event N, as Modify Event does; what is not given stays\n"
    "  remove N                 event N, as Delete Event does\n"
    "  run N                    starts event N now, as the scheduler starts a due event,\n"
    "                           without changing its last run; exit status 1 when the\n"
    "                           start fails\n"
    "\n"
    "Event options (the event editor's and the time editor's fields, applied in\n"
    "this order, so option words join the command line in it):\n"
    "  --program PATH           the program to run (new event: qv.exe in the\n"
    "                           product's folder)\n"
    "  --mission NAME           a Mission to run, repeatable: a .MIS file of the\n"
    "                           schedule's folder, or a path to one elsewhere; the\n"
    "                           Missions given replace the event's list\n"
    "  --no-missions            no Missions\n"
    "  --close, --no-close      Close on Completion (CLOSE)\n"
    "  --minimized, --no-minimized\n"
    "                           Run Program Minimized (MINIMIZE)\n"
    "  --hangup, --no-hangup    Hangup When Done (HANGUP)\n"
    "  --retry TIMES,WAIT       override the Missions' retry settings (RETRY(TIMES,WAIT))\n"
    "  --no-retry               no override\n"
    "  --frequency F            once, daily, weekly or monthly (new event: daily)\n"
    "  --time TIME              the start time, such as \"10:30 PM\" or 22:30 (new\n"
    "                           event: now)\n"
    "  --date mm/dd/yyyy        the start date, month first (new event: today)\n"
    "An entry an editor refuses is refused with its message, and nothing is written.\n"
    "\n"
    "Options:\n"
    "  --schedule FILE          the schedule file (default: the one qvsched uses, below)\n"
    "  --json                   one JSON document instead of the text (list, next,\n"
    "                           due, check, history; man qvschedctl gives its fields)\n"
    "  --no-header              tables without their heading line (list, next,\n"
    "                           history)\n"
    "  --help                   show this text\n"
    "  --version                show the version\n"
    "\n"
    "Exit status: 0 success, 1 problems found or a change refused, 2 usage error.\n"
    "\n"
    "The start history of a schedule is kept in the user's state folder, under\n"
    "quorvex/, as the schedule's name, a hash of its full path and \".history\";\n"
    "past 1 MiB it is renamed to \".history.1\" (replacing the one before), and\n"
    "history reads both.\n";

// The usage text and the files it applies to.
void HelpFooter(Services& s, const std::optional<std::string>& schedule, std::ostream& out) {
  // The history file is named after the schedule's full path, so the footer shows the one this
  // command line would use.
  const std::string file = ScheduleFileFor(s.platform, schedule);
  out << kUsage << "\nStart history of " << file << ": " << HistoryFileFor(s.platform, file) << '\n'
      << "Default schedule file: " << DefaultScheduleFile(s.platform) << '\n';
}

}  // namespace

int UsageError(std::ostream& err, const std::string& message) {
  // Returns 2, the usage-error exit status, so callers can return its result directly.
  err << "qvschedctl: " << message << "\nTry 'qvschedctl --help' for more information.\n";
  return 2;
}

std::string NextStartText(Services& s, const ScheduleReport& report, const StoredEvent& row,
                          DateValue now) {
  const EventType* record = report.TickRecord(row);
  // This covers rows past the load stop as well as rows that did not convert.
  if (!record) return "not loaded";
  const std::optional<DateValue> next = NextStart(*record, now);
  return next ? s.DateText(*next) : "never";
}

const StoredEvent* ScheduleReport::Find(int number) const {
  for (const StoredEvent& row : rows)
    if (row.number == number) return &row;
  return nullptr;
}

const EventType* ScheduleReport::TickRecord(const StoredEvent& row) const {
  // The scheduler stops loading at the first event it cannot load, so that event and every higher
  // number are cut, whatever their own state. With a stop at 4, Event 6 gets null even if it
  // converted.
  if (load_stops_at != 0 && row.number >= load_stops_at) return nullptr;
  return row.record ? &*row.record : nullptr;
}

bool ScheduleReport::HasProblems() const {
  // Any file-level finding counts, including a file that cannot be written, before the events' own
  // problems are looked at.
  if (!exists || !unreadable.empty() || no_schedule || !open_to_others.empty() ||
      !unwritable.empty() || !global_problems.empty())
    return true;
  return std::any_of(rows.begin(), rows.end(), [](const StoredEvent& r) { return !r.problems.empty(); });
}

ScheduleReport LoadScheduleReport(Services& s, const std::string& file, DateValue now) {
  ScheduleReport report;
  report.file = file;
  // One look at the file before anything is read from it: opening a FIFO
  // to read it would wait for a writer that may never come.
  const platform::FileCheck check = s.platform.CheckFile(file);
  report.exists = check.exists;
  report.unreadable = check.unusable;
  report.open_to_others = OpenScheduleText(file, check);
  // Nothing is read from a missing or unusable file; the report then holds no rows.
  if (!report.exists || !report.unreadable.empty()) return report;
  report.unwritable = UnwritableScheduleText(file, check);
  // Findings about the regional settings come first, ahead of any found in the file.
  report.global_problems = s.regional_problems;

  // The hold lives until the function returns, so every profile read of this load happens under
  // it.
  const platform::ProfileHold hold(s.platform, file);
  {
    const std::string sections =
        s.platform.GetPrivateProfileString(Text::Absent(), Text::Absent(), "", kKeyListSize, file);
    bool ours = false;
    // The loop ends at the first [Globals] or [EventList] it finds, in any letter case.
    for (size_t start = 0, nul; !ours && (nul = sections.find('\0', start)) != std::string::npos;
         start = nul + 1) {
      const std::string_view name(sections.data() + start, nul - start);
      ours = EqualsNoCase(name, kGlobals) || EqualsNoCase(name, kEventListSection);
    }
    report.no_schedule = !ours;
  }
  const MaxEventID max_id = ReadMaxEventID(s, file);
  const std::optional<int16_t> usable = max_id.Usable();
  // An unusable MaxEventID ends the load with no rows, as the scheduler would load no events.
  if (!usable) {
    // The scheduler's load fails here (or finds nothing): no event runs.
    report.global_problems.push_back(max_id.Problem());
    return report;
  }
  const int max = *usable;
  // One load moment for all events, so each is converted against the same time.
  const LoadMoment at(s, now);
  // One map of programs serves every row of this load and is passed to each AddLaunchProblems
  // call.
  std::unordered_map<std::string, bool> programs;
  for (int n = 1; n <= max; ++n) {
    std::string description =
        s.common.ReadINI(file, kEventListSection, EventSection(n), list_default::kDescription);
    // Gaps in the numbering are allowed: a number with no description is simply not an event.
    if (description.empty()) continue;
    StoredEvent row = LoadEvent(s, file, n, std::move(description), at);
    AddLaunchProblems(s, row, programs);
    // Only the first row that fails to convert sets the stop. With Events 1, 2 and 5 where 2
    // fails, the stop is 2, and TickRecord also cuts 5.
    if (!row.record && report.load_stops_at == 0) report.load_stops_at = n;
    report.rows.push_back(std::move(row));
  }
  FindEventsBeyondMax(s, report, max);
  return report;
}

std::string AlignedTable(std::span<const std::string_view> cells, size_t columns) {
  // Widths of every column but the last; the last is never padded.
  std::vector<size_t> width(columns);
  for (size_t i = 0; i < cells.size(); ++i)
    if (i % columns + 1 < columns) width[i % columns] = std::max(width[i % columns], cells[i].size());
  std::string text;
  // Only whole rows are printed; cells left over at the end are ignored.
  for (size_t row = 0; row + columns <= cells.size(); row += columns) {
    const size_t start = text.size();
    for (size_t i = 0; i + 1 < columns; ++i) {
      text += cells[row + i];
      // Pads each cell to its column's width plus two spaces.
      text.append(width[i] - cells[row + i].size() + 2, ' ');
    }
    text += cells[row + columns - 1];
    // Trims the blanks the row ends with, as when its last cell is empty.
    text.resize(start + RTrimBlanks(std::string_view(text).substr(start)).size());
    text += '\n';
  }
  return text;
}

int ReportList(Services& s, const ScheduleReport& report, std::ostream& out, std::ostream& err,
               ReportForm form) {
  // One moment serves the whole list, so every next start is reckoned alike.
  const DateValue now = s.Now();
  // Keyed by event number; lines point into this map, so it must outlive them.
  const std::unordered_map<int, LastOutcome> outcomes = LastOutcomes(s, report, now);
  std::vector<EventLine> lines = EventLines(report, now);
  for (EventLine& line : lines)
    if (const auto o = outcomes.find(line.row->number); o != outcomes.end()) line.outcome = &o->second;

  if (form.json) {
    JsonWriter json;
    json.BeginArray();
    for (const EventLine& line : lines) {
      const StoredEvent& row = *line.row;
      json.BeginObject();
      json.Key("event").Int(row.number);
      json.Key("description").String(row.description);
      json.Key("frequency").String(row.frequency);
      json.Key("program").String(row.program);
      json.Key("command_line").String(row.command_line);
      // Values that do not convert are absent here; check names them.
      json.Key("start_time");
      // Times come from the stored record, so a row past the load stop still shows them while
      // "loaded" says false.
      if (row.record) json.String(IsoTimeOfDay(row.record->StartTime));
      else json.Null();
      json.Key("start_date");
      if (row.record) json.String(IsoDay(row.record->StartDate));
      else json.Null();
      // Null for a row that did not convert or never ran.
      json.Key("last_run").Moment(row.record && !row.NeverRan() ? std::optional(row.record->LastRun) : std::nullopt);
      // Uses TickRecord's answer, not row.record, so rows cut by the load stop count as not
      // loaded.
      json.Key("loaded").Bool(line.record != nullptr);
      json.Key("next_start").Moment(line.next);
      json.Key("last_outcome");
      if (line.outcome) WriteHistoryRecordJson(json, line.outcome->record, line.outcome->recorded);
      else json.Null();
      json.EndObject();
    }
    out << json.EndArray().Text();
    NoteLoadStop(report, err);
    return 0;
  }
  if (report.rows.empty()) {
    if (form.header) out << "No events.\n";
    // The note is given only for a file that exists.
    if (report.HasProblems() && report.exists) err << "Note: the schedule has problems (run check).\n";
    return 0;
  }
  // Cells point into the report's rows and the outcomes; the texts made
  // here are kept in `made` (reserved, so the views stay valid).
  constexpr size_t kColumns = 8;
  // An empty value shows as "" so its column is not left blank.
  auto shown = [](const std::string& text) {
    return text.empty() ? std::string_view("\"\"") : std::string_view(text);
  };
  std::vector<std::string> made;
  // Each line adds exactly six strings, so this reserve keeps `made` from reallocating, and the
  // views into earlier strings stay valid.
  made.reserve(6 * lines.size());
  std::vector<std::string_view> cells;
  cells.reserve(kColumns * (lines.size() + 1));
  if (form.header)
    cells.insert(cells.end(), {"Event", "Frequency", "Start time", "Start date", "Last run", "Next start",
                               "Last outcome", "Description"});
  for (const EventLine& line : lines) {
    const StoredEvent& row = *line.row;
    const std::string& number = made.emplace_back(std::to_string(row.number));
    const std::string& next =
        made.emplace_back(!line.record ? "not loaded" : line.next ? s.DateText(*line.next) : "never");
    // Every moment in the regional form of the next start; values that do
    // not convert as stored.
    const std::string& start_time = made.emplace_back(ShownStartTime(s, row));
    const std::string& start_date = made.emplace_back(ShownStartDate(s, row));
    const std::string& last_run = made.emplace_back(ShownLastRun(s, row));
    const std::string& outcome = made.emplace_back(line.outcome ? LastOutcomeText(s, line.outcome->record) : "");
    cells.insert(cells.end(), {number, shown(row.frequency), shown(start_time), shown(start_date),
                               shown(last_run), next, outcome, row.description});
  }
  out << AlignedTable(cells, kColumns);
  NoteLoadStop(report, err);
  return 0;
}

int ReportNext(Services& s, const ScheduleReport& report, std::optional<int> number,
               std::ostream& out, std::ostream& err, ReportForm form) {
  const DateValue now = s.Now();
  std::vector<EventLine> lines = EventLines(report, now);
  if (number) {
    const auto wanted = std::find_if(lines.begin(), lines.end(),
                                     [&](const EventLine& line) { return line.row->number == *number; });
    if (wanted == lines.end()) {
      err << "qvschedctl: there is no event " << *number << " in " << report.file << '\n';
      // An event number that is not in the schedule is a usage error, status 2.
      return 2;
    }
    // A single event needs no sorting.
    lines = {*wanted};
  } else {
    ByNextStart(lines);
  }
  if (form.json) {
    JsonWriter json;
    json.BeginArray();
    for (const EventLine& line : lines) {
      json.BeginObject();
      json.Key("event").Int(line.row->number);
      json.Key("loaded").Bool(line.record != nullptr);
      json.Key("next_start").Moment(line.next);
      json.Key("seconds_until");
      // Seconds from the same `now` the next starts were reckoned from.
      if (line.next) json.Int(DateDiffSeconds(now, *line.next));
      else json.Null();
      json.EndObject();
    }
    out << json.EndArray().Text();
    return 0;
  }
  if (lines.empty() && form.header) out << "No events.\n";
  // "Event N: <next start>", and how long until then in a column of its own.
  std::vector<std::pair<std::string, std::string>> texts;
  size_t width = 0;
  for (const EventLine& line : lines) {
    std::string head = "Event " + std::to_string(line.row->number) + ": ", relative;
    if (!line.record) {
      head += "never (not loaded, run check)";
    } else if (line.next) {
      head += s.DateText(*line.next);
      relative = RelativeText(now, *line.next);
      // Only lines with a relative text set the width, so the relative column lines up across
      // those lines alone.
      width = std::max(width, head.size());
    } else {
      head += "never";
    }
    texts.emplace_back(std::move(head), std::move(relative));
  }
  for (const auto& text : texts) {
    out << text.first;
    // Pads each head to the widest head plus two spaces before its relative text.
    if (!text.second.empty()) out << std::string(width - text.first.size() + 2, ' ') << text.second;
    out << '\n';
  }
  return 0;
}

std::optional<DateValue> ParseMoment(Services& s, std::string_view text) {
  bool has_date = false;
  // Always month first, whatever the regional order; a missing year takes the current one.
  const std::optional<DateValue> at =
      ParseDate(text, s.regional, Year(s.Now()), DateOrder::kMonthDayYear, &has_date);
  // A time alone, such as "22:30", parses but gives no date, so it is refused.
  if (!at || !has_date) return std::nullopt;
  return at;
}

int ReportDue(Services& s, const ScheduleReport& report, DateValue at, std::ostream& out,
              std::ostream& err, ReportForm form) {
  // The tick's own reading of the clock: the time of day cut to whole seconds.
  DateValue tick_time = 0;
  try {
    // Formatting the moment as hh:mm:ss and reading it back drops fractions of a second, as the
    // tick's own clock reading does.
    tick_time = s.CDate(s.Format(at, "hh:mm:ss"));
  } catch (const RuntimeError&) {
    // When that round trip fails, the moment's time of day is used as it is.
    tick_time = TimePart(at);
  }
  // Every record keeps its own LastRun, so a start earlier in the same tick
  // changes nothing for the events after it: no state carries between rows.
  std::vector<const StoredEvent*> due;
  for (const StoredEvent& row : report.rows) {
    const EventType* record = report.TickRecord(row);
    if (record && IsDue(*record, tick_time, at)) due.push_back(&row);
  }
  auto program_missing = [](const StoredEvent& row) {
    // A program counts as missing when the row's first problem is on the Program key.
    return !row.problems.empty() && row.problems.front().key == keys::kProgram;
  };
  if (form.json) {
    JsonWriter json;
    json.BeginArray();
    for (const StoredEvent* row : due) {
      json.BeginObject();
      json.Key("event").Int(row->number);
      json.Key("description").String(row->description);
      json.Key("program").String(row->program);
      json.Key("command_line").String(row->command_line);
      json.Key("program_found").Bool(!program_missing(*row));
      json.EndObject();
    }
    out << json.EndArray().Text();
  } else {
    for (const StoredEvent* row : due) {
      out << "Event " << row->number << ": " << row->program;
      if (!row->command_line.empty()) out << ' ' << row->command_line;
      if (program_missing(*row)) out << "  (the program does not exist: the start fails)";
      out << '\n';
    }
    // Names the moment in the regional form, so the user sees which moment was tested.
    if (due.empty()) out << "No events are due at " << s.DateText(at) << ".\n";
  }
  NoteLoadStop(report, err);
  return 0;
}

namespace {

// What check says of the file itself and of its Globals and EventList, one
// line each: nothing after a file that is missing or cannot be read.
std::vector<std::string> FileFindings(const ScheduleReport& report) {
  std::vector<std::string> lines;
  // The other-user finding comes first, and even for a file that is missing or cannot be read.
  if (!report.open_to_others.empty()) lines.push_back(report.open_to_others);
  if (!report.exists) {
    lines.push_back("The schedule file " + Quoted(report.file) + " does not exist.");
    return lines;
  }
  if (!report.unreadable.empty()) {
    lines.push_back("The schedule file " + Quoted(report.file) + ' ' + report.unreadable + ".");
    return lines;
  }
  if (!report.unwritable.empty()) lines.push_back(report.unwritable);
  if (report.no_schedule)
    lines.push_back("The schedule file " + Quoted(report.file) +
                    " holds no schedule (no [Globals] or [EventList] section).");
  // Regional and MaxEventID findings, and events beyond the maximum, follow the file's own.
  lines.insert(lines.end(), report.global_problems.begin(), report.global_problems.end());
  return lines;
}

void WriteCheckJson(const ScheduleReport& report, std::ostream& out) {
  JsonWriter json(2);
  json.BeginObject();
  json.Key("file").String(report.file);
  json.Key("problems_found").Bool(report.HasProblems());
  json.Key("schedule_problems").BeginArray();
  for (const std::string& line : FileFindings(report)) json.String(line);
  json.EndArray();
  json.Key("load_stops_at");
  // Null when the load does not stop at any event.
  if (report.load_stops_at != 0) json.Int(report.load_stops_at);
  else json.Null();
  json.Key("events").BeginArray();
  for (const StoredEvent& row : report.rows) {
    json.BeginObject();
    json.Key("event").Int(row.number);
    json.Key("description").String(row.description);
    json.Key("loaded").Bool(report.TickRecord(row) != nullptr);
    json.Key("problems").BeginArray();
    for (const EventProblem& p : row.problems) {
      json.BeginObject();
      json.Key("key").String(p.key);
      json.Key("value").String(p.value);
      json.Key("what").String(p.what);
      json.Key("error");
      // An error of 0 means no system error and is written as null.
      if (p.error != 0) json.Int(p.error);
      else json.Null();
      json.Key("at_start").Bool(p.at_start);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  out << json.EndObject().Text();
}

}  // namespace

int ReportCheck(const ScheduleReport& report, std::ostream& out, ReportForm form) {
  if (form.json) {
    WriteCheckJson(report, out);
    // The exit status is the same for JSON and text: 1 when anything is found.
    return report.HasProblems() ? 1 : 0;
  }
  for (const std::string& line : FileFindings(report)) out << line << '\n';
  for (const StoredEvent& row : report.rows)
    for (const EventProblem& p : row.problems) out << ProblemLine(row, p) << '\n';
  // The problem lines are printed before this, so a report with only file findings still ends in
  // status 1.
  if (!report.HasProblems()) {
    out << "No problems found.\n";
    return 0;
  }
  // The event at the stop already has its own problem line; the note names only the events listed
  // after it.
  if (report.load_stops_at != 0) {
    std::string later;
    for (const StoredEvent& row : report.rows)
      if (row.number > report.load_stops_at) later += (later.empty() ? "" : ", ") + std::to_string(row.number);
    if (!later.empty())
      out << "Note: the scheduler stops loading at Event" << report.load_stops_at
          << ", so the events listed after it (" << later << ") never run.\n";
  }
  return 1;
}

int RunScheduleCtl(Services& s, const std::vector<std::string>& args, std::string_view version,
                   std::ostream& out, std::ostream& err) {
  std::optional<std::string> schedule;
  std::optional<std::string> at;
  ReportForm form;
  std::vector<std::string> words;
  // --json and --no-header before a verb with options of its own.
  auto form_options = [&form]() {
    std::vector<std::string> given;
    if (form.json) given.push_back("--json");
    if (!form.header) given.push_back("--no-header");
    return given;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "--name VALUE" or "--name=VALUE".
    auto value_of = [&](std::string_view name, std::optional<std::string>& into) {
      if (a == name) {
        if (i + 1 >= args.size()) return false;
        into = args[++i];
        return true;
      }
      into = a.substr(name.size() + 1);
      return true;
    };
    if (a == "--help" || a == "-h") {
      HelpFooter(s, schedule, out);
      return 0;
    }
    if (a == "--version") {
      out << "qvschedctl " << version << '\n';
      return 0;
    }
    // A later --schedule replaces an earlier one.
    if (a == "--schedule" || a.starts_with("--schedule=")) {
      if (!value_of("--schedule", schedule)) return UsageError(err, "--schedule needs a file");
    } else if (a == "--at" || a.starts_with("--at=")) {
      if (!value_of("--at", at)) return UsageError(err, "--at needs a moment");
    } else if (a == "--json") {
      form.json = true;
    } else if (a == "--no-header") {
      form.header = false;
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError(err, "unknown option " + Quoted(a));
    } else if (words.empty() && a == "history") {
      // Its options are its own, like the edit verbs'.
      if (at) return UsageError(err, "--at belongs to the due command");
      std::vector<std::string> rest = form_options();
      // The form options given before "history" join its own arguments, ahead of them.
      rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
        HelpFooter(s, schedule, out);
        return 0;
      }
      return RunHistoryVerb(s, schedule, rest, out, err);
    } else if (words.empty() && a == "why") {
      const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
        HelpFooter(s, schedule, out);
        return 0;
      }
      // why takes --at but neither --json nor --no-header.
      if (!form_options().empty()) return UsageError(err, form_options().front() + " does not apply to why");
      return RunWhyVerb(s, schedule, at, rest, out, err);
    } else if (words.empty() && IsEditVerb(a)) {
      // The verbs that change the schedule have options of their own.
      const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      for (const std::string& r : rest) {
        if (r == "--help" || r == "-h") {
          HelpFooter(s, schedule, out);
          return 0;
        }
      }
      if (at) return UsageError(err, "--at belongs to the due command");
      if (!form_options().empty()) return UsageError(err, form_options().front() + " does not apply to " + a);
      return RunScheduleEdit(s, schedule, a, rest, out, err);
    } else {
      // Words of the read verbs are collected while parsing goes on, so global options may follow
      // them: "list --json" works.
      words.push_back(a);
    }
  }
  if (words.empty()) return UsageError(err, "no command given");
  const std::string command = words.front();
  const std::vector<std::string> operands(words.begin() + 1, words.end());
  // Only the four read verbs remain: the others returned above.
  if (command != "list" && command != "next" && command != "due" && command != "check")
    return UsageError(err, "unknown command " + Quoted(command));
  if (at && command != "due") return UsageError(err, "--at belongs to the due command");
  if (command == "due" && !at) return UsageError(err, "due needs --at \"mm/dd/yyyy hh:mm:ss\"");
  if (!form.header && command != "list" && command != "next")
    return UsageError(err, "--no-header belongs to list, next and history");
  // next takes one optional event number; the other read verbs take none.
  if (operands.size() > (command == "next" ? 1u : 0u))
    return UsageError(err, "too many arguments for " + command);
  std::optional<int> number;
  if (command == "next" && !operands.empty()) {
    number = ParseEventNumber(operands.front());
    if (!number) {
      err << "qvschedctl: " << Quoted(operands.front()) << " is not an event number\n";
      return 2;
    }
  }

  // The due command stands at its moment: that is "now" for every default.
  DateValue now = s.Now();
  if (command == "due") {
    const std::optional<DateValue> moment = ParseMoment(s, *at);
    if (!moment) {
      err << "qvschedctl: " << Quoted(*at)
          << " is not a date and time (mm/dd/yyyy hh:mm:ss, month first)\n";
      return 2;
    }
    now = *moment;
  }
  const ScheduleReport report =
      LoadScheduleReport(s, schedule ? *schedule : DefaultScheduleFile(s.platform), now);
  // Only check reports on the file itself; the other commands would answer
  // as if the schedule were empty.
  if (command != "check" && !report.exists) {
    err << "qvschedctl: no schedule at " << report.file << " (qvschedctl add creates it)\n";
    return 1;
  }
  if (command != "check" && !report.unreadable.empty()) {
    err << "qvschedctl: the schedule file " << report.file << ' ' << report.unreadable << '\n';
    return 1;
  }
  if (command == "list") return ReportList(s, report, out, err, form);
  if (command == "next") return ReportNext(s, report, number, out, err, form);
  if (command == "due") return ReportDue(s, report, now, out, err, form);
  // check is the only command left, and it reports missing or unreadable files too.
  return ReportCheck(report, out, form);
}

}  // namespace qv
