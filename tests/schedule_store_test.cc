// Loading the schedule file into the list and the table, and describing events.
#include <string>

#include "runtime/errors.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::At;
using qv::testing::Scheduler;
using qv::testing::WriteFile;

// MaxEventID=5 drops Event6, the empty Event3 name is not listed, and Event1 has a section but no
// EventList entry, so only Event2 and Event5 should load.
const char* const kFiveEvents =
    "[Globals]\r\nMaxEventID=5\r\n"
    "[EventList]\r\nEvent2=second\r\nEvent3=\r\nEvent5=fifth\r\nEvent6=beyond\r\n"
    "[Event1]\r\nProgram=one\r\n"
    "[Event2]\r\nProgram=/opt/qv/qv.exe\r\nCommandLine=START(A.MIS) CLOSE\r\nStartTime=10:30 PM\r\n"
    "StartDate=12/7/1998\r\nLastRun=12/07/1998 22:30:00\r\n"
    "[Event3]\r\nProgram=three\r\n"
    "[Event5]\r\nProgram=five\r\nFrequency=\r\nStartTime=22:30\r\nStartDate=2/28/1999\r\n"
    "[Event6]\r\nProgram=six\r\nStartTime=1:00 AM\r\n";

TEST(ScheduleStore, LoadsListedEventsUpToMaxEventID) {
  Scheduler s;
  s.Write(kFiveEvents);
  s.Start();
  EXPECT_TRUE(s.errors.empty());
  EXPECT_EQ(s.schedule.ScheduleFile, s.ini);
  EXPECT_EQ(s.schedule.WindowsDir, s.tp.dir / "windows");
  ASSERT_EQ(s.grid.EventList.ListCount(), 2);
  EXPECT_EQ(s.grid.EventList.List(0), "second");
  // ItemData holds each event's ID, so the list maps rows back to [EventN] sections even with gaps
  // in the numbering.
  EXPECT_EQ(s.grid.EventList.ItemData(0), 2);
  EXPECT_EQ(s.grid.EventList.ItemData(1), 5);
  EXPECT_EQ(s.grid.EventList.ListIndex(), 0);
  EXPECT_TRUE(s.grid.ModifyEventButton.Enabled());
  ASSERT_EQ(s.schedule.EventCount(), 2);
  // The table is 1-based and packed in list order: Event(1) is the first loaded record, not the
  // record with ID 1.
  const EventType& e2 = s.schedule.Event(1);
  EXPECT_EQ(e2.EventID, 2);
  EXPECT_EQ(e2.Program, "/opt/qv/qv.exe");
  EXPECT_EQ(e2.CommandLine, "START(A.MIS) CLOSE");
  EXPECT_EQ(e2.Frequency, "DAILY");  // missing key
  // 10:30 PM is 22.5 hours, and 22.5 / 24 = 0.9375 of a day.
  EXPECT_EQ(e2.StartTime, 0.9375);
  EXPECT_EQ(e2.StartDate, At(1998, 12, 7));
  EXPECT_EQ(e2.LastRun, At(1998, 12, 7, 22, 30, 0));
  const EventType& e5 = s.schedule.Event(2);
  EXPECT_EQ(e5.Frequency, "");  // present and empty
  // With no LastRun key the value stays 0.
  EXPECT_EQ(e5.LastRun, 0);
}

// Nothing is written, so Start reads a file that does not exist and must not report an error.
TEST(ScheduleStore, AnEmptyOrMissingFileLeavesTheTableUnallocated) {
  Scheduler s;
  s.Start();
  EXPECT_EQ(s.grid.EventList.ListCount(), 0);
  EXPECT_FALSE(s.schedule.TableAllocated());
  EXPECT_FALSE(s.grid.ModifyEventButton.Enabled());
  EXPECT_FALSE(s.grid.DeleteEventButton.Enabled());
  EXPECT_TRUE(s.grid.NewEventButton.Enabled());
  EXPECT_TRUE(s.errors.empty());
}

// Builds a file that lists events 1..count, each with a readable StartTime, so every one loads.
std::string Events(int count) {
  std::string out = "[Globals]\r\nMaxEventID=" + std::to_string(count) + "\r\n[EventList]\r\n";
  for (int n = 1; n <= count; ++n) out += "Event" + std::to_string(n) + "=e" + std::to_string(n) + "\r\n";
  for (int n = 1; n <= count; ++n)
    out += "[Event" + std::to_string(n) + "]\r\nStartTime=10:00 AM\r\nProgram=p" + std::to_string(n) + "\r\n";
  return out;
}

TEST(ScheduleStore, TheTableHoldsWhatTheLastLoadRead) {
  Scheduler s;
  s.Write(Events(12));
  s.Start();
  ASSERT_EQ(s.schedule.EventCount(), 12);
  s.Write(Events(10));
  // Passing true reloads the table from the file, so it shrinks from 12 to 10 records.
  s.schedule.FillListWithEvents(s.grid.EventList, true);
  EXPECT_EQ(s.schedule.EventCount(), 10);
  // Nothing listed: no record is left over to start removed events.
  s.Write("[Globals]\r\nMaxEventID=3\r\n");
  s.schedule.FillListWithEvents(s.grid.EventList, true);
  EXPECT_TRUE(s.schedule.TableAllocated());
  EXPECT_EQ(s.schedule.EventCount(), 0);
  EXPECT_EQ(s.grid.EventList.ListCount(), 0);

  // The refresh after a start follows the file both ways.
  s.Write(Events(3));
  s.schedule.FillListWithEvents(s.grid.EventList, true);
  // Writing Text::Absent() deletes the Event2 key, leaving Event1 and Event3 listed.
  s.services.common.WriteINI(s.ini, "EventList", "Event2", Text::Absent());
  // With false the table still follows the file. The record for ID 3 moves up to slot 2 because
  // slots follow list order.
  s.schedule.FillListWithEvents(s.grid.EventList, false);
  ASSERT_EQ(s.schedule.EventCount(), 2);
  EXPECT_EQ(s.schedule.Event(2).EventID, 3);
  s.Write(Events(5));
  s.schedule.FillListWithEvents(s.grid.EventList, false);
  EXPECT_EQ(s.schedule.EventCount(), 5);
  EXPECT_TRUE(s.errors.empty());

  // Rewritten outside the program with a bad first event: the load stops
  // there, and the tick has no old record to start.
  s.Write("[Globals]\r\nMaxEventID=3\r\n[EventList]\r\nEvent1=a\r\nEvent2=b\r\nEvent3=c\r\n"
          "[Event1]\r\nStartTime=soon\r\n[Event2]\r\nStartTime=10:00 AM\r\n"
          "[Event3]\r\nStartTime=10:00 AM\r\n");
  // "soon" is not a time. Event1 is added to the list before its StartTime fails, which gives one
  // list row, and the table ends up empty.
  s.schedule.FillListWithEvents(s.grid.EventList, true);
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0].number, kErrTypeMismatch);
  EXPECT_EQ(s.grid.EventList.ListCount(), 1);
  EXPECT_EQ(s.schedule.EventCount(), 0);
  s.clock.Set(At(1998, 12, 8, 10, 0, 0));
  // The clock is set to 10:00, the StartTime of the old Event2 and Event3, yet nothing launches
  // because the failed load kept no record.
  s.grid.TickTimer_Timer();
  EXPECT_TRUE(s.platform.launches.empty());
}

// Each case gives the error number Start should report and how many list rows were added before
// the load stopped.
TEST(ScheduleStore, BadValuesRaiseInTheLoad) {
  const struct {
    const char* name;
    std::string content;
    int error;
    int items;
  } cases[] = {
      {"MaxEventID not a number", "[Globals]\r\nMaxEventID=abc\r\n", 13, 0},
      {"MaxEventID beyond 16 bits", "[Globals]\r\nMaxEventID=40000\r\n", 6, 0},
      {"StartTime never set",
       "[Globals]\r\nMaxEventID=2\r\n[EventList]\r\nEvent1=a\r\nEvent2=b\r\n[Event2]\r\nStartTime=1 AM\r\n",
       13, 1},
      {"StartDate not a date",
       "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=a\r\n[Event1]\r\nStartTime=1 AM\r\nStartDate=2/30/1998\r\n",
       13, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scheduler s;
    s.Write(c.content);
    s.Start();
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_EQ(s.errors[0].number, c.error);
    EXPECT_EQ(s.errors[0].module, "SCHEDU~1");
    EXPECT_EQ(s.errors[0].procedure, "SUB FILLLISTWITHEVENTS");
    EXPECT_EQ(s.grid.EventList.ListCount(), c.items);
    // The error skips selecting the first row, so no row is selected even where one was added.
    EXPECT_EQ(s.grid.EventList.ListIndex(), -1);  // the selection step was skipped
    // Trace depth returns to 0, so the error path unwinds the procedure trace.
    EXPECT_EQ(s.services.kit.TraceDepth(), 0);
  }
}

TEST(ScheduleStore, LastRunReadsMonthFirstUnderDayFirstSettings) {
  Scheduler dmy;
  WriteFile(dmy.tp.WinIni(), "[intl]\r\nsShortDate=dd/MM/yyyy\r\n");
  // Built after WinIni is written, so these services pick up the dd/MM/yyyy setting.
  Services services(dmy.platform, dmy.clock, dmy.ui);  // reads the settings just written
  ScheduleGlobal schedule(services);
  schedule.ScheduleFile = dmy.ini;
  dmy.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=a\r\n[Event1]\r\nStartTime=10:30 PM\r\n"
            "StartDate=07/12/1998\r\nLastRun=12/07/1998 22:30:00\r\n");
  schedule.FillListWithEvents(dmy.grid.EventList, true);
  // LastRun is read month-first whatever the settings, so 12/07 is still December 7.
  EXPECT_EQ(schedule.Event(1).LastRun, At(1998, 12, 7, 22, 30, 0));
  // StartDate follows the user's day-first order, so 07/12 is also December 7.
  EXPECT_EQ(schedule.Event(1).StartDate, At(1998, 12, 7));  // the user's own order
}

// 12/7/98 is a Monday and 12/6/1998 a Sunday. The frequency must be upper case to get a prefix, an
// empty command line leaves a trailing space, and LastRun=0 adds no last-run text.
TEST(ScheduleStore, NameEvent) {
  const struct {
    const char* name;
    const char* keys;
    std::string expected;
  } cases[] = {
      {"daily", "Frequency=DAILY\r\nStartTime=10:30 PM\r\nStartDate=12/7/98\r\n",
       "Daily at 10:30 PM run C:\\Apps\\qv.exe "},
      {"weekly", "Frequency=WEEKLY\r\nStartTime=10:30 PM\r\nStartDate=12/7/98\r\n",
       "Mondays at 10:30 PM run C:\\Apps\\qv.exe "},
      {"monthly", "Frequency=MONTHLY\r\nStartTime=10:30 PM\r\nStartDate=12/7/98\r\n",
       "On day 7 of the month at 10:30 PM run C:\\Apps\\qv.exe "},
      {"one time", "Frequency=ONETIME\r\nStartTime=10:30 PM\r\nStartDate=12/7/98\r\n",
       "On 12/7/98 at 10:30 PM run C:\\Apps\\qv.exe "},
      {"lower case frequency", "Frequency=daily\r\nStartTime=10:30 PM\r\n", "10:30 PM run C:\\Apps\\qv.exe "},
      {"Sunday", "Frequency=WEEKLY\r\nStartTime=9:00 AM\r\nStartDate=12/6/1998\r\n",
       "Sundays at 9:00 AM run C:\\Apps\\qv.exe "},
      {"the 31st", "Frequency=MONTHLY\r\nStartTime=9:00 AM\r\nStartDate=1/31/1999\r\n",
       "On day 31 of the month at 9:00 AM run C:\\Apps\\qv.exe "},
      {"weekly with no date", "Frequency=WEEKLY\r\nStartTime=9:00 AM\r\nStartDate=soon\r\n",
       "soons at 9:00 AM run C:\\Apps\\qv.exe "},
      {"no schedule", "", " run C:\\Apps\\qv.exe "},
      {"last run", "Frequency=DAILY\r\nStartTime=10:30 PM\r\nLastRun=12/08/1998 22:30:01\r\n",
       "Daily at 10:30 PM run C:\\Apps\\qv.exe . Last run on Tuesday, December 08, 1998"},
      {"never run", "Frequency=DAILY\r\nStartTime=10:30 PM\r\nLastRun=0\r\n",
       "Daily at 10:30 PM run C:\\Apps\\qv.exe "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scheduler s;
    s.schedule.ScheduleFile = s.ini;
    s.Write(std::string("[Event4]\r\n") + c.keys);
    // NameEvent reads the [Event4] section straight from the file, so no load is needed first.
    EXPECT_EQ(s.schedule.NameEvent("C:\\Apps\\qv.exe", "", 4), c.expected);
    EXPECT_TRUE(s.errors.empty());
  }
}

TEST(ScheduleStore, NameEventReturnsWhatItComposedBeforeAnError) {
  Scheduler s;
  s.schedule.ScheduleFile = s.ini;
  s.Write("[Event1]\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\nLastRun=never\r\n");
  // LastRun=never raises inside NameEvent, but the text built up to that point is still returned.
  EXPECT_EQ(s.schedule.NameEvent("qv", "START(A.MIS)", 1), "Daily at 10:30 PM run qv START(A.MIS)");
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0].procedure, "FUNCTION NAMEEVENT");
  s.Write("[Event1]\r\nFrequency=MONTHLY\r\nStartDate=someday\r\n");
  // A bad StartDate under MONTHLY fails before anything is composed, so the result is empty.
  EXPECT_EQ(s.schedule.NameEvent("qv", "", 1), "");
  EXPECT_EQ(s.errors.size(), 2u);
}

}  // namespace
}  // namespace qv
