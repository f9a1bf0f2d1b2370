// The schedule file's keys as their readers take them: the stored form of
// "LastRun", which must read back as the same moment under any regional
// settings (they may change between a start and the next load), and the
// defaults in which two readers differ.
#include "schedule/event_keys.h"

#include <string>

#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::At;
using qv::testing::Scheduler;

TEST(EventKeys, LastRunReadsBackUnderEverySetting) {
  RegionalSettings day_first;
  day_first.short_date = "dd.MM.yyyy";
  day_first.date_separator = ".";
  day_first.time_separator = ".";
  day_first.time_format = "HH.mm.ss";
  day_first.am = day_first.pm = "";
  RegionalSettings two_digit_year;
  two_digit_year.short_date = "d/M/yy";
  const struct {
    const char* name;
    RegionalSettings settings;
  } settings[] = {
      {"United States", RegionalSettings::UnitedStates()},
      {"day first, dots", day_first},
      {"day first, two-digit year", two_digit_year},
  };
  const DateValue moments[] = {At(1998, 12, 7, 22, 29, 59), At(2001, 3, 4, 9, 5, 0),
                               At(2000, 2, 29, 0, 0, 1)};
  for (const auto& written : settings) {
    for (const auto& read : settings) {
      for (const DateValue moment : moments) {
        SCOPED_TRACE(std::string(written.name) + " -> " + read.name);
        Scheduler s;
        s.services.regional = written.settings;
        const std::string text = LastRunText(s.services, moment);
        EXPECT_EQ(text.size(), std::string("mm/dd/yyyy hh:mm:ss").size()) << text;
        s.services.regional = read.settings;
        EXPECT_EQ(ParseLastRun(s.services, text), moment) << text;
      }
    }
  }
  Scheduler s;
  EXPECT_EQ(LastRunText(s.services, At(1998, 12, 7, 22, 29, 59)), "12/07/1998 22:29:59");
  EXPECT_EQ(ParseLastRun(s.services, kNeverRan), 0);
}

// The two readers' defaults differ on purpose: a schedule written without a
// frequency has always started daily and always been described without one.
TEST(EventKeys, AnEventWithoutAFrequencyStartsDailyAndIsDescribedWithoutOne) {
  Scheduler s;
  s.schedule.ScheduleFile = s.ini;
  s.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=e\r\n"
          "[Event1]\r\nProgram=/bin/true\r\nStartTime=8:12:55 AM\r\n");
  s.schedule.FillListWithEvents(s.grid.EventList, true);
  ASSERT_EQ(s.schedule.EventCount(), 1);
  EXPECT_EQ(s.schedule.Event(1).Frequency, "DAILY");
  EXPECT_EQ(s.schedule.NameEvent("/bin/true", "", 1), "8:12:55 AM run /bin/true ");
  EXPECT_TRUE(s.errors.empty());
}

}  // namespace
}  // namespace qv
