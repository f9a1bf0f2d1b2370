#include "stayrix/kit.h"

#include <charconv>
#include "stayrix/messages.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <thread>

#include "forms/ui.h"
#include "platform/monitor_channel.h"
#include "platform/platform.h"
#include "runtime/ascii.h"
#include "runtime/convert.h"
#include "runtime/date.h"
#include "runtime/errors.h"
#include "stayrix/FormatThousands.h"
#include "stayrix/my_dir.h"

namespace qv::stayrix {
namespace {

// "mm-dd-yyyy" and "hh:mm:ss" (24-hour) of the start.
struct StartStamp {
  char date[40];
  char time[40];
};

StartStamp StampOf(int year, int month, int day, int hour, int minute, int second) {
  StartStamp s;
  std::snprintf(s.date, sizeof s.date, "%02d-%02d-%04d", month, day, year);
  std::snprintf(s.time, sizeof s.time, "%02d:%02d:%02d", hour, minute, second);
  return s;
}

// The run's clock, or the machine's for a kit without services.
StartStamp StampNow(const KitServices* services) {
  const DateParts p = SplitDate(services ? services->clock.Now() : platform::MakeSystemClock()->Now());
  return StampOf(p.year, p.month, p.day, p.hour, p.minute, p.second);
}

// Labels are nearly always the same literal the push was given.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.data() == b.data() || a == b);
}

void CountUp(int32_t& count) {
  if (count < INT32_MAX) ++count;  // a run long enough to reach the top keeps the top
}

// True when a file called `name` (any letter case) is in `folder`.
bool HasFileNoCase(platform::Platform& platform, const std::string& folder, const char* name) {
  return !platform.FindFiles(folder + platform::kPathSeparator + name, platform::kAttrNormal).empty();
}

}  // namespace

Kit::Kit()
    : trace_stack_(kTraceCapacity + 1), deferred_(kTraceCapacity + 1), trace_times_(kTraceCapacity + 1, 0) {}

Kit::Kit(const KitServices& services) : Kit() {
  services_.emplace(services);
  numbers_ = std::make_unique<NumberFormat>(services.platform);
}

Kit::~Kit() = default;

int64_t Kit::MonitorClock() { return monitor_ ? monitor_->Clock() : 0; }

bool Kit::SendMonitorLine(std::string_view line) {
  if (!monitor_on_ || !monitor_) return false;
  // The line ends at its first NUL on the monitor's side: none is sent (an
  // error's description or a label could still hold one).
  std::string kept;
  if (line.find('\0') != std::string_view::npos) {
    kept = line;
    std::erase(kept, '\0');
    line = kept;
  }
  const bool delivered = monitor_->SendLine(line);
  if (!delivered) monitor_on_ = false;
  return delivered;
}

void Kit::sxSTART() {
  if (disabled_ || initialised_) return;
  try {
    // The monitor is looked for once: a monitor started later is never used.
    // Without services the kit keeps only the trace.
    if (services_) {
      platform::Platform& pf = services_->platform;
      if (auto connection = pf.ConnectMonitor(pf.MonitorAddress()))
        monitor_ = std::make_unique<platform::MonitorChannel>(std::move(connection));
    }
    // Before anything below enters a trace frame (MyDir does).
    initialised_ = true;
    const StartStamp start = StampNow(services());
    trace_stack_[0] = std::string("STAYRIX(tm) : Program START <") + start.date + ", " + start.time + ">";
    if (!services_) return;

    ReadSettings();
    settings_.InDevEnvironment = services_->platform.RunningUnderDebugger();
    settings_.ExePrefix = "[" + services_->platform.ExeBaseName() + "] ";

    if (monitor_) {
      monitor_on_ = true;
      trace_times_[0] = MonitorClock();
      SendMonitorLine(settings_.ExePrefix + "Start STAYRIX client v" + kKitVersion + " data capture - " +
                      start.date + " " + start.time + "\r\n");
    }
  } catch (const RuntimeError& e) {
    pfErr(e.number(), "sxSTART()");
  } catch (const std::bad_alloc&) {
    pfErr(kErrOutOfMemory, "sxSTART()");
  } catch (const std::exception&) {
    pfErr(kErrInternal, "sxSTART()");
  }
}

// The companion library and the error handler's settings from the product
// INI file in the Windows directory.
void Kit::ReadSettings() {
  platform::Platform& pf = services_->platform;
  const std::string sep(1, platform::kPathSeparator);
  const std::string windows = pf.WindowsDirectory();

  // The Windows directory's names are matched without regard to case, its
  // "SYSTEM" folder included.
  bool tools = false;
  for (const std::string& name : pf.FindFiles(windows + sep + "SYSTEM", platform::kAttrDirectory)) {
    auto status = pf.StatFile(windows + sep + name);
    if (status && status->directory && HasFileNoCase(pf, windows + sep + name, "TOOLS4SX.DLL")) tools = true;
  }
  settings_.ToolsAvailable = tools || HasFileNoCase(pf, pf.ProgramDirectory(), "TOOLS4SX.DLL");

  const std::string found = MyDir(*this, pf, windows + sep + "quorvx.ini");
  if (found.empty()) return;
  const std::string ini = windows + sep + found;
  // A FIFO or a folder in its place reads as no settings at all: say so,
  // or the settings seem to be ignored.
  if (const platform::FileCheck check = pf.CheckFile(ini); !check.unusable.empty())
    Warning("The settings file " + ini + " " + check.unusable + ": its settings are not read.");
  std::string log = pf.GetPrivateProfileString("LogFile", "LogFile", "", 128, ini);
  if (log.size() == 127 && pf.GetPrivateProfileString("LogFile", "LogFile", "", 129, ini).size() > 127) {
    // The read cut the name: the records would go to some other file.
    Warning(ini + " [LogFile] LogFile \"" + log.substr(0, 40) +
            "...\" is longer than 127 characters: no error log is kept.");
    log.clear();
  }
  // A bare name is a file of the program's folder; a name with a folder, or
  // with a drive, stays as it is.
  const bool bare = log.find_first_of(platform::kPathSeparators) == std::string::npos && !platform::IsFullPath(log);
  if (!log.empty()) settings_.LogFile = bare ? pf.ProgramDirectory() + sep + log : log;
  // Said at the start rather than at the first error, when nothing can be
  // mended any more; that error then says nothing more of it.
  if (const std::string refused = settings_.LogFile.empty()
                                      ? std::string()
                                      : RefusedLogText(settings_.LogFile, pf.CheckFile(settings_.LogFile));
      !refused.empty()) {
    Warning(refused);
    log_told_ = settings_.LogFile;
  }
  settings_.SilentRun = Val(pf.GetPrivateProfileString("ErrorReporting", "SilentRun", "", 128, ini)) > 0;
  settings_.DisplayMode = Val(pf.GetPrivateProfileString("ErrorReporting", "DisplayMode", "", 8, ini)) > 0;
}

std::string RefusedLogText(const std::string& log, const platform::FileCheck& check) {
  if (check.open_to_others == log && !check.other_owner.empty() && check.open_part == platform::OpenPart::kFile)
    return "The error log " + log + " belongs to " + check.other_owner +
           ": errors are not recorded in another user's file. Give it to " +
           (check.user.empty() ? "yourself" : check.user) +
           " (chown), or name a file of your own in [LogFile] LogFile.";
  const bool link = !check.target.empty() ||
                    (check.open_to_others == log && check.open_part == platform::OpenPart::kLink);
  if (link)
    return "The error log " + log +
           " is a symbolic link, which is not followed: errors are not recorded. Name the file "
           "itself in [LogFile] LogFile.";
  return "";
}

void Kit::WaitWhileBusy() {
  // The error dialog is up: let its events (and the tick) run until it
  // closes. Busy only changes in an event handler, so the wait blocks until
  // the next event instead of polling, which would keep a core busy for as
  // long as the dialog waits for its answer. The bound only limits how long
  // one wait may sleep where a front-end cannot be woken by its events.
  while (busy_ && services_) services_->ui.WaitForEvents(kBusyWaitMs);
}

std::string Kit::MonitorLine(const char* arrow, std::string_view module, std::string_view procedure,
                             std::string_view args) {
  char count[16];
  std::snprintf(count, sizeof count, "%05d", static_cast<int>(event_count_));
  const platform::MemoryStatus memory = services_->platform.GetMemoryStatus();
  NumberFormat& numbers = *numbers_;
  std::string line = settings_.ExePrefix;
  line += "[";
  line += count;
  line += "] [";
  line += numbers.FormatThousands(static_cast<double>(trace_times_[static_cast<size_t>(trace_depth_)]) / 1e6, "x");
  line += "] ";
  line += arrow;
  line.append(static_cast<size_t>(trace_depth_ - 1), '\t');
  line += module;
  line += " : ";
  line += procedure;
  line += " : ";
  line += args;
  line += " [res = " + std::to_string(memory.load) + "%, mem = ";
  line += numbers.FormatThousands(static_cast<double>(memory.available_bytes), "");
  line += "]\r\n";
  return line;
}

// The monitor may hold the program at a procedure's entry: the program waits,
// its window events still running but its forms disabled, with the monitor's
// window in front, until the monitor releases it or lets one step through.
void Kit::HoldAtEntry() {
  if (!monitor_on_ || !monitor_->HoldQuery()) return;
  forms::Ui& ui = services_->ui;
  ui.EnableForms(false);
  // Enabled again however the wait ends.
  struct Enable {
    forms::Ui& ui;
    ~Enable() { ui.EnableForms(true); }
  } enable{ui};
  if (monitor_->HoldQuery())
    if (const uint64_t window = monitor_->WindowQuery()) services_->platform.ActivateWindow(window);
  for (;;) {
    if (!monitor_->HoldQuery()) break;
    services_->ui.DoEvents();
    if (monitor_->StepQuery()) break;
    // Both sides would otherwise spin at full speed for as long as the hold lasts.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

namespace {

// A value as its frame shows it: up to its first NUL. A fixed-size buffer
// passed as an argument then shows its text, not the zeros after it, and no
// NUL reaches a monitor line, which travels as a C string that would end
// there, nor the error dialog's call list.
std::string_view Shown(std::string_view value) { return value.substr(0, value.find('\0')); }

}  // namespace

size_t ArgTextSize(std::span<const ArgPair> pairs) {
  size_t size = 2 + (pairs.size() > 1 ? 2 * (pairs.size() - 1) : 0);
  for (const auto& [name, value] : pairs) size += name.size() + 1 + Shown(value).size();
  return size;
}

char* WriteArgText(char* p, std::span<const ArgPair> pairs) {
  *p++ = '(';
  bool first = true;
  for (const auto& [name, value] : pairs) {
    if (!first) *p++ = ',', *p++ = ' ';
    first = false;
    p = std::copy(name.begin(), name.end(), p);
    *p++ = '=';
    const std::string_view shown = Shown(value);
    p = std::copy(shown.begin(), shown.end(), p);
  }
  *p++ = ')';
  return p;
}

size_t Kit::FrameArgs::Size() const { return text ? text->size() : ArgTextSize(pairs); }

char* Kit::FrameArgs::Write(char* out) const {
  return text ? std::copy(text->begin(), text->end(), out) : WriteArgText(out, pairs);
}

void Kit::sxPUSH(std::string_view module, std::string_view procedure, std::string_view args) {
  if (args.find('\0') != std::string_view::npos) {
    // An argument text composed by hand: its NULs are left out (see Shown).
    std::string kept(args);
    std::erase(kept, '\0');
    const std::string_view text = kept;
    Push(module, procedure, FrameArgs{&text, {}});
    return;
  }
  Push(module, procedure, FrameArgs{&args, {}});
}

void Kit::sxPUSH(std::string_view module, std::string_view procedure, ArgPairs args) {
  Push(module, procedure, FrameArgs{nullptr, {args.begin(), args.size()}});
}

void Kit::WriteFrame(size_t slot, std::string_view module, std::string_view procedure,
                     const FrameArgs& args) const {
  // " 3 : " + two TABs + module + " : " + procedure + " : " + args, built in
  // place: the slot keeps its capacity from one frame to the next.
  char depth[24] = {' '};
  char* depth_end = std::to_chars(depth + 1, depth + sizeof depth - 3, slot).ptr;
  depth_end = std::copy_n(" : ", 3, depth_end);
  const size_t depth_len = static_cast<size_t>(depth_end - depth);
  const size_t tabs = slot - 1;
  std::string& text = trace_stack_[slot];
  text.resize(depth_len + tabs + module.size() + procedure.size() + args.Size() + 6);
  char* p = text.data();
  p = std::copy(depth, depth_end, p);
  p = std::fill_n(p, tabs, '\t');
  p = std::copy(module.begin(), module.end(), p);
  p = std::copy_n(" : ", 3, p);
  p = std::copy(procedure.begin(), procedure.end(), p);
  p = std::copy_n(" : ", 3, p);
  args.Write(p);
}

void Kit::WriteDeferred(int slot) const {
  if (slot < 1 || slot > kTraceCapacity) return;
  DeferredFrame& frame = deferred_[static_cast<size_t>(slot)];
  if (!frame.pending) return;
  frame.pending = false;
  WriteFrame(static_cast<size_t>(slot), frame.module, frame.procedure,
             FrameArgs{nullptr, {frame.pairs, frame.count}});
}

void Kit::WriteDeferredFrames() const {
  for (int d = std::min(trace_depth_, kTraceCapacity); d >= 1; --d) WriteDeferred(d);
}

void Kit::Push(std::string_view module, std::string_view procedure, const FrameArgs& args) {
  if (!initialised_) sxSTART();
  if (disabled_) return;
  // The very first push measures how long a push takes; later entry times
  // leave that out.
  if (event_count_ == 0) overhead_probe_ = MonitorClock() - trace_times_[0];
  try {
    if (busy_) WaitWhileBusy();
    ++trace_depth_;
    CountUp(event_count_);
    if (trace_depth_ >= 1 && trace_depth_ <= kTraceCapacity) {
      const size_t slot = static_cast<size_t>(trace_depth_);
      DeferredFrame& frame = deferred_[slot];
      frame.pending = !args.text && !monitor_on_ && args.pairs.size() <= kDeferredPairs;
      if (frame.pending) {
        frame.module = module;
        frame.procedure = procedure;
        frame.count = args.pairs.size();
        std::copy(args.pairs.begin(), args.pairs.end(), frame.pairs);
      } else {
        WriteFrame(slot, module, procedure, args);
      }

      if (monitor_on_) {
        trace_times_[slot] = (MonitorClock() - trace_times_[0]) - overhead_a_;
        const std::string_view text = trace_stack_[slot];
        SendMonitorLine(MonitorLine("->", module, procedure, text.substr(text.size() - args.Size())));
        HoldAtEntry();
      }
    }
  } catch (...) {
    // The trace never fails its caller: a failing step is skipped.
  }
  if (overhead_probe_ != 0) {
    overhead_a_ = (MonitorClock() - trace_times_[0]) - overhead_probe_;
    overhead_probe_ = 0;
  }
}

void Kit::sxPOP(std::string_view module, std::string_view procedure, std::string_view args) {
  if (disabled_) return;
  if (event_count_ == 1) overhead_probe_ = MonitorClock() - trace_times_[0];
  try {
    if (busy_) WaitWhileBusy();
    // The top frame must hold module + " : " + procedure. Frames beyond the
    // capacity were never recorded and are taken as they come.
    bool match = trace_depth_ > kTraceCapacity;
    if (trace_depth_ >= 1 && trace_depth_ <= kTraceCapacity) {
      // A deferred frame holds its labels: the text it stands for holds
      // module + " : " + procedure when they are the ones pushed.
      DeferredFrame& frame = deferred_[static_cast<size_t>(trace_depth_)];
      if (frame.pending) {
        match = SameText(frame.module, module) && SameText(frame.procedure, procedure);
        if (match)
          frame.pending = false;
        else
          WriteDeferred(trace_depth_);
      }
      const std::string& slot = trace_stack_[static_cast<size_t>(trace_depth_)];
      for (size_t at = match ? std::string::npos : slot.find(module); at != std::string::npos;
           at = slot.find(module, at + 1)) {
        std::string_view rest = std::string_view(slot).substr(at + module.size());
        if (rest.substr(0, 3) == " : " && rest.substr(3, procedure.size()) == procedure) {
          match = true;
          break;
        }
      }
    }
    if (!match) {
      // Outside the development environment an unbalanced pop is ignored;
      // inside it the developer is told at once.
      if (settings_.InDevEnvironment) {
        UnwindTo(0);
        ShowUnbalanced(module, procedure);
      }
    } else {
      if (trace_depth_ <= kTraceCapacity) {
        trace_stack_[static_cast<size_t>(trace_depth_)].clear();
        CountUp(event_count_);
        if (monitor_on_) {
          trace_times_[static_cast<size_t>(trace_depth_)] = (MonitorClock() - trace_times_[0]) - overhead_b_;
          SendMonitorLine(MonitorLine("<-", module, procedure, args));
        }
      } else {
        CountUp(event_count_);
      }
      --trace_depth_;
    }
  } catch (...) {
    // As in sxPUSH: a failing step is skipped.
  }
  if (overhead_probe_ != 0) {
    overhead_b_ = (MonitorClock() - trace_times_[0]) - overhead_probe_;
    overhead_probe_ = 0;
  }
}

void Kit::ShowUnbalanced(std::string_view module, std::string_view procedure) {
  if (!services_) return;
  std::string text = "Module    \t" + std::string(module) + "\r\nProcedure\t" + std::string(procedure) +
                     "\r\n\r\nProcedure is unbalanced or contains calls to unbalanced routines. "
                     "\r\n\r\n'sxPOP()' was called without 'sxPUSH()'. \r\n\r\n"
                     "Choose OK to break into the debugger at this point.\r\n"
                     "Choose CANCEL to continue with program.";
  forms::MsgAnswer answer =
      services_->ui.MsgBox(text, forms::MsgButtons::kOKCancel, forms::MsgIcon::kExclamation, "SX100");
  if (answer == forms::MsgAnswer::kOK) BreakIntoDebugger();
}

void Kit::BreakIntoDebugger() {
  if (services_) services_->platform.BreakIntoDebugger();
}

void Kit::Warning(const std::string& text) {
  if (services_)
    services_->ui.MsgBox(text, forms::MsgButtons::kOK, forms::MsgIcon::kExclamation, services_->platform.ExeBaseName());
}

void Kit::UnwindTo(int depth) {
  while (trace_depth_ > depth && trace_depth_ > 0) {
    if (trace_depth_ <= kTraceCapacity) {
      trace_stack_[static_cast<size_t>(trace_depth_)].clear();
      deferred_[static_cast<size_t>(trace_depth_)].pending = false;
    }
    --trace_depth_;
  }
}

}  // namespace qv::stayrix
