// Fuzzes the reading of delimited lists: ParseItem itself, and the event
// editor reading its stored Mission list.
//
// - Any text and delimiter: the loop that calls ParseItem until it answers
//   the delimiter ends within a call per character and two more; without an
//   enclosure the items are the pieces between the delimiters, so there is
//   one more item than delimiters and the items joined with the delimiter
//   give back the text, less only the blanks that opened later items.
// - Items wrapped in an enclosure and joined come back whole, delimiters
//   inside them included (an item that is the delimiter itself is the end
//   marker, so none is made).
// - A stored Mission list opens in the editor as its distinct items, and the
//   list the editor saves opens again as the same list.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "runtime/ascii.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/frmScheduleEvent.h"

namespace {

using qv::fuzzing::Folder;
using qv::fuzzing::Run;

Run& Shared() {
  static Run run;
  return run;
}

// Every item of `text`, or nothing when the loop does not end in time.
std::optional<std::vector<std::string>> Items(std::string_view text, std::string_view delimiter,
                                              std::string_view enclosure) {
  qv::CommonModule& common = Shared().services.common;
  std::vector<std::string> items;
  int32_t start = -1;
  for (size_t calls = 0; calls <= text.size() + 1; ++calls) {
    std::string item = common.ParseItem(std::string(text), start, std::string(delimiter),
                                        std::string(enclosure));
    if (item == delimiter) return items;
    items.push_back(std::move(item));
  }
  return std::nullopt;
}

std::string Join(const std::vector<std::string>& items, std::string_view delimiter) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += delimiter;
    out += items[i];
  }
  return out;
}

size_t Occurrences(std::string_view text, std::string_view delimiter) {
  size_t n = 0;
  for (size_t at = text.find(delimiter); at != std::string_view::npos;
       at = text.find(delimiter, at + delimiter.size()))
    ++n;
  return n;
}

// True when `shorter` is `text` with some of its blanks left out.
bool LessBlanks(std::string_view text, std::string_view shorter) {
  size_t j = 0;
  for (char c : text) {
    if (j < shorter.size() && shorter[j] == c) ++j;
    else if (c != ' ') return false;
  }
  return j == shorter.size();
}

void CheckPlain(FuzzedDataProvider& in) {
  const std::string delimiter = in.ConsumeRandomLengthString(3);
  const std::string text = in.ConsumeRemainingBytesAsString();
  const auto items = Items(text, delimiter, "");
  if (!items) __builtin_trap();
  if (text.empty() || delimiter.empty()) {
    if (!items->empty()) __builtin_trap();
    return;
  }
  if (items->size() != Occurrences(text, delimiter) + 1) __builtin_trap();
  if (!LessBlanks(text, Join(*items, delimiter))) __builtin_trap();
}

void CheckEnclosed(FuzzedDataProvider& in) {
  std::string enclosure = in.ConsumeRandomLengthString(2);
  if (enclosure.empty() || enclosure.find(' ') != std::string::npos) return;
  const char open = enclosure.front(), close = enclosure.back();
  std::string delimiter = in.ConsumeRandomLengthString(3);
  if (delimiter.empty() || delimiter.find_first_of(enclosure) != std::string::npos) return;

  std::vector<std::string> items;
  std::string text;
  const size_t count = in.ConsumeIntegralInRange<size_t>(1, 8);
  for (size_t i = 0; i < count; ++i) {
    std::string item = in.ConsumeRandomLengthString(12);
    if (item.find(close) != std::string::npos || item == delimiter) return;
    if (i > 0) text += delimiter + std::string(in.ConsumeIntegralInRange(0, 2), ' ');
    text += open + item + close;
    items.push_back(std::move(item));
  }
  const auto parsed = Items(text, delimiter, enclosure);
  if (!parsed || *parsed != items) __builtin_trap();
}

// The Missions the editor shows for event 1 once it has opened.
std::vector<std::string> Missions(const qv::frmScheduleEvent& editor) {
  std::vector<std::string> missions;
  for (int i = 0; i < editor.RunMissionList.ListCount(); ++i)
    missions.push_back(editor.RunMissionList.List(i));
  return missions;
}

// Opens event 1 in the editor, runs `then` while it is open and returns the
// Missions it showed.
template <typename F>
std::vector<std::string> Open(Run& run, qv::ScheduleGlobal& schedule, F then) {
  qv::frmScheduleEvent editor(run.services, schedule);
  std::vector<std::string> missions;
  run.ui.on_modal = [&](qv::forms::Form&) {
    missions = Missions(editor);
    then(editor);
  };
  editor.Init(1);
  run.ui.on_modal = nullptr;
  return missions;
}

void CheckMissionList(FuzzedDataProvider& in) {
  std::string stored = in.ConsumeRemainingBytesAsString();
  for (char& c : stored)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';  // one line of the file
  Run& run = Shared();
  qv::ScheduleGlobal schedule(run.services);
  schedule.ScheduleFile = Folder() / "program/qvsched.ini";
  schedule.WindowsDir = Folder() / "windows";
  qv::fuzzing::ReplaceFile(schedule.ScheduleFile,
                           "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=e\r\n[Event1]\r\n"
                           "StartTime=10:30 PM\r\nStartDate=12/7/1998\r\nMissionList=" +
                               stored + "\r\n");
  const std::string read = run.services.common.ReadINI(schedule.ScheduleFile, "Event1", "MissionList", "");
  auto items = Items(read, ",", "");
  if (!items) __builtin_trap();
  // Distinct items, each where it first appears.
  std::vector<std::string> distinct;
  for (std::string& item : *items)
    if (std::find(distinct.begin(), distinct.end(), item) == distinct.end()) distinct.push_back(item);

  const std::vector<std::string> opened = Open(run, schedule, [](qv::frmScheduleEvent& editor) {
    if (!editor.SaveEventData()) __builtin_trap();
  });
  if (opened != distinct) __builtin_trap();
  if (Open(run, schedule, [](qv::frmScheduleEvent&) {}) != opened) __builtin_trap();
  if (!run.errors.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Shared().errors.clear();
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: CheckPlain(in); break;
    case 1: CheckEnclosed(in); break;
    case 2: CheckMissionList(in); break;
  }
  return 0;
}
