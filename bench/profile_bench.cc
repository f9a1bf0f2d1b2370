// The profile engine on a schedule of 10,000 events (about 160,000 lines):
// parsing the file once, reading every key of every event through ReadINI
// (the cache makes that one parse plus look-ups), and one WriteINI into it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/CommonModule.h"
#include "platform/platform.h"
#include "platform/profile_document.h"
#include "stayrix/kit.h"

namespace {

// 10,000 events give 16 lines each (the EventList entry, a blank line, the section header and 13
// keys), which is where the "lines" counter gets its 160,000.
constexpr int kEvents = 10000;
// The 13 keys in the order every [EventN] section is written below; BM_ReadEveryKey reads each of
// them for every event.
const char* const kKeys[] = {"Program",  "CommandLine", "Frequency",  "StartTime", "StartDate",
                             "LastRun",  "MissionList", "Close",      "Minimized", "Hangup",
                             "Override", "RetryTimes",  "RetryWait"};

struct Schedule {
  std::string dir;
  std::string file;
  Schedule() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench.XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    file = dir + "/qvsched.ini";
    std::ostringstream out;
    out << "[Globals]\r\nMaxEventID=" << kEvents << "\r\nMissionPathDefault=Mission Path: /opt/qv/\r\n\r\n";
    out << "[EventList]\r\n";
    for (int n = 1; n <= kEvents; ++n)
      out << "Event" << n << "=Daily at 10:30 PM run /opt/qv/qv.exe START(A" << n
          << ".MIS) CLOSE\r\n";
    for (int n = 1; n <= kEvents; ++n) {
      out << "\r\n[Event" << n << "]\r\nProgram=/opt/qv/qv.exe\r\nCommandLine=START(A" << n
          << ".MIS) CLOSE\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\nStartDate=12/7/1998\r\n"
          << "LastRun=12/07/1998 22:30:00\r\nMissionList=A" << n
          << ".MIS\r\nClose=1\r\nMinimized=0\r\nHangup=0\r\nOverride=0\r\nRetryTimes=\r\nRetryWait=\r\n";
    }
    // Binary mode keeps the \r\n line ends exactly as written on every platform.
    std::ofstream(file, std::ios::binary) << out.str();
  }
  ~Schedule() { std::filesystem::remove_all(dir); }
};

// A function-local static, so the file is written once, on the first benchmark that needs it,
// shared by all three, and removed at program exit.
Schedule& TheSchedule() {
  static Schedule s;
  return s;
}

// Each iteration reads the file from disk as well as parsing it, so the time includes the I/O;
// DoNotOptimize keeps both the read and the document from being dropped.
void BM_ParseOnce(benchmark::State& state) {
  const std::string& file = TheSchedule().file;
  for (auto _ : state) {
    std::string content(std::filesystem::file_size(file), '\0');
    std::FILE* f = std::fopen(file.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(content.data(), 1, content.size(), f));
    std::fclose(f);
    qv::platform::ProfileDocument doc(std::move(content));
    benchmark::DoNotOptimize(doc);
  }
  state.counters["lines"] = 16 * kEvents;
}
BENCHMARK(BM_ParseOnce)->Unit(benchmark::kMillisecond);

void BM_ReadEveryKey(benchmark::State& state) {
  const std::string& file = TheSchedule().file;
  auto platform = qv::platform::MakeSystemPlatform();
  qv::stayrix::Kit kit;
  qv::CommonModule common(*platform, kit);
  for (auto _ : state) {
    size_t total = common.ReadINI(file, "Globals", "MaxEventID", "0").size();
    for (int n = 1; n <= kEvents; ++n) {
      std::string event = "Event" + std::to_string(n);
      total += common.ReadINI(file, "EventList", event, "").size();
      for (const char* key : kKeys) total += common.ReadINI(file, event, key, "").size();
    }
    benchmark::DoNotOptimize(total);
  }
  // One MaxEventID read, plus 14 per event (its EventList entry and its 13 keys): 140,001 reads an
  // iteration.
  state.counters["reads"] = 1 + 14.0 * kEvents;
}
BENCHMARK(BM_ReadEveryKey)->Unit(benchmark::kMillisecond);

void BM_WriteINI(benchmark::State& state) {
  const std::string& file = TheSchedule().file;
  auto platform = qv::platform::MakeSystemPlatform();
  qv::stayrix::Kit kit;
  qv::CommonModule common(*platform, kit);
  common.ReadINI(file, "Globals", "MaxEventID", "0");  // warm the cache as a running scheduler has it
  int i = 0;
  for (auto _ : state) {
    // Alternating two values means every call changes the stored text; both are 19 characters, so
    // the file keeps its size from one write to the next. Event5000 sits in the middle of the
    // 10,000 sections.
    common.WriteINI(file, "Event5000", "LastRun", (i++ % 2) ? "12/08/1998 22:30:00" : "12/09/1998 22:30:00");
  }
}
BENCHMARK(BM_WriteINI)->Unit(benchmark::kMillisecond);

}  // namespace
