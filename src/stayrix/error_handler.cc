// sxERROR: the single entry every procedure's error handler calls. It
// classifies the error, shows it in the error dialog with the call trace,
// appends a record to the error log and answers whether the procedure breaks
// or leaves through its exit path.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "forms/ui.h"
#include "platform/platform.h"
#include "runtime/ascii.h"
#include "runtime/convert.h"
#include "runtime/errors.h"
#include "stayrix/error_record.h"
#include "stayrix/frmSTAYRIX.h"
#include "stayrix/kit.h"
#include "stayrix/messages.h"

namespace qv::stayrix {
namespace {

constexpr const char* kCRLF = "\r\n";

bool DefaultSink(const ErrorReport& e) {
  std::fprintf(stderr, "run-time error %d (%s) in %s : %s\n", e.number, e.description.c_str(),
               e.module.c_str(), e.procedure.c_str());
  return false;
}

// Module and procedure of a frame text " d : " + TABs + module + " : " +
// procedure + " : " + args. Only the indentation is dropped, so a TAB inside
// the argument text cannot shift the labels.
void SplitFrame(std::string_view frame, std::string* module, std::string* procedure) {
  size_t colon = frame.find(':');
  if (colon == std::string_view::npos) return;
  frame = LTrimBlanks(frame.substr(colon + 1));
  while (!frame.empty() && frame.front() == '\t') frame = LTrimBlanks(frame.substr(1));
  colon = frame.find(':');
  if (colon == std::string_view::npos) return;
  *module = std::string(TrimBlanks(frame.substr(0, colon)));
  std::string_view rest = frame.substr(std::min(colon + 2, frame.size()));
  *procedure = std::string(TrimBlanks(rest.substr(0, rest.find(':'))));
}

// The message number of an error's category; the first matching row wins.
int CategoryMessage(int n) {
  auto in = [n](int lo, int hi) { return n >= lo && n <= hi; };
  auto any = [n](std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), n) != list.end();
  };
  if (in(3, 51)) return 2;
  if (any({3006, 3008, 3009, 3045, 3046, 3050, 3051, 3052, 3186, 3187, 3188, 3189, 3196, 3197,
           3211, 3212, 3218, 3225, 3260, 3261}))
    return 59;
  if (n == 70) return 60;
  if (in(52, 76) || any({708, 712, 713, 716, 719, 722, 725, 730, 731})) return 3;
  if (in(91, 95)) return 4;
  if (in(281, 298)) return 5;
  if (n == 260 || in(320, 394)) return 6;
  if (in(400, 404) || n == 426) return 7;
  if (in(420, 425)) return 8;
  if (in(429, 451)) return 13;
  if (any({460, 461, 520, 521})) return 9;
  if (any({480, 481, 485})) return 10;
  if (in(482, 484)) return 11;
  if (n == 457 || in(600, 646)) return 46;
  if (any({2055, 2390, 2442, 2443, 3393, 3394, 3414, 3415}) || in(2420, 2439) || in(2445, 2477) ||
      in(3000, 3037) || in(3039, 3071) || in(3073, 3342) || in(3344, 3346) || in(3349, 3356) ||
      in(3358, 3362) || in(3364, 3390) || in(3396, 3412) || in(3418, 3423) || in(3428, 3440) ||
      in(3442, 3444))
    return 54;
  if (in(708, 785)) return 12;
  if (in(30000, 30019) || in(32001, 32015)) return 45;
  if (n == 31001 || n == 31039) return 57;
  if (in(20476, 20478) || n == 24574 || in(28660, 28671) || in(32751, 32766)) return 47;
  if (in(31999, 32767)) return 14;
  return 15;
}

// The texts of the three errors users can cure themselves; "" for the others.
std::string SpecialText(int number, std::string_view description) {
  if (UCase(description).find("OUT OF STRING") != std::string::npos)
    return "An 'Out of String Space' Error has been detected.\r\n\r\n"
           "This error is generally caused from a) Low disk space  b) Low memory.  Try "
           "freeing up additional disk space and closing one or more background applications, "
           "then run your Mission again.  You could also try reducing the number of Search "
           "Matches to scan on the Options Tab.";
  if (number == 7)
    return "An 'Out of Memory' Error has been detected.\r\n\r\n"
           "This error is generally caused from a) Low disk space  b) Low memory.  Try "
           "freeing up additional disk space on your hard drive(s) and closing one or more "
           "background applications, then run your Mission again.  If this does not work, "
           "you could also try reducing the number of Search Matches to scan on the Options "
           "Tab.";
  if (number == 61)
    return "A 'Disk full' error has been detected.\r\n\r\n"
           "An operation attempted to write to a disk that had insufficient space available. "
           "You will need to delete the files from, or replace, the disk that is full before "
           "retrying the operation that failed.";
  return "";
}

// In the debugger, the failing line of the module's source file beside the
// program: the line whose leading number is `line`, or "" when none is found.
std::string SourceLine(platform::Platform& platform, const std::string& module, int line) {
  std::ifstream in(platform.ProgramDirectory() + platform::kPathSeparator + module);
  if (!in) return "";
  const std::string digits = std::to_string(line);
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::string_view head = LTrimBlanks(text);
    if (Val(head.substr(0, digits.size())) == line) return text;
  }
  return "";
}

// The error's record: its fields as the dialog shows them, the trace with
// the line that says what failed, and what Go to searches for. Inside the
// development environment that line is the failing source line, when the
// module's source file beside the program has it.
ErrorRecord BuildRecord(const ErrorReport& e, int depth, bool in_dev, platform::Platform& platform) {
  ErrorRecord r;
  r.type = " " + pfMsg(CategoryMessage(e.number)) + pfMsg(16);
  r.module = " " + e.module;
  r.procedure = " " + e.procedure;
  r.line = e.line == 0 ? pfMsg(17) : " " + std::to_string(e.line);
  r.number = " " + std::to_string(e.number);
  r.description = " " + e.description;
  r.calls = e.calls;

  const std::string indent = "     " + std::string(static_cast<size_t>(std::max(depth, 0)), '\t');
  std::string source;
  if (in_dev && Val(r.line) > 0) {
    try {
      source = SourceLine(platform, std::string(LTrimBlanks(r.module)), e.line);
    } catch (...) {
      source.clear();
    }
  }
  if (!source.empty()) {
    r.goto_text = source;
    // The rest of the line after its number.
    std::string_view rest = LTrimBlanks(source);
    rest.remove_prefix(std::min(rest.size(), std::to_string(e.line).size()));
    r.calls.push_back(indent + std::string(TrimBlanks(rest)));
  } else {
    r.goto_text = r.procedure;
    r.calls.push_back(indent + "ERROR: " + UCase(e.description) + " NO: " + std::to_string(e.number));
  }
  return r;
}

// The system's error sound, [sounds] SystemHand of the Windows profile:
// none configured beeps; otherwise its file part (before the first ",")
// plays, as a full path or a name in the Windows directory, without waiting
// for it, where a device can play it, and beeps where none can; a configured
// file that does not exist plays nothing. (The sound once needed a system
// of version 3.10 or later; every system this runs on is.)
void ErrorSound(platform::Platform& platform, forms::Ui& ui) {
  try {
    const std::string value = platform.GetProfileString("sounds", "SystemHand", "", 255);
    if (value.empty()) {
      ui.Beep();
      return;
    }
    const std::string sound = value.substr(0, value.find(','));
    std::string file;
    for (const std::string& candidate :
         {sound, platform.WindowsDirectory() + platform::kPathSeparator + sound}) {
      if (const auto status = sound.empty() ? std::nullopt : platform.StatFile(candidate);
          status && !status->directory) {
        file = candidate;
        break;
      }
    }
    if (file.empty()) return;
    if (platform.SoundDevices() > 0 && platform.PlaySoundFile(file)) return;
    ui.Beep();
  } catch (...) {
  }
}

// Shows the record in the error dialog until it is answered.
frmSTAYRIX::Outcome ShowDialog(Kit& kit, const ErrorRecord& record) {
  const KitServices& s = *kit.services();
  frmSTAYRIX dialog(kit);
  dialog.RaiseLoad();
  dialog.ShowRecord(record);
  ErrorSound(s.platform, s.ui);
  s.ui.SetMousePointer(forms::MousePointer::kDefault);
  dialog.Form_Activate();
  s.ui.ShowModal(dialog);
  return dialog.outcome();
}

// Appends the record and the dialog's report box to the error log. A log
// that cannot be opened or written loses the record; the program goes on.
// Returns 0 or the platform's run-time error number.
int WriteLog(platform::Platform& platform, const std::string& path, const ErrorRecord& r,
             const std::string& report, DateValue now) {
  if (path.empty()) return 0;
  std::string text;
  auto line = [&](const std::string& t) { text.append(t).append(kCRLF); };
  auto field = [&](const std::string& label, const std::string& value) {
    std::string padded = label;
    padded.resize(std::max<size_t>(padded.size(), 12), ' ');
    line(padded + value);
  };
  const RecordLabels labels = FieldLabels();
  line(pfMsg(20, now));
  line(std::string(65, '*'));
  line(pfMsg(27));
  field(labels.type, r.type);
  field(labels.module, r.module);
  field(labels.procedure, r.procedure);
  field(labels.line, r.line);
  field(labels.number, r.number);
  field(labels.description, r.description);
  line("");
  line(pfMsg(28));
  for (const std::string& call : r.calls) line(call);
  line("");
  line(pfMsg(29));
  line(report);
  line(pfMsg(31, now));
  return platform.AppendToFile(path, text);
}

}  // namespace

RecordLabels FieldLabels() {
  return {pfMsg(38),
          std::string(TrimBlanks(pfMsg(19))) + " ",
          std::string(TrimBlanks(pfMsg(30))) + " ",
          pfMsg(35),
          pfMsg(36),
          pfMsg(37)};
}

ErrorReport Kit::TraceReport(int number, int line, std::string_view description) const {
  ErrorReport report{number, line, std::string(description), {}, {}, {}};
  WriteDeferredFrames();
  const int recorded = std::min(trace_depth_, kTraceCapacity);
  for (int d = recorded; d >= 1; --d) {
    const std::string& frame = trace_stack_[static_cast<size_t>(d)];
    if (frame.empty()) continue;
    SplitFrame(frame, &report.module, &report.procedure);
    break;
  }
  for (int d = 1; d <= recorded; ++d) report.calls.push_back(trace_stack_[static_cast<size_t>(d)]);
  return report;
}

// The three errors users can cure themselves get a box of their own that
// asks whether to go on; true (Cancel) asks for a break.
bool Kit::AskAboutSpecial(const std::string& special, const ErrorReport& report) {
  forms::Ui& ui = services_->ui;
  ui.SetMousePointer(forms::MousePointer::kDefault);
  if (sink_) return sink_(report);
  return ui.MsgBox(special + " If the problem still does not go away, please contact us." +
                       "\r\n\r\nWould you like to try to continue anyway?",
                   forms::MsgButtons::kOKCancel, forms::MsgIcon::kExclamation,
                   "Error Occurred") == forms::MsgAnswer::kCancel;
}

void Kit::Log(const ErrorRecord& record, const std::string& report) {
  try {
    // The first record that is lost says so, once for each log: errors
    // must not vanish without a word, nor repeat it at every error.
    const std::string& log = settings_.LogFile;
    if (const int lost = WriteLog(services_->platform, log, record, report, services_->clock.Now());
        lost && log != log_told_) {
      log_told_ = log;
      Warning("The error log " + log + " cannot be written (" + ErrorDescription(lost) +
              "): errors are not recorded.");
    }
  } catch (...) {
  }
}

bool Kit::sxERROR(int number, int line, std::string_view description) {
  if (disabled_) return false;
  const ErrorReport report = TraceReport(number, line, description);
  // A kit without services only keeps the trace: there is nothing to show
  // the error in.
  if (!services_) return sink_ ? sink_(report) : DefaultSink(report);
  forms::Ui& ui = services_->ui;

  ui.SetMousePointer(forms::MousePointer::kArrowHourglass);
  bool answer = false;
  try {
    // A second error waits until the dialog of the first has closed.
    WaitWhileBusy();
    if (!initialised_) sxSTART();
    if (const std::string special = SpecialText(number, description); !special.empty())
      return AskAboutSpecial(special, report);

    const ErrorRecord record = BuildRecord(report, trace_depth_, settings_.InDevEnvironment, services_->platform);
    if (monitor_on_)
      SendMonitorLine(settings_.ExePrefix + "ERROR " + std::to_string(number) + " at" + record.module +
                      " : " + std::string(TrimBlanks(record.procedure)) + " : Line" + record.line + " : " +
                      std::string(description) + kCRLF);
    frmSTAYRIX::Outcome outcome;
    if (!settings_.SilentRun) {
      if (sink_) {
        answer = sink_(report);
      } else {
        outcome = ShowDialog(*this, record);
        answer = settings_.InDevEnvironment && outcome.answer;
      }
    }
    Log(record, outcome.report);
    if (outcome.end) ui.EndProgram();
  } catch (const RuntimeError& e) {
    pfErr(e.number(), "sxERROR()");
  } catch (const std::exception&) {
    pfErr(kErrInternal, "sxERROR()");
  }
  ui.SetMousePointer(forms::MousePointer::kDefault);
  busy_ = false;
  return answer;
}

void Kit::pfErr(int number, std::string_view procedure) {
  std::string detail;
  if (number == 32766) detail = pfMsg(22);
  else if (number == 32767) detail = pfMsg(21);
  // The kit has no line numbers: the line reached is 0.
  else detail = ErrorDescription(number) + " : 0 : " + std::to_string(number);
  if (!services_) {
    std::fprintf(stderr, "%s (%.*s)\n%s\n", pfMsg(23).c_str(), static_cast<int>(procedure.size()),
                 procedure.data(), detail.c_str());
    return;
  }
  try {
    services_->ui.MsgBox(pfMsg(23) + kCRLF + detail, forms::MsgButtons::kOK, forms::MsgIcon::kCritical,
                         services_->platform.ExeBaseName() + pfMsg(24));
  } catch (...) {
    try {
      services_->ui.MsgBox(pfMsg(25) + std::to_string(number) + pfMsg(26) + "0", forms::MsgButtons::kOK,
                           forms::MsgIcon::kNone, "");
    } catch (...) {
    }
  }
}

}  // namespace qv::stayrix
