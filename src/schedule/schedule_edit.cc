#include "schedule/schedule_edit.h"

#include <charconv>
#include <memory>
#include <utility>

#include "forms/ui.h"
#include "platform/forwarding_platform.h"
#include "platform/profile_rules.h"
#include "runtime/ascii.h"
#include "runtime/errors.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/frmScheduleEvent.h"
#include "schedule/frmScheduleGrid.h"
#include "schedule/frmScheduleTime.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_location.h"
#include "schedule/schedule_report.h"
#include "schedule/stored_event.h"
#include "stayrix/traced.h"

namespace qv {
namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The profile writes to one file held back in memory until Commit, with
// every read of that file answered as the file would answer after them. A
// read of a key no held write touched goes to the file itself, so nothing is
// copied and the file's own rules answer; a touched key is answered by the
// same rules from a document of the written value alone. Every other file
// and call passes through.
class StagedSchedule : public platform::ForwardingPlatform {
 public:
  StagedSchedule(platform::Platform& inner, std::string file)
      : ForwardingPlatform(inner), file_(std::move(file)) {}

  int WritePrivateProfileString(const Text& section, const Text& key, const Text& value,
                                const Text& file) override {
    if (file.absent() || file.view() != file_) return inner().WritePrivateProfileString(section, key, value, file);
    // A write the file would refuse whatever it holds is refused now, as it would be then.
    if (int error = platform::CheckProfileWrite(section, key, value, file.view())) return error;
    writes_.push_back({section.str(), key.absent() ? std::nullopt : std::optional(key.str()),
                       value.absent() ? std::nullopt : std::optional(value.str())});
    return 0;
  }

  // The caller holds the file's edit lock for the whole verb, and the lock
  // is not re-entrant: the editors' own requests for it are already met.
  std::unique_ptr<platform::EditLock> LockScheduleForEditWithin(std::string_view schedule, int wait_ms) override {
    if (schedule != file_) return inner().LockScheduleForEditWithin(schedule, wait_ms);
    return std::make_unique<platform::EditLock>();
  }

  // Makes the held writes in their order, each as the editor would have made
  // it: the same edits of the same file give the same bytes. Returns 0 or the
  // run-time error number of the first write that failed; the writes before
  // it stay made, as an editor's would.
  int Commit() {
    for (const Write& w : writes_) {
      const Text key = w.key ? Text(*w.key) : Text::Absent();
      const Text value = w.value ? Text(*w.value) : Text::Absent();
      if (int error = inner().WritePrivateProfileString(w.section, key, value, file_)) return error;
    }
    writes_.clear();
    return 0;
  }

 protected:
  std::string ReadProfileFile(const Text& section, const Text& key, const Text& default_value,
                              size_t size, std::string_view path) override {
    // Lists of names are not asked for while an editor works; they come
    // from the file.
    if (path != file_ || writes_.empty() || section.absent() || key.absent())
      return ForwardingPlatform::ReadProfileFile(section, key, default_value, size, path);
    auto same = [](std::string_view a, std::string_view b) { return EqualsNoCase(TrimBlanks(a), TrimBlanks(b)); };
    for (auto w = writes_.rbegin(); w != writes_.rend(); ++w) {
      if (!same(w->section, section.view())) continue;
      if (w->key && !same(*w->key, key.view())) continue;
      // The last write that decides this key: it removed the key (or its
      // section), or stored the value.
      if (!w->key || !w->value) return platform::ReadProfile(nullptr, section, key, default_value, size);
      const platform::ProfileDocument empty;
      const platform::ProfileDocument one(
          platform::EditProfile(empty, w->section, *w->key, *w->value).value_or(""));
      return platform::ReadProfile(&one, section, key, default_value, size);
    }
    return ForwardingPlatform::ReadProfileFile(section, key, default_value, size, path);
  }

 private:
  struct Write {
    std::string section;
    std::optional<std::string> key, value;
  };
  std::string file_;
  std::vector<Write> writes_;
};

// The user at the editors: each modal editor runs its script and, when the
// script leaves it open (a refusal), is cancelled. Message boxes go to the
// command's own Ui (standard error); a folder browse answers the folder the
// script chose.
class EditorUi : public forms::Ui {
 public:
  explicit EditorUi(forms::Ui& outer) : outer_(outer) {}

  std::function<void(frmScheduleEvent&)> on_event;
  std::function<void(frmScheduleTime&)> on_time;
  std::string folder_answer;

  forms::MsgAnswer MsgBox(const std::string& text, forms::MsgButtons buttons, forms::MsgIcon icon,
                          const std::string& title) override {
    return outer_.MsgBox(text, buttons, icon, title);
  }
  void ShowModal(forms::Form& form) override {
    auto* event = dynamic_cast<frmScheduleEvent*>(&form);
    auto* time = dynamic_cast<frmScheduleTime*>(&form);
    if (!event && !time) return outer_.ShowModal(form);
    form.RaiseLoad();
    if (event && on_event) on_event(*event);
    if (time && on_time) on_time(*time);
    if (!form.Unloaded()) form.Unload();
  }
  void SetMousePointer(forms::MousePointer) override {}
  void DoEvents() override {}
  std::string BrowseForFolder(const std::string&, const std::string&, forms::Form*) override {
    return folder_answer;
  }

 private:
  forms::Ui& outer_;
};

// The folder part of a Mission given with one, and its name.
std::pair<std::optional<std::string>, std::string> SplitMission(const std::string& mission) {
  const size_t at = mission.find_last_of(platform::kPathSeparators);
  if (at == std::string::npos) return {std::nullopt, mission};
  std::string folder = mission.substr(0, at);
  if (folder.empty()) folder = mission.substr(0, 1);  // a Mission in the root folder
  return {folder, mission.substr(at + 1)};
}

int ListIndexOf(const forms::ListBox& list, const std::string& entry) {
  for (int i = 0; i < list.ListCount(); ++i)
    if (list.List(i) == entry) return i;
  // Names are matched as the file search matches them: without regard to case.
  for (int i = 0; i < list.ListCount(); ++i)
    if (EqualsNoCase(list.List(i), entry)) return i;
  return -1;
}

// One verb's run: the staged platform, services over it and the main window.
struct Session {
  Session(Services& outer, const std::string& file, std::ostream& err)
      : stage(outer.platform, file), ui(outer.ui), services(stage, outer.clock, ui), schedule(services),
        grid(services, schedule, "") {
    // An error the kit reports is one line, as for the rest of qvschedctl.
    services.kit.SetErrorSink([&err](const stayrix::ErrorReport& e) {
      err << "qvschedctl: " << e.description << " (error " << e.number << ")\n";
      return false;
    });
    schedule.ScheduleFile = file;
    // As the main window's load reads it: a folder of 127 characters or more does not fit.
    std::string windows = services.platform.WindowsDirectory();
    if (windows.size() >= 127) windows.clear();
    schedule.WindowsDir = std::string(TrimBlanks(windows));
  }
  // The window's list position of event `n`; -1 when the list does not show it.
  int ListPosition(int n) {
    for (int i = 0; i < grid.EventList.ListCount(); ++i)
      if (grid.EventList.ItemData(i) == n) return i;
    return -1;
  }

  StagedSchedule stage;
  EditorUi ui;
  Services services;
  ScheduleGlobal schedule;
  frmScheduleGrid grid;
};

// The editors' work for one add or modify: what the user would type and
// click, in the order the usage text gives. Answers whether the event editor
// saved the event.
class EditScript {
 public:
  EditScript(Session& session, const EventEdit& edit, bool new_event, std::ostream& err)
      : session_(session), edit_(edit), new_event_(new_event), err_(err) {
    session_.ui.on_event = [this](frmScheduleEvent& e) { Event(e); };
    session_.ui.on_time = [this](frmScheduleTime& t) { Time(t); };
  }
  bool saved() const { return saved_; }
  int number() const { return number_; }

 private:
  void Event(frmScheduleEvent& e) {
    number_ = e.EventNumber();
    if (edit_.program) e.ProgramText.SetText(*edit_.program);
    if (edit_.missions && !Missions(e)) return;
    const struct {
      const std::optional<bool>& wanted;
      forms::CheckBox& box;
    } boxes[] = {{edit_.close, e.CloseCheck}, {edit_.minimized, e.MinimizedCheck}, {edit_.hangup, e.HangupCheck}};
    for (const auto& b : boxes)
      if (b.wanted) b.box.SetValue(*b.wanted ? 1 : 0);
    if (edit_.retry) {
      e.OverrideCheck.SetValue(*edit_.retry ? 1 : 0);
      if (*edit_.retry) {
        e.RetryTimesText.SetText(edit_.retry_times);
        e.RetryWaitText.SetText(edit_.retry_wait);
      }
    }
    // A new event has no schedule until the time editor's OK gives it one.
    if (new_event_ || edit_.TimeGiven()) {
      e.TimeButton.UserClick();
      if (time_refused_) return;
    }
    if (!e.FinishedButton.Enabled()) {
      err_ << "qvschedctl: the program to run is empty: give one with --program PATH\n";
      return;
    }
    e.FinishedButton.UserClick();
    saved_ = e.Unloaded();
  }

  // The Missions to run become the ones asked for: the list is emptied and
  // each is chosen from the folder the editor lists, as the >> button does.
  bool Missions(frmScheduleEvent& e) {
    while (e.RunMissionList.ListCount() > 0) {
      const int before = e.RunMissionList.ListCount();
      e.RunMissionList.SetListIndex(0);
      e.NotToRunButton.UserClick();
      if (e.RunMissionList.ListCount() == before) break;
    }
    // A bare name is one of the folder the editor opens on.
    const std::string opened = e.MissionFolder();
    for (const std::string& mission : *edit_.missions) {
      auto [folder, name] = SplitMission(mission);
      // The folder browse answers a full path; a relative one is the schedule folder's.
      if (folder && !platform::IsFullPath(*folder)) *folder = opened + platform::kPathSeparator + *folder;
      const std::string wanted = folder.value_or(opened);
      if (wanted != e.MissionFolder()) {
        session_.ui.folder_answer = wanted;
        e.BrowseMissionsButton.UserClick();
      }
      const int at = ListIndexOf(e.AllMissionList, name);
      if (at < 0) {
        std::string listed;
        for (int i = 0; i < e.AllMissionList.ListCount(); ++i)
          listed += (listed.empty() ? "" : ", ") + e.AllMissionList.List(i);
        err_ << "qvschedctl: there is no Mission " << Quoted(name) << " in " << Quoted(wanted)
             << (listed.empty() ? std::string(" (it holds no .MIS file)")
                                : " (it holds " + listed + ")")
             << ": give a Mission file's name, or its path\n";
        return false;
      }
      e.AllMissionList.SetListIndex(at);
      e.ToRunButton.UserClick();
    }
    return true;
  }

  void Time(frmScheduleTime& t) {
    if (edit_.frequency) {
      if (const Frequency* f = FindFrequency(*edit_.frequency)) t.OptionFor(*f).SetValue(true);
    }
    if (edit_.time) t.TimeText.SetText(*edit_.time);
    if (edit_.date) {
      t.MonthText.SetText((*edit_.date)[0]);
      t.DayText.SetText((*edit_.date)[1]);
      t.YearText.SetText((*edit_.date)[2]);
    }
    t.OKButton.UserClick();
    time_refused_ = !t.Unloaded();
  }

  Session& session_;
  const EventEdit& edit_;
  bool new_event_;
  std::ostream& err_;
  bool saved_ = false;
  bool time_refused_ = false;
  int number_ = 0;
};

std::optional<int> ParseNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What became of the event (`did`, with its description as the file holds
// it now; nothing when empty) and when it starts next, as list and next say it.
void TellEvent(Services& s, const std::string& file, int n, const std::string& did, std::ostream& out) {
  const DateValue now = s.Now();
  const ScheduleReport report = LoadScheduleReport(s, file, now);
  const StoredEvent* row = report.Find(n);
  if (!did.empty()) out << "Event " << n << ' ' << did << ": " << (row ? row->description : "") << '\n';
  out << "Next start: " << (row ? NextStartText(s, report, *row, now) : "never") << '\n';
}

// Refuses a file the writes could not reach: nothing is tried on it.
bool WritableSchedule(Services& s, const std::string& file, std::ostream& err) {
  const platform::FileCheck check = s.platform.CheckFile(file);
  std::string why = UnusableScheduleText(file, check);
  if (why.empty()) why = UnwritableScheduleText(file, check);
  if (why.empty()) return true;
  err << "qvschedctl: " << why << '\n';
  return false;
}

int CommitOrSay(Session& session, const std::string& file, std::ostream& err) {
  if (int error = session.stage.Commit()) {
    err << "qvschedctl: " << Quoted(file) << " could not be written: " << ErrorDescription(error)
        << " (error " << error << ")\n";
    return 1;
  }
  return 0;
}

}  // namespace

bool IsEditVerb(const std::string& word) {
  return word == "add" || word == "modify" || word == "remove" || word == "run";
}

int RunScheduleEdit(Services& s, std::optional<std::string> schedule, const std::string& verb,
                    const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  EventEdit edit;
  std::vector<std::string> operands;
  const bool edits = verb == "add" || verb == "modify";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string name = a, value;
    bool has_value = false;
    if (a.starts_with("--") && a.find('=') != std::string::npos) {
      name = a.substr(0, a.find('='));
      value = a.substr(a.find('=') + 1);
      has_value = true;
    }
    auto take = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    const struct {
      const char* on;
      const char* off;
      std::optional<bool>& into;
    } flags[] = {{"--close", "--no-close", edit.close},
                 {"--minimized", "--no-minimized", edit.minimized},
                 {"--hangup", "--no-hangup", edit.hangup}};
    bool flag = false;
    for (const auto& f : flags) {
      if (name == f.on || name == f.off) {
        if (!edits || has_value) return UsageError(err, Quoted(a) + " does not belong to " + verb);
        f.into = name == f.on;
        flag = true;
      }
    }
    if (flag) continue;
    if (name == "--schedule") {
      if (!take()) return UsageError(err, "--schedule needs a file");
      schedule = value;
    } else if (!edits && name.starts_with("-") && name.size() > 1) {
      return UsageError(err, Quoted(a) + " does not belong to " + verb);
    } else if (name == "--program") {
      if (!take()) return UsageError(err, "--program needs a program");
      edit.program = value;
    } else if (name == "--mission") {
      if (!take()) return UsageError(err, "--mission needs a Mission");
      if (!edit.missions) edit.missions.emplace();
      edit.missions->push_back(value);
    } else if (name == "--no-missions" && !has_value) {
      edit.missions.emplace();
    } else if (name == "--retry") {
      if (!take()) return UsageError(err, "--retry needs TIMES,WAIT");
      const size_t comma = value.find(',');
      if (comma == std::string::npos) return UsageError(err, "--retry needs TIMES,WAIT, such as --retry 3,60");
      edit.retry = true;
      edit.retry_times = value.substr(0, comma);
      edit.retry_wait = value.substr(comma + 1);
    } else if (name == "--no-retry" && !has_value) {
      edit.retry = false;
    } else if (name == "--frequency") {
      if (!take()) return UsageError(err, "--frequency needs once, daily, weekly or monthly");
      std::string stored = UCase(value);
      if (stored == "ONCE") stored = "ONETIME";
      if (!FindFrequency(stored))
        return UsageError(err, Quoted(value) + " is not a frequency: give once, daily, weekly or monthly");
      edit.frequency = stored;
    } else if (name == "--time") {
      if (!take()) return UsageError(err, "--time needs a time, such as 10:30 PM or 22:30");
      edit.time = value;
    } else if (name == "--date") {
      if (!take()) return UsageError(err, "--date needs a date, month first: mm/dd/yyyy");
      // The three boxes of the time editor, month first as they are laid
      // out; what does not split so is left to the editor's checks.
      std::array<std::string, 3> parts;
      size_t part = 0, start = 0;
      for (; part < 2; ++part) {
        const size_t slash = value.find('/', start);
        if (slash == std::string::npos) break;
        parts[part] = value.substr(start, slash - start);
        start = slash + 1;
      }
      parts[part] = value.substr(start);
      edit.date = parts;
    } else if (name.starts_with("-") && name.size() > 1) {
      return UsageError(err, "unknown option " + Quoted(a));
    } else {
      operands.push_back(a);
    }
  }

  std::optional<int> number;
  if (verb == "add") {
    if (!operands.empty()) return UsageError(err, "add takes no event number");
  } else {
    if (operands.size() != 1) return UsageError(err, verb + " needs one event number");
    number = ParseNumber(operands.front());
    if (!number) return UsageError(err, Quoted(operands.front()) + " is not an event number");
  }

  // The scheduler's own choice of the file, and its folder as the current one.
  const std::string file = ScheduleFileFor(s.platform, schedule);
  s.platform.ChangeDirectory(ScheduleFolderOf(file));
  Session session(s, file, err);
  auto not_listed = [&] {
    err << "qvschedctl: there is no event " << *number << " in " << Quoted(file)
        << " (qvschedctl list shows the events)\n";
    return 1;
  };

  if (verb == "run") {
    // The window's start of a due event, with the same launch and the same
    // messages; what it records (the last run) is held back and dropped.
    session.grid.SetupEventList();
    if (session.ListPosition(*number) < 0) return not_listed();
    EventType* record = nullptr;
    for (int i = 1; i <= session.schedule.EventCount(); ++i)
      if (session.schedule.Event(i).EventID == *number) record = &session.schedule.Event(i);
    if (!record) {
      err << "qvschedctl: event " << *number << " of " << Quoted(file)
          << " does not load, so it cannot start (qvschedctl check says why)\n";
      return 1;
    }
    bool started = false;
    std::string what = record->Program + (record->CommandLine.empty() ? "" : " " + record->CommandLine);
    session.grid.OnEventStarted = [&](const EventType&) { started = true; };
    stayrix::Traced(session.services.kit, "qvschedctl", "SUB RUN", "()",
                    [&] { session.grid.RunEvent(*record); });
    if (!started) return 1;
    out << "Event " << *number << " started: " << what << '\n';
    TellEvent(s, file, *number, "", out);
    return 0;
  }

  if (!WritableSchedule(s, file, err)) return 1;
  // One read-change-replace under the edit lock: the number New takes, the
  // editors' reads and the writes all see one version of the file.
  const auto lock = s.platform.LockScheduleForEdit(file);

  if (verb == "remove") {
    session.grid.SetupEventList();
    const int at = session.ListPosition(*number);
    if (at < 0) return not_listed();
    const std::string description = session.grid.EventList.List(at);
    session.grid.EventList.SetListIndex(at);
    session.grid.DeleteEventButton.UserClick();
    if (int status = CommitOrSay(session, file, err)) return status;
    out << "Event " << *number << " removed: " << description << '\n';
    return 0;
  }

  EditScript script(session, edit, verb == "add", err);
  if (verb == "add") {
    session.grid.NewEventButton.UserClick();
  } else {
    session.grid.SetupEventList();
    const int at = session.ListPosition(*number);
    if (at < 0) return not_listed();
    session.grid.EventList.SetListIndex(at);
    session.grid.ModifyEventButton.UserClick();
  }
  // A refused event leaves the file as it was: New's number, the time
  // editor's keys and everything else held back are dropped.
  if (!script.saved()) return 1;
  if (int status = CommitOrSay(session, file, err)) return status;
  TellEvent(s, file, script.number(), verb == "add" ? "added" : "modified", out);
  return 0;
}

}  // namespace qv
