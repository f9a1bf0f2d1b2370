#include "schedule/frmScheduleEvent.h"

#include <algorithm>
#include <initializer_list>

#include "common/modBrowseForFolder.h"
#include "platform/profile_document.h"
#include "runtime/ascii.h"
#include "runtime/convert.h"
#include "runtime/date.h"
#include "schedule/frmScheduleTime.h"
#include "schedule/key_save.h"
#include "schedule/stored_event.h"
#include "stayrix/traced.h"

namespace qv {
namespace {

constexpr const char* kModule = "frmScheduleEvent";
constexpr const char* kPathCaption = "Mission Path: ";
constexpr const char* kFileNotFoundTitle = "Program File Not Found";
constexpr size_t kCommandLineLimit = 128;
// What a read of a key that is not there gives; no stored value reads so.
constexpr const char* kMissing = "\x01";

constexpr char kSep = platform::kPathSeparator;


std::string Padded(const std::string& text) { return " " + text + " "; }

// Removes the first bracketed word `word` (" START(" or " RETRY(", found
// without regard to case) from the padded text `s`. The word ends at the first
// ")" after it; one typed without any ")" after it ends at the next blank, so
// the text the user typed behind it survives. `keep_blank` leaves the blank in
// front of the word (removal for good), otherwise it goes with the word (the
// word is appended again).
void RemoveBracketed(std::string& s, std::string_view word, bool keep_blank) {
  const size_t at = UCase(s).find(word);
  if (at == std::string::npos) return;
  // The bracket that closes this one: a Mission named "Backup (2).MIS"
  // carries brackets of its own.
  size_t close = std::string::npos;
  for (size_t i = at + word.size(), depth = 1; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string::npos) close = s.find(')', at);
  const size_t end = close != std::string::npos ? close + 1 : s.find(' ', at + 1);
  const std::string rest = end == std::string::npos ? std::string() : s.substr(end);
  if (at == 0) {
    s = rest;
  } else {
    s = s.substr(0, keep_blank ? at + 1 : at) + rest;
  }
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

frmScheduleEvent::frmScheduleEvent(Services& services, ScheduleGlobal& schedule)
    : Form("frmScheduleEvent"), s_(services), schedule_(schedule) {
  SetCaption("Schedule Event");
  ReportSize(7980 + frame_width, 5496 + frame_height, 7980, 5496);

  struct Layout {
    forms::Control& control;
    const char* caption;
    int left, top, width, height, tab;
  };
  const Layout layout[] = {
      {Label1, "&Program to Run:", 180, 216, 3252, 264, 0},
      {ProgramText, nullptr, 180, 504, 5235, 300, 1},
      {BrowseButton, "&Browse", 5520, 504, 792, 324, 2},
      {Label2, "&Command Line Options:", 180, 936, 3000, 228, 3},
      {CommandLineText, nullptr, 180, 1188, 7620, 300, 4},
      {Label3, "&Missions to choose from:", 1008, 1692, 1992, 192, 5},
      {AllMissionList, nullptr, 180, 1980, 3216, 765, 6},
      {ToRunButton, "&>>", 3564, 2064, 732, 288, 7},
      {NotToRunButton, "&<<", 3564, 2424, 732, 288, 8},
      {BrowseMissionsButton, "Bro&wse", 180, 1620, 732, 324, 9},
      {Label4, "Missions to &Run:", 4428, 1692, 1920, 228, 10},
      {RunMissionList, nullptr, 4404, 1968, 3420, 780, 11},
      {PathLabel, nullptr, 180, 2880, 5316, 336, 25},
      {Frame1, "Quorvex Command Line Options", 900, 3240, 6135, 1410, 15},
      {CloseCheck, "C&lose on Completion", 180, 360, 2280, 264, 12},
      {MinimizedCheck, "Run Program Mi&nimized", 2040, 360, 2055, 270, 13},
      {HangupCheck, "&Hangup When Done", 4200, 360, 1815, 255, 14},
      {OverrideCheck, "&Override Mission retry settings with these settings:", 180, 684, 3972, 192, 16},
      {RetryLabel1, "Retry &failed engines", 180, 1044, 1452, 264, 17},
      {RetryTimesText, nullptr, 1680, 1005, 444, 288, 18},
      {RetryLabel2, "times, &waiting", 2280, 1050, 1005, 225, 19},
      {RetryWaitText, nullptr, 3360, 1005, 444, 288, 20},
      {RetryLabel3, "seconds each time.", 3888, 1056, 1452, 276, 21},
      {TimeButton, "Schedule &Time...", 1728, 4860, 1416, 408, 22},
      {FinishedButton, "&Finished", 3312, 4860, 1452, 408, 23},
      {CancelButton, "Cancel", 4884, 4860, 1452, 408, 24},
  };
  for (const Layout& l : layout) {
    if (l.caption) l.control.SetCaption(l.caption);
    l.control.Move(l.left, l.top, l.width, l.height);
    l.control.SetTabIndex(l.tab);
  }
  for (forms::Control* c : std::initializer_list<forms::Control*>{
           &CloseCheck, &MinimizedCheck, &HangupCheck, &OverrideCheck, &RetryLabel1,
           &RetryTimesText, &RetryLabel2, &RetryWaitText, &RetryLabel3})
    c->SetContainer(&Frame1);
  ToRunButton.SetEnabled(false);
  NotToRunButton.SetEnabled(false);
  CancelButton.Cancel = true;

  ProgramText.Change = [this] { ProgramText_Change(); };
  BrowseButton.Click = [this] { BrowseButton_Click(); };
  AllMissionList.Click = [this] { AllMissionList_Click(); };
  AllMissionList.DblClick = [this] { AllMissionList_DblClick(); };
  RunMissionList.Click = [this] { RunMissionList_Click(); };
  RunMissionList.DblClick = [this] { RunMissionList_DblClick(); };
  ToRunButton.Click = [this] { ToRunButton_Click(); };
  NotToRunButton.Click = [this] { NotToRunButton_Click(); };
  BrowseMissionsButton.Click = [this] { BrowseMissionsButton_Click(); };
  CloseCheck.Click = [this] { CloseCheck_Click(); };
  MinimizedCheck.Click = [this] { MinimizedCheck_Click(); };
  HangupCheck.Click = [this] { HangupCheck_Click(); };
  OverrideCheck.Click = [this] { OverrideCheck_Click(); };
  RetryTimesText.Change = [this] { RetryTimesText_Change(); };
  RetryWaitText.Change = [this] { RetryWaitText_Change(); };
  TimeButton.Click = [this] { TimeButton_Click(); };
  FinishedButton.Click = [this] { FinishedButton_Click(); };
  CancelButton.Click = [this] { CancelButton_Click(); };

  Form_Initialize();
}

std::string frmScheduleEvent::ProductDirectory(const std::string& fallback) {
  return s_.common.ReadINI(schedule_.WindowsDir + kSep + "quorvx.ini", "Application", "Path", fallback);
}

// ---- Creation, loading, enabling ---------------------------------------------

void frmScheduleEvent::Form_Initialize() {
  stayrix::Traced(s_.kit, kModule, "SUB FORM_INITIALIZE", "()", [&] {
    // The folder of the last save, kept as the path label showed it. Init
    // replaces both values set here: the list always opens on the
    // schedule's folder, which stands for the program's.
    std::string folder = s_.common.ReadINI(schedule_.ScheduleFile, kGlobals,
                                           keys::kMissionPathDefault, schedule_.ScheduleFolder());
    if (folder.starts_with(kPathCaption)) folder.erase(0, std::string_view(kPathCaption).size());
    if (folder.size() > 1 && platform::IsPathSeparator(folder.back())) folder.pop_back();
    mission_folder_ = folder;
    ProgramText.SetText(DefaultProgram(folder));
  });
}

void frmScheduleEvent::Init(int16_t ThisEventIndex) {
  stayrix::Traced(s_.kit, kModule, "SUB INIT",
                  stayrix::ArgText({{"ThisEventIndex", std::to_string(ThisEventIndex)}}), [&] {
    CommonModule& c = s_.common;
    const std::string& file = schedule_.ScheduleFile;
    event_number_ = ThisEventIndex;
    const std::string section = EventSection(event_number_);

    mission_folder_ = schedule_.ScheduleFolder();
    FillAllMissionList(mission_folder_);

    const std::string last_run = c.ReadINI(file, section, keys::kLastRun, event_editor_default::kLastRun);
    SetCaption(last_run.empty() ? "Schedule Event" : "Schedule Event - Last Run: " + last_run);

    // The control models raise the handlers from here on, as the user's
    // edits would: the program's change handler, each check box whose value
    // changes, each retry field whose text changes.
    ProgramText.SetText(c.ReadINI(file, section, keys::kProgram,
                                  DefaultProgram(ProductDirectory(schedule_.ScheduleFolder()))));
    // The stored line already carries its START word; it is not rebuilt.
    CommandLineText.SetText(
        c.ReadINI(file, section, keys::kCommandLine, event_editor_default::kCommandLine));
    // A value the read cut shows cut, and a save would store it so.
    for (const auto& [key, text] :
         {std::pair<std::string_view, forms::TextBox*>{keys::kProgram, &ProgramText},
          {keys::kCommandLine, &CommandLineText}})
      if (CutByRead(s_, file, section, key, text->Text()))
        s_.Warning(section + ": " + std::string(key) +
                   " is longer than 2,045 characters: only the first 2,045 are shown, and a save "
                   "keeps only those.");

    const std::string missions =
        c.ReadINI(file, section, keys::kMissionList, event_editor_default::kMissionList);
    if (!missions.empty()) {
      int32_t start = -1;
      for (;;) {
        std::string item = c.ParseItem(missions, start, ",", "");
        if (item == ",") break;
        AddToRunMissionList(item);
      }
    }

    CloseCheck.SetValue(CInt(c.ReadINI(file, section, keys::kClose, event_editor_default::kClose)));
    MinimizedCheck.SetValue(
        CInt(c.ReadINI(file, section, keys::kMinimized, event_editor_default::kMinimized)));
    HangupCheck.SetValue(CInt(c.ReadINI(file, section, keys::kHangup, event_editor_default::kHangup)));
    OverrideCheck.SetValue(
        CInt(c.ReadINI(file, section, keys::kOverride, event_editor_default::kOverride)));
    RetryTimesText.SetText(
        c.ReadINI(file, section, keys::kRetryTimes, event_editor_default::kRetryTimes));
    RetryWaitText.SetText(c.ReadINI(file, section, keys::kRetryWait, event_editor_default::kRetryWait));
    OverrideCheck_Click();

    s_.ui.ShowModal(*this);
  });
}

void frmScheduleEvent::ProgramText_Change() {
  stayrix::Traced(s_.kit, kModule, "SUB PROGRAMTEXT_CHANGE", "()",
                  [&] { FinishedButton.SetEnabled(!ProgramText.Text().empty()); });
}

void frmScheduleEvent::OverrideCheck_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB OVERRIDECHECK_CLICK", "()", [&] {
    RetryTimesText_Change();
    const bool on = OverrideCheck.Value() == 1;
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &RetryLabel1, &RetryTimesText, &RetryLabel2, &RetryWaitText, &RetryLabel3})
      c->SetEnabled(on);
  });
}

// ---- Buttons -------------------------------------------------------------------

void frmScheduleEvent::BrowseButton_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB BROWSEBUTTON_CLICK", "()", [&] {
    CMDialog.Filter = "Program Files (EXE COM BAT)|*.com;*.bat;*.exe|All Files (*.*)|*.*";
    CMDialog.FilterIndex = 1;
    CMDialog.Flags = 0x201004;  // long names, the file must exist, no read-only box
    // A cancel must leave the program the user had: the dialog reports it as
    // an error here so that it can be told from a confirmed choice.
    CMDialog.CancelError = true;
    try {
      s_.ui.ShowOpen(CMDialog, this);
    } catch (const RuntimeError& e) {
      if (e.number() != forms::kErrCancelSelected) throw;
      return;
    }
    ProgramText.SetText(CMDialog.FileName);
  });
}

void frmScheduleEvent::TimeButton_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB TIMEBUTTON_CLICK", "()", [&] {
    frmScheduleTime time_editor(s_, schedule_);
    time_editor.Init(event_number_);
  });
}

void frmScheduleEvent::FinishedButton_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB FINISHEDBUTTON_CLICK", "()", [&] {
    using forms::MsgButtons;
    using forms::MsgIcon;
    const std::string& program = ProgramText.Text();
    const std::string& command_line = CommandLineText.Text();
    auto refuse = [&](const std::string& text, const char* title, MsgIcon icon, forms::Control* focus) {
      s_.ui.MsgBox(text, MsgButtons::kOK, icon, title);
      if (focus) focus->SetFocus();
    };

    if (s_.common.MyDir(program).empty()) {
      return refuse(program + "\r\rFile not found.  Please correct path.", kFileNotFoundTitle,
                    MsgIcon::kExclamation, &ProgramText);
    }
    if (UCase(program).find("QV.EXE") != std::string::npos && RunMissionList.ListCount() == 0) {
      return refuse(
          "No missions were selected to run with Quorvex. Please choose at least one Mission or "
          "browse to find new ones.",
          kFileNotFoundTitle, MsgIcon::kExclamation, &RunMissionList);
    }
    if (OverrideCheck.Value() != 0 && (RetryTimesText.Text().empty() || RetryWaitText.Text().empty())) {
      return refuse(
          "You have selected to override the retry time and interval, but you have not provided "
          "information for both options. Please correct the retry time or wait.",
          kFileNotFoundTitle, MsgIcon::kExclamation,
          RetryTimesText.Text().empty() ? &RetryTimesText : &RetryWaitText);
    }
    // The times as the scheduler will load them: an event saved here must not
    // stop the scheduler's load.
    const StoredEvent stored =
        LoadEvent(s_, schedule_.ScheduleFile, event_number_, "", LoadMoment(s_, s_.Now()));
    auto readable = [&](std::string_view key) {
      return std::none_of(stored.problems.begin(), stored.problems.end(),
                          [&](const EventProblem& p) { return p.key == key && p.error != 0; });
    };
    if (!readable(keys::kStartTime) || !readable(keys::kStartDate)) {
      return refuse(
          "The Scheduled times for this event are not valid or have not been selected. Please "
          "schedule a valid time to run this event.",
          kFileNotFoundTitle, MsgIcon::kExclamation, &TimeButton);
    }
    const size_t length = program.size() + command_line.size() + 1;
    if (length > kCommandLineLimit) {
      return refuse("Command line is " + std::to_string(length) + " characters.\r\r" +
                        "Windows command line must not exceed 128 characters including the "
                        "file/path name.  You may need to shorten Mission names or schedule "
                        "separate events for multiple Missions.",
                    "Notice", MsgIcon::kExclamation, nullptr);
    }
    // The schedule file keeps one value per line: a line break cannot be
    // stored, so it is refused here rather than lost while saving.
    const struct {
      bool broken;
      const char* what;
      forms::Control* focus;
    } lines[] = {
        {HasLineBreak(program), "The program path", &ProgramText},
        {HasLineBreak(command_line), "The command line", &CommandLineText},
        {HasLineBreak(RetryTimesText.Text()) || HasLineBreak(RetryWaitText.Text()),
         "The retry setting", HasLineBreak(RetryTimesText.Text()) ? &RetryTimesText : &RetryWaitText},
        {[&] {
           for (int i = 0; i < RunMissionList.ListCount(); ++i)
             if (HasLineBreak(RunMissionList.List(i))) return true;
           return false;
         }(),
         "A Mission name", &RunMissionList},
    };
    for (const auto& l : lines) {
      if (l.broken) {
        return refuse(std::string(l.what) +
                          " contains a line break, which the schedule file cannot keep. Please "
                          "remove it and try again.",
                      "Notice", MsgIcon::kExclamation, l.focus);
      }
    }
    // Every key of the event under one lock: no writer of ours sees it half saved.
    bool saved;
    {
      const auto lock = schedule_.LockForEdit();
      saved = SaveEventData();
    }
    if (!saved) {
      return refuse("There was an error saving the event data. Please try again, or cancel.",
                    "Save Error", MsgIcon::kCritical, nullptr);
    }
    Unload();
  });
}

void frmScheduleEvent::CancelButton_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB CANCELBUTTON_CLICK", "()", [&] { Unload(); });
}

// ---- Saving ----------------------------------------------------------------------

bool frmScheduleEvent::SaveEventData() {
  bool result = false;
  stayrix::Traced(s_.kit, kModule, "FUNCTION SAVEEVENTDATA", "()", [&] {
    const std::string section = EventSection(event_number_);
    // The description reflects the schedule as the file holds it now,
    // before the keys below change it.
    const std::string description =
        schedule_.NameEvent(ProgramText.Text(), CommandLineText.Text(), event_number_);
    std::string missions;
    for (int i = 0; i < RunMissionList.ListCount(); ++i) missions += RunMissionList.List(i) + ",";
    if (missions.size() > 1) missions.pop_back();

    // Values the editor or the engine reads back are stored so that blanks
    // around them and enclosing quotes survive the reader.
    // The event's own key under "EventList" is its section's name.
    const struct {
      std::string_view section;
      std::string_view key;
      std::string value;
    } writes[] = {
        {kEventListSection, section, description},
        {section, keys::kProgram, platform::ProfileValueToStore(ProgramText.Text())},
        {section, keys::kCommandLine, platform::ProfileValueToStore(CommandLineText.Text())},
        {section, keys::kLastRun, std::string(kNeverRan)},
        {kGlobals, keys::kMissionPathDefault, PathLabel.Caption()},
        {section, keys::kMissionList, platform::ProfileValueToStore(missions)},
        {section, keys::kClose, std::to_string(CloseCheck.Value())},
        {section, keys::kMinimized, std::to_string(MinimizedCheck.Value())},
        {section, keys::kHangup, std::to_string(HangupCheck.Value())},
        {section, keys::kOverride, std::to_string(OverrideCheck.Value())},
        {section, keys::kRetryTimes, platform::ProfileValueToStore(RetryTimesText.Text())},
        {section, keys::kRetryWait, platform::ProfileValueToStore(RetryWaitText.Text())},
    };
    // The first write the file refuses (reported by WriteINI), or a value
    // that would not read back as meant, ends the save, and what it wrote
    // goes back: a new event must not stay listed without its program, nor a
    // modified one keep half of the user's changes.
    KeySave save(s_, schedule_.ScheduleFile);
    for (const auto& w : writes) {
      if (!save.Write(w.section, w.key, w.value) ||
          s_.common.ReadINI(schedule_.ScheduleFile, w.section, w.key, kMissing) !=
              platform::ProfileValueAsRead(w.value)) {
        save.PutBack();
        return;
      }
    }
    result = true;
  });
  return result;
}

// ---- Mission lists -------------------------------------------------------------

void frmScheduleEvent::FillAllMissionList(const std::string& FromPath) {
  stayrix::Traced(s_.kit, kModule, "SUB FILLALLMISSIONLIST",
                  stayrix::ArgText({{"FromPath", FromPath}}), [&] {
    AllMissionList.Clear();
    std::string folder = FromPath;
    if (folder.empty() || !platform::IsPathSeparator(folder.back())) folder += kSep;
    for (std::string& name : s_.platform.FindFiles(folder + "*.MIS", platform::kAttrNormal))
      AllMissionList.AddItem(std::move(name));
    if (AllMissionList.ListCount() > 0) {
      AllMissionList.SetListIndex(0);
      ToRunButton.SetEnabled(true);
    } else {
      ToRunButton.SetEnabled(false);
    }
    PathLabel.SetCaption(kPathCaption + folder);
  });
}

void frmScheduleEvent::AddToRunMissionList(const std::string& MissionName) {
  stayrix::Traced(s_.kit, kModule, "SUB ADDTORUNMISSIONLIST",
                  stayrix::ArgText({{"MissionName", MissionName}}), [&] {
    for (int i = 0; i < RunMissionList.ListCount(); ++i)
      if (RunMissionList.List(i) == MissionName) return;
    RunMissionList.AddItem(MissionName);
  });
}

void frmScheduleEvent::ToRunButton_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB TORUNBUTTON_CLICK", "()", [&] {
    const std::string product = ProductDirectory("");
    // Missions of the product's own folder go by their bare names.
    const std::string prefix = UCase(product) == UCase(mission_folder_) ? "" : mission_folder_ + kSep;
    // A double-click on an empty list has nothing to add: adding the bare
    // prefix would put a folder on the command line as a Mission.
    const int selected = AllMissionList.ListIndex();
    if (selected >= 0) AddToRunMissionList(prefix + AllMissionList.List(selected));
    PutMissionOnCommandLine();
  });
}

void frmScheduleEvent::NotToRunButton_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB NOTTORUNBUTTON_CLICK", "()", [&] {
    if (RunMissionList.ListIndex() >= 0) RunMissionList.RemoveItem(RunMissionList.ListIndex());
    PutMissionOnCommandLine();
    if (RunMissionList.ListCount() == 0) {
      NotToRunButton.SetEnabled(false);
    } else if (RunMissionList.ListIndex() >= 0) {
      NotToRunButton.SetEnabled(true);
    }
  });
}

void frmScheduleEvent::AllMissionList_Click() {
  if (AllMissionList.ListIndex() >= 0) ToRunButton.SetEnabled(true);
}

void frmScheduleEvent::RunMissionList_Click() {
  if (RunMissionList.ListIndex() >= 0) NotToRunButton.SetEnabled(true);
}

void frmScheduleEvent::AllMissionList_DblClick() {
  stayrix::Traced(s_.kit, kModule, "SUB ALLMISSIONLIST_DBLCLICK", "()", [&] { ToRunButton_Click(); });
}

void frmScheduleEvent::RunMissionList_DblClick() {
  stayrix::Traced(s_.kit, kModule, "SUB RUNMISSIONLIST_DBLCLICK", "()", [&] { NotToRunButton_Click(); });
}

void frmScheduleEvent::BrowseMissionsButton_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB BROWSEMISSIONSBUTTON_CLICK", "()", [&] {
    const std::string remembered = mission_folder_;
    mission_folder_ = BrowseForFolder(s_, mission_folder_, this,
                                      "Select the directory that contains your mission files:");
    if (mission_folder_.empty()) mission_folder_ = remembered;
    FillAllMissionList(mission_folder_);
  });
}

// ---- Command-line composer ---------------------------------------------------
// Each rewrite manages one word: it takes the word out where it stands and,
// when wanted, appends it, leaving everything else the user typed alone.

void frmScheduleEvent::PutMissionOnCommandLine() {
  stayrix::Traced(s_.kit, kModule, "SUB PUTMISSIONONCOMMANDLINE", "()", [&] {
    std::string s = Padded(CommandLineText.Text());
    const int count = RunMissionList.ListCount();
    if (count > 0) {
      RemoveBracketed(s, " START(", false);
      s += "START(";
      for (int i = 0; i < count; ++i) {
        s += RunMissionList.List(i);
        if (i + 1 < count) s += ",";
      }
      s += ") ";
    } else {
      RemoveBracketed(s, " START(", true);
    }
    CommandLineText.SetText(std::string(TrimBlanks(s)));
  });
}

void frmScheduleEvent::RetryTimesText_Change() {
  stayrix::Traced(s_.kit, kModule, "SUB RETRYTIMESTEXT_CHANGE", "()", [&] {
    std::string s = Padded(CommandLineText.Text());
    const std::string_view times = TrimBlanks(RetryTimesText.Text());
    const std::string_view wait = TrimBlanks(RetryWaitText.Text());
    if (OverrideCheck.Value() != 0 && !times.empty() && !wait.empty()) {
      RemoveBracketed(s, " RETRY(", false);
      s.append("RETRY(").append(times).append(",").append(wait).append(") ");
    } else {
      RemoveBracketed(s, " RETRY(", true);
    }
    CommandLineText.SetText(std::string(TrimBlanks(s)));
  });
}

void frmScheduleEvent::RetryWaitText_Change() {
  stayrix::Traced(s_.kit, kModule, "SUB RETRYWAITTEXT_CHANGE", "()", [&] { RetryTimesText_Change(); });
}

void frmScheduleEvent::PutOptionWord(const forms::CheckBox& box, const char* search, const char* append) {
  std::string s = Padded(CommandLineText.Text());
  const bool present = UCase(s).find(search) != std::string::npos;
  if (box.Value() != 0) {
    if (!present) s += append;
  } else if (present) {
    // One pass leaves every second of two neighbours ("CLOSE CLOSE"): the
    // blank between them belongs to the first match.
    do {
      s = s_.common.ReplaceString(s, search, " ", false);
    } while (UCase(s).find(search) != std::string::npos);
  }
  CommandLineText.SetText(std::string(TrimBlanks(s)));
}

void frmScheduleEvent::CloseCheck_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB CLOSECHECK_CLICK", "()",
                  [&] { PutOptionWord(CloseCheck, " CLOSE ", "CLOSE "); });
}

void frmScheduleEvent::HangupCheck_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB HANGUPCHECK_CLICK", "()",
                  [&] { PutOptionWord(HangupCheck, " HANGUP ", "HANGUP "); });
}

void frmScheduleEvent::MinimizedCheck_Click() {
  stayrix::Traced(s_.kit, kModule, "SUB MINIMIZEDCHECK_CLICK", "()",
                  [&] { PutOptionWord(MinimizedCheck, " MINIMIZE ", "MINIMIZE "); });
}

}  // namespace qv
