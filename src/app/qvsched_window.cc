// The Qt window front-end of qvsched, a module loaded only when the
// scheduler shows its window: a headless scheduler never maps Qt. qvsched
// has already chosen the schedule and holds its lock when it calls in here.
#include <QApplication>
#include <QTimer>

#include <atomic>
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
  // A stop request (SIGTERM at a log-out or from a service manager, Ctrl+C)
  // ends the scheduler as closing it from its menu does: the main form
  // unloads, the loop returns and the program ends with status 0. The
  // signal only sets the flag; the loop looks at it a few times a second.
  static std::atomic<bool> stop{false};
  platform->StopOnRequest(stop);
  return qv::app::RunScheduler(*platform, *clock, ui, schedule_file, command_line,
                               [](qv::frmScheduleGrid& grid, qv::Services&) {
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&grid] {
      if (stop && !grid.Unloaded()) grid.Unload();
    });
    watch.start(100);
    return qv::qt::RunMainWindow(grid);
  });
}

// The platform calls it through a WindowEntry, found by kWindowEntryName.
static_assert(std::is_same_v<decltype(&qvsched_window_main), qv::platform::WindowEntry>);
