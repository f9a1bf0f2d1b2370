// The due rules, and the tick that applies them.
#include "schedule/due_rules.h"

#include <sstream>
#include <string>
#include <vector>

#include "schedule/schedule_report.h"
#include "schedule/stored_event.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::At;
using qv::testing::Scheduler;

// Fills in only what the due rules read. The event ID is always 1, and a last_run of 0 stands for
// an event that has never run.
EventType Event(const char* frequency, DateValue start_date, int h, int mi, int s,
                DateValue last_run = 0) {
  EventType e;
  e.EventID = 1;
  e.Frequency = frequency;
  e.StartDate = start_date;
  // StartTime holds only a time of day, so later code adds it to a whole day (day + e.StartTime)
  // to get the instant a start is due.
  e.StartTime = TimeSerial(h, mi, s);
  e.LastRun = last_run;
  return e;
}

// IsDue takes the time of day and the full instant separately; deriving the first from the second
// lets each case give a single moment.
bool DueAt(const EventType& e, DateValue now) { return IsDue(e, TimePart(now), now); }

// One row of the due table; name labels a failing row through SCOPED_TRACE.
struct DueCase {
  const char* name;
  EventType event;
  DateValue now;
  bool due;
};

// The due rules' cases: the tick's own table, and the one why and due --at must agree on.
std::vector<DueCase> DueCases() {
  // 7 Dec 1998 is a Monday, which the weekly rows rely on.
  const DateValue dec7 = At(1998, 12, 7);
  // Worked from the rows: a 10:30:00 start is due from 10:29:58 to 10:30:02 and not at 10:29:57 or
  // 10:30:03, so the window is two seconds either way and does not wrap past midnight. A last run
  // inside the window blocks a start. So does one an hour boundary away: 09:45 against 10:30
  // crosses only 10:00. Two boundaries allow it: 09:15 against 11:00 crosses 10:00 and 11:00. A
  // DAILY start date in the future does not hold the event back. Frequency names match
  // case-sensitively. A StartDate of 0 is never due.
  return {
      {"daily, 2 s early", Event("DAILY", dec7, 10, 30, 0), At(1998, 12, 7, 10, 29, 58), true},
      {"daily, 2 s late", Event("DAILY", dec7, 10, 30, 0), At(1998, 12, 7, 10, 30, 2), true},
      {"daily, 3 s early", Event("DAILY", dec7, 10, 30, 0), At(1998, 12, 7, 10, 29, 57), false},
      {"daily, 3 s late", Event("DAILY", dec7, 10, 30, 0), At(1998, 12, 7, 10, 30, 3), false},
      {"daily, ran yesterday 10:30:01", Event("DAILY", dec7, 10, 30, 0, At(1998, 12, 6, 10, 30, 1)),
       At(1998, 12, 7, 10, 30, 0), true},
      {"daily, ran this window", Event("DAILY", dec7, 10, 30, 0, At(1998, 12, 7, 10, 29, 58)),
       At(1998, 12, 7, 10, 30, 0), false},
      {"last run 09:45, start 10:30", Event("DAILY", dec7, 10, 30, 0, At(1998, 12, 7, 9, 45, 0)),
       At(1998, 12, 7, 10, 30, 0), false},
      {"last run 09:15, start 11:00", Event("DAILY", dec7, 11, 0, 0, At(1998, 12, 7, 9, 15, 0)),
       At(1998, 12, 7, 11, 0, 0), true},
      {"daily, start date next month", Event("DAILY", At(1999, 1, 20), 10, 30, 0),
       At(1998, 12, 7, 10, 30, 0), true},
      {"across midnight is far", Event("DAILY", dec7, 23, 59, 59), At(1998, 12, 8, 0, 0, 1), false},
      {"weekly Monday on Monday", Event("WEEKLY", dec7, 8, 0, 0), At(1998, 12, 14, 8, 0, 0), true},
      {"weekly Monday on Tuesday", Event("WEEKLY", dec7, 8, 0, 0), At(1998, 12, 15, 8, 0, 0), false},
      {"monthly 31st on 31 Jan", Event("MONTHLY", At(1998, 12, 31), 8, 0, 0), At(1999, 1, 31, 8, 0, 0), true},
      {"monthly 31st on 28 Feb", Event("MONTHLY", At(1998, 12, 31), 8, 0, 0), At(1999, 2, 28, 8, 0, 0), true},
      {"monthly 31st on 30 Apr", Event("MONTHLY", At(1998, 12, 31), 8, 0, 0), At(1999, 4, 30, 8, 0, 0), true},
      {"monthly 31st on 30 Mar", Event("MONTHLY", At(1998, 12, 31), 8, 0, 0), At(1999, 3, 30, 8, 0, 0), false},
      {"leap year: 29th on 28 Feb", Event("MONTHLY", At(1999, 1, 29), 8, 0, 0), At(2000, 2, 28, 8, 0, 0), true},
      {"leap year: 29th on 29 Feb", Event("MONTHLY", At(1999, 1, 29), 8, 0, 0), At(2000, 2, 29, 8, 0, 0), true},
      {"leap year: 30th on 28 Feb", Event("MONTHLY", At(1999, 1, 30), 8, 0, 0), At(2000, 2, 28, 8, 0, 0), true},
      {"leap year: 30th not on 29 Feb", Event("MONTHLY", At(1999, 1, 30), 8, 0, 0), At(2000, 2, 29, 8, 0, 0), false},
      {"one time, its evening", Event("ONETIME", dec7, 22, 30, 0), At(1998, 12, 7, 22, 30, 0), true},
      {"one time, a year later", Event("ONETIME", dec7, 22, 30, 0), At(1999, 12, 7, 22, 30, 0), false},
      {"one time, after its start", Event("ONETIME", dec7, 22, 30, 0, At(1998, 12, 7, 22, 29, 59)),
       At(1998, 12, 7, 22, 30, 1), false},
      {"lower case", Event("daily", dec7, 10, 30, 0), At(1998, 12, 7, 10, 30, 0), false},
      {"empty frequency", Event("", dec7, 10, 30, 0), At(1998, 12, 7, 10, 30, 0), false},
      {"deleted record", Event("ONETIME", 0, 10, 30, 0), At(1998, 12, 7, 10, 30, 0), false},
  };
}

// The boolean rule IsDue and the reasoned verdict JudgeDue are held to the same table, so the two
// cannot drift apart.
TEST(DueRules, Table) {
  for (const DueCase& c : DueCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DueAt(c.event, c.now), c.due);
    EXPECT_EQ(JudgeDue(c.event, TimePart(c.now), c.now).Due(), c.due);
  }
}

// qvschedctl why and due --at answer alike on every case, each stored as a
// schedule file of one event and read back as the scheduler reads it.
TEST(Why, AnswersAsDueDoesOnEveryDueRuleCase) {
  // Month-first US formatting is used both for the dates written into the file and for the --at
  // text, so both sides read them the same way.
  const RegionalSettings us = RegionalSettings::UnitedStates();
  for (const DueCase& c : DueCases()) {
    SCOPED_TRACE(c.name);
    Scheduler s;
    const EventType& e = c.event;
    // The event's own fields are written back as a one-event schedule with CRLF lines. A LastRun
    // of 0 is written as the literal "0" rather than as a formatted date.
    s.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=one\r\n[Event1]\r\nProgram=/bin/true\r\n"
            "Frequency=" + e.Frequency + "\r\nStartDate=" + FormatDate(e.StartDate, "mm/dd/yyyy", us) +
            "\r\nStartTime=" + FormatDate(e.StartTime, "hh:mm:ss", us) + "\r\nLastRun=" +
            (e.LastRun == 0 ? std::string("0") : FormatDate(e.LastRun, "mm/dd/yyyy hh:mm:ss", us)) + "\r\n");
    const std::string at = FormatDate(c.now, "mm/dd/yyyy hh:mm:ss", us);
    std::ostringstream due, why, err;
    // due exits 0 whether or not anything is due; a due event shows as a line starting "Event 1:".
    ASSERT_EQ(RunScheduleCtl(s.services, {"--schedule", s.ini, "due", "--at", at}, "0", due, err), 0);
    // why exits 0 when the event starts at that moment and 1 when it does not, as checked below.
    const int status = RunScheduleCtl(s.services, {"--schedule", s.ini, "why", "1", "--at", at}, "0", why, err);
    EXPECT_EQ(due.str().starts_with("Event 1:"), c.due) << due.str();
    EXPECT_EQ(status, c.due ? 0 : 1) << why.str() << err.str();
    EXPECT_EQ(why.str().starts_with(c.due ? "Event 1 starts at" : "Event 1 does not start at"), true) << why.str();
  }
}

// Event3 has an empty StartTime, so the load stops there: Event1 before it is taken in, and Event4
// after it is not. Event4 also has no Frequency or LastRun, which why reports as DAILY and as
// never ran.
TEST(Why, SaysTermByTermAndNamesWhereTheLoadStops) {
  Scheduler s;
  s.Write("[Globals]\r\nMaxEventID=4\r\n[EventList]\r\nEvent1=fine\r\nEvent3=broken\r\nEvent4=after\r\n"
          "[Event1]\r\nProgram=/bin/true\r\nFrequency=WEEKLY\r\nStartDate=12/14/1998\r\nStartTime=10:30 PM\r\n"
          "LastRun=12/07/1998 21:40:00\r\n"
          "[Event3]\r\nProgram=/bin/true\r\nStartTime=\r\n"
          "[Event4]\r\nProgram=/no/such/qv.exe\r\nStartTime=8:00 AM\r\n");
  // Event1 meets every term but the last run: 21:40 to 22:30 crosses only the 22:00 boundary. Its
  // next start, 12/14 at 10:29:58 PM, is its weekday a week on, two seconds before the start time.
  // Output dates drop leading zeros even though --at gives 12/07.
  const struct {
    const char* event;
    int status;
    std::string said;
  } cases[] = {
      {"1", 1,
       "Event 1 does not start at 12/7/1998 10:30:00 PM.\n"
       "  yes  load       The scheduler's load reaches this event and takes it in.\n"
       "  yes  frequency  WEEKLY: it starts on the weekday of its start date.\n"
       "  yes  date       12/7/1998 is a Monday, as the start date 12/14/1998 is.\n"
       "  yes  time       10:30:00 PM is the start time 10:30:00 PM: within its window of 2 seconds either way.\n"
       "  no   last run   It last ran 12/7/1998 9:40:00 PM, the same day, 1 hour boundary away: a start waits until more than "
       "one lies between, so it never starts twice in one window.\n"
       "  yes  program    The program /bin/true is found.\n"
       "It next starts at 12/14/1998 10:29:58 PM.\n"},
      {"4", 1,
       "Event 4 does not start at 12/7/1998 10:30:00 PM.\n"
       "  no   load       The scheduler's load stops at Event3 before it reaches this event: StartTime \"\" is not "
       "a time. Fix that value (check names it).\n"
       "  yes  frequency  DAILY: it starts every day at its start time.\n"
       "  yes  date       Every day counts: the start date plays no part.\n"
       "  no   time       10:30:00 PM is not within 2 seconds of the start time 8:00:00 AM.\n"
       "  yes  last run   It never ran.\n"
       "  no   program    The program /no/such/qv.exe does not exist: a start fails with \"Program Not Found\".\n"
       "It never starts while the scheduler's load stops at Event3.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    std::ostringstream out, err;
    EXPECT_EQ(RunScheduleCtl(s.services, {"--schedule", s.ini, "why", c.event, "--at", "12/07/1998 22:30:00"}, "0",
                             out, err),
              c.status);
    EXPECT_EQ(out.str(), c.said);
  }
}

// NotRecent is true once more than one hour boundary lies between the last run and now. From
// 10:00:00 to 11:59:59 only 11:00 is crossed; from 10:59:59 to 12:00:00 both 11:00 and 12:00 are.
// A last run of 0 always counts as not recent.
TEST(DueRules, HourBoundaries) {
  EXPECT_FALSE(NotRecent(At(1998, 12, 7, 10, 0, 0), At(1998, 12, 7, 11, 59, 59)));
  EXPECT_TRUE(NotRecent(At(1998, 12, 7, 10, 59, 59), At(1998, 12, 7, 12, 0, 0)));
  EXPECT_TRUE(NotRecent(0, At(1998, 12, 7, 12, 0, 0)));
  // Two boundaries apart still counts as not recent on dates at the far end of the day range.
  EXPECT_TRUE(NotRecent(At(1899, 1, 1, 10, 0, 0), At(1899, 1, 1, 12, 0, 0)));  // before 1899-12-30
}

// NextStart gives the opening of the next window, two seconds before the start time (22:30:00
// gives 22:29:58). A 00:00:01 one-time start therefore opens at midnight. A passed one-time start
// or an unknown frequency gives no next start.
TEST(DueRules, NextStart) {
  const DateValue from = At(1998, 12, 7, 12, 0, 0);  // a Monday
  const struct {
    const char* name;
    EventType event;
    std::optional<DateValue> next;
  } cases[] = {
      {"daily later today", Event("DAILY", 0, 22, 30, 0), At(1998, 12, 7, 22, 29, 58)},
      {"daily tomorrow", Event("DAILY", 0, 8, 0, 0), At(1998, 12, 8, 7, 59, 58)},
      {"weekly Wednesday", Event("WEEKLY", At(1998, 12, 2), 8, 0, 0), At(1998, 12, 9, 7, 59, 58)},
      {"monthly 31st", Event("MONTHLY", At(1998, 10, 31), 8, 0, 0), At(1998, 12, 31, 7, 59, 58)},
      {"one time ahead", Event("ONETIME", At(1999, 1, 1), 0, 0, 1), At(1999, 1, 1, 0, 0, 0)},
      {"one time passed", Event("ONETIME", At(1998, 12, 1), 8, 0, 0), std::nullopt},
      {"unknown frequency", Event("Daily", 0, 8, 0, 0), std::nullopt},
      {"just ran", Event("DAILY", 0, 12, 0, 0, At(1998, 12, 7, 11, 59, 58)), At(1998, 12, 8, 11, 59, 58)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto next = NextStart(c.event, from);
    ASSERT_EQ(next.has_value(), c.next.has_value());
    if (next) {
      // Comparing through DateToText makes a failure print both values as readable dates.
      EXPECT_EQ(DateToText(*next, RegionalSettings::UnitedStates()),
                DateToText(*c.next, RegionalSettings::UnitedStates()));
    }
  }
}

// A window missed while the scheduler was stopped: wholly after the stop and
// closed before the start, or the first tick starts it after all.
TEST(DueRules, FirstMissedWindow) {
  // The missed time reported is the start time itself, 22:30:00, not the window opening. A start
  // at 22:30:02 is still inside the window, so the first tick handles it and nothing is missed.
  // The 20:00 window straddles the stop and its event also ran in it, so it is not missed. The
  // lower-case frequency never comes due, so it never misses.
  const DateValue stop = At(1998, 12, 7, 20, 0, 0);  // a Monday
  const struct {
    const char* name;
    EventType event;
    DateValue since, now;
    std::optional<DateValue> missed;
  } cases[] = {
      {"overnight", Event("DAILY", 0, 22, 30, 0), stop, At(1998, 12, 8, 8, 0, 0), At(1998, 12, 7, 22, 30, 0)},
      {"started inside the window", Event("DAILY", 0, 22, 30, 0), stop, At(1998, 12, 7, 22, 30, 2), std::nullopt},
      {"started just after it", Event("DAILY", 0, 22, 30, 0), stop, At(1998, 12, 7, 22, 30, 3),
       At(1998, 12, 7, 22, 30, 0)},
      {"ran in the window before the stop", Event("DAILY", 0, 20, 0, 0, At(1998, 12, 7, 19, 59, 58)), stop,
       At(1998, 12, 8, 8, 0, 0), std::nullopt},
      {"weekly, its day not passed", Event("WEEKLY", At(1998, 12, 14), 8, 0, 0), stop, At(1998, 12, 13, 9, 0, 0),
       std::nullopt},
      {"one time, long after the stop", Event("ONETIME", At(1999, 6, 1), 8, 0, 0), stop, At(1999, 12, 1),
       At(1999, 6, 1, 8, 0, 0)},
      {"never due", Event("daily", 0, 22, 30, 0), stop, At(1998, 12, 9), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstMissedWindow(c.event, c.since, c.now), c.missed);
  }
}

// A deleted event's record stays in the table until the next load: whatever
// it was, it must not start again, nor be shown as starting.
TEST(DueRules, ARecordMadeNeverDueNeverComesDue) {
  // One record per frequency. Each is first shown due at its start time on one of the days, so the
  // later failures mean something.
  const EventType records[] = {
      Event("DAILY", At(1998, 12, 7), 22, 30, 0),
      Event("WEEKLY", At(1998, 12, 7), 22, 30, 0, At(1998, 11, 30, 22, 30, 0)),
      Event("MONTHLY", At(1998, 12, 31), 0, 0, 0),
      Event("ONETIME", At(1998, 12, 8), 22, 30, 0),
  };
  const DateValue days[] = {At(1998, 12, 7), At(1998, 12, 8), At(1998, 12, 31), At(1999, 1, 4)};
  for (EventType e : records) {
    SCOPED_TRACE(e.Frequency);
    bool was_due = false;
    for (const DateValue day : days) was_due = was_due || DueAt(e, day + e.StartTime);
    EXPECT_TRUE(was_due);
    // The frequency stays one FindFrequency knows, so "never due" must come from the record's
    // other fields, not from an unrecognised frequency.
    MakeNeverDue(e);
    EXPECT_NE(FindFrequency(e.Frequency), nullptr);
    for (const DateValue day : days) EXPECT_FALSE(DueAt(e, day + e.StartTime));
    EXPECT_EQ(NextStart(e, At(1998, 12, 7, 12, 0, 0)), std::nullopt);
  }
}

// Two daily events at 22:30:00 (written 10:30 PM) and 22:30:01, numbered 1 and 3 with a gap
// between. Their windows overlap from 22:29:59 to 22:30:02.
const char* const kTwoDailies =
    "[Globals]\r\nMaxEventID=3\r\n[EventList]\r\nEvent1=a\r\nEvent3=c\r\n"
    "[Event1]\r\nProgram=/bin/true\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\n"
    "[Event3]\r\nProgram=/bin/false\r\nFrequency=DAILY\r\nStartTime=22:30:01\r\n";

TEST(Tick, StartsDueEventsInNumberOrderOncePerWindow) {
  Scheduler s;
  s.Write(kTwoDailies);
  // 22:29:59 lies inside both windows, so one tick starts both.
  s.clock.Set(At(1998, 12, 7, 22, 29, 59));
  s.Start();
  s.grid.TickTimer_Timer();
  // Launch order follows the event number, and each program runs from program_dir.
  ASSERT_EQ(s.platform.launches.size(), 2u);
  EXPECT_EQ(s.platform.launches[0].file, "/bin/true");
  EXPECT_EQ(s.platform.launches[1].file, "/bin/false");
  EXPECT_EQ(s.platform.launches[0].directory, s.program_dir);
  // The tick leaves the timer enabled again once it is done.
  EXPECT_TRUE(s.grid.TickTimer.Enabled());
  EXPECT_EQ(s.grid.Caption(), "Quorvex Scheduler:  12/7/1998 10:29:59 PM");
  // Ticks at 22:30:00 through 22:30:04 start nothing new: each event's last run already sits in
  // the current window or the window has closed.
  for (int sec = 60; sec < 65; ++sec) {
    s.clock.Set(At(1998, 12, 7, 22, 29, 0) + TimeSerial(0, 0, sec));
    s.grid.TickTimer_Timer();
  }
  EXPECT_EQ(s.platform.launches.size(), 2u);
  // The next day's window starts them again.
  s.clock.Set(At(1998, 12, 8, 22, 30, 0));
  s.grid.TickTimer_Timer();
  EXPECT_EQ(s.platform.launches.size(), 4u);
  // Launching /bin/false reports no error; only the launch itself is checked.
  EXPECT_TRUE(s.errors.empty());
}

// No schedule file is written, so there is no table to walk. The tick only redraws the caption and
// leaves the disabled timer as it was.
TEST(Tick, WithNoTableOnlyTheCaptionChanges) {
  Scheduler s;
  s.Start();
  s.grid.TickTimer.SetEnabled(false);
  s.clock.Set(At(1998, 12, 8, 1, 2, 3));
  s.grid.TickTimer_Timer();
  EXPECT_EQ(s.grid.Caption(), "Quorvex Scheduler:  12/8/1998 1:02:03 AM");
  EXPECT_FALSE(s.grid.TickTimer.Enabled());
}

// Neither event names a Frequency, so both are daily at 22:30. Event1's program is missing, so the
// tick shows a message box for it before reaching Event2.
TEST(Tick, AMessageBoxHoldsTheTickWhichKeepsItsTickTime) {
  Scheduler s;
  s.Write("[Globals]\r\nMaxEventID=2\r\n[EventList]\r\nEvent1=a\r\nEvent2=b\r\n"
          "[Event1]\r\nProgram=/no/such/program\r\nStartTime=10:30 PM\r\n"
          "[Event2]\r\nProgram=/bin/true\r\nStartTime=10:30 PM\r\n");
  s.clock.Set(At(1998, 12, 7, 22, 30, 2));
  s.Start();
  // Runs while the box is shown. The timer must stay off here, and the clock jumps to 22:30:12,
  // outside Event2's window.
  s.ui.on_box = [&](const qv::testing::ShownBox&) {
    EXPECT_FALSE(s.grid.TickTimer.Enabled());  // no other tick meanwhile
    s.clock.Set(At(1998, 12, 7, 22, 30, 12));  // held ten seconds
  };
  s.grid.TickTimer_Timer();
  ASSERT_EQ(s.ui.boxes.size(), 1u);
  EXPECT_EQ(s.ui.boxes[0].title, "Program Not Found");
  // Event2 still launches because the tick judges every event against the time it read when it
  // began, not the clock after the box closed.
  ASSERT_EQ(s.platform.launches.size(), 1u);  // event 2 still evaluated at 22:30:02
  EXPECT_EQ(s.platform.launches[0].file, "/bin/true");
}

}  // namespace
}  // namespace qv
