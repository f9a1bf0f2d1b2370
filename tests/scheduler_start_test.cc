// The scheduler's start that every front-end shares: what it hands the
// front-end's loop, and its last resort for an error nobody trapped.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/scheduler_start.h"
#include "headless/headless.h"
#include "platform/fake/fake_platform.h"
#include "runtime/errors.h"
#include "schedule/ScheduleGlobal.h"
#include "scripted_ui.h"

namespace qv {
namespace {

using platform::FakePlatform;

// RunScheduler builds the services and the main form on the given schedule file and command line,
// then hands both to the loop callback.
TEST(RunScheduler, TheLoopGetsTheMainFormOnTheScheduleWithTheCommandLine) {
  FakePlatform fake;
  const std::string schedule = FakePlatform::Path({"elsewhere.ini"});
  fake.SetFile(schedule, "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=backup\r\n"
                         "[Event1]\r\nStartTime=1 AM\r\n");
  testing::ScriptedUi ui;
  int loops = 0;
  const int status = app::RunScheduler(fake, fake.clock, ui, schedule, "/DESIGNMODE",
                                       [&](frmScheduleGrid& grid, Services& services) {
    ++loops;
    EXPECT_EQ(&services.ui, &ui);
    EXPECT_EQ(&services.platform, &fake);
    // RaiseLoad fires the form's load, which fills EventList from the schedule file that was
    // passed in.
    grid.RaiseLoad();
    EXPECT_EQ(grid.EventList.ListCount(), 1) << "the events of the schedule named, not the default one";
    // The "/DESIGNMODE" command line given above leaves services.kit disabled.
    EXPECT_TRUE(services.kit.Disabled()) << "the command line reaches the form";
    return 7;
  });
  EXPECT_EQ(loops, 1);
  EXPECT_EQ(status, 7) << "the loop's status is the program's";
}

// EXPECT_EXIT runs start() in a child process and checks its exit code and its stderr output.
TEST(RunSchedulerDeathTest, AnErrorTheLoopLetsThroughEndsTheProgramWithTheRuntimesMessage) {
  const auto start = [] {
    FakePlatform fake;
    // HeadlessUi writes to std::cerr, which is where EXPECT_EXIT matches the message.
    headless::HeadlessUi ui(std::cerr);
    app::RunScheduler(fake, fake.clock, ui, FakePlatform::Path({"s.ini"}), "",
                      [](frmScheduleGrid&, Services&) -> int { throw RuntimeError(kErrTypeMismatch); });
  };
  EXPECT_EXIT(start(), ::testing::ExitedWithCode(1), "qvsched: Run-time error '13': +Type mismatch");
}

}  // namespace
}  // namespace qv
