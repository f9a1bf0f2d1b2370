// qvsched: the resident scheduler. Starts with its window where a display
// exists and headless otherwise (or when asked), and refuses to run twice on
// one schedule file. The window front-end is a module of its own, loaded only
// for the window, so that a headless scheduler carries no Qt at all.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/front_end.h"
#include "common/services.h"
#include "headless/headless.h"
#include "platform/platform.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/frmScheduleGrid.h"
#include "schedule/schedule_location.h"

namespace {

std::atomic<bool> g_stop{false};

// "--name VALUE" or "--name=VALUE" at argv[*i]: false for another word. A
// missing value leaves `*value` empty.
bool ValueOption(int argc, char** argv, int* i, std::string_view name,
                 std::optional<std::string>* value) {
  const std::string_view arg = argv[*i];
  if (arg == name) {
    *value = *i + 1 < argc ? std::optional<std::string>(argv[++*i]) : std::nullopt;
    return true;
  }
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    *value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  return false;
}

// Where the schedule goes when the program's folder cannot take it, and how
// a headless run is stopped, differ between systems.
#ifdef _WIN32
#define QV_CONFIG_FOLDER "%APPDATA%\\quorvex"
#define QV_STOP_REQUESTS "Ctrl+C or Ctrl+Break"
#define QV_AUTOSTART_WHERE "the Run key of your registry"
#else
#define QV_CONFIG_FOLDER "$XDG_CONFIG_HOME/quorvex (~/.config/quorvex)"
#define QV_STOP_REQUESTS "Ctrl+C or\n                     SIGTERM"
#define QV_AUTOSTART_WHERE "your desktop's autostart folder"
#endif

const char* const kUsage =
    "usage: qvsched [--window | --headless] [--schedule FILE] [DESIGNMODE]\n"
    "       qvsched --autostart on|off [--schedule FILE]\n"
    "\n"
    "Starts the scheduler on its schedule file: the program's name with .ini\n"
    "(qvsched.ini) beside the program where the program's folder is writable, else\n"
    "in " QV_CONFIG_FOLDER ". Started programs run in the\n"
    "schedule's folder.\n"
    "  --window           show the main window (needs a display)\n"
    "  --headless         run without a window: messages go to standard error, every\n"
    "                     start is written to standard output; stop it with " QV_STOP_REQUESTS "\n"
    "  --schedule FILE    use FILE as the schedule\n"
    "  --autostart on|off start qvsched when you log in, or no longer (an entry in\n"
    "                     " QV_AUTOSTART_WHERE ")\n"
    "  --help             this text\n"
    "  --version          the program's version\n"
    "Without --window or --headless it shows its window when a display exists.\n";

}  // namespace

int main(int argc, char** argv) {
  bool headless = false, window = false, help = false;
  std::optional<std::string> schedule_arg, autostart;
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;  // after the other options, which decide the file it names
      continue;
    }
    if (arg == "--version") {
      std::cout << "qvsched " << QV_VERSION << "\n";
      return 0;
    }
    // Chosen here, not in the form: kept out of its command line.
    if (ValueOption(argc, argv, &i, "--schedule", &schedule_arg)) {
      if (!schedule_arg || schedule_arg->empty()) {
        std::cerr << "qvsched: --schedule needs a file\n" << kUsage;
        return 2;
      }
      continue;
    }
    if (ValueOption(argc, argv, &i, "--autostart", &autostart)) {
      if (autostart != "on" && autostart != "off") {
        std::cerr << "qvsched: --autostart takes on or off\n" << kUsage;
        return 2;
      }
      continue;
    }
    if (arg == "--headless") headless = true;
    else if (arg == "--window") window = true;
    if (!command_line.empty()) command_line += ' ';
    command_line += arg;
  }
  auto platform = qv::platform::MakeSystemPlatform();
  if (help) {
    std::cout << kUsage << "\nSchedule file: " << qv::ScheduleFileFor(*platform, schedule_arg, platform->ExeBaseName()) << "\n";
    return 0;
  }
  if (headless && window) {
    std::cerr << "qvsched: --window and --headless exclude each other\n" << kUsage;
    return 2;
  }
  if (autostart) {
    const std::optional<std::string> file =
        schedule_arg ? std::optional(qv::ScheduleFileFor(*platform, schedule_arg, platform->ExeBaseName())) : std::nullopt;
    return qv::app::SetAutostart(*platform, *autostart == "on", file, std::cout, std::cerr);
  }

  auto clock = qv::platform::MakeSystemClock();
  const qv::ScheduleChoice choice = qv::ChooseSchedule(*platform, schedule_arg, platform->ExeBaseName());
  if (!choice.error.empty()) {
    std::cerr << "qvsched: " << choice.error << "\n";
    return 1;
  }
  const std::string& schedule = choice.file;
  // Two schedulers on one file would start every event twice. Only another
  // scheduler holding the lock means one runs; any other failure is said as
  // it is, so the user looks for the real fault.
  const qv::platform::LockOutcome lock = platform->LockSchedule(schedule);
  if (lock.result == qv::platform::LockResult::kHeldByOther) {
    std::cerr << "qvsched: another qvsched is already running on " << schedule << "\n";
    return 1;
  }
  if (lock.result != qv::platform::LockResult::kLocked) {
    std::cerr << "qvsched: cannot create the lock file " << lock.lock_file << ": " << lock.reason
              << "\n";
    return 1;
  }

  const bool display = qv::app::DisplayAvailable();
  if (window && !display) {
    std::cerr << "qvsched: --window needs a display, and none was found\n";
    return 1;
  }
  if (headless || !display) {
    std::cerr << "qvsched: " << (headless ? "" : "no display: ")
              << "running headless on " << schedule << " (Ctrl+C stops it)\n";
    qv::app::StopOnRequest(g_stop);
    qv::headless::HeadlessUi ui(std::cerr);
    qv::Services services(*platform, *clock, ui);
    qv::ScheduleGlobal global(services);
    global.ScheduleFile = schedule;
    qv::frmScheduleGrid grid(services, global, command_line);
    // Every start on standard output: the time, the event, the program and its command line.
    grid.OnEventStarted = [&services](const qv::EventType& e) {
      std::cout << services.Format(e.LastRun, "mm/dd/yyyy hh:mm:ss") << " Event" << e.EventID
                << " started: " << e.Program << (e.CommandLine.empty() ? "" : " ") << e.CommandLine
                << std::endl;
    };
    return qv::headless::Run(grid, services, g_stop);
  }

  return qv::app::RunWindow(*platform, &argc, argv, command_line, schedule);
}
