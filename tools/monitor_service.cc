/*
 * Answers the monitor protocol's requests and keeps the hold and step state that keyboard lines
 * set. Serve parses requests from a client's buffered bytes, answers each one and removes it. Key
 * changes hold_ and step_, which later kHold and kStep requests report. ParseArguments reads
 * qvmonitor's command line into the address to listen on.
 */
#include "monitor_service.h"

#include <iostream>
#include <string_view>

#include "platform/monitor_channel.h"

namespace qv::monitor {

bool MonitorService::Serve(std::string& input, std::string* answers) {
  using platform::MonitorRequest;
  // Loops until only an incomplete request is left, which stays in `input` for the next call. On a
  // refused request it returns false, and the answers already appended are still there.
  for (;;) {
    const MonitorRequest request = platform::ParseMonitorRequest(input);
    if (request.status == MonitorRequest::Status::kIncomplete) return true;
    if (request.status == MonitorRequest::Status::kRefused) return false;
    int64_t answer = 0;
    switch (request.kind) {
      case MonitorRequest::Kind::kClock:
        // The time is measured from started_, which is set when the service is constructed.
        answer = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - started_)
                     .count();
        break;
      case MonitorRequest::Kind::kHold:
        answer = hold_;
        break;
      case MonitorRequest::Kind::kStep:
        answer = step_;
        // A step is used up by the first kStep request that reads it, so one key lets exactly one
        // step through.
        step_ = false;
        break;
      case MonitorRequest::Kind::kWindow:
        answer = static_cast<int64_t>(window_);
        break;
      case MonitorRequest::Kind::kLine: {
        std::string_view line = request.line;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        std::fwrite(line.data(), 1, line.size(), out_);
        std::fputc('\n', out_);
        std::fflush(out_);
        answer = 1;
        break;
      }
    }
    // request.used bytes are erased only after the request is answered, so the next parse starts
    // at the following request.
    input.erase(0, request.used);
    answers->append(platform::FormatMonitorAnswer(answer));
  }
}

bool MonitorService::Key(std::string_view key) {
  if (key.ends_with('\r')) key.remove_suffix(1);  // a console's line end
  if (key == "q") return true;
  if (key == "h") {
    hold_ = !hold_;
    std::fprintf(messages_, "qvmonitor: %s\n", hold_ ? "holding" : "released");
    if (hold_ && window_ == 0 && !told_no_window_) {
      told_no_window_ = true;
      std::fprintf(messages_,
                   "qvmonitor: this terminal does not say which window is its own ($WINDOWID is not set): "
                   "a held program cannot bring it to the front\n");
    }
    std::fflush(messages_);
  } else if (key.empty() || key == "s") {
    step_ = true;
  }
  return false;
}

std::optional<std::string> ParseArguments(int argc, char** argv, std::string_view kind,
                                          std::string address, std::string_view version, int* status) {
  *status = 0;
  bool named = false;
  auto refuse = [status](const std::string& message) {
    std::cerr << "qvmonitor: " << message << "\nTry 'qvmonitor --help' for more information.\n";
    *status = 2;
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << "usage: qvmonitor [" << kind << "]\n"
                << "Prints the trace lines of qvsched programs started after it.\n"
                << kind << " defaults to " << address << ".\n"
                << "Keys, each followed by Enter: h hold/release, s or Enter alone one step,\n"
                << "q quit.\n"
                << "  --help     this text\n"
                << "  --version  the program's version\n";
      return std::nullopt;
    }
    if (arg == "--version") {
      std::cout << "qvmonitor " << version << "\n";
      return std::nullopt;
    }
    // "--" ends the options: a name that starts with a dash follows it.
    if (arg == "--" && i + 1 < argc && !named) {
      address = argv[++i];
      named = true;
      continue;
    }
    // A lone "-" passes this check and is taken as the address.
    if (arg.size() > 1 && arg[0] == '-') return refuse("unknown option '" + arg + "'");
    if (named) return refuse("one " + std::string(kind) + " at most: '" + arg + "' is one too many");
    address = arg;
    named = true;
  }
  return address;
}

}  // namespace qv::monitor
