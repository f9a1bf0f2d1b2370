// The cost of one traced procedure's frame without a trace monitor: an
// sxPUSH/sxPOP pair at a typical depth, with typical labels. The budget is
// 250 ns a pair; every tick and every helper call pays it. Measured in a
// Release build: 60 to 110 ns a pair, depending on the load of the machine.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "headless/headless.h"
#include "platform/fake/kit_answers_platform.h"
#include "platform/platform.h"
#include "runtime/regional.h"
#include "stayrix/kit.h"

namespace {

struct QuietRun {
  std::string dir;
  std::unique_ptr<qv::platform::Platform> machine;
  std::unique_ptr<qv::platform::KitAnswersPlatform> platform;
  std::unique_ptr<qv::platform::Clock> clock = qv::platform::MakeSystemClock();
  qv::headless::HeadlessUi ui{std::cerr};
  qv::RegionalSettings regional;
  std::unique_ptr<qv::stayrix::Kit> kit;

  QuietRun() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench.XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : ".";
    machine = qv::platform::MakeSystemPlatform({dir, dir + "/qvsched"});
    platform = std::make_unique<qv::platform::KitAnswersPlatform>(*machine);
    platform->monitor_address = dir + "/SXIPC";  // nobody listens there
    kit = std::make_unique<qv::stayrix::Kit>(qv::stayrix::KitServices{*platform, *clock, ui, regional, {}});
    kit->sxSTART();
  }
  ~QuietRun() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_PushPopWithoutMonitor(benchmark::State& state) {
  QuietRun run;
  qv::stayrix::Kit& kit = *run.kit;
  kit.sxPUSH("frmScheduleGrid", "SUB TICKTIMER_TIMER", "()");
  kit.sxPUSH("SCHEDU~1", "SUB FILLLISTWITHEVENTS", "(ThisList=<ListBox>)");
  const std::string args = "(INIFileName=programs/quorvex/qvsched.ini, Section=Event12, Entry=LastRun, lDefault=)";
  for (auto _ : state) {
    kit.sxPUSH("COMMON", "FUNCTION READINI", args);
    kit.sxPOP("COMMON", "FUNCTION READINI", "");
  }
  if (kit.TraceDepth() != 2) state.SkipWithError("unbalanced");
}
BENCHMARK(BM_PushPopWithoutMonitor);

// The same frame given as pairs, as ReadINI and WriteINI push theirs.
void BM_PushPopPairsWithoutMonitor(benchmark::State& state) {
  QuietRun run;
  qv::stayrix::Kit& kit = *run.kit;
  kit.sxPUSH("frmScheduleGrid", "SUB TICKTIMER_TIMER", "()");
  kit.sxPUSH("SCHEDU~1", "SUB FILLLISTWITHEVENTS", "(ThisList=<ListBox>)");
  const std::string file = "programs/quorvex/qvsched.ini", section = "Event12";
  for (auto _ : state) {
    kit.sxPUSH("COMMON", "FUNCTION READINI",
               {{"INIFileName", file}, {"Section", section}, {"Entry", "LastRun"}, {"lDefault", ""}});
    kit.sxPOP("COMMON", "FUNCTION READINI", "");
  }
  if (kit.TraceDepth() != 2) state.SkipWithError("unbalanced");
}
BENCHMARK(BM_PushPopPairsWithoutMonitor);

}  // namespace
