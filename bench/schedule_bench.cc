// The paths a user of a large schedule waits for, each beside the bare parse
// of the same file in the same run: the scheduler's whole load (at start and
// after every start), qvschedctl's list, one event start, a tick that finds
// nothing due, and the tick that takes in another program's change.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "bench_schedule.h"
#include "common/services.h"
#include "headless/headless.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/kit_answers_platform.h"
#include "platform/forwarding_platform.h"
#include "platform/platform.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/frmScheduleGrid.h"
#include "schedule/schedule_report.h"
#include "schedule/start_history.h"

namespace {

using qv::bench::ScheduleFolder;

// The machine's platform with the user's state folder (the start history)
// in the schedule's folder.
class StateInFolder : public qv::platform::ForwardingPlatform {
 public:
  StateInFolder(qv::platform::Platform& inner, std::string state)
      : ForwardingPlatform(inner), state_(std::move(state)) {}
  std::string StateDirectory() override { return state_; }

 private:
  std::string state_;
};

// One scheduler process over a schedule folder: platform, services, the main
// window and its table, loaded as at start.
struct Scheduler {
  std::unique_ptr<qv::platform::Platform> system;
  std::unique_ptr<qv::platform::Platform> machine;
  std::unique_ptr<qv::platform::KitAnswersPlatform> platform;
  qv::platform::FakeClock clock{*qv::MakeDate(1998, 12, 8, 12, 0, 0)};
  qv::headless::HeadlessUi ui{std::cerr};
  std::unique_ptr<qv::Services> services;
  std::unique_ptr<qv::ScheduleGlobal> schedule;
  std::unique_ptr<qv::frmScheduleGrid> grid;

  // `state`: the state folder's name in the schedule's folder.
  explicit Scheduler(const ScheduleFolder& folder, const std::string& state = "state") {
    system = qv::platform::MakeSystemPlatform({folder.dir(), folder.dir() + "/qvsched"});
    machine = std::make_unique<StateInFolder>(*system, folder.dir() + "/" + state);
    platform = std::make_unique<qv::platform::KitAnswersPlatform>(*machine);
    platform->monitor_address = folder.dir() + "/SXIPC";  // nobody listens there
    services = std::make_unique<qv::Services>(*platform, clock, ui);
    schedule = std::make_unique<qv::ScheduleGlobal>(*services);
    grid = std::make_unique<qv::frmScheduleGrid>(*services, *schedule, "");
  }
};

std::string ReadWhole(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

ScheduleFolder& Folder(int events, const std::string& program = "/opt/qv/qv.exe") {
  static std::unique_ptr<ScheduleFolder> folders[2];
  std::unique_ptr<ScheduleFolder>& f = folders[program == "/opt/qv/qv.exe" ? 0 : 1];
  if (!f || f->events() != events) f = std::make_unique<ScheduleFolder>(events, program);
  return *f;
}

void BM_BareParse(benchmark::State& state) {
  const ScheduleFolder& folder = Folder(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qv::bench::BareParse(folder.file()));
}
BENCHMARK(BM_BareParse)->Arg(10000)->Arg(32767)->Unit(benchmark::kMillisecond);

// What qvsched does at start: a new process reads the file and loads every event.
void BM_SchedulerLoad(benchmark::State& state) {
  const ScheduleFolder& folder = Folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Scheduler s(folder);
    s.grid->RaiseLoad();
    if (s.schedule->EventCount() != folder.events()) state.SkipWithError("not every event loaded");
  }
}
BENCHMARK(BM_SchedulerLoad)->Arg(10000)->Arg(32767)->Unit(benchmark::kMillisecond);

// qvsched's start after it was stopped for range(1) hours: after 1 hour no
// window passed (what looking for missed starts adds to BM_SchedulerLoad),
// after 36 hours every event missed one, and the start names and records each.
void BM_SchedulerLoadAfterStop(benchmark::State& state) {
  const ScheduleFolder& folder = Folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Scheduler s(folder);
    const qv::DateValue now = *qv::MakeDate(1998, 12, 9, 12, 0, 0);
    s.clock.Set(now);
    const std::string history = qv::HistoryFileFor(*s.platform, folder.file());
    std::remove(history.c_str());
    s.platform->CreateFolder(qv::HistoryFolder(*s.platform));
    qv::HistoryRecord stop;
    stop.kind = qv::HistoryKind::kSchedulerStopped;
    stop.when = now - static_cast<double>(state.range(1)) / 24.0;
    qv::AppendHistoryRecord(*s.platform, history, stop);
    size_t named = 0;
    s.grid->OnMissedStarts = [&named](const std::vector<std::string>& lines) { named = lines.size(); };
    state.ResumeTiming();
    s.grid->RaiseLoad();
    if (named != (state.range(1) > 24 ? static_cast<size_t>(folder.events()) : 0u))
      state.SkipWithError("not the missed starts expected");
  }
}
BENCHMARK(BM_SchedulerLoadAfterStop)->Args({32767, 1})->Args({32767, 36})->Unit(benchmark::kMillisecond);

// qvschedctl list: a new process reads the file and prints every event.
void BM_CtlList(benchmark::State& state) {
  const ScheduleFolder& folder = Folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Scheduler s(folder);
    std::ostringstream out, err;
    if (qv::RunScheduleCtl(*s.services, {"--schedule", folder.file(), "list"}, "0", out, err) != 0)
      state.SkipWithError("list failed");
    benchmark::DoNotOptimize(out.str().size());
  }
}
BENCHMARK(BM_CtlList)->Arg(10000)->Unit(benchmark::kMillisecond);

// One second of a running scheduler with nothing due.
void BM_TickNoneDue(benchmark::State& state) {
  const ScheduleFolder& folder = Folder(static_cast<int>(state.range(0)));
  Scheduler s(folder);
  s.grid->RaiseLoad();
  for (auto _ : state) s.grid->TickTimer_Timer();
}
BENCHMARK(BM_TickNoneDue)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The tick after another program changed one event (saved by rename, as an
// editor does): the change seen, the list and table loaded again. Only the
// tick is timed, not the other program's save.
void BM_TickAfterOutsideChange(benchmark::State& state) {
  const ScheduleFolder& folder = Folder(static_cast<int>(state.range(0)));
  const std::string original = ReadWhole(folder.file());
  std::string changed = original;
  const std::string from = "StartTime=10:30 PM", to = "StartTime=11:30 PM";
  changed.replace(changed.find(from, changed.size() / 2), from.size(), to);
  Scheduler s(folder);
  s.grid->RaiseLoad();
  bool flip = false;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string temp = folder.file() + ".new";
    std::ofstream(temp, std::ios::binary) << ((flip = !flip) ? changed : original);
    std::rename(temp.c_str(), folder.file().c_str());
    state.ResumeTiming();
    s.grid->TickTimer_Timer();
  }
  std::ofstream(folder.file(), std::ios::binary) << original;
  if (s.schedule->EventCount() != folder.events()) state.SkipWithError("not every event loaded");
}
BENCHMARK(BM_TickAfterOutsideChange)->Arg(10000)->Unit(benchmark::kMillisecond);

// One event start in a running scheduler: the launch, LastRun and the
// description written (crash-safe saves), the list and table reloaded, and
// the started program reaped as the tick does. The second argument 1 keeps
// the start history (the start's mark and its "started" record, flushed to
// the disk before LastRun is written); 0 puts a file where its folder would
// be, so neither is written (one warning on standard error says so).
void BM_EventStart(benchmark::State& state) {
  const ScheduleFolder& folder = Folder(static_cast<int>(state.range(0)), "/bin/true");
  const bool history = state.range(1) != 0;
  if (!history) std::ofstream(folder.dir() + "/no-state") << "";
  Scheduler s(folder, history ? "state" : "no-state");
  s.grid->RaiseLoad();
  int day = 0;
  for (auto _ : state) {
    // A new day each time, so every start writes a new LastRun.
    s.clock.Set(*qv::MakeDate(1998, 12, 8, 22, 30, 0) + (day++ % 3000));
    s.grid->RunEvent(s.schedule->Event(folder.events() / 2));
    s.platform->TakeEndedPrograms();
  }
}
BENCHMARK(BM_EventStart)->Args({10000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// A burst: the first 100 events of the schedule due in the same tick, each
// started (/bin/true) and recorded, their writes saved once at the tick's end.
void BM_BurstTick(benchmark::State& state) {
  constexpr int kDue = 100;
  const ScheduleFolder folder(static_cast<int>(state.range(0)), "/bin/true", kDue);
  Scheduler s(folder);
  s.grid->RaiseLoad();
  int day = 0;
  for (auto _ : state) {
    s.clock.Set(*qv::MakeDate(1998, 12, 8, 22, 30, 0) + day++);
    s.grid->TickTimer_Timer();
  }
  if (s.schedule->Event(kDue).LastRun != s.clock.Now() || s.schedule->Event(kDue + 1).LastRun == s.clock.Now())
    state.SkipWithError("the burst did not start just the due events");
  state.counters["starts/s"] = benchmark::Counter(static_cast<double>(kDue) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BurstTick)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the start history adds to each event start (BM_EventStart includes
// it): one "started" record appended and flushed to the disk, with the look
// at the file's size that decides its rotation; argument 0: not flushed.
void BM_HistoryRecord(benchmark::State& state) {
  const ScheduleFolder& folder = Folder(static_cast<int>(state.range(0)), "/bin/true");
  Scheduler s(folder);
  s.grid->RaiseLoad();
  qv::StartHistory history(*s.services);
  qv::HistoryRecord record;
  record.event = folder.events() / 2;
  record.program = "/bin/true";
  record.command_line = "START(A.MIS) CLOSE";
  record.description = "Daily at 10:30 PM run /bin/true START(A.MIS) CLOSE";
  history.SetDurableStarts(state.range(1) != 0);
  for (auto _ : state) history.Record(s.schedule->ScheduleFile, record);
}
BENCHMARK(BM_HistoryRecord)->Args({10000, 1})->Args({10000, 0})->Unit(benchmark::kMicrosecond)->UseRealTime();

// qvschedctl history over a full history: the current file and its older
// one each just under the 1 MiB bound, every record shown.
void BM_CtlHistory(benchmark::State& state) {
  const ScheduleFolder& folder = Folder(static_cast<int>(state.range(0)));
  Scheduler s(folder);
  const std::string schedule = folder.dir() + "/qvsched.ini";
  const std::string file = qv::HistoryFileFor(*s.platform, schedule);
  s.platform->CreateFolder(qv::HistoryFolder(*s.platform));
  qv::HistoryRecord record;
  record.program = "/opt/qv/qv.exe";
  record.command_line = "START(NIGHTLY.MIS) CLOSE";
  record.description = "Daily at 10:30 PM run /opt/qv/qv.exe START(NIGHTLY.MIS) CLOSE";
  for (const std::string& part : {file + ".1", file}) {
    std::string text;
    for (int n = 0;; ++n) {
      record.event = n % folder.events() + 1;
      record.when = *qv::MakeDate(1998, 1, 1) + n / 1440.0;
      const std::string line = qv::EncodeHistoryRecord(record);
      if (static_cast<int64_t>(text.size() + line.size()) > qv::kHistoryRotateBytes) break;
      text += line;
    }
    s.platform->ReplaceFile(part, text);
  }
  int64_t shown = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    qv::RunScheduleCtl(*s.services, {"--schedule", schedule, "history"}, "bench", out, err);
    shown = static_cast<int64_t>(out.str().size());
  }
  state.counters["table_bytes"] = static_cast<double>(shown);
}
BENCHMARK(BM_CtlHistory)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The launch alone, from a scheduler holding a large schedule: what the
// shell call costs a process of that size.
void BM_LaunchFromLargeProcess(benchmark::State& state) {
  const ScheduleFolder& folder = Folder(static_cast<int>(state.range(0)), "/bin/true");
  Scheduler s(folder);
  s.grid->RaiseLoad();
  for (auto _ : state) {
    if (s.platform->ShellExecute("/bin/true", "", folder.dir()) <= 31) state.SkipWithError("launch failed");
    s.platform->TakeEndedPrograms();  // no zombie piles up
  }
}
BENCHMARK(BM_LaunchFromLargeProcess)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
