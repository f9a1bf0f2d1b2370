#include "schedule/stored_event.h"

#include <iterator>

#include "runtime/errors.h"

namespace qv {
namespace {

const Frequency kFrequencies[] = {
    {"DAILY", DateRule::kEveryDay, [](Services&, const std::string&) { return std::string("Daily at "); }},
    {"WEEKLY", DateRule::kSameWeekday,
     [](Services& s, const std::string& start_date) { return s.FormatText(start_date, "dddd") + "s at "; }},
    {"MONTHLY", DateRule::kSameDayOfMonth,
     [](Services& s, const std::string& start_date) {
       return "On day " + std::to_string(Day(s.CDate(start_date))) + " of the month at ";
     }},
    {"ONETIME", DateRule::kSameDate,
     [](Services&, const std::string& start_date) { return "On " + start_date + " at "; }},
};

std::string FrequencyNames() {
  std::string names;
  for (size_t i = 0; i < std::size(kFrequencies); ++i) {
    if (i > 0) names += i + 1 == std::size(kFrequencies) ? " or " : ", ";
    names += kFrequencies[i].stored;
  }
  return names;
}

}  // namespace

std::span<const Frequency> Frequencies() { return kFrequencies; }

const Frequency* FindFrequency(std::string_view stored) {
  for (const Frequency& f : kFrequencies)
    if (f.stored == stored) return &f;
  return nullptr;
}

const EventProblem* StoredEvent::LoadFailure() const {
  for (const EventProblem& p : problems)
    if (p.error != 0) return &p;
  return nullptr;
}

bool CutByRead(Services& s, const std::string& file, std::string_view section,
               std::string_view key, const std::string& value) {
  if (value.size() != CommonModule::kLongestValue) return false;
  // One character more than ReadINI gives tells whether there is more.
  return s.platform.GetPrivateProfileString(section, key, "", CommonModule::kLongestValue + 2, file)
             .size() > CommonModule::kLongestValue;
}

StoredEvent LoadEvent(Services& s, const std::string& file, int n, std::string description,
                      const LoadMoment& at, bool keep_texts) {
  CommonModule& c = s.common;
  const std::string section = EventSection(n);
  StoredEvent event;
  event.number = n;
  event.description = std::move(description);
  event.program = c.ReadINI(file, section, keys::kProgram, load_default::kProgram);
  event.command_line = c.ReadINI(file, section, keys::kCommandLine, load_default::kCommandLine);
  event.frequency = c.ReadINI(file, section, keys::kFrequency, load_default::kFrequency);
  event.start_time = c.ReadINI(file, section, keys::kStartTime, load_default::kStartTime);
  event.start_date = c.ReadINI(file, section, keys::kStartDate, at.text);
  event.last_run = c.ReadINI(file, section, keys::kLastRun, load_default::kLastRun);

  // A file name or command line cut by the read is not the one stored: the
  // event still starts with it, as it always has, but never silently.
  const struct {
    std::string_view key;
    const std::string& value;
    const char* what;
  } cut_checks[] = {
      {keys::kProgram, event.program, "only the first 2,045 are used as the file name"},
      {keys::kCommandLine, event.command_line, "the program gets only the first 2,045"},
  };
  for (const auto& check : cut_checks)
    if (CutByRead(s, file, section, check.key, check.value))
      event.problems.push_back({std::string(check.key), check.value.substr(0, 40) + "...",
                                std::string("is longer than 2,045 characters: ") + check.what, 0, true});

  if (!FindFrequency(event.frequency))
    event.problems.push_back({std::string(keys::kFrequency), event.frequency,
                              "is not " + FrequencyNames() + " (the event never runs)", 0});

  EventType record;
  record.EventID = static_cast<int16_t>(n);
  // Every value is converted, so one look names every bad value; the first
  // failure is the one the load stops with.
  auto convert = [&](DateValue& field, std::string_view key, const std::string& value,
                     const char* what, auto conversion) {
    try {
      field = conversion();
    } catch (const RuntimeError& e) {
      event.problems.push_back({std::string(key), value, what, e.number()});
    }
  };
  convert(record.StartTime, keys::kStartTime, event.start_time, "is not a time", [&] {
    // Reduced to its time of day as "hh:mm:ss" would give it; a text that is
    // no date goes on unchanged and may still be a number.
    if (std::optional<DateValue> v = ParseDate(event.start_time, s.regional, at.year)) {
      const DateParts p = SplitDate(*v);
      return TimeSerial(p.hour, p.minute, p.second);
    }
    return s.CDate(event.start_time, DateOrder::kSettings, at.year);
  });
  // A value the conversion takes may still lie outside every day's clock
  // (-1, or a number with a whole part): no tick time is ever within its
  // window. The load keeps it; only the report says so.
  if (event.problems.empty() || event.problems.back().key != keys::kStartTime) {
    const int64_t second = DateDiffSeconds(0, record.StartTime);
    if (second < -2 || second > 86399 + 2)
      event.problems.push_back(
          {std::string(keys::kStartTime), event.start_time, "is not a time of day (the event never runs)", 0});
  }
  convert(record.StartDate, keys::kStartDate, event.start_date, "is not a date",
          [&] { return s.CDate(event.start_date, DateOrder::kSettings, at.year); });
  convert(record.LastRun, keys::kLastRun, event.last_run, "is not a date and time (mm/dd/yyyy hh:mm:ss)",
          [&] { return ParseLastRun(s, event.last_run, at.year); });
  if (!event.LoadFailure()) {
    if (keep_texts) {
      record.Program = event.program;
      record.CommandLine = event.command_line;
      record.Frequency = event.frequency;
    } else {
      record.Program = std::move(event.program);
      record.CommandLine = std::move(event.command_line);
      record.Frequency = std::move(event.frequency);
    }
    event.record = std::move(record);
  }
  return event;
}

void AddLaunchProblems(Services& s, StoredEvent& event,
                       std::unordered_map<std::string, bool>& known) {
  auto [it, added] = known.try_emplace(event.program, false);
  if (added) it->second = !s.common.MyDir(event.program).empty();
  if (!it->second)
    event.problems.insert(event.problems.begin(), {std::string(keys::kProgram), event.program, "does not exist", 0});
}

}  // namespace qv
