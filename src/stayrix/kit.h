// modSTAYRIX: the error-trapping kit's trace of the procedures entered.
//
// Every traced procedure pushes a frame text on entry and pops it on leaving,
// so that an error can be shown with the chain of calls that led to it, and
// feeds the optional trace monitor one line per entry and exit. The kit is
// given what it uses of the run when it is made (KitServices); the error
// dialog and the log plug in through the error sink.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
class NumberFormat;
struct RegionalSettings;
}  // namespace qv

namespace qv::platform {
struct FileCheck;
class Clock;
class MonitorChannel;
class Platform;
}  // namespace qv::platform

namespace qv::forms {
struct CommonDialog;
class Ui;
}  // namespace qv::forms

namespace qv::stayrix {

// The name=value pairs of a frame's argument text, shown as "(" + the pairs
// joined by ", " + ")", "()" when there are none.
using ArgPair = std::pair<std::string_view, std::string_view>;
using ArgPairs = std::initializer_list<ArgPair>;
size_t ArgTextSize(std::span<const ArgPair> pairs);
// Writes the argument text of `pairs` at `out` (ArgTextSize bytes); returns its end.
char* WriteArgText(char* out, std::span<const ArgPair> pairs);

// Why no record is appended to the error log `log`, as `check` (the
// platform's CheckFile of it) found it: a symbolic link in its place, which
// may lead anywhere, or another user's file; "" when records can go there.
// The kit says it at its start, and qvschedctl's check.
std::string RefusedLogText(const std::string& log, const platform::FileCheck& check);

// A run-time error as the kit received it.
struct ErrorRecord;

struct ErrorReport {
  int number = 0;
  int line = 0;
  std::string description;
  std::string module;     // of the innermost recorded frame
  std::string procedure;  // of the innermost recorded frame
  std::vector<std::string> calls;  // the recorded frames, outermost first
};

// What the kit uses of the run, given when it is made. The kit owns none of it.
struct KitServices {
  platform::Platform& platform;
  platform::Clock& clock;
  forms::Ui& ui;
  // The dates of the system report.
  const RegionalSettings& regional;
  // Prints `text` under `title` with the printer the user picks in `dialog`;
  // reports its own failures and raises none. The error dialog's Print runs
  // it with the kit suspended.
  std::function<void(forms::CommonDialog& dialog, const std::string& text, const std::string& title)> print;
};

// The kit's settings, fixed when sxSTART runs (all false or empty before, and
// for a kit without services).
struct KitSettings {
  bool InDevEnvironment = false;  // running under a debugger
  bool ToolsAvailable = false;    // the companion library was found
  std::string LogFile;            // full path of the error log; "" = no log
  bool SilentRun = false;         // errors are logged without sound or dialog
  bool DisplayMode = false;       // the dialog opens with the report built and centred
  std::string ExePrefix;          // "[" + executable base name + "] "
};

class Kit {
 public:
  static constexpr int kTraceCapacity = 1000;
  // The longest one wait for the error dialog's answer blocks, in milliseconds.
  static constexpr int kBusyWaitMs = 100;

  // A kit that only keeps the trace: it reads no settings, finds no monitor
  // and hands errors to the error sink alone.
  Kit();
  // The kit of a run. What `services` refers to must outlive the kit.
  explicit Kit(const KitServices& services);
  ~Kit();
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  // Enters a frame: slot TraceDepth() + 1 becomes the depth number with a
  // leading blank, " : ", depth - 1 TABs, module, " : ", procedure, " : ",
  // args. Frames deeper than kTraceCapacity are counted but not recorded.
  void sxPUSH(std::string_view module, std::string_view procedure, std::string_view args);
  // The same, the argument text taken as name=value pairs. Without a monitor
  // the frame keeps the pairs and writes its text only when somebody reads
  // it: the helpers every load calls thousands of times are pushed and popped
  // far more often than an error report reads them. The pairs, module and
  // procedure must stay valid while the frame is open; Traced guarantees it.
  void sxPUSH(std::string_view module, std::string_view procedure, ArgPairs args);
  // Leaves the top frame when it holds module + " : " + procedure. A pop that
  // does not match changes nothing, except inside the development
  // environment: there it resets the depth to 0 and shows the "SX100" box.
  void sxPOP(std::string_view module, std::string_view procedure, std::string_view args);
  // Reports a run-time error of the procedure at the top of the trace. True
  // asks the caller to break; false to leave through its exit path.
  bool sxERROR(int number, int line, std::string_view description);

  // Forgets the frames above `depth`: frames left open by procedures that an
  // error abandoned.
  void UnwindTo(int depth);

  // Stops in the debugger the program runs under (see
  // Platform::BreakIntoDebugger); nothing happens without one, or without
  // services.
  void BreakIntoDebugger();

  // Tells the user something that needs no answer: a box titled with the
  // program's name (headless: one line on standard error). Nothing without
  // services.
  void Warning(const std::string& text);

  int TraceDepth() const { return trace_depth_; }
  int32_t EventCount() const { return event_count_; }
  // Slot 0 is the start record; slot d the frame at depth d ("" when empty).
  const std::string& TraceStack(int slot) const {
    WriteDeferred(slot);
    return trace_stack_.at(static_cast<size_t>(slot));
  }
  // Writes out the text of every frame whose argument text was deferred (see
  // sxPUSH with pairs). Traced calls it before an exception it does not
  // handle leaves the procedure, while the arguments still exist.
  void WriteDeferredFrames() const;

  // True while tracing and error trapping are suspended.
  bool Disabled() const { return disabled_; }
  // Suspends tracing and error trapping for the rest of the run (the
  // program's "DESIGNMODE").
  void Disable() { disabled_ = true; }
  // Suspends them while it lives and then restores what was before (a print
  // from the error dialog).
  class Suspension {
   public:
    explicit Suspension(Kit& kit) : kit_(kit), was_(kit.disabled_) { kit.disabled_ = true; }
    ~Suspension() { kit_.disabled_ = was_; }
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

   private:
    Kit& kit_;
    bool was_;
  };

  // What the kit was given; null for a kit that only keeps the trace.
  const KitServices* services() const { return services_ ? &*services_ : nullptr; }
  const KitSettings& Settings() const { return settings_; }
  // The number formatter of the monitor lines and the system report; null
  // without services.
  NumberFormat* numbers() { return numbers_.get(); }

  // True while lines are being delivered to the trace monitor.
  bool MonitorOn() const { return monitor_on_; }
  // True while the error dialog is up: trace and error calls wait for it.
  bool Busy() const { return busy_; }
  // The error dialog tells the kit when it is up and when it was answered.
  void DialogOpened() { busy_ = true; }
  void DialogAnswered() { busy_ = false; }

  // Initialises the kit once (start record, settings from the product INI
  // file, debugger test, trace monitor); called by the first sxPUSH or
  // sxERROR. Does nothing while disabled. Without services it keeps only the
  // trace: no settings are read.
  void sxSTART();
  bool Initialised() const { return initialised_; }
  // Sends one line to the trace monitor; a line not delivered switches the
  // monitor off for the rest of the run. False when not delivered.
  bool SendMonitorLine(std::string_view line);
  // The kit's internal error handler: reports a failure inside the kit itself.
  void pfErr(int number, std::string_view procedure);

  // Receives every error sxERROR is given and answers it. The default writes
  // one line to standard error and answers false.
  using ErrorSink = std::function<bool(const ErrorReport&)>;
  void SetErrorSink(ErrorSink sink) { sink_ = std::move(sink); }

  // The monitor clock in microseconds; 0 without a monitor.
  int64_t MonitorClock();

  // Frames with more pairs than this are written at once.
  static constexpr size_t kDeferredPairs = 4;

 private:
  // A frame whose text is not written yet: its labels and argument pairs.
  struct DeferredFrame {
    bool pending = false;
    std::string_view module, procedure;
    ArgPair pairs[kDeferredPairs];
    size_t count = 0;
  };
  // The argument part of a frame: a text ready made, or name=value pairs.
  struct FrameArgs {
    const std::string_view* text;
    std::span<const ArgPair> pairs;
    size_t Size() const;
    char* Write(char* out) const;
  };

  // Frame texts are written on demand (see DeferredFrame), also by readers.
  mutable std::vector<std::string> trace_stack_;
  mutable std::vector<DeferredFrame> deferred_;
  int trace_depth_ = 0;
  int32_t event_count_ = 0;
  bool disabled_ = false;
  bool busy_ = false;
  bool monitor_on_ = false;
  ErrorSink sink_;
  std::optional<KitServices> services_;
  std::unique_ptr<NumberFormat> numbers_;
  KitSettings settings_;
  std::string log_told_;  // the log whose failure the user has been told of
  bool initialised_ = false;

  // The monitor found at start ("MonitorWindow"); null when there was none.
  std::unique_ptr<platform::MonitorChannel> monitor_;
  // Monitor clock readings in microseconds: slot 0 the start, slot d the last
  // entry or exit at depth d.
  std::vector<int64_t> trace_times_;
  int64_t overhead_a_ = 0, overhead_b_ = 0, overhead_probe_ = 0;

  // Enters a frame. Pairs wait in the frame unless a monitor wants the line now.
  void Push(std::string_view module, std::string_view procedure, const FrameArgs& args);
  // Writes the frame text of depth `slot` into its slot.
  void WriteFrame(size_t slot, std::string_view module, std::string_view procedure,
                  const FrameArgs& args) const;
  void WriteDeferred(int slot) const;
  void ReadSettings();
  void WaitWhileBusy();
  // sxERROR's steps: the report of the trace as it stands, the box of an
  // error the user can cure, the log record.
  ErrorReport TraceReport(int number, int line, std::string_view description) const;
  bool AskAboutSpecial(const std::string& special, const ErrorReport& report);
  void Log(const ErrorRecord& record, const std::string& report);
  std::string MonitorLine(const char* arrow, std::string_view module, std::string_view procedure,
                          std::string_view args);
  void HoldAtEntry();
  void ShowUnbalanced(std::string_view module, std::string_view procedure);
};

}  // namespace qv::stayrix
