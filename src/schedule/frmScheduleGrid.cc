#include "schedule/frmScheduleGrid.h"

#include <cmath>

#include "runtime/ascii.h"
#include "runtime/convert.h"
#include "schedule/due_rules.h"
#include "schedule/frmScheduleEvent.h"
#include "schedule/missed_starts.h"
#include "schedule/schedule_location.h"
#include "schedule/schedule_file.h"
#include "schedule/stored_event.h"
#include "stayrix/traced.h"

namespace qv {
namespace {

constexpr const char* kModule = "frmScheduleGrid";
constexpr const char* kCaptionPrefix = "Quorvex Scheduler:  ";
// How long a load after a change waits for another writer's edit lock: far
// less than a start's window, far more than an edit takes.
constexpr int kReloadLockWaitMs = 500;

// The current date and time to the whole second.
DateValue WholeSeconds(DateValue now) {
  const DateParts p = SplitDate(now);
  return *MakeDate(p.year, p.month, p.day, p.hour, p.minute, p.second);
}

}  // namespace

frmScheduleGrid::frmScheduleGrid(Services& services, ScheduleGlobal& schedule,
                                 std::string command_line)
    : Form("frmScheduleGrid"), s_(services), schedule_(schedule), command_line_(std::move(command_line)) {
  SetCaption("Quorvex Scheduler");
  ReportSize(7368 + frame_width, 3120 + frame_height, 7368, 3120);
  ScheduledLabel.SetCaption("Currently Scheduled Mission Events to Run:*");
  ScheduledLabel.Move(216, 108, 5136, 192);
  ScheduledLabel.SetTabIndex(0);
  EventList.Move(192, 360, 6996, 1200);
  EventList.SetTabIndex(1);
  NewEventButton.SetCaption("Schedule &New Event...");
  NewEventButton.Move(612, 1872, 1812, 444);
  NewEventButton.SetTabIndex(2);
  ModifyEventButton.SetCaption("&Modify Event...");
  ModifyEventButton.Move(2664, 1872, 1812, 444);
  ModifyEventButton.SetTabIndex(3);
  DeleteEventButton.SetCaption("&Delete Event");
  DeleteEventButton.Move(4608, 1872, 1812, 444);
  DeleteEventButton.SetTabIndex(4);
  StartupLabel.SetCaption(
      "* Place Schedule Agent in your Startup Group to run each time Windows loads.");
  StartupLabel.Move(612, 2520, 6132, 228);
  StartupLabel.SetTabIndex(5);
  TickTimer.SetInterval(1000);
  TickTimer.SetEnabled(true);
  // A start this scheduler recorded before it died counts as made.
  schedule_.CountRecordedStarts = true;

  Load = [this] { Form_Load(); };
  Resize = [this] { Form_Resize(); };
  QueryUnload = [this] { return Form_QueryUnload(); };
  TickTimer.TimerEvent = [this] { TickTimer_Timer(); };
  NewEventButton.Click = [this] { NewEventButton_Click(); };
  ModifyEventButton.Click = [this] { ModifyEventButton_Click(); };
  EventList.DblClick = [this] { EventList_DblClick(); };
  DeleteEventButton.Click = [this] { DeleteEventButton_Click(); };
}

frmScheduleGrid::~frmScheduleGrid() {
  if (!scheduler_recorded_) return;
  schedule_.OnLoadStopped = nullptr;
  // The window is gone: a history that fails only now is not worth a box.
  HistoryRecord record;
  record.kind = HistoryKind::kSchedulerStopped;
  record.text = schedule_.ScheduleFile;
  history_.Record(schedule_.ScheduleFile, std::move(record), false);
}

void frmScheduleGrid::RecordHistory(HistoryKind kind, const EventType* event, int code, std::string text) {
  HistoryRecord record = EventRecord(kind, event);
  record.code = code;
  record.text = std::move(text);
  history_.Record(schedule_.ScheduleFile, std::move(record));
}

HistoryRecord frmScheduleGrid::EventRecord(HistoryKind kind, const EventType* event) {
  HistoryRecord record;
  record.kind = kind;
  if (event) {
    record.event = event->EventID;
    record.program = event->Program;
    record.command_line = event->CommandLine;
    for (int i = 0; i < EventList.ListCount(); ++i)
      if (EventList.ItemData(i) == event->EventID) record.description = EventList.List(i);
  }
  return record;
}

void frmScheduleGrid::RecordEnds() {
  for (const platform::ProgramEnd& end : s_.platform.TakeEndedPrograms()) {
    HistoryRecord record;
    if (auto it = running_.find(end.process_id); it != running_.end()) {
      record = std::move(it->second);
      running_.erase(it);
    }
    record.when = 0;  // now
    record.replaces.reset();
    DescribeEnd(end, record);
    history_.Record(schedule_.ScheduleFile, std::move(record));
  }
}

void frmScheduleGrid::SetCaptionClock() { SetCaption(kCaptionPrefix + s_.DateText(s_.Now())); }

void frmScheduleGrid::Form_Load() {
  stayrix::Traced(s_.kit, kModule, "SUB FORM_LOAD", "()", [&] {
    SetCaptionClock();
    if (command_line_.find("DESIGNMODE") != std::string::npos) s_.kit.Disable();
    // The platform fills a buffer of 127 NUL characters; a longer folder leaves it empty.
    std::string buffer = s_.platform.WindowsDirectory();
    if (buffer.size() >= 127) buffer.clear();
    buffer.resize(127, '\0');
    schedule_.WindowsDir =
        std::string(TrimBlanks(s_.common.ReplaceString(buffer, std::string(1, '\0'), "", true)));
    // qvsched chooses the file once at start and hands it in; a form loaded
    // without one takes the default that every program of the system shares.
    if (schedule_.ScheduleFile.empty())
      schedule_.ScheduleFile = DefaultScheduleFile(s_.platform, s_.platform.ExeBaseName());
    CheckScheduleFile();
    // Read before this run adds its own start: when the scheduler last ran.
    const SchedulerLastSeen seen =
        ReadSchedulerLastSeen(s_.platform, HistoryFileFor(s_.platform, schedule_.ScheduleFile));
    // Every start of the scheduler, and every load of its that stops at an
    // event, leaves its line in the start history.
    RecordHistory(HistoryKind::kSchedulerStarted, nullptr, 0, schedule_.ScheduleFile);
    scheduler_recorded_ = true;
    schedule_.OnLoadStopped = [this](int n, const std::string& description, const EventProblem& p) {
      HistoryRecord record;
      record.kind = HistoryKind::kLoadStopped;
      record.event = n;
      record.description = description;
      record.code = p.error;
      record.text = p.key + " \"" + p.value + "\" " + p.what;
      history_.Record(schedule_.ScheduleFile, std::move(record));
    };
    SetupEventList();
    NameMissedStarts(seen);
  });
}

void frmScheduleGrid::NameMissedStarts(const SchedulerLastSeen& seen) {
  // No catching up: a window that passed stays passed, but it is said once.
  if (!schedule_.TableAllocated()) return;
  std::vector<const EventType*> records;
  records.reserve(static_cast<size_t>(schedule_.EventCount()));
  for (int i = 1; i <= schedule_.EventCount(); ++i) records.push_back(&schedule_.Event(i));
  const std::vector<MissedStart> missed =
      FindMissedStarts(records, seen.known ? std::optional<DateValue>(seen.when) : std::nullopt, s_.Now());
  if (missed.empty()) return;
  std::vector<HistoryRecord> history;
  std::vector<std::string> lines;
  history.reserve(missed.size());
  lines.reserve(missed.size());
  for (const MissedStart& m : missed) {
    // The list holds the table's events in its order, from its first item.
    const int item = static_cast<int>(m.index);
    const bool listed = item < EventList.ListCount() && EventList.ItemData(item) == m.event->EventID;
    history.push_back(MissedStartRecord(m, listed ? EventList.List(item) : std::string()));
    lines.push_back(MissedStartText(s_, m));
  }
  history_.RecordAll(schedule_.ScheduleFile, std::move(history));
  if (OnMissedStarts) {
    OnMissedStarts(lines);
    return;
  }
  constexpr size_t kNamed = 10;  // a box of thousands of lines helps nobody
  std::string text = "Missed while the scheduler was not running (they start again at their next time):";
  for (size_t i = 0; i < lines.size() && i < kNamed; ++i) text += "\n" + lines[i];
  if (lines.size() > kNamed)
    text += "\nand " + std::to_string(lines.size() - kNamed) + " more (qvschedctl history names them all).";
  s_.Warning(text);
}

void frmScheduleGrid::CheckScheduleFile() {
  const std::string& file = schedule_.ScheduleFile;
  // Only this scheduler writes the file (its lock keeps out a second one):
  // a save's temporary file nobody holds was left by one that died.
  s_.platform.RemoveStaleTemporaries(file);
  const platform::FileCheck check = s_.platform.CheckFile(file);
  if (const std::string unusable = UnusableScheduleText(file, check); !unusable.empty())
    s_.Warning(unusable + ": no event is loaded.");
  if (const std::string open = OpenScheduleText(file, check); !open.empty()) s_.Warning(open);
  if (!s_.regional_problems.empty()) {
    std::string text = "Regional settings that cannot be used give way to their defaults:";
    for (const std::string& p : s_.regional_problems) text += "\n" + p;
    s_.Warning(text);
  }
}

void frmScheduleGrid::SetupEventList() {
  stayrix::Traced(s_.kit, kModule, "SUB SETUPEVENTLIST", "()", [&] {
    schedule_.FillListWithEvents(EventList, true);
    const bool any = EventList.ListCount() > 0;
    ModifyEventButton.SetEnabled(any);
    DeleteEventButton.SetEnabled(any);
  });
}

void frmScheduleGrid::ReloadEventList(bool requested) {
  // The selection stays on its event where the event is still listed.
  const int selected = EventList.ListIndex();
  const int32_t event = selected >= 0 ? EventList.ItemData(selected) : 0;
  // A folder or a pipe put in the file's place takes every event away: say so.
  const std::string& file = schedule_.ScheduleFile;
  if (const std::string unusable = UnusableScheduleText(file, s_.platform.CheckFile(file)); !unusable.empty())
    s_.Warning(unusable + ": no event is loaded.");
  SetupEventList();
  for (int i = 0; event > 0 && i < EventList.ListCount(); ++i) {
    if (EventList.ItemData(i) == event) {
      EventList.SetListIndex(i);
      break;
    }
  }
  if (OnReloaded) OnReloaded(requested);
}

void frmScheduleGrid::Form_Resize() {
  stayrix::Traced(s_.kit, kModule, "SUB FORM_RESIZE", "()", [&] {
    if (GetWindowState() == forms::WindowState::kMinimized) return;
    // Too small: the window takes the least size, which reports a new resize.
    if (Height() < 2460) {
      SetSize(Width(), 2460);
      return;
    }
    if (Width() < 6000) {
      SetSize(6000, Height());
      return;
    }
    StartupLabel.SetTop(ScaleHeight() - 360);
    const int top = StartupLabel.Top() - 560;
    const double row = NewEventButton.Width() + 140 + ModifyEventButton.Width() + 140 +
                       DeleteEventButton.Width();
    // Centred on the outer width: rounded half to even, then halved without remainder.
    NewEventButton.Move(CLng(Width() - row) / 2, top, NewEventButton.Width(), NewEventButton.Height());
    ModifyEventButton.Move(NewEventButton.Left() + NewEventButton.Width() + 140, top,
                           ModifyEventButton.Width(), ModifyEventButton.Height());
    DeleteEventButton.Move(ModifyEventButton.Left() + ModifyEventButton.Width() + 140, top,
                           DeleteEventButton.Width(), DeleteEventButton.Height());
    EventList.Move(EventList.Left(), EventList.Top(), ScaleWidth() - 2 * EventList.Left(),
                   NewEventButton.Top() - 120 - EventList.Top());
  });
}

bool frmScheduleGrid::Form_QueryUnload() {
  // No trace frame and no error handler of its own.
  if (EventList.ListCount() == 0) return false;
  forms::MsgAnswer answer = s_.ui.MsgBox(
      "Closing Scheduler will prevent it from running your scheduled events.  Shall I minimize "
      "program instead?",
      forms::MsgButtons::kYesNo, forms::MsgIcon::kQuestion, "Confirm");
  if (answer != forms::MsgAnswer::kYes) return false;
  SetWindowState(forms::WindowState::kMinimized);
  return true;
}

void frmScheduleGrid::TickTimer_Timer() {
  stayrix::Traced(s_.kit, kModule, "SUB TICKTIMER_TIMER", "()", [&] {
    SetCaptionClock();
    RecordEnds();
    // Another program's change (a text editor, qvschedctl, a backup put
    // back) or a request to load again is taken in before anything is
    // judged due: an event it makes due starts in this window, and one it
    // removes or moves no longer starts from its old record.
    if (const bool requested = s_.platform.TakeReloadRequest(); requested || schedule_.ChangedSinceLoad()) {
      // Another writer of ours (qvschedctl, say) may be half way through an
      // event, key by key: the load waits a moment for its edit lock, so it
      // never takes in a half-written event. Without the lock (held all that
      // time, or no place for it) it loads all the same.
      const auto lock = s_.platform.LockScheduleForEditWithin(schedule_.ScheduleFile, kReloadLockWaitMs);
      ReloadEventList(requested);
    }
    if (!schedule_.TableAllocated()) return;
    TickTimer.SetEnabled(false);
    DateValue now = s_.Now();
    const DateValue tick_time = TimePart(WholeSeconds(now));
    const int n = schedule_.EventCount();
    {
      // The starts' writes (each LastRun and description) reach the file
      // together when the tick ends: one save of the file per tick, not two
      // per start, so a burst of starts in a large schedule stays within
      // its window. Until then the records and the list hold them.
      platform::ProfileBatch batch(s_.platform, schedule_.ScheduleFile);
      // A start changes only its own record, but a message box lets other
      // events run meanwhile: stay within the table as it stands.
      bool started = false;
      for (int i = 1; i <= n && i <= schedule_.EventCount(); ++i) {
        EventType& record = schedule_.Event(i);
        if (!IsDue(record, tick_time, now)) continue;
        RunEvent(record);
        started = true;
        // Only a start takes time (a message box can hold it): read the clock again after one.
        now = s_.Now();
      }
      // A tick that started nothing has nothing to save, and takes neither
      // the file's stamp nor its edit lock: that is nearly every second.
      if (started) SaveStarts(batch);
    }
    TickTimer.SetEnabled(true);
  });
}

void frmScheduleGrid::SaveStarts(platform::ProfileBatch& batch) {
  // What the file was before the save: it counts as loaded when no other
  // program changed it since the last load (see AdoptOwnSave). A save that
  // fails is one error for the tick's starts, which stay made: their records
  // keep the time, so none starts again.
  const platform::FileStamp before = schedule_.Stamp();
  {
    const auto lock = schedule_.LockForEdit();
    if (!s_.common.SaveINI(schedule_.ScheduleFile, batch)) return;
  }
  schedule_.AdoptOwnSave(before);
}

void frmScheduleGrid::NewEventButton_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB NEWEVENTBUTTON_CLICK", "()", [&] {
    TickTimer.SetEnabled(false);
    // The number is used up at once, also when the editor is cancelled, so
    // that no number is ever handed out twice.
    int16_t n;
    bool numbered;
    {
      // Read and raised under one lock: two writers of ours never hand out one number.
      const auto lock = schedule_.LockForEdit();
      n = CInt(ReadMaxEventID(s_, schedule_.ScheduleFile).Value() + 1.0);
      numbered = s_.common.WriteINI(schedule_.ScheduleFile, kGlobals, keys::kMaxEventID, std::to_string(n));
    }
    // A number the file did not take could be handed out again, and the
    // editor's saves would meet the same refusal: the command stops here,
    // after the one report of the refused write, with nothing changed. The
    // scheduler goes on starting events.
    if (!numbered) {
      TickTimer.SetEnabled(true);
      return;
    }
    {
      frmScheduleEvent editor(s_, schedule_);
      editor.Init(n);
    }
    SetupEventList();
    TickTimer.SetEnabled(true);
    SetCaptionClock();
  });
}

void frmScheduleGrid::ModifyEventButton_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB MODIFYEVENTBUTTON_CLICK", "()", [&] {
    TickTimer.SetEnabled(false);
    const int selected = EventList.ListIndex();
    if (selected >= 0) {
      frmScheduleEvent editor(s_, schedule_);
      editor.Init(static_cast<int16_t>(EventList.ItemData(selected)));
    }
    SetupEventList();
    EventList.SetListIndex(selected);
    TickTimer.SetEnabled(true);
    SetCaptionClock();
  });
}

void frmScheduleGrid::EventList_DblClick() {
  stayrix::Traced(s_.kit, kModule, "SUB EVENTLIST_DBLCLICK", "()", [&] { ModifyEventButton_Click(); });
}

void frmScheduleGrid::DeleteEventButton_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB DELETEEVENTBUTTON_CLICK", "()", [&] {
    TickTimer.SetEnabled(false);
    const int selected = EventList.ListIndex();
    if (selected >= 0) {
      const int32_t n = EventList.ItemData(selected);
      const std::string section = EventSection(n);
      bool unlisted;
      {
        const auto lock = schedule_.LockForEdit();
        const platform::FileStamp before = schedule_.Stamp();
        // The event's key goes first: once it is gone the event is deleted,
        // and a section the file then refuses to remove is left inert, as a
        // cancelled new event's is. The other way round a refusal would
        // leave the event listed without its keys.
        unlisted = s_.common.WriteINI(schedule_.ScheduleFile, kEventListSection, section, Text::Absent());
        if (unlisted) s_.common.WriteINI(schedule_.ScheduleFile, section, Text::Absent(), Text::Absent());
        // No load follows: the next tick must not take our own removal for another's change.
        schedule_.AdoptOwnSave(before);
      }
      // A refused removal has been reported; the event stays, listed and due,
      // as the file still holds it.
      if (!unlisted) {
        TickTimer.SetEnabled(true);
        return;
      }
      EventList.RemoveItem(selected);
      // The table is not rebuilt here: the record is made one that can never
      // come due, so the event stops at once.
      for (int i = 1; i <= schedule_.EventCount(); ++i) {
        EventType& record = schedule_.Event(i);
        if (record.EventID == n) {
          MakeNeverDue(record);
          break;
        }
      }
    }
    TickTimer.SetEnabled(true);
  });
}

void frmScheduleGrid::RunEvent(EventType& ThisEvent) {
  stayrix::TracedNoHandler(s_.kit, kModule, "SUB RUNEVENT", "(ThisEvent=<EventType>)", [&] {
    const std::string section = EventSection(ThisEvent.EventID);
    // The start is made once: the record and every later load keep its time
    // even when the file cannot take it. Answers whether the file took it.
    auto record_start = [&] {
      const DateValue previous = ThisEvent.LastRun;
      ThisEvent.LastRun = WholeSeconds(s_.Now());
      schedule_.RecordStart(ThisEvent.EventID, previous, ThisEvent.LastRun);
      const auto lock = schedule_.LockForEdit();
      return s_.common.WriteINI(schedule_.ScheduleFile, section, keys::kLastRun,
                                LastRunText(s_, ThisEvent.LastRun));
    };
    if (s_.common.MyDir(ThisEvent.Program).empty()) {
      RecordHistory(HistoryKind::kFailed, &ThisEvent, platform::kShellFileNotFound,
                    "Program Not Found: " + ThisEvent.Program + " is an invalid file.");
      s_.ui.MsgBox(ThisEvent.Program + "\nis an invalid file. Please check and try again.",
                   forms::MsgButtons::kOK, forms::MsgIcon::kCritical, "Program Not Found");
      // Taken after the box, which may stay up a long time: see below.
      const platform::FileStamp before = schedule_.Stamp();
      record_start();
      schedule_.AdoptOwnSave(before);
      return;
    }
    // A copy: a box lets events run, and a load among them would replace the list.
    if (const std::vector<std::string>* listed = schedule_.StartWarnings(ThisEvent.EventID))
      for (const std::string& w : std::vector<std::string>(*listed)) s_.Warning(section + ": " + w);
    // The new process leaves a mark just before the program takes it over,
    // which stands for the start until its record below is written.
    const std::string mark =
        history_.StartMark(schedule_.ScheduleFile, ThisEvent.EventID, ThisEvent.LastRun, WholeSeconds(s_.Now()));
    if (!mark.empty()) s_.platform.MarkNextStart(mark);
    const uint32_t result = s_.platform.ShellExecute(ThisEvent.Program, ThisEvent.CommandLine,
                                                     schedule_.ScheduleFolder());
    s_.platform.MarkNextStart("");
    auto remove_mark = [&] {
      if (!mark.empty()) s_.platform.RemoveFile(mark);
    };
    // The opener's own words belong to this event, and may say why it failed.
    std::string said = s_.platform.TakeOpenerMessages();
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
      said.pop_back();
    if (!said.empty()) s_.Warning(section + ": the opener said: " + said);
    if (const char* message = LaunchErrorMessage(result)) {
      remove_mark();
      RecordHistory(HistoryKind::kFailed, &ThisEvent, static_cast<int>(result),
                    said.empty() ? message : std::string(message) + " The opener said: " + said);
      s_.ui.MsgBox("Error running " + ThisEvent.Program + "\n" + message, forms::MsgButtons::kOK,
                   forms::MsgIcon::kExclamation, "Shell Error");
      return;
    }
    // The start is on the disk before its last run is written, with the
    // last run it replaces: a scheduler that dies between the two finds it
    // on its next load and does not start the event again.
    HistoryRecord started = EventRecord(HistoryKind::kStarted, &ThisEvent);
    started.process_id = s_.platform.TakeStartedProcess();
    started.replaces = ThisEvent.LastRun;
    if (!started.process_id.empty()) running_[started.process_id] = started;
    history_.Record(schedule_.ScheduleFile, std::move(started));
    remove_mark();
    // What the file was just before our writes: they count as loaded when
    // no other program changed it since the last load (see AdoptOwnSave).
    const platform::FileStamp before = schedule_.Stamp();
    const bool recorded = record_start();
    if (OnEventStarted) OnEventStarted(ThisEvent);
    // A file that refused the start's time refuses its description too: one
    // error for the start is enough, and the list has nothing new to show.
    if (!recorded) {
      schedule_.AdoptOwnSave(before);
      return;
    }
    const std::string description =
        schedule_.NameEvent(ThisEvent.Program, ThisEvent.CommandLine, ThisEvent.EventID);
    {
      const auto lock = schedule_.LockForEdit();
      s_.common.WriteINI(schedule_.ScheduleFile, kEventListSection, section, description);
    }
    // Only this event changed: its record holds the start already, and its
    // item takes the description read back as a load reads it. Loading every
    // event again would make each start cost the whole schedule, and a burst
    // of starts outlast its window; a change by another program meanwhile
    // is still loaded whole, on the next tick.
    schedule_.AdoptOwnSave(before);
    for (int i = 0; i < EventList.ListCount(); ++i) {
      if (EventList.ItemData(i) == ThisEvent.EventID) {
        EventList.SetList(i, s_.common.ReadINI(schedule_.ScheduleFile, kEventListSection, section,
                                               list_default::kDescription));
        break;
      }
    }
  });
}

const char* frmScheduleGrid::LaunchErrorMessage(uint32_t result) {
  switch (result) {
    case 0: return "System was out of memory, executable file was corrupt, or relocations were invalid.";
    case 2: return "File was not found.";
    case 3: return "Path was not found.";
    case 5: return "Attempt was made to dynamically link to a task, or there was a sharing or network-protection error.";
    case 6: return "Library required separate data segments for each task.";
    case 8: return "There was insufficient memory to start the application.";
    case 10: return "Windows version was incorrect.";
    case 11: return "Executable file was invalid. Either it was not a Windows application or there was an error in the .EXE image.";
    case 12: return "Application was designed for a different operating system.";
    case 13: return "Application was designed for MS-DOS 4.0.";
    case 14: return "Type of executable file was unknown.";
    case 15: return "Attempt was made to load a real-mode application (developed for an earlier version of Windows).";
    case 16: return "Attempt was made to load a second instance of an executable file containing multiple data segments that were not marked read-only.";
    case 19: return "Attempt was made to load a compressed executable file. The file must be decompressed before it can be loaded.";
    case 20: return "Dynamic-link library (DLL) file was invalid. One of the DLLs required to run this application was corrupt.";
    case 21: return "Application requires Microsoft Windows 32-bit extensions.";
    case 31: return "There is no association for the specified file type or if there is no association for the specified action within the file type.  Please make sure you associate an HTM extension with the browser you wish to use with Quorvex.  In Windows 95 you can set this under 'My Computer' | View | Options | File Types.";
    default: return nullptr;  // 1, 4, 7, 9, 17, 18, 22-30 and every value above 31 count as started
  }
}

}  // namespace qv
