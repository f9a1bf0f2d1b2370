// A trace monitor inside the test's own process: the kit connects to it
// through FakePlatform::ConnectMonitor and it answers as the monitor program
// does, over the same protocol, without a socket or a thread. And the
// listening side in memory (FakePlatform::ListenForMonitor), which hands
// what its clients send to a handler as the platforms' listeners do.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/monitor_channel.h"

namespace qv::platform {

class FakePlatform;

// What a monitor and the connections to it share.
struct FakeMonitorState {
  int64_t clock = 0;                  // the answer to CLOCK
  bool hold = false;                  // the answer to HOLD
  std::deque<int64_t> step_answers;   // answers to STEP, in turn; 0 once used up
  int64_t line_answer = 1;            // the answer to LINE
  int64_t window = 0;                 // the answer to WINDOW
  std::vector<std::string> lines;     // the trace lines received
  bool gone = false;                  // quit: connections fail from now on
};

class FakeMonitor {
 public:
  // Listens at `address` on the machine of `platform`, for every process of
  // it, in place of any monitor there before.
  FakeMonitor(FakePlatform& platform, std::string address);
  // Quits: every connection to it fails from then on, as when the monitor
  // program ends.
  ~FakeMonitor();
  FakeMonitor(const FakeMonitor&) = delete;
  FakeMonitor& operator=(const FakeMonitor&) = delete;

  FakeMonitorState& state() { return *state_; }

 private:
  std::shared_ptr<FakeMonitorState> state_;
};

// A connection to the monitor of `state`: each whole request sent is
// answered at once. Fails once the monitor has quit, or after a request it
// refuses (it drops such a client).
std::unique_ptr<MonitorConnection> ConnectFakeMonitor(std::shared_ptr<FakeMonitorState> state);

// What a listener in memory and the connections to it share. Connections
// may be used on one thread while Run serves them on another.
struct FakeListenerState {
  struct Client {
    std::string input;    // sent, not yet used up by a request
    std::string answers;  // answered, not yet received
    bool fresh = false;   // sent since the handler last saw the input
    bool dropped = false;
  };
  std::mutex mu;
  std::condition_variable changed;
  std::vector<std::shared_ptr<Client>> clients;
  bool stopped = false;  // Stop(): Run returns
  bool gone = false;     // the listener ended: connections fail
};

// A listener whose clients share `state`; the keyboard lines of a Run with
// the keyboard are taken from `*keyboard`, which must outlive it.
std::unique_ptr<MonitorListener> MakeFakeListener(std::shared_ptr<FakeListenerState> state,
                                                  std::deque<std::string>* keyboard);

// A connection to the listener of `state`.
std::unique_ptr<MonitorConnection> ConnectFakeListener(std::shared_ptr<FakeListenerState> state);

}  // namespace qv::platform
