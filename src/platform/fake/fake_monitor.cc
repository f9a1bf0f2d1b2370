/*
 * Two in-memory monitors, neither with a socket. FakeConnection plays the monitor program: bytes
 * sent pile up until they hold a whole request, each request is answered at once from the shared
 * FakeMonitorState, and the answers wait in a string until Receive takes them. FakeListener and
 * FakeListenerConnection share a FakeListenerState under one mutex and condition variable: Send
 * appends to the client's input and marks it fresh, Run hands fresh input to the handler and puts
 * its answers on the client, and Receive waits for them until its deadline. Destroying a listener
 * marks the state gone; destroying a connection marks its client dropped.
 */
#include "platform/fake/fake_monitor.h"

#include <utility>

#include "platform/fake/fake_platform.h"

namespace qv::platform {
namespace {

class FakeConnection : public MonitorConnection {
 public:
  explicit FakeConnection(std::shared_ptr<FakeMonitorState> state) : state_(std::move(state)) {}

  // The deadline is unused because nothing here waits. A request split over two sends stays in
  // received_ until its last byte arrives, and one send holding several requests is answered in
  // order by the loop.
  bool Send(std::string_view data, Deadline) override {
    if (state_->gone || dropped_) return false;
    received_.append(data);
    for (;;) {
      const MonitorRequest request = ParseMonitorRequest(received_);
      // The partial request stays in received_ for the next Send, which parses it again from the
      // start.
      if (request.status == MonitorRequest::Status::kIncomplete) return true;
      if (request.status == MonitorRequest::Status::kRefused) {
        dropped_ = true;
        return true;  // the bytes went out; no answer comes
      }
      answers_ += FormatMonitorAnswer(Answer(request));
      // Only the bytes of the answered request go; any that follow may already begin the next
      // request.
      received_.erase(0, request.used);
    }
  }

  bool Receive(std::string* into, Deadline) override {
    // Never waits: answers exist only after the Send that completed their request, so a Receive
    // before that fails at once.
    if (state_->gone || answers_.empty()) return false;
    into->append(answers_);
    answers_.clear();
    return true;
  }

 private:
  int64_t Answer(const MonitorRequest& request) {
    FakeMonitorState& s = *state_;
    switch (request.kind) {
      case MonitorRequest::Kind::kClock:
        return s.clock;
      case MonitorRequest::Kind::kHold:
        return s.hold;
      case MonitorRequest::Kind::kStep: {
        if (s.step_answers.empty()) return 0;
        const int64_t answer = s.step_answers.front();
        s.step_answers.pop_front();
        return answer;
      }
      case MonitorRequest::Kind::kLine:
        // The line is recorded before the answer, so a test sees every LINE request even when it
        // answers it.
        s.lines.emplace_back(request.line);
        return s.line_answer;
      case MonitorRequest::Kind::kWindow:
        return s.window;
    }
    // Reached only by a kind outside those listed, which is answered as 0.
    return 0;
  }

  std::shared_ptr<FakeMonitorState> state_;
  std::string received_;  // request bytes not yet answered
  std::string answers_;   // answer bytes not yet received
  bool dropped_ = false;
};

class FakeListenerConnection : public MonitorConnection {
 public:
  FakeListenerConnection(std::shared_ptr<FakeListenerState> state,
                         std::shared_ptr<FakeListenerState::Client> client)
      : state_(std::move(state)), client_(std::move(client)) {}
  // The client stays in the list until Run's next pass erases it; a Send or Receive racing this
  // destruction is kept apart by the mutex.
  ~FakeListenerConnection() override {
    std::lock_guard<std::mutex> lock(state_->mu);
    client_->dropped = true;
  }

  bool Send(std::string_view data, Deadline) override {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->gone || client_->dropped) return false;
    client_->input.append(data);
    client_->fresh = true;
    // Wakes Run's wait, whose condition now finds this client fresh.
    state_->changed.notify_all();
    return true;
  }

  bool Receive(std::string* into, Deadline deadline) override {
    std::unique_lock<std::mutex> lock(state_->mu);
    // At the deadline wait_until returns with the condition still false; the empty answers then
    // make this a failure.
    state_->changed.wait_until(lock, deadline, [&] {
      return state_->gone || client_->dropped || !client_->answers.empty();
    });
    // Answers sent before a drop still arrive; a listener that ended has
    // closed the connection with whatever was on its way.
    if (state_->gone || client_->answers.empty()) return false;
    into->append(client_->answers);
    client_->answers.clear();
    return true;
  }

 private:
  std::shared_ptr<FakeListenerState> state_;
  std::shared_ptr<FakeListenerState::Client> client_;
};

class FakeListener : public MonitorListener {
 public:
  FakeListener(std::shared_ptr<FakeListenerState> state, std::deque<std::string>* keyboard)
      : state_(std::move(state)), keyboard_(keyboard) {}
  // Every connection waiting in Receive wakes and fails, and later Sends fail too.
  ~FakeListener() override {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->gone = true;
    state_->changed.notify_all();
  }

  // One thread, as on POSIX systems: the handler is called under the lock,
  // so no connection moves while it works.
  void Run(MonitorHandler& handler, bool keyboard) override {
    // The lock is held throughout except inside the wait at the bottom, which is where connections
    // get their turn.
    std::unique_lock<std::mutex> lock(state_->mu);
    while (!state_->stopped) {
      // Keyboard lines are read only when Run was asked to, and all of them go before any client;
      // a Key that returns true ends Run once this pass is done.
      while (keyboard && !keyboard_->empty() && !state_->stopped) {
        const std::string line = std::move(keyboard_->front());
        keyboard_->pop_front();
        if (handler.Key(line)) state_->stopped = true;
      }
      // Clients dropped by their destructor or by a failed Serve leave here, before the handler
      // could be given them.
      std::erase_if(state_->clients, [](const auto& client) { return client->dropped; });
      for (const auto& client : state_->clients) {
        if (!client->fresh) continue;
        client->fresh = false;
        // The handler gets the whole unused input and the answers string to append to; a false
        // answer ends that client, whose Send then fails.
        if (!handler.Serve(client->input, &client->answers)) client->dropped = true;
      }
      // Wakes any Receive waiting for answers just put on a client.
      state_->changed.notify_all();
      // Sleeps until Stop or a Send that arrived since this pass; a client's answers never wake
      // it.
      state_->changed.wait(lock, [&] {
        if (state_->stopped) return true;
        for (const auto& client : state_->clients)
          if (client->fresh && !client->dropped) return true;
        return false;
      });
    }
  }

  // Only sets the flag: the pass in progress finishes before Run sees it and returns.
  void Stop() override {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->stopped = true;
    state_->changed.notify_all();
  }

 private:
  std::shared_ptr<FakeListenerState> state_;
  std::deque<std::string>* keyboard_;
};

}  // namespace

std::unique_ptr<MonitorListener> MakeFakeListener(std::shared_ptr<FakeListenerState> state,
                                                  std::deque<std::string>* keyboard) {
  return std::make_unique<FakeListener>(std::move(state), keyboard);
}

std::unique_ptr<MonitorConnection> ConnectFakeListener(std::shared_ptr<FakeListenerState> state) {
  // The client is listed under the lock so Run's next pass can see it; it stays unfresh, and
  // unserved, until its first Send.
  auto client = std::make_shared<FakeListenerState::Client>();
  {
    std::lock_guard<std::mutex> lock(state->mu);
    state->clients.push_back(client);
  }
  return std::make_unique<FakeListenerConnection>(std::move(state), std::move(client));
}

FakeMonitor::FakeMonitor(FakePlatform& platform, std::string address)
    : state_(std::make_shared<FakeMonitorState>()) {
  // The state goes into the machine that every process made by AnotherProcess shares, so each of
  // them can connect to it.
  platform.machine_->monitors[std::move(address)] = state_;
}

// Connections hold the state through their own shared_ptr, so they still see gone after this
// object is destroyed.
FakeMonitor::~FakeMonitor() { state_->gone = true; }

std::unique_ptr<MonitorConnection> ConnectFakeMonitor(std::shared_ptr<FakeMonitorState> state) {
  return std::make_unique<FakeConnection>(std::move(state));
}

}  // namespace qv::platform
