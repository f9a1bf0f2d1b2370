// frmScheduleEvent: the event editor, a modal dialog that edits one event's
// program, command line, Missions and options and, through the time editor,
// its schedule. Nothing is written until Finished; Cancel writes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "common/services.h"
#include "forms/common_dialog.h"
#include "forms/form.h"
#include "schedule/ScheduleGlobal.h"

namespace qv {

class frmScheduleEvent : public forms::Form {
 public:
  // Creates the dialog with its controls; runs Form_Initialize.
  frmScheduleEvent(Services& services, ScheduleGlobal& schedule);

  forms::Label Label1{*this, "Label1"};
  forms::TextBox ProgramText{*this, "ProgramText"};
  forms::CommandButton BrowseButton{*this, "BrowseButton"};
  forms::Label Label2{*this, "Label2"};
  forms::TextBox CommandLineText{*this, "CommandLineText"};
  forms::Label Label3{*this, "Label3"};
  forms::ListBox AllMissionList{*this, "AllMissionList"};
  forms::CommandButton ToRunButton{*this, "ToRunButton"};
  forms::CommandButton NotToRunButton{*this, "NotToRunButton"};
  forms::CommandButton BrowseMissionsButton{*this, "BrowseMissionsButton"};
  forms::Label Label4{*this, "Label4"};
  forms::ListBox RunMissionList{*this, "RunMissionList"};
  forms::Label PathLabel{*this, "PathLabel"};
  forms::Frame Frame1{*this, "Frame1"};
  forms::CheckBox CloseCheck{*this, "CloseCheck"};
  forms::CheckBox MinimizedCheck{*this, "MinimizedCheck"};
  forms::CheckBox HangupCheck{*this, "HangupCheck"};
  forms::CheckBox OverrideCheck{*this, "OverrideCheck"};
  forms::Label RetryLabel1{*this, "RetryLabel1"};
  forms::TextBox RetryTimesText{*this, "RetryTimesText"};
  forms::Label RetryLabel2{*this, "RetryLabel2"};
  forms::TextBox RetryWaitText{*this, "RetryWaitText"};
  forms::Label RetryLabel3{*this, "RetryLabel3"};
  forms::CommandButton TimeButton{*this, "TimeButton"};
  forms::CommandButton FinishedButton{*this, "FinishedButton"};
  forms::CommandButton CancelButton{*this, "CancelButton"};
  // The file-open dialog of the program browse; it keeps the file chosen
  // last for the life of this editor.
  forms::CommonDialog CMDialog;

  // Loads event `ThisEventIndex` from the schedule file, shows the dialog
  // modally and returns when it has closed (finished or cancelled).
  void Init(int16_t ThisEventIndex);
  // Writes every key of the event; false when a write did not take: the
  // file refused it (reported by WriteINI) or would read it otherwise. The
  // save stops there and the keys written before it are put back.
  bool SaveEventData();

  void Form_Initialize();
  void FinishedButton_Click();
  void CancelButton_Click();
  void TimeButton_Click();
  void BrowseButton_Click();
  void ProgramText_Change();
  void OverrideCheck_Click();

  // Mission lists.
  void FillAllMissionList(const std::string& FromPath);
  void AddToRunMissionList(const std::string& MissionName);
  void ToRunButton_Click();
  void NotToRunButton_Click();
  void AllMissionList_Click();
  void RunMissionList_Click();
  void AllMissionList_DblClick();
  void RunMissionList_DblClick();
  void BrowseMissionsButton_Click();

  // Command-line composer: each rewrites one word of CommandLineText.
  void PutMissionOnCommandLine();
  void RetryTimesText_Change();
  void RetryWaitText_Change();
  void CloseCheck_Click();
  void HangupCheck_Click();
  void MinimizedCheck_Click();

  int16_t EventNumber() const { return event_number_; }
  // The folder whose Missions the left list shows.
  const std::string& MissionFolder() const { return mission_folder_; }

 private:
  // The product's directory from its INI file, `fallback` when it names none.
  std::string ProductDirectory(const std::string& fallback);
  // Adds or removes one option word as its check box says.
  void PutOptionWord(const forms::CheckBox& box, const char* search, const char* append);

  Services& s_;
  ScheduleGlobal& schedule_;
  int16_t event_number_ = 0;
  std::string mission_folder_;
};

}  // namespace qv
