// qvsched: the resident scheduler. Starts with its window where a display
// exists and headless otherwise (or when asked), and refuses to run twice on
// one schedule file. The platform finds the window front-end only for the
// window (on POSIX systems a module of its own, loaded then), so that a
// headless scheduler carries no Qt at all.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "app/parent_console.h"
#endif
#include "app/scheduler_start.h"
#include "common/services.h"
#include "headless/headless.h"
#include "platform/platform.h"
#include "schedule/frmScheduleGrid.h"
#include "schedule/schedule_location.h"
#include "schedule/start_history.h"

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

// The usage text, with the phrases for what differs between systems (where
// the schedule goes when the program's folder cannot take it, how a headless
// run is stopped, where autostart lives) as the platform words them.
std::string Usage(qv::platform::Platform& platform) {
  const qv::platform::HelpPhrases words = platform.DescribeForHelp();
  // A phrase's own line breaks continue at the options' indentation.
  std::string stop;
  for (char c : words.stop_requests) {
    if (c == '\n') stop += "\n                     ";
    else stop += c;
  }
  return "usage: qvsched [--window | --headless] [--schedule FILE] [DESIGNMODE]\n"
         "       qvsched --autostart on|off [--schedule FILE]\n"
         "\n"
         "Starts the scheduler on its schedule file: the program's name with .ini\n"
         "(qvsched.ini) beside the program where the program's folder is writable, else\n"
         "in " + words.schedule_folder + ". Started programs run in the\n"
         "schedule's folder.\n"
         "  --window           show the main window (needs a display)\n"
         "  --headless         run without a window: messages go to standard error, every\n"
         "                     start is written to standard output; stop it with " + stop + "\n"
         "  --schedule FILE    use FILE as the schedule\n"
         "  --autostart on|off start qvsched when you log in, or no longer (an entry in\n"
         "                     " + words.autostart_place + ")\n"
         "  --help             this text\n"
         "  --version          the program's version\n"
         "Without --window or --headless it shows its window when a display exists.\n"
         "Every start of an event and how it went, and the scheduler's own starts and\n"
         "stops, are kept in the schedule's start history in the user's state folder\n"
         "(quorvex/ in " + platform.StateDirectory() + "), bounded at 1 MiB\n"
         "plus one older file; qvschedctl history shows it.\n"
         "A start whose time passed while qvsched was not running is not made up for:\n"
         "qvsched names it at its next start and records it there as missed.\n";
}

// What the command line asks for.
struct Options {
  bool headless = false, window = false, help = false;
  std::optional<std::string> schedule, autostart;
  // The words left for the main form (DESIGNMODE, --headless, ...).
  std::string command_line;
};

// Reads the command line. Nothing when the program is to end at once
// (--version, a word it cannot use), with its exit status in `*status`.
std::optional<Options> ReadOptions(int argc, char** argv, qv::platform::Platform& platform, int* status) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;  // after the other options, which decide the file it names
      continue;
    }
    if (arg == "--version") {
      std::cout << "qvsched " << QV_VERSION << "\n";
      *status = 0;
      return std::nullopt;
    }
    // Chosen here, not in the form: kept out of its command line.
    if (ValueOption(argc, argv, &i, "--schedule", &o.schedule)) {
      if (!o.schedule || o.schedule->empty()) {
        std::cerr << "qvsched: --schedule needs a file\n" << Usage(platform);
        *status = 2;
        return std::nullopt;
      }
      continue;
    }
    if (ValueOption(argc, argv, &i, "--autostart", &o.autostart)) {
      if (o.autostart != "on" && o.autostart != "off") {
        std::cerr << "qvsched: --autostart takes on or off\n" << Usage(platform);
        *status = 2;
        return std::nullopt;
      }
      continue;
    }
    if (arg == "--headless") o.headless = true;
    else if (arg == "--window") o.window = true;
    if (!o.command_line.empty()) o.command_line += ' ';
    o.command_line += arg;
  }
  return o;
}

int SetAutostart(qv::platform::Platform& platform, const Options& o) {
  const std::optional<std::string> file =
      o.schedule ? std::optional(qv::ScheduleFileFor(platform, o.schedule, platform.ExeBaseName())) : std::nullopt;
  const qv::platform::AutostartOutcome outcome = platform.SetAutostart(*o.autostart == "on", file);
  if (!outcome.done) {
    std::cerr << "qvsched: " << outcome.said << "\n";
    return 1;
  }
  std::cout << outcome.said << "\n";
  return 0;
}

// The schedule this run takes, locked for it; nothing, said why on standard
// error, where it cannot be had.
std::optional<std::string> LockedSchedule(qv::platform::Platform& platform, const Options& o) {
  const qv::ScheduleChoice choice = qv::ChooseSchedule(platform, o.schedule, platform.ExeBaseName());
  if (!choice.error.empty()) {
    std::cerr << "qvsched: " << choice.error << "\n";
    return std::nullopt;
  }
  const std::string& schedule = choice.file;
  // Two schedulers on one file would start every event twice. Only another
  // scheduler holding the lock means one runs; any other failure is said as
  // it is, so the user looks for the real fault.
  const qv::platform::LockOutcome lock = platform.LockSchedule(schedule);
  if (lock.result == qv::platform::LockResult::kHeldByOther) {
    std::cerr << "qvsched: another qvsched"
              << (lock.holder > 0 ? " (process " + std::to_string(lock.holder) + ")" : std::string())
              << " is already running on " << schedule << "\n";
    return std::nullopt;
  }
  if (lock.result != qv::platform::LockResult::kLocked) {
    if (lock.lock_file.empty())
      std::cerr << "qvsched: cannot lock the schedule " << schedule << ": " << lock.reason << "\n";
    else
      std::cerr << "qvsched: cannot create the lock file " << lock.lock_file << ": " << lock.reason << "\n";
    return std::nullopt;
  }
  if (!lock.note.empty()) std::cerr << "qvsched: " << lock.note << "\n";
  return schedule;
}

int RunHeadless(qv::platform::Platform& platform, const std::string& schedule, const Options& o) {
  std::cerr << "qvsched: " << (o.headless ? "" : "no display: ")
            << "running headless on " << schedule << " (Ctrl+C stops it)\n";
  platform.StopOnRequest(g_stop);
  auto clock = qv::platform::MakeSystemClock();
  qv::headless::HeadlessUi ui(std::cerr);
  return qv::app::RunScheduler(platform, *clock, ui, schedule, o.command_line,
                               [&schedule](qv::frmScheduleGrid& grid, qv::Services& services) {
    // Every start on standard output: the time, the event, the program and its command line.
    grid.OnEventStarted = [&services](const qv::EventType& e) {
      std::cout << services.Format(e.LastRun, "mm/dd/yyyy hh:mm:ss") << " Event" << e.EventID
                << " started: " << e.Program << (e.CommandLine.empty() ? "" : " ") << e.CommandLine
                << std::endl;
    };
    // Where an edit reached the scheduler is worth a line in its journal.
    grid.OnReloaded = [&grid, &schedule](bool requested) {
      const int count = grid.EventList.ListCount();
      std::cerr << "qvsched: " << (requested ? "loaded " : "the file changed; loaded ") << schedule
                << " again (" << count << (count == 1 ? " event)\n" : " events)\n");
    };
    // A start missed while the scheduler was not running: one line each.
    grid.OnMissedStarts = [](const std::vector<std::string>& lines) {
      for (const std::string& line : lines) std::cerr << "qvsched: " << line << '\n';
      std::cerr << std::flush;
    };
    return qv::headless::Run(grid, services, g_stop);
  });
}

int RunWindow(qv::platform::Platform& platform, const std::string& schedule, const Options& o,
              int* argc, char** argv) {
  const qv::platform::WindowFrontEnd front_end = platform.LoadWindowFrontEnd();
  if (!front_end.entry) {
    std::cerr << "qvsched: " << front_end.error << "\n(--headless runs without it)\n";
    return 1;
  }
  std::cerr << "qvsched: running with its window on " << schedule << "\n";
  return front_end.entry(argc, argv, o.command_line.c_str(), schedule.c_str());
}

int Main(int argc, char** argv) {
  auto platform = qv::platform::MakeSystemPlatform();
  int status = 0;
  const std::optional<Options> options = ReadOptions(argc, argv, *platform, &status);
  if (!options) return status;
  const Options& o = *options;
  if (o.help) {
    const std::string file = qv::ScheduleFileFor(*platform, o.schedule, platform->ExeBaseName());
    std::cout << Usage(*platform) << "\nStart history: " << qv::HistoryFileFor(*platform, file)
              << "\nSchedule file: " << file << "\n";
    return 0;
  }
  if (o.headless && o.window) {
    std::cerr << "qvsched: --window and --headless exclude each other\n" << Usage(*platform);
    return 2;
  }
  if (o.autostart) return SetAutostart(*platform, o);

  const std::optional<std::string> schedule = LockedSchedule(*platform, o);
  if (!schedule) return 1;
  // A hangup loads the schedule again on the next tick, window or not.
  platform->ReloadOnRequest();
  const bool display = platform->DisplayAvailable();
  if (o.window && !display) {
    std::cerr << "qvsched: --window needs a display, and none was found\n";
    return 1;
  }
  if (o.headless || !display) return RunHeadless(*platform, *schedule, o);
  return RunWindow(*platform, *schedule, o, &argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  qv::app::UseParentConsole();
  const int status = Main(argc, argv);
  qv::app::ShowWhatWentUnsaid(status);
  return status;
#else
  return Main(argc, argv);
#endif
}
