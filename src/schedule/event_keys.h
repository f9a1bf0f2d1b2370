// The schedule file's sections and keys, and what each reader takes for a key
// the file does not hold. Every read and write of the schedule file names its
// section, key and default from here, so a reader's default is written once
// and the readers' differences stand side by side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/services.h"
#include "runtime/date.h"

namespace qv {

// ---- Sections ------------------------------------------------------------------

inline constexpr std::string_view kGlobals = "Globals";
// One key per listed event, "Event" N, whose value is the event's description.
inline constexpr std::string_view kEventListSection = "EventList";
// "Event" + n: the section of event n, and its key under "EventList".
std::string EventSection(int n);

// ---- Keys ----------------------------------------------------------------------

namespace keys {
// [Globals]
inline constexpr std::string_view kMaxEventID = "MaxEventID";  // the highest number handed out
inline constexpr std::string_view kMissionPathDefault = "MissionPathDefault";
// [Event N]: what the scheduler starts and when.
inline constexpr std::string_view kProgram = "Program";
inline constexpr std::string_view kCommandLine = "CommandLine";
inline constexpr std::string_view kFrequency = "Frequency";
inline constexpr std::string_view kStartTime = "StartTime";
inline constexpr std::string_view kStartDate = "StartDate";
inline constexpr std::string_view kLastRun = "LastRun";
// [Event N]: what only the event editor reads back.
inline constexpr std::string_view kMissionList = "MissionList";
inline constexpr std::string_view kClose = "Close";
inline constexpr std::string_view kMinimized = "Minimized";
inline constexpr std::string_view kHangup = "Hangup";
inline constexpr std::string_view kOverride = "Override";
inline constexpr std::string_view kRetryTimes = "RetryTimes";
inline constexpr std::string_view kRetryWait = "RetryWait";
}  // namespace keys

// The "LastRun" of an event that has not run since it was saved.
inline constexpr std::string_view kNeverRan = "0";

// ---- Each reader's defaults ----------------------------------------------------
// A default worked out at the read (the current moment, a folder) is a
// function below the lists; each reader's list names it.

// Every reader of [Globals] and [EventList]: no MaxEventID is 0 (no event);
// an event the list does not name has no description, which is no event.
namespace list_default {
inline constexpr std::string_view kMaxEventID = "0";
inline constexpr std::string_view kDescription = "";
}  // namespace list_default

// The scheduler's load (LoadEvent: the tick's table, qvschedctl, the event
// editor's check before a save). "StartDate": the moment the load stands at
// (LoadMoment::text).
namespace load_default {
inline constexpr std::string_view kProgram = "";
inline constexpr std::string_view kCommandLine = "";
// Not NameEvent's "": the load has always started an event stored without a
// frequency daily, while its description, written by NameEvent, names no
// schedule ("08:12:55 AM run ..."). Both are what existing schedules and
// their lists show; neither changes to match the other.
inline constexpr std::string_view kFrequency = "DAILY";
inline constexpr std::string_view kStartTime = "";
inline constexpr std::string_view kLastRun = kNeverRan;
}  // namespace load_default

// NameEvent, the description the list shows. "StartDate": DefaultStartDate.
namespace describe_default {
inline constexpr std::string_view kFrequency = "";  // no schedule words (see load_default)
inline constexpr std::string_view kStartTime = "";
inline constexpr std::string_view kLastRun = kNeverRan;
}  // namespace describe_default

// The event editor (frmScheduleEvent). "Program": DefaultProgram;
// [Globals] "MissionPathDefault": the schedule's folder.
namespace event_editor_default {
// The caption shows a stored "0" as it is, and nothing for no value.
inline constexpr std::string_view kLastRun = "";
inline constexpr std::string_view kCommandLine = "";
inline constexpr std::string_view kMissionList = "";
inline constexpr std::string_view kClose = "0";
inline constexpr std::string_view kMinimized = "0";
inline constexpr std::string_view kHangup = "0";
inline constexpr std::string_view kOverride = "0";
inline constexpr std::string_view kRetryTimes = "";
inline constexpr std::string_view kRetryWait = "";
}  // namespace event_editor_default

// The time editor (frmScheduleTime). "StartTime": DefaultStartTime;
// "StartDate": DefaultStartDate.
namespace time_editor_default {
// Matches no frequency, so the editor offers its first option.
inline constexpr std::string_view kFrequency = "";
}  // namespace time_editor_default

// "StartDate" for NameEvent and the time editor: the current date and time in
// the default text form.
std::string DefaultStartDate(Services& s);
// "StartTime" for the time editor: the current time as "HH:MM AMPM".
std::string DefaultStartTime(Services& s);
// "Program" for the event editor: qv.exe in `product_folder`.
std::string DefaultProgram(const std::string& product_folder);

// ---- MaxEventID ------------------------------------------------------------------

// The value of "MaxEventID" as stored.
struct MaxEventID {
  std::string text;

  // The number, as the scheduler converts it: raises 13 for a text that is no
  // number and 6 for one beyond 16 bits.
  int16_t Value() const;
  // The highest event number a load walks to; nothing when the text is no
  // number from 0 to 32767, which loads no event.
  std::optional<int16_t> Usable() const;
  // "Globals: MaxEventID "x" is not a number from 0 to 32767": what the
  // scheduler and qvschedctl say of a text Usable refuses.
  std::string Problem() const;
};

// Reads "MaxEventID" of `file` (one ReadINI, default "0").
MaxEventID ReadMaxEventID(Services& s, const std::string& file);

// ---- LastRun ---------------------------------------------------------------------
// Written as "mm/dd/yyyy hh:mm:ss" with these very separators whatever the
// regional settings, so that it reads back month first under any of them.

// The stored form of the start at `when`.
std::string LastRunText(Services& s, DateValue when);
// The moment a stored "LastRun" names; kNeverRan gives 0. Raises like CDate
// for a text that is no date. Years left out are `current_year`, or the
// current one.
DateValue ParseLastRun(Services& s, std::string_view text, int current_year);
DateValue ParseLastRun(Services& s, std::string_view text);

}  // namespace qv
