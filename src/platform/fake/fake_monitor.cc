#include "platform/fake/fake_monitor.h"

#include <utility>

#include "platform/fake/fake_platform.h"

namespace qv::platform {
namespace {

class FakeConnection : public MonitorConnection {
 public:
  explicit FakeConnection(std::shared_ptr<FakeMonitorState> state) : state_(std::move(state)) {}

  bool Send(std::string_view data, Deadline) override {
    if (state_->gone || dropped_) return false;
    received_.append(data);
    for (;;) {
      const MonitorRequest request = ParseMonitorRequest(received_);
      if (request.status == MonitorRequest::Status::kIncomplete) return true;
      if (request.status == MonitorRequest::Status::kRefused) {
        dropped_ = true;
        return true;  // the bytes went out; no answer comes
      }
      answers_ += FormatMonitorAnswer(Answer(request));
      received_.erase(0, request.used);
    }
  }

  bool Receive(std::string* into, Deadline) override {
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
        s.lines.emplace_back(request.line);
        return s.line_answer;
    }
    return 0;
  }

  std::shared_ptr<FakeMonitorState> state_;
  std::string received_;  // request bytes not yet answered
  std::string answers_;   // answer bytes not yet received
  bool dropped_ = false;
};

}  // namespace

FakeMonitor::FakeMonitor(FakePlatform& platform, std::string address)
    : state_(std::make_shared<FakeMonitorState>()) {
  platform.machine_->monitors[std::move(address)] = state_;
}

FakeMonitor::~FakeMonitor() { state_->gone = true; }

std::unique_ptr<MonitorConnection> ConnectFakeMonitor(std::shared_ptr<FakeMonitorState> state) {
  return std::make_unique<FakeConnection>(std::move(state));
}

}  // namespace qv::platform
