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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv::platform {

inline constexpr int kAnswerTimeoutMs = 200;

// ---- The protocol without the socket ---------------------------------------
// Each end reads the other's bytes through one of these pure functions (the
// monitor tool the requests, the channel below the answers), so the protocol
// has one definition and can be tried with any bytes.

// The longest request line the monitor takes, and the longest trace line.
inline constexpr size_t kLongestRequestLine = 64;
inline constexpr size_t kLongestTraceLine = size_t{1} << 20;
// The longest answer line the kit takes (its CR included): a 64-bit number
// with room to spare.
inline constexpr size_t kLongestAnswer = 24;

// What the bytes a client has sent so far begin with.
struct MonitorRequest {
  enum class Status {
    kIncomplete,  // a request may still follow: wait for more bytes
    kRequest,     // one whole request, `used` bytes long
    kRefused,     // no request: the client is dropped
  };
  enum class Kind { kClock, kHold, kStep, kLine };
  Status status = Status::kIncomplete;
  Kind kind = Kind::kClock;
  size_t used = 0;
  std::string_view line;  // kLine: the trace line, within the parsed bytes
};
MonitorRequest ParseMonitorRequest(std::string_view input);
// The request as the kit writes it; `line` is the trace line of kLine.
std::string MonitorRequestText(MonitorRequest::Kind kind, std::string_view line = {});

// What the bytes the monitor has answered so far begin with.
struct MonitorAnswer {
  enum class Status {
    kIncomplete,  // wait for more bytes
    kAnswer,      // one answer line, `used` bytes long
    kRefused,     // no answer: the monitor is dropped
  };
  Status status = Status::kIncomplete;
  int64_t value = 0;
  size_t used = 0;
};
MonitorAnswer ParseMonitorAnswer(std::string_view input);
// The answer line as the monitor writes it.
std::string FormatMonitorAnswer(int64_t value);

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
  int64_t Clock() { return Ask(MonitorRequestText(MonitorRequest::Kind::kClock)); }
  bool HoldQuery() { return Ask(MonitorRequestText(MonitorRequest::Kind::kHold)) != 0; }
  bool StepQuery() { return Ask(MonitorRequestText(MonitorRequest::Kind::kStep)) != 0; }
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
