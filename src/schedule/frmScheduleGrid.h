// frmScheduleGrid: the main window. It lists the scheduled events, carries
// the event commands and the tick timer that starts due events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/services.h"
#include "forms/form.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/start_history.h"

namespace qv {

class frmScheduleGrid : public forms::Form {
 public:
  // `command_line` is the program's own command line (for "DESIGNMODE").
  frmScheduleGrid(Services& services, ScheduleGlobal& schedule, std::string command_line);
  // Records the scheduler's stop in the start history when Form_Load recorded its start.
  ~frmScheduleGrid() override;

  forms::Label ScheduledLabel{*this, "ScheduledLabel"};
  forms::ListBox EventList{*this, "EventList"};
  forms::CommandButton NewEventButton{*this, "NewEventButton"};
  forms::CommandButton ModifyEventButton{*this, "ModifyEventButton"};
  forms::CommandButton DeleteEventButton{*this, "DeleteEventButton"};
  forms::Label StartupLabel{*this, "StartupLabel"};
  forms::Timer TickTimer{*this, "TickTimer"};

  void Form_Load();
  // Tells, once at the start, what would otherwise go unseen: a schedule file
  // that cannot be used or that other users may change, and regional
  // settings that cannot be used. Removes what interrupted saves left first.
  void CheckScheduleFile();
  void Form_Resize();
  // Answers true to cancel the close (the window is minimised instead).
  bool Form_QueryUnload();
  void SetupEventList();
  // SetupEventList after a change from outside (or, `requested`, on the
  // user's request), keeping the selected event selected.
  void ReloadEventList(bool requested = false);
  void TickTimer_Timer();

  // The list commands. Each switches the tick timer off while it works;
  // New and Modify open a fresh event editor and rebuild the list after it.
  void NewEventButton_Click();
  void ModifyEventButton_Click();
  void EventList_DblClick();
  // Removes the selected event from the file and the list and makes its
  // record never due again; asks nothing.
  void DeleteEventButton_Click();
  // Starts one due event and records the start. Errors go to the caller.
  void RunEvent(EventType& ThisEvent);

  // What a start reports, by the shell's result code; null for codes that
  // count as a successful start.
  static const char* LaunchErrorMessage(uint32_t result);

  // Told of every event that started, after its start was recorded (the
  // headless front-end reports starts on standard output).
  std::function<void(const EventType&)> OnEventStarted;
  // Told after the schedule was loaded again because its file changed
  // (false) or because the user asked (true).
  std::function<void(bool requested)> OnReloaded;
  // Told at the start, once, of the events whose window passed while the
  // scheduler was not running, one line each (the headless front-end writes
  // them on standard error). Without it they are named in one message.
  std::function<void(const std::vector<std::string>& lines)> OnMissedStarts;

 private:
  // Ends the tick's batch of start writes with one save of the schedule.
  void SaveStarts(platform::ProfileBatch& batch);
  void SetCaptionClock();
  // Records and names the starts missed since the scheduler was last seen
  // running (`seen`); starts none of them.
  void NameMissedStarts(const SchedulerLastSeen& seen);
  // One record of the start history of the schedule; the event's fields
  // and its list description come from `event` when given.
  void RecordHistory(HistoryKind kind, const EventType* event, int code = 0, std::string text = "");
  HistoryRecord EventRecord(HistoryKind kind, const EventType* event);
  // An "ended" record for every program of ours that ended since the last
  // tick; never waits for one.
  void RecordEnds();

  Services& s_;
  ScheduleGlobal& schedule_;
  std::string command_line_;
  StartHistory history_{s_};
  bool scheduler_recorded_ = false;
  // The "started" records of programs still running, by process id: their
  // "ended" records repeat the event's fields.
  std::unordered_map<std::string, HistoryRecord> running_;
};

}  // namespace qv
