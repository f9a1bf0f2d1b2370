// The Qt window front-end of qvsched, a module loaded only when the
// scheduler shows its window: a headless scheduler never maps Qt. qvsched
// has already chosen the schedule and holds its lock when it calls in here.
#include <QApplication>

#include <type_traits>

#include "app/scheduler_start.h"
#include "platform/platform.h"
#include "qt/qt_ui.h"

extern "C" __attribute__((visibility("default"))) int qvsched_window_main(int* argc, char** argv,
                                                                          const char* command_line,
                                                                          const char* schedule_file) {
  auto platform = qv::platform::MakeSystemPlatform();
  auto clock = qv::platform::MakeSystemClock();
  QApplication app(*argc, argv);
  qv::qt::QtUi ui;
  return qv::app::RunScheduler(*platform, *clock, ui, schedule_file, command_line,
                               [](qv::frmScheduleGrid& grid, qv::Services&) { return qv::qt::RunMainWindow(grid); });
}

// The platform calls it through a WindowEntry, found by kWindowEntryName.
static_assert(std::is_same_v<decltype(&qvsched_window_main), qv::platform::WindowEntry>);
