// Fuzzes the event editor's command-line composer: a stored event opens in
// the editor and a sequence of user actions (option boxes, Missions added
// and removed, the retry override and its texts, Finished) rewrites its
// command line.
//
// Each rewrite manages one word: it takes the word out where it stands and,
// when wanted, appends it, leaving everything else the user typed alone. So
// for a line whose own words include none of the managed ones, the line is at
// every step the user's words followed by the managed words in the order they
// were last put on. Finished saves only a command line that fits, with the
// program path, in the 128 characters of a command line, and what it saves
// reads back as the editor showed it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/profile_document.h"
#include "runtime/ascii.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/frmScheduleEvent.h"

namespace {

using qv::fuzzing::Folder;
using qv::fuzzing::Run;

constexpr size_t kCommandLineLimit = 128;

Run& Shared() {
  static Run run;
  static const bool program = [] {
    qv::fuzzing::ReplaceFile(Folder() / "program/run.sh", "#!/bin/sh\n");
    return true;
  }();
  (void)program;
  return run;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) words.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// Text the user types: one line.
std::string Typed(FuzzedDataProvider& in, size_t most) {
  std::string s = in.ConsumeRandomLengthString(most);
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\0') c = '_';
  return s;
}

// Whether `text`, standing between blanks in the command line, would be
// taken for one of the words the composer manages.
bool HoldsManagedWord(std::string_view text) {
  const std::string padded = " " + qv::UCase(text) + " ";
  for (const char* word : {" START(", " RETRY(", " CLOSE ", " HANGUP ", " MINIMIZE "})
    if (padded.find(word) != std::string::npos) return true;
  return false;
}

// Whether a Mission name or retry text can be told apart inside its word: a
// bracketed word ends at the bracket that closes it, so names may hold
// brackets in pairs ("Backup (2).MIS") but not a ")" of their own. Other
// names are still fed to the composer (and to Finished), but the line is not
// compared.
bool Separable(std::string_view text) {
  if (HoldsManagedWord(text)) return false;
  int depth = 0;
  for (char c : text) {
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
  }
  return depth == 0;
}

// The managed words in the order they were put on the line.
struct Expected {
  std::vector<std::string> user_words;
  std::vector<std::pair<std::string, std::string>> managed;  // which word, its text

  void Put(const std::string& which, const std::string& text) {
    Drop(which);
    managed.emplace_back(which, text);
  }
  void Drop(const std::string& which) {
    std::erase_if(managed, [&](const auto& m) { return m.first == which; });
  }
  std::vector<std::string> LineWords() const {
    std::vector<std::string> words = user_words;
    for (const auto& m : managed)
      for (std::string& w : Words(m.second)) words.push_back(std::move(w));
    return words;
  }
};

void Act(FuzzedDataProvider& in, qv::frmScheduleEvent& e, Run& run) {
  const std::string typed = e.CommandLineText.Text();
  // The model holds while nothing the user typed (or named) reads as a managed word.
  bool modelled = !HoldsManagedWord(typed);
  Expected expected{Words(typed), {}};

  qv::forms::CheckBox* boxes[] = {&e.CloseCheck, &e.MinimizedCheck, &e.HangupCheck};
  const char* words[] = {"CLOSE", "MINIMIZE", "HANGUP"};

  auto missions = [&] {
    if (e.RunMissionList.ListCount() == 0) return expected.Drop("START");
    std::string list;
    for (int i = 0; i < e.RunMissionList.ListCount(); ++i)
      list += (i ? "," : "") + e.RunMissionList.List(i);
    expected.Put("START", "START(" + list + ")");
  };
  auto retry = [&] {
    const std::string times(qv::TrimBlanks(e.RetryTimesText.Text()));
    const std::string wait(qv::TrimBlanks(e.RetryWaitText.Text()));
    if (e.OverrideCheck.Value() != 0 && !times.empty() && !wait.empty())
      expected.Put("RETRY", "RETRY(" + times + "," + wait + ")");
    else
      expected.Drop("RETRY");
  };

  for (int steps = 0; steps < 16 && in.remaining_bytes() > 0 && !e.Unloaded(); ++steps) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0: case 1: case 2: {
        const int k = in.ConsumeIntegralInRange(0, 2);
        const std::string padded_word = std::string(" ") + words[k] + " ";
        boxes[k]->SetValue(1 - boxes[k]->Value());
        // The line says what the box says, also where the word stood twice
        // in a row ("CLOSE CLOSE").
        const bool on_line =
            (" " + qv::UCase(e.CommandLineText.Text()) + " ").find(padded_word) != std::string::npos;
        if (on_line != (boxes[k]->Value() != 0)) __builtin_trap();
        if (boxes[k]->Value()) {
          if (std::none_of(expected.managed.begin(), expected.managed.end(),
                           [&](const auto& m) { return m.first == words[k]; }))
            expected.managed.emplace_back(words[k], words[k]);
        } else {
          expected.Drop(words[k]);
        }
        break;
      }
      case 3: {  // a Mission moves to the run list
        const std::string name = Typed(in, 16);
        modelled = modelled && Separable(name);
        e.AddToRunMissionList(name);
        e.PutMissionOnCommandLine();
        missions();
        break;
      }
      case 4: {  // one leaves it
        if (e.RunMissionList.ListCount() == 0) break;
        e.RunMissionList.SetListIndex(
            in.ConsumeIntegralInRange(0, e.RunMissionList.ListCount() - 1));
        e.NotToRunButton_Click();
        missions();
        break;
      }
      case 5:
        e.OverrideCheck.SetValue(1 - e.OverrideCheck.Value());
        retry();
        break;
      case 6: case 7: {
        qv::forms::TextBox& box = in.ConsumeBool() ? e.RetryTimesText : e.RetryWaitText;
        const std::string text = Typed(in, 6);
        modelled = modelled && Separable(text);
        if (text == box.Text()) break;  // no change, no rewrite
        box.SetText(text);
        retry();
        break;
      }
    }
    if (modelled && Words(e.CommandLineText.Text()) != expected.LineWords()) __builtin_trap();
  }

  if (in.ConsumeBool()) {
    const std::string line = e.CommandLineText.Text();
    const size_t length = e.ProgramText.Text().size() + line.size() + 1;
    const bool retry_incomplete = e.OverrideCheck.Value() != 0 &&
                                  (e.RetryTimesText.Text().empty() || e.RetryWaitText.Text().empty());
    e.FinishedButton_Click();
    const bool saved = e.Unloaded();
    if (saved != (length <= kCommandLineLimit && !retry_incomplete)) __builtin_trap();
    if (saved && run.services.common.ReadINI(Folder() / "program/qvsched.ini", "Event1", "CommandLine",
                                             "") != line)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Run& run = Shared();
  run.errors.clear();
  const std::string line = Typed(in, 160);

  qv::ScheduleGlobal schedule(run.services);
  schedule.ScheduleFile = Folder() / "program/qvsched.ini";
  schedule.WindowsDir = Folder() / "windows";
  qv::fuzzing::ReplaceFile(
      schedule.ScheduleFile,
      "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=e\r\n[Event1]\r\nProgram=" +
          (Folder() / "program/run.sh") + "\r\nCommandLine=" + qv::platform::ProfileValueToStore(line) +
          "\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\nStartDate=12/7/1998\r\n");

  qv::frmScheduleEvent editor(run.services, schedule);
  run.ui.on_modal = [&](qv::forms::Form&) {
    // Opening the editor leaves a stored line alone, but for its ends' blanks.
    if (!HoldsManagedWord(line) && editor.CommandLineText.Text() != qv::TrimBlanks(line))
      __builtin_trap();
    Act(in, editor, run);
  };
  editor.Init(1);
  run.ui.on_modal = nullptr;
  if (!run.errors.empty()) __builtin_trap();
  return 0;
}
