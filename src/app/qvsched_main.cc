// qvsched: the resident scheduler. Starts with its window where a display
// exists and headless otherwise (or when asked), and refuses to run twice on
// one schedule file. The platform finds the window front-end only for the
// window (on POSIX systems a module of its own, loaded then), so that a
// headless scheduler carries no Qt at all.
#include <algorithm>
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
#else
#include "app/display_probe.h"
#endif
#include "app/scheduler_start.h"
#include "common/services.h"
#include "headless/headless.h"
#include "platform/platform.h"
#include "schedule/frmScheduleGrid.h"
#include "schedule/schedule_location.h"
#include "schedule/schedule_report.h"
#include "runtime/ascii.h"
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

// `text` with every line longer than `width` broken at its last blank that
// fits. A continued line keeps the line's own indentation, or, on an option's
// line, starts at the column of the option's words: the phrases the platform
// supplies differ in length from system to system.
std::string WrapHelp(std::string_view text, size_t width = 79) {
  constexpr size_t kWordsColumn = 21;
  std::string wrapped;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t lead = line.find_first_not_of(' ');
    const bool option = lead != std::string::npos && line[lead] == '-';
    const std::string indent(option ? kWordsColumn : (lead == std::string::npos ? 0 : lead), ' ');
    while (line.size() > width) {
      const size_t cut = line.rfind(' ', width);
      if (cut == std::string::npos || cut <= indent.size()) break;
      wrapped.append(qv::RTrimBlanks(std::string_view(line).substr(0, cut))).append("\n");
      line = indent + line.substr(cut + 1);
    }
    wrapped += line;
    if (end != std::string_view::npos) wrapped += '\n';
  }
  return wrapped;
}

// The usage text, with the phrases for what differs between systems (where
// the schedule goes when the program's folder cannot take it, how a headless
// run is stopped, where autostart lives) as the platform words them.
std::string Usage(qv::platform::Platform& platform) {
  const qv::platform::HelpPhrases words = platform.DescribeForHelp();
  // The text is wrapped as a whole, whatever the phrases' lengths: their
  // own line breaks are only blanks here.
  std::string stop = words.stop_requests;
  std::replace(stop.begin(), stop.end(), '\n', ' ');
  return WrapHelp("usage: qvsched [--window | --headless] [--schedule FILE] [DESIGNMODE]\n"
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
         "qvsched names it at its next start and records it there as missed.\n"
         "An empty schedule is filled with qvschedctl add or the window's New Event;\n"
         "the file is written with the first event. --autostart on is how qvsched\n"
         "places itself in your startup programs.\n");
}

// A usage error: one line and where the help is; exit status 2.
int UsageError(std::string_view message) {
  std::cerr << "qvsched: " << message << "\nTry 'qvsched --help' for more information.\n";
  return 2;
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
std::optional<Options> ReadOptions(int argc, char** argv, int* status) {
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
        *status = UsageError("--schedule needs a file");
        return std::nullopt;
      }
      continue;
    }
    if (ValueOption(argc, argv, &i, "--autostart", &o.autostart)) {
      if (o.autostart != "on" && o.autostart != "off") {
        *status = UsageError("--autostart takes on or off");
        return std::nullopt;
      }
      continue;
    }
    if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--window") {
      o.window = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A mistyped option must not start the scheduler on some other
      // schedule. Words without a dash (DESIGNMODE) are the main form's.
      *status = UsageError("unknown option '" + arg + "'");
      return std::nullopt;
    }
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

// What a user starting the scheduler on `schedule` needs to hear before it
// runs: that it has nothing to do yet and how to give it something, or which
// event and key stop its load (the error that follows names neither).
void SayWhatTheScheduleHolds(qv::Services& services, const std::string& schedule) {
  const qv::ScheduleReport report = qv::LoadScheduleReport(services, schedule, services.Now());
  if (report.rows.empty() && report.global_problems.empty() && report.unreadable.empty()) {
    std::cerr << "qvsched: the schedule has no events yet: add one with qvschedctl add"
              << (report.exists ? "" : " (it creates the file)") << "; see man qvsched\n";
    return;
  }
  const qv::StoredEvent* stop = report.load_stops_at ? report.Find(report.load_stops_at) : nullptr;
  const qv::EventProblem* failure = stop ? stop->LoadFailure() : nullptr;
  if (!failure) return;
  std::cerr << "qvsched: " << qv::EventSection(stop->number) << " of " << schedule << ": " << failure->key
            << " \"" << failure->value << "\" " << failure->what
            << "; the load stops there, so neither it nor any event after it starts "
               "(qvschedctl check lists every problem)\n";
}

int RunHeadless(qv::platform::Platform& platform, const std::string& schedule, const Options& o,
                const std::string& why_headless) {
  std::cerr << "qvsched: " << why_headless << "running headless on " << schedule << " (Ctrl+C stops it)\n";
  platform.StopOnRequest(g_stop);
  auto clock = qv::platform::MakeSystemClock();
  qv::headless::HeadlessUi ui(std::cerr);
  return qv::app::RunScheduler(platform, *clock, ui, schedule, o.command_line,
                               [&schedule](qv::frmScheduleGrid& grid, qv::Services& services) {
    SayWhatTheScheduleHolds(services, schedule);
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
  const std::optional<Options> options = ReadOptions(argc, argv, &status);
  if (!options) return status;
  const Options& o = *options;
  if (o.help) {
    const std::string file = qv::ScheduleFileFor(*platform, o.schedule, platform->ExeBaseName());
    std::cout << Usage(*platform) << "\nStart history: " << qv::HistoryFileFor(*platform, file)
              << "\nSchedule file: " << file << "\n";
    return 0;
  }
  if (o.headless && o.window) return UsageError("--window and --headless exclude each other");
  if (o.autostart) return SetAutostart(*platform, o);

  const std::optional<std::string> schedule = LockedSchedule(*platform, o);
  if (!schedule) return 1;
  // A hangup loads the schedule again on the next tick, window or not.
  platform->ReloadOnRequest();
  bool display = o.headless ? false : platform->DisplayAvailable();
  std::string why_headless = o.headless || display ? "" : "no display: ";
#ifndef _WIN32
  if (display) {
    if (const std::optional<std::string> name = qv::app::UnreachableXDisplay()) {
      if (o.window) {
        std::cerr << "qvsched: no X server answers on the display " << *name
                  << " (DISPLAY): start one, or run qvsched --headless\n";
        return 1;
      }
      display = false;
      why_headless = "no X server answers on the display " + *name + ": ";
    }
  }
#endif
  if (o.window && !display) {
    std::cerr << "qvsched: --window needs a display, and none was found\n";
    return 1;
  }
  if (o.headless || !display) return RunHeadless(*platform, *schedule, o, why_headless);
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
