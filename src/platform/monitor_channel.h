// The channel to the external trace monitor.
//
// The monitor is a separate program listening at a place of the user's own
// (Platform::MonitorAddress: a local socket named "SXIPC" on POSIX systems).
// The kit connects once, when it starts, and from then on asks one request
// per line and reads one answer per line:
//
//   "CLOCK\n"             -> microseconds on the monitor's clock, e.g. "3141590\n"
//   "HOLD\n"              -> "1\n" while the monitor holds the program, else "0\n"
//   "STEP\n"              -> "1\n" to release one step of a held program, else "0\n"
//   "WINDOW\n"            -> the monitor's own window (Platform::TerminalWindow), "0\n" when unknown
//   "LINE <n>\n" + n bytes -> "1\n" when the line was taken (it carries its own CR LF)
//
// Only a monitor run by the same user is used. A monitor that fails to answer
// within kAnswerTimeoutMs, answers nonsense or goes away is dropped for the
// rest of the run: every request answers 0 from then on. No request ever
// blocks longer than the timeout or raises a signal.
//
// The protocol and the channel are the same on every platform; only the
// connection that carries the bytes (MonitorConnection) is the platform's,
// and on the monitor's side the listener that accepts such connections
// (MonitorListener).
#pragma once

#include <chrono>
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
  enum class Kind { kClock, kHold, kStep, kLine, kWindow };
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

// One connection to a listening monitor, as the platform makes it
// (Platform::ConnectMonitor): the bytes of the requests go out, the bytes of
// the answers come in. Closing it is destroying it.
class MonitorConnection {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  virtual ~MonitorConnection() = default;
  // Sends all of `data` before `deadline`. False when that fails: the
  // monitor went away, or took no more bytes in time.
  virtual bool Send(std::string_view data, Deadline deadline) = 0;
  // Waits until bytes arrive or `deadline` passes, and appends what arrived
  // to `*into`. False when nothing arrived in time, or the monitor closed
  // its end or failed.
  virtual bool Receive(std::string* into, Deadline deadline) = 0;
};

// The kit's side of the protocol over one connection.
class MonitorChannel {
 public:
  // Talks over `connection`; a null connection is a channel already closed.
  explicit MonitorChannel(std::unique_ptr<MonitorConnection> connection);
  ~MonitorChannel();
  MonitorChannel(const MonitorChannel&) = delete;
  MonitorChannel& operator=(const MonitorChannel&) = delete;

  // The monitor's clock in microseconds; 0 once the monitor is gone.
  int64_t Clock() { return Ask(MonitorRequestText(MonitorRequest::Kind::kClock)); }
  bool HoldQuery() { return Ask(MonitorRequestText(MonitorRequest::Kind::kHold)) != 0; }
  bool StepQuery() { return Ask(MonitorRequestText(MonitorRequest::Kind::kStep)) != 0; }
  // The window the monitor shows its lines in, for Platform::ActivateWindow;
  // 0 when it knows none.
  uint64_t WindowQuery() { return static_cast<uint64_t>(Ask(MonitorRequestText(MonitorRequest::Kind::kWindow))); }
  // False when the line was not delivered.
  bool SendLine(std::string_view line);
  // False once a request has failed: the monitor is not asked again.
  bool Connected() const { return connection_ != nullptr; }

 private:
  // Sends `request` and reads the numeric answer; 0 (and the channel closed)
  // when anything fails.
  int64_t Ask(std::string_view request);
  void Close();

  std::unique_ptr<MonitorConnection> connection_;
  std::string pending_;  // answer bytes read past the last line end
};

// ---- The monitor's listening side -----------------------------------------
// What the monitor program listens with (Platform::ListenForMonitor): the
// place the kit connects to, the clients that connect there, and the
// keyboard of the monitor program. What is answered lives outside the
// platform, in a MonitorHandler; the listener only carries the bytes.

// What a listening monitor does with what reaches it. The listener calls it
// one call at a time, whatever threads the platform serves its clients on.
class MonitorHandler {
 public:
  virtual ~MonitorHandler() = default;
  // `*input` holds the bytes one client has sent and no answer has used up
  // yet: takes the complete requests at its front (removing them) and appends
  // their answers to `*answers`, which the listener sends back to that
  // client. False when the client sent something that is no request: the
  // listener drops it after sending the answers.
  virtual bool Serve(std::string& input, std::string* answers) = 0;
  // One line typed at the monitor's keyboard, without its line end (a
  // console's CR may remain). True asks the listener to stop.
  virtual bool Key(std::string_view line) = 0;
};

class MonitorListener {
 public:
  // Stops listening and closes every client: the address is free again.
  virtual ~MonitorListener() = default;

  // Serves every client that connects, from its first request on, until
  // Stop() or the handler's Key asks to stop. With `keyboard`, it also hands
  // the handler each line of the program's standard input (once that input
  // ends it goes on without), and an interrupt of the program (Ctrl+C, the
  // system stopping it at a log-out) ends the run as well: Run returns, or,
  // where the system leaves no time for that, the program ends with status 0
  // once its standard output is flushed. The program runs it that way,
  // tests without.
  virtual void Run(MonitorHandler& handler, bool keyboard) = 0;

  // Makes Run return soon; from any thread, before or during the run.
  virtual void Stop() = 0;
};

}  // namespace qv::platform
