/*
 * Answers whether one scheduled event starts at a given moment, and why, as a headline followed by
 * one verdict line per term. RunWhyVerb parses the arguments and fixes the moment to whole
 * seconds. It then loads the schedule report at that moment and hands the event's row to
 * ExplainWhy. ExplainWhy takes its verdict from IsDue on the record the load holds, and its term
 * lines from JudgeDue on that record, or on the row's own record when the load never reaches the
 * event. The returned status is 0 when the event starts, 1 when it does not, and 2 for usage
 * errors or an unknown event.
 */
#include "schedule/why_report.h"

#include <charconv>
#include <cstdlib>

#include "schedule/due_rules.h"
#include "schedule/stored_event.h"

namespace qv {
namespace {

// Counts of one take the singular, any other count the plural: 1 gives "1 second", while 0 and 3
// give "0 hour boundaries" and "3 hour boundaries".
std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// One term's line: its verdict, its name and what it saw.
void Term(std::ostream& out, bool holds, const char* name, const std::string& text) {
  std::string label = name;
  // The name is padded to 11 characters so every text starts in the same column; "load" becomes
  // "load" plus seven blanks, and longer names would be cut.
  label.resize(11, ' ');
  out << "  " << (holds ? "yes  " : "no   ") << label << text << '\n';
}

// A load_stops_at of 0 means the load stops nowhere. Otherwise only lower-numbered events are
// reached: with a stop at 4, event 3 is reached, event 4 is told the failing value, and event 6 is
// told to fix event 4's section.
std::string LoadText(const ScheduleReport& report, const StoredEvent& row, bool* reached) {
  *reached = report.load_stops_at == 0 || row.number < report.load_stops_at;
  if (*reached) return "The scheduler's load reaches this event and takes it in.";
  const StoredEvent* stop = report.Find(report.load_stops_at);
  const EventProblem* p = stop ? stop->LoadFailure() : nullptr;
  // This generic wording is used when the stopping row or its load failure cannot be found.
  const std::string what = p ? p->key + " " + Quoted(p->value) + " " + p->what : "a value does not convert";
  if (row.number == report.load_stops_at)
    return "The scheduler's load stops at this event: " + what +
           ", so neither it nor any event listed after it starts.";
  return "The scheduler's load stops at " + EventSection(report.load_stops_at) +
         " before it reaches this event: " + what + ". Fix that value (check names it).";
}

std::string FrequencyText(const EventType& e, const FrequencyTerm& term) {
  if (!term.holds)
    return Quoted(e.Frequency) + " is not DAILY, WEEKLY, MONTHLY or ONETIME (upper case): the event never starts.";
  // A term that holds but carries no frequency is read as every day.
  switch (term.frequency ? term.frequency->rule : DateRule::kEveryDay) {
    case DateRule::kEveryDay: return e.Frequency + ": it starts every day at its start time.";
    case DateRule::kSameWeekday: return e.Frequency + ": it starts on the weekday of its start date.";
    case DateRule::kSameDayOfMonth:
      return e.Frequency +
             ": it starts on the day of the month of its start date, or on the last day of a month too short for it.";
    case DateRule::kSameDate: return e.Frequency + ": it starts once, on its start date.";
  }
  return "";
}

std::string DateText(Services& s, const EventType& e, const DateTerm& term, DateValue at) {
  const std::string day = s.Format(at, "Short Date");
  const std::string start = s.Format(e.StartDate, "Short Date");
  // Weekday counts from 1, while day_names is indexed from 0, hence the subtraction.
  const auto weekday = [&](DateValue d) { return s.regional.day_names[static_cast<size_t>(Weekday(d) - 1)]; };
  switch (term.rule) {
    case DateRule::kEveryDay: return "Every day counts: the start date plays no part.";
    case DateRule::kSameWeekday:
      if (term.holds) return day + " is a " + weekday(at) + ", as the start date " + start + " is.";
      return day + " is a " + weekday(at) + "; the start date " + start + " is a " + weekday(e.StartDate) + ".";
    case DateRule::kSameDayOfMonth:
      // For a start date on day 31, an April 30 moment stands in for the missing day 31.
      if (term.as_months_last_day)
        return day + " is the last day of its month" +
               (Month(at) == 2 ? std::string(" (February counts 28 days, in leap years too)") : std::string()) +
               ", standing in for day " + std::to_string(Day(e.StartDate)) + " of the start date " + start + ".";
      return day + " is day " + std::to_string(Day(at)) +
             (term.holds ? ", as the start date " + start + " is."
                         : "; the start date " + start + " is day " + std::to_string(Day(e.StartDate)) + ".");
    case DateRule::kSameDate:
      return term.holds ? day + " is the start date." : day + " is not the start date " + start + ".";
  }
  return "";
}

std::string TimeText(Services& s, const EventType& e, const TimeTerm& term, DateValue at) {
  const std::string tick = s.Format(TimePart(at), "Long Time");
  const std::string start = s.Format(e.StartTime, "Long Time");
  const int64_t apart = std::llabs(term.seconds_apart);
  // Gaps over 59 seconds are not spelled out. Smaller ones are, so a gap of -3 reads "3 seconds
  // before", and term.holds alone decides between within and outside.
  if (apart > 59) return tick + " is not within 2 seconds of the start time " + start + ".";
  const std::string where =
      apart == 0 ? " is the start time " + start
                 : " is " + Plural(apart, "second", "seconds") + (term.seconds_apart < 0 ? " before" : " after") +
                       " the start time " + start;
  return tick + where + (term.holds ? ": within" : ": outside") + " its window of 2 seconds either way.";
}

std::string LastRunText(Services& s, const EventType& e, const RecentTerm& term, DateValue at) {
  if (term.never_ran) return "It never ran.";
  // The rule counts hour boundaries, not days: the day is only a reader's landmark.
  const bool same_day = DatePart(e.LastRun) == DatePart(at);
  const std::string when = "It last ran " + s.DateText(e.LastRun) + (same_day ? ", the same day, " : ", ") +
                           Plural(term.hour_boundaries, "hour boundary", "hour boundaries") + " away";
  // Holding needs two or more hour boundaries between the last run and the moment.
  if (term.holds) return when + ": more than one.";
  return when + ": a start waits until more than one lies between, so it never starts twice in one window.";
}

// Only a program problem with error 0 that was not raised at start counts as a missing program.
bool ProgramMissing(const StoredEvent& row) {
  for (const EventProblem& p : row.problems)
    if (p.key == keys::kProgram && p.error == 0 && !p.at_start) return true;
  return false;
}

std::optional<int> EventNumber(const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Accepts one to five digits with nothing after them, so "", "12a" and "123456" are refused;
  // five digits always fit in an int.
  if (text.empty() || text.size() > 5 || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool ExplainWhy(Services& s, const ScheduleReport& report, const StoredEvent& row, DateValue at,
                std::ostream& out) {
  // There is no tick record when the load does not reach this row, and without one the event is
  // never due.
  const EventType* record = report.TickRecord(row);
  // The tick's reading of the clock: `at` is whole seconds, so its time of day is the tick time.
  const bool due = record && IsDue(*record, TimePart(at), at);
  const bool missing = ProgramMissing(row);
  out << "Event " << row.number << (due ? " starts at " : " does not start at ") << s.DateText(at)
      << (due && missing ? ", and the start fails: its program does not exist.\n" : ".\n");
  bool reached = false;
  const std::string load = LoadText(report, row, &reached);
  Term(out, reached, "load", load);
  // An event the load does not reach is judged as it would be were it loaded.
  const EventType* judged = record ? record : row.record ? &*row.record : nullptr;
  if (judged) {
    const DueVerdict v = JudgeDue(*judged, TimePart(at), at);
    Term(out, v.frequency.holds, "frequency", FrequencyText(*judged, v.frequency));
    // Only rules that involve the start date produce a date term.
    if (v.date) Term(out, v.date->holds, "date", DateText(s, *judged, *v.date, at));
    Term(out, v.time.holds, "time", TimeText(s, *judged, v.time, at));
    Term(out, v.recent.holds, "last run", LastRunText(s, *judged, v.recent, at));
  }
  Term(out, !missing, "program",
       missing ? "The program " + row.program + " does not exist: a start fails with \"Program Not Found\"."
               : "The program " + row.program + " is found.");
  // A due event gets no next-start line.
  if (due) return true;
  if (!record) {
    out << "It never starts while the scheduler's load stops at " << EventSection(report.load_stops_at) << ".\n";
  } else if (const std::optional<DateValue> next = NextStart(*record, at)) {
    out << "It next starts at " << s.DateText(*next) << ".\n";
  } else {
    out << "It never starts again as it stands.\n";
  }
  return false;
}

int RunWhyVerb(Services& s, const std::optional<std::string>& given, std::optional<std::string> at,
               const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<std::string> schedule = given;
  std::optional<int> number;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Both "--at value" and "--at=value" are accepted, and a later value overrides an earlier one,
    // including a --at given before the verb.
    if (a == "--at" || a == "--schedule") {
      if (i + 1 >= args.size()) return UsageError(err, a + " needs a value");
      (a == "--at" ? at : schedule) = args[++i];
    } else if (a.starts_with("--at=")) {
      at = a.substr(5);
    } else if (a.starts_with("--schedule=")) {
      schedule = a.substr(11);
    } else if (!number && !a.starts_with("-")) {
      number = EventNumber(a);
      if (!number) {
        err << "qvschedctl: \"" << a << "\" is not an event number\n";
        return 2;
      }
    } else {
      return UsageError(err, "unknown argument \"" + a + "\" for why");
    }
  }
  if (!number) return UsageError(err, "why needs an event number");
  // Without --at, the moment is the current clock, truncated below to whole seconds.
  DateValue moment = s.Now();
  if (at) {
    const std::optional<DateValue> parsed = ParseMoment(s, *at);
    if (!parsed) {
      err << "qvschedctl: \"" << *at << "\" is not a date and time (mm/dd/yyyy hh:mm:ss, month first)\n";
      return 2;
    }
    moment = *parsed;
  } else {
    // The tick's own reading of the clock: whole seconds.
    const DateParts p = SplitDate(moment);
    // The parts come from a valid date, so rebuilding them only drops the fraction of a second.
    moment = *MakeDate(p.year, p.month, p.day, p.hour, p.minute, p.second);
  }
  // Loaded at the moment asked about, as due --at loads: it stands in for a missing start date.
  const ScheduleReport report = LoadScheduleReport(s, schedule ? *schedule : DefaultScheduleFile(s.platform), moment);
  if (const StoredEvent* row = report.Find(*number)) return ExplainWhy(s, report, *row, moment, out) ? 0 : 1;
  // A listed event the load never reads says so among the schedule's own problems.
  const std::string beyond = std::string(kEventListSection) + ": " + EventSection(*number) + " ";
  for (const std::string& p : report.global_problems) {
    if (p.starts_with(beyond)) {
      out << "Event " << *number << " does not start at " << s.DateText(moment) << ".\n";
      // The list section's name and the following ": " are removed, leaving the event's own
      // problem text.
      Term(out, false, "load", p.substr(std::string(kEventListSection).size() + 2) + ".");
      return 1;
    }
  }
  // A number that is neither among the rows nor among the listed events is reported as absent,
  // with exit status 2.
  err << "qvschedctl: there is no event " << *number << " in " << report.file << '\n';
  return 2;
}

}  // namespace qv
