/*
 * Keeps a start history for each schedule as a text file of tab-separated records, one per line,
 * each closed by an end mark so that a line cut short by a crash is recognised and skipped. The
 * history file's name comes from the schedule's name and a hash of its full path, in a folder
 * under the platform's state directory. Appending renames the file to ".1" once it would pass a
 * size bound, and full reads take ".1" before the current file so records come oldest first.
 * StartHistory remembers the file of the last schedule it wrote, checks once whether that file
 * ends in an open line, and turns any write failure into a single warning. Start marks are files
 * in a ".starts" folder whose names encode a start; LastRecordedStarts writes each mark's start
 * into the history when it is not already there, removes the mark, and returns each event's latest
 * start record.
 */
#include "schedule/start_history.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "runtime/errors.h"

namespace qv {
namespace {

constexpr char kSep = platform::kPathSeparator;
// Kind, moment, event, description, program, command line, process id, code and text; a line with
// fewer fields is rejected.
constexpr size_t kFields = 9;     // every record has these
constexpr size_t kMostFields = 11;  // signal and replaces follow, when written
constexpr std::string_view kNever = "never";
// The last field of every record, after any a later writer adds.
constexpr std::string_view kEndMark = "\t.";

struct KindName {
  HistoryKind kind;
  std::string_view word;
};
// The words written for each kind; a line whose first field matches none of them does not decode.
constexpr std::array<KindName, 7> kKinds = {{
    {HistoryKind::kStarted, "started"},
    {HistoryKind::kFailed, "failed"},
    {HistoryKind::kEnded, "ended"},
    {HistoryKind::kSchedulerStarted, "scheduler started"},
    {HistoryKind::kSchedulerStopped, "scheduler stopped"},
    {HistoryKind::kLoadStopped, "load stopped"},
    {HistoryKind::kMissed, "missed"},
}};

// Tab, line end and carriage return become two-character escapes, and backslash is doubled, so an
// encoded field never holds a separator or a line end and the end mark can only be the real one.
void AppendEscaped(std::string& out, std::string_view field) {
  for (char c : field) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

// Reverses AppendEscaped: a backslash followed by t, n or r yields that control character,
// followed by anything else yields that character, and a backslash that ends the field is kept as
// it is.
std::string Unescaped(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char c = field[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

// Accepts only a field that is entirely an optional minus and digits: "", "12x", " 12" and a value
// outside int all give nothing.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Always 19 characters, yyyy-mm-dd hh:mm:ss, the exact form ParseMomentText checks character by
// character.
std::string MomentText(DateValue when) {
  const DateParts p = SplitDate(when);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return buffer;
}

std::optional<DateValue> ParseMomentText(std::string_view text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  const auto year = WholeNumber(text.substr(0, 4)), month = WholeNumber(text.substr(5, 2)),
             day = WholeNumber(text.substr(8, 2)), hour = WholeNumber(text.substr(11, 2)),
             minute = WholeNumber(text.substr(14, 2)), second = WholeNumber(text.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  return MakeDate(*year, *month, *day, *hour, *minute, *second);
}

// FNV-1a: small, stable across builds and systems, enough to tell apart the
// few schedules one user has.
uint32_t PathHash(std::string_view path) {
  // FNV-1a offset basis and prime; each byte is taken as unsigned so characters above 127 hash the
  // same wherever char is signed.
  uint32_t hash = 2166136261u;
  for (char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// Every record of one file's text; a line without its line end (torn by a
// crash) and a line that is no record are counted, not read.
void ReadLines(std::string_view text, HistoryRead& read) {
  // A last stretch without a newline counts as one skipped line; empty lines are neither read nor
  // counted, and a trailing carriage return is dropped so CRLF files read too.
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      ++read.skipped;
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      if (std::optional<HistoryRecord> record = DecodeHistoryLine(line))
        read.records.push_back(std::move(*record));
      else
        ++read.skipped;
    }
    start = end + 1;
  }
}

}  // namespace

std::string_view HistoryKindWord(HistoryKind kind) {
  for (const KindName& k : kKinds)
    if (k.kind == kind) return k.word;
  return "?";
}

std::string HistoryFolder(platform::Platform& platform) {
  return platform.StateDirectory() + kSep + "quorvex";
}

// The hash is taken over a full path, so the same schedule named by a relative path from different
// folders maps to one history file; the name part comes from the path as given, without its last
// extension unless that dot leads the name. Example: "work.sched" becomes "work-" plus eight hex
// digits plus ".history".
std::string HistoryFileFor(platform::Platform& platform, const std::string& schedule) {
  std::string full = schedule;
  if (const std::string target = platform.CheckFile(schedule).target;
      !target.empty() && platform::IsFullPath(target))
    full = target;
  else if (!platform::IsFullPath(full))
    full = platform.CurrentDirectory() + kSep + full;
#ifdef _WIN32
  // Separators and letter case are made uniform so paths differing only in these share one
  // history.
  for (char& c : full) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
#endif
  std::string_view name = schedule;
  if (const size_t cut = name.find_last_of(platform::kPathSeparators); cut != std::string_view::npos)
    name.remove_prefix(cut + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(PathHash(full)));
  return HistoryFolder(platform) + kSep + std::string(name) + "-" + hash + ".history";
}

std::string EncodeHistoryRecord(const HistoryRecord& r) {
  std::string line;
  line.reserve(64 + r.description.size() + r.program.size() + r.command_line.size() + r.text.size());
  line += HistoryKindWord(r.kind);
  line += '\t';
  line += MomentText(r.when);
  line += '\t';
  line += std::to_string(r.event);
  for (const std::string* field : {&r.description, &r.program, &r.command_line, &r.process_id}) {
    line += '\t';
    AppendEscaped(line, *field);
  }
  line += '\t';
  line += std::to_string(r.code);
  line += '\t';
  AppendEscaped(line, r.text);
  // The later fields only where they say something: a record without them
  // reads as it did before they existed.
  if (r.signal || r.replaces) {
    line += '\t';
    if (r.signal) line += std::to_string(r.signal);
  }
  if (r.replaces) {
    line += '\t';
    // A replaces value of 0 is stored as "never", which DecodeHistoryLine turns back into 0.
    line += *r.replaces == 0 ? std::string(kNever) : MomentText(*r.replaces);
  }
  line += kEndMark;
  line += '\n';
  return line;
}

std::optional<HistoryRecord> DecodeHistoryLine(std::string_view line) {
  // Only a line written whole ends with the mark; a crash's cut, even one
  // that a later record's line end closed, does not.
  if (!line.ends_with(kEndMark)) return std::nullopt;
  line.remove_suffix(kEndMark.size());
  std::array<std::string_view, kMostFields> field;
  size_t n = 0;
  // Splits into at most eleven fields; anything after the eleventh tab, such as fields a later
  // writer adds, is left unread.
  for (size_t start = 0; n < kMostFields; ++n) {
    const size_t tab = line.find('\t', start);
    field[n] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (tab == std::string_view::npos) {
      ++n;
      break;
    }
    start = tab + 1;
  }
  // Fields 9 and 10 are optional, so both the older nine-field records and the longer ones decode.
  if (n < kFields) return std::nullopt;
  HistoryRecord r;
  bool known = false;
  for (const KindName& k : kKinds) {
    if (k.word == field[0]) {
      r.kind = k.kind;
      known = true;
    }
  }
  const std::optional<DateValue> when = ParseMomentText(field[1]);
  const std::optional<int> event = WholeNumber(field[2]);
  const std::optional<int> code = WholeNumber(field[7]);
  // A record with an unknown kind or an unreadable moment, event or code is dropped whole rather
  // than read in part.
  if (!known || !when || !event || !code) return std::nullopt;
  r.when = *when;
  r.event = *event;
  r.description = Unescaped(field[3]);
  r.program = Unescaped(field[4]);
  r.command_line = Unescaped(field[5]);
  r.process_id = Unescaped(field[6]);
  r.code = *code;
  r.text = Unescaped(field[8]);
  // An empty signal field leaves signal at its default; a field that is present but not a number
  // rejects the line.
  if (n > 9 && !field[9].empty()) {
    const std::optional<int> signal = WholeNumber(field[9]);
    if (!signal) return std::nullopt;
    r.signal = *signal;
  }
  if (n > 10 && !field[10].empty()) {
    if (field[10] == kNever) r.replaces = 0;
    else if (const std::optional<DateValue> replaces = ParseMomentText(field[10])) r.replaces = *replaces;
    else return std::nullopt;
  }
  return r;
}

void DescribeEnd(const platform::ProgramEnd& end, HistoryRecord& record) {
  record.kind = HistoryKind::kEnded;
  record.process_id = end.process_id;
  // A signalled end is stored as 128 plus the signal, as shells report it: signal 9 gives code 137
  // and signal 9. The text holds the run time with three decimals, so 1.5 seconds becomes "1.500".
  record.signal = end.signaled ? end.code : 0;
  record.code = end.signaled ? 128 + end.code : end.code;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", end.run_seconds);
  record.text = seconds;
}

namespace {

// Appends whole lines, rotating first as AppendHistoryRecord says.
int AppendHistoryLines(platform::Platform& platform, const std::string& file, std::string line,
                       bool after_torn, int64_t rotate_bytes, bool durable) {
  // The leading newline closes the torn fragment into a line of its own, which then fails the
  // end-mark check instead of merging with this record.
  if (after_torn) line.insert(line.begin(), '\n');
  // Rotation happens only when a non-empty regular file plus these lines would exceed the bound;
  // the returned status of the rename is ignored.
  if (const std::optional<platform::FileStatus> status = platform.StatFile(file);
      status && !status->directory && status->length > 0 &&
      status->length + static_cast<int64_t>(line.size()) > rotate_bytes) {
    // A failed rename leaves the file growing: records still count for more
    // than the bound.
    platform.RenameFile(file, file + ".1");
  }
  return durable ? platform.AppendToFileDurably(file, line) : platform.AppendToFile(file, line);
}

}  // namespace

int AppendHistoryRecord(platform::Platform& platform, const std::string& file, const HistoryRecord& record,
                        bool after_torn, int64_t rotate_bytes, bool durable) {
  return AppendHistoryLines(platform, file, EncodeHistoryRecord(record), after_torn, rotate_bytes, durable);
}

HistoryRead ReadHistory(platform::Platform& platform, const std::string& file) {
  HistoryRead read;
  std::string text;
  // ".1" holds the older records, so reading it first keeps the whole list oldest first, the order
  // LastRecordedStarts and SchedulerLastSeenIn depend on.
  for (const std::string& part : {file + ".1", file}) {
    if (platform.ReadWholeFile(part, &text) == 0) ReadLines(text, read);
  }
  return read;
}

namespace {

// Takes records newest first until the scheduler's newest start or stop.
struct LastSeenScan {
  SchedulerLastSeen seen;
  DateValue newest = 0;
  // False once the answer is complete.
  bool Take(const HistoryRecord& r) {
    // A missed start carries the moment it missed, older than its record.
    newest = std::max(newest, r.when);
    if (r.kind != HistoryKind::kSchedulerStarted && r.kind != HistoryKind::kSchedulerStopped) return true;
    seen.known = true;
    seen.stopped = r.kind == HistoryKind::kSchedulerStopped;
    // A stop is dated by its own record; a start is dated by the latest moment seen after it, the
    // scheduler's last sign of life. Example: a start at 10:00 followed by an event start at 11:00
    // gives 11:00.
    seen.when = seen.stopped ? r.when : newest;
    return false;
  }
};

}  // namespace

// Walks the current file and then ".1", each from its end backward, stopping at the first
// scheduler start or stop record without decoding the rest.
SchedulerLastSeen ReadSchedulerLastSeen(platform::Platform& platform, const std::string& file) {
  LastSeenScan scan;
  std::string text;
  for (const std::string& part : {file, file + ".1"}) {
    if (platform.ReadWholeFile(part, &text) != 0) continue;
    std::string_view rest = text;
    while (!rest.empty()) {
      // The last line of what is left (a torn last line never decodes).
      if (rest.back() == '\n') rest.remove_suffix(1);
      const size_t cut = rest.rfind('\n');
      std::string_view line = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(0, cut + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const std::optional<HistoryRecord> r = DecodeHistoryLine(line);
      if (r && !scan.Take(*r)) return scan.seen;
    }
  }
  return scan.seen;
}

// Expects records oldest first, as ReadHistory returns them, and scans them from the back.
SchedulerLastSeen SchedulerLastSeenIn(const std::vector<HistoryRecord>& records) {
  LastSeenScan scan;
  for (auto r = records.rbegin(); r != records.rend() && scan.Take(*r); ++r) {
  }
  return scan.seen;
}

void StartHistory::Record(const std::string& schedule, HistoryRecord record, bool may_warn) {
  std::vector<HistoryRecord> one;
  one.push_back(std::move(record));
  RecordAll(schedule, std::move(one), may_warn);
}

void StartHistory::RecordAll(const std::string& schedule, std::vector<HistoryRecord> records, bool may_warn) {
  if (records.empty()) return;
  // Nothing here may reach the start it records: every failure ends as a
  // dropped record and, once, a warning.
  int error = 0;
  try {
    // Switching schedules recomputes the file and repeats the torn-line check for it.
    if (file_.empty() || schedule != schedule_) {
      schedule_ = schedule;
      file_ = HistoryFileFor(s_.platform, schedule);
      tail_checked_ = false;
    }
    std::string lines;
    for (HistoryRecord& record : records) {
      // A moment of 0 means the record is stamped with the current time.
      if (record.when == 0) record.when = s_.Now();
      lines += EncodeHistoryRecord(record);
    }
    bool after_torn = false;
    // The folder is created and the tail inspected only until one write succeeds; a missing file
    // leaves after_torn false.
    if (!tail_checked_) {
      error = s_.platform.CreateFolder(HistoryFolder(s_.platform));
      // A run that ended in the middle of a record left its line open.
      std::string text;
      if (!error && s_.platform.ReadWholeFile(file_, &text) == 0)
        after_torn = !text.empty() && text.back() != '\n';
    }
    // Any "started" record among them makes the write durable, when asked.
    const bool durable =
        durable_starts_ && std::any_of(records.begin(), records.end(),
                                       [](const HistoryRecord& r) { return r.kind == HistoryKind::kStarted; });
    if (!error)
      error = AppendHistoryLines(s_.platform, file_, std::move(lines), after_torn, kHistoryRotateBytes, durable);
    // Set only on success, so a failed write repeats the folder creation and tail check next time.
    if (!error) tail_checked_ = true;
  } catch (const RuntimeError& e) {
    error = e.number();
  } catch (...) {
    error = kErrInternal;
  }
  // At most one warning per StartHistory, and none when the caller forbids it; an exception from
  // the warning itself is swallowed.
  if (!error || warned_ || !may_warn) return;
  warned_ = true;
  try {
    s_.Warning("The start history " + file_ + " cannot be written (" + ErrorDescription(error) +
               "): starts are not recorded there during this run. Make its folder " +
               HistoryFolder(s_.platform) + " writable for your user.");
  } catch (...) {
  }
}

namespace {

std::string CompactMoment(DateValue when) {
  const DateParts p = SplitDate(when);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buffer;
}

// Only 14 digits pass, so each WholeNumber below has a value.
std::optional<DateValue> ParseCompactMoment(std::string_view text) {
  if (text.size() != 14) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  auto part = [&](size_t at, size_t n) { return *WholeNumber(text.substr(at, n)); };
  return MakeDate(part(0, 4), part(4, 2), part(6, 2), part(8, 2), part(10, 2), part(12, 2));
}

}  // namespace

std::string StartMarkFolder(platform::Platform& platform, const std::string& schedule) {
  return HistoryFileFor(platform, schedule) + ".starts";
}

// Example: event 3 that replaced no earlier start gives "E3-never-" followed by the 14-digit
// moment.
std::string StartMarkName(int event, DateValue replaces, DateValue when) {
  return "E" + std::to_string(event) + "-" + (replaces == 0 ? std::string(kNever) : CompactMoment(replaces)) +
         "-" + CompactMoment(when);
}

std::optional<HistoryRecord> ParseStartMark(std::string_view name) {
  if (!name.starts_with("E")) return std::nullopt;
  name.remove_prefix(1);
  const size_t first = name.find('-');
  // A name with fewer than two dashes after the E is rejected.
  const size_t second = first == std::string_view::npos ? first : name.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::optional<int> event = WholeNumber(name.substr(0, first));
  const std::string_view replaces_text = name.substr(first + 1, second - first - 1);
  const std::optional<DateValue> replaces =
      replaces_text == kNever ? std::optional<DateValue>(0) : ParseCompactMoment(replaces_text);
  const std::optional<DateValue> when = ParseCompactMoment(name.substr(second + 1));
  // Event numbers must be positive; a replaces of "never" is 0.
  if (!event || *event <= 0 || !replaces || !when) return std::nullopt;
  HistoryRecord r;
  r.kind = HistoryKind::kStarted;
  r.event = *event;
  r.replaces = *replaces;
  r.when = *when;
  r.text = "made; recorded at the next start";
  return r;
}

std::string StartHistory::StartMark(const std::string& schedule, int event, DateValue replaces,
                                    DateValue when) {
  try {
    const std::string folder = StartMarkFolder(s_.platform, schedule);
    // The folder is created only when it differs from the last one made; a failure or any
    // exception yields "", so no mark path is handed out.
    if (folder != mark_folder_) {
      if (s_.platform.CreateFolder(folder) != 0) return "";
      mark_folder_ = folder;
    }
    return folder + kSep + StartMarkName(event, replaces, when);
  } catch (...) {
    return "";
  }
}

std::vector<HistoryRecord> LastRecordedStarts(Services& services, const std::string& schedule) {
  platform::Platform& platform = services.platform;
  const std::string file = HistoryFileFor(platform, schedule);
  HistoryRead read = ReadHistory(platform, file);
  const std::string marks = StartMarkFolder(platform, schedule);
  std::vector<std::string> names;
  try {
    // A failed search leaves no marks to fold in; the history records are still used.
    names = platform.FindFiles(marks + kSep + "E*", 0);
  } catch (...) {
  }
  if (!names.empty()) {
    StartHistory history(services);
    for (const std::string& name : names) {
      std::optional<HistoryRecord> mark = ParseStartMark(name);
      if (!mark) continue;
      bool recorded = false;
      // A mark counts as recorded when a start record for the same event lies within 2.5 seconds
      // of it, expressed in DateValue's day units.
      for (const HistoryRecord& r : read.records)
        recorded = recorded || (r.kind == HistoryKind::kStarted && r.event == mark->event &&
                                std::fabs(r.when - mark->when) < 2.5 / 86400);
      // An unrecorded mark is written to the history and added to the list read; the mark file is
      // then removed, recorded or not, while names that do not parse stay.
      if (!recorded) {
        history.Record(schedule, *mark);
        read.records.push_back(std::move(*mark));
      }
      platform.RemoveFile(marks + kSep + name);
    }
  }
  std::map<int, HistoryRecord*> last;
  for (HistoryRecord& r : read.records)
    if (r.kind == HistoryKind::kStarted && r.event > 0 && r.replaces) last[r.event] = &r;
  std::vector<HistoryRecord> starts;
  starts.reserve(last.size());
  // The map orders the result by ascending event number.
  for (auto& entry : last) starts.push_back(std::move(*entry.second));
  return starts;
}

}  // namespace qv
