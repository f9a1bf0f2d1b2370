// The window front-end of qvsched, loaded only when the scheduler shows its
// window: a headless scheduler never maps Qt. qvsched has already chosen the
// schedule and holds its lock when it calls in here.
#include <QApplication>

#include <string>

#include "common/services.h"
#include "platform/platform.h"
#include "qt/qt_ui.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/frmScheduleGrid.h"
#include "stayrix/untrapped.h"

extern "C" __attribute__((visibility("default"))) int qvsched_window_main(int* argc, char** argv,
                                                                          const char* command_line,
                                                                          const char* schedule_file) {
  auto platform = qv::platform::MakeSystemPlatform();
  auto clock = qv::platform::MakeSystemClock();
  QApplication app(*argc, argv);
  qv::qt::QtUi ui;
  qv::Services services(*platform, *clock, ui);
  qv::ScheduleGlobal global(services);
  global.ScheduleFile = schedule_file;
  qv::frmScheduleGrid grid(services, global, command_line);
  // The main window's Load runs before Qt's loop does: what it lets through ends here.
  int status = 0;
  qv::stayrix::CatchUntrapped([&] { status = qv::qt::RunMainWindow(grid); },
                              [&](const qv::RuntimeError& e) { qv::stayrix::UntrappedError(services, e); });
  return status;
}
