// The channel to the external trace monitor.
//
// The monitor is a separate program listening on a local stream socket named
// "SXIPC" (MonitorSocketName()). The kit connects once, when it starts, and
// from then on asks one request per line and reads one answer per line:
//
//   "CLOCK\n"             -> microseconds on the monitor's clock, e.g. "3141590\n"
//   "HOLD\n"              -> "1\n" while the monitor holds the program, else "0\n"
//   "STEP\n"              -> "1\n" to release one step of a held program, else "0\n"
//   "LINE <n>\n" + n bytes -> "1\n" when the line was taken (it carries its own CR LF)
//
// Only a monitor run by the same user is used. A monitor that fails to answer
// within kAnswerTimeoutMs, answers nonsense or goes away is dropped for the
// rest of the run: every request answers 0 from then on. No request ever
// blocks longer than the timeout or raises a signal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv::platform {

inline constexpr int kAnswerTimeoutMs = 200;

// "SXIPC" in the user's private runtime folder: "$XDG_RUNTIME_DIR", or
// where none is set the folder "qvsched-<uid>" of the temporary folder that
// the schedule locks use (made 0700 and checked to be ours). "" when that
// folder cannot be had: no monitor is then looked for.
std::string MonitorSocketName();

class MonitorChannel {
 public:
  // Connects to the monitor listening on `socket_name`. Null when nobody
  // listens there, or the listener belongs to another user.
  static std::unique_ptr<MonitorChannel> Connect(const std::string& socket_name);
  ~MonitorChannel();
  MonitorChannel(const MonitorChannel&) = delete;
  MonitorChannel& operator=(const MonitorChannel&) = delete;

  // The monitor's clock in microseconds; 0 once the monitor is gone.
  int64_t Clock() { return Ask("CLOCK\n"); }
  bool HoldQuery() { return Ask("HOLD\n") != 0; }
  bool StepQuery() { return Ask("STEP\n") != 0; }
  // False when the line was not delivered.
  bool SendLine(std::string_view line);
  // False once a request has failed: the monitor is not asked again.
  bool Connected() const { return fd_ >= 0; }

 private:
  explicit MonitorChannel(int fd) : fd_(fd) {}
  // Sends `request` and reads the numeric answer; 0 (and the channel closed)
  // when anything fails.
  int64_t Ask(std::string_view request);
  void Close();

  int fd_;
  std::string pending_;  // answer bytes read past the last line end
};

}  // namespace qv::platform
