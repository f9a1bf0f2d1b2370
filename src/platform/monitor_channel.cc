#include "platform/monitor_channel.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace qv::platform {

// ---- The channel -------------------------------------------------------------

MonitorChannel::MonitorChannel(std::unique_ptr<MonitorConnection> connection)
    : connection_(std::move(connection)) {}

MonitorChannel::~MonitorChannel() = default;

void MonitorChannel::Close() {
  connection_.reset();
  pending_.clear();
}

bool MonitorChannel::SendLine(std::string_view line) {
  return Ask(MonitorRequestText(MonitorRequest::Kind::kLine, line)) != 0;
}

int64_t MonitorChannel::Ask(std::string_view request) {
  if (!connection_) return 0;
  const MonitorConnection::Deadline deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  if (!connection_->Send(request, deadline)) {
    Close();
    return 0;
  }
  for (;;) {
    const MonitorAnswer answer = ParseMonitorAnswer(pending_);
    if (answer.status == MonitorAnswer::Status::kAnswer) {
      pending_.erase(0, answer.used);
      return answer.value;
    }
    if (answer.status == MonitorAnswer::Status::kRefused || !connection_->Receive(&pending_, deadline)) {
      Close();
      return 0;
    }
  }
}

// ---- The protocol ------------------------------------------------------------

MonitorRequest ParseMonitorRequest(std::string_view input) {
  using Status = MonitorRequest::Status;
  using Kind = MonitorRequest::Kind;
  MonitorRequest r;
  const size_t end = input.find('\n');
  // A request line longer than the monitor waits for is refused whether or
  // not its end has arrived: how the bytes are cut into packets must not
  // decide whether a client is dropped.
  if (std::min(end, input.size()) > kLongestRequestLine) {
    r.status = Status::kRefused;
    return r;
  }
  if (end == std::string_view::npos) return r;
  const std::string_view request = input.substr(0, end);
  size_t used = end + 1;
  if (request == "CLOCK") {
    r.kind = Kind::kClock;
  } else if (request == "HOLD") {
    r.kind = Kind::kHold;
  } else if (request == "STEP") {
    r.kind = Kind::kStep;
  } else if (request == "WINDOW") {
    r.kind = Kind::kWindow;
  } else if (request.starts_with("LINE ")) {
    // The length in plain digits: no sign, no blanks, nothing after it.
    const std::string_view digits = request.substr(5);
    size_t n = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9' || error != std::errc() ||
        stop != digits.data() + digits.size() || n > kLongestTraceLine) {
      r.status = Status::kRefused;
      return r;
    }
    if (input.size() < used + n) return r;  // the rest of the line is still on its way
    r.kind = Kind::kLine;
    r.line = input.substr(used, n);
    used += n;
  } else {
    r.status = Status::kRefused;
    return r;
  }
  r.status = Status::kRequest;
  r.used = used;
  return r;
}

std::string MonitorRequestText(MonitorRequest::Kind kind, std::string_view line) {
  switch (kind) {
    case MonitorRequest::Kind::kClock: return "CLOCK\n";
    case MonitorRequest::Kind::kHold: return "HOLD\n";
    case MonitorRequest::Kind::kStep: return "STEP\n";
    case MonitorRequest::Kind::kWindow: return "WINDOW\n";
    case MonitorRequest::Kind::kLine: break;
  }
  std::string request = "LINE " + std::to_string(line.size()) + "\n";
  request.append(line);
  return request;
}

MonitorAnswer ParseMonitorAnswer(std::string_view input) {
  using Status = MonitorAnswer::Status;
  MonitorAnswer a;
  const size_t end = input.find('\n');
  // One answer line: an optional minus sign and digits, at most
  // kLongestAnswer characters with its CR, counted alike whether or not its
  // end has arrived. Anything else is a monitor we cannot talk to.
  if (std::min(end, input.size()) > kLongestAnswer) {
    a.status = Status::kRefused;
    return a;
  }
  if (end == std::string_view::npos) return a;
  std::string_view answer = input.substr(0, end);
  if (answer.ends_with('\r')) answer.remove_suffix(1);
  int64_t value = 0;
  // from_chars takes no blanks and no plus sign, only what the monitor writes.
  const auto [stop, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
  if (answer.empty() || error != std::errc() || stop != answer.data() + answer.size()) {
    a.status = Status::kRefused;
    return a;
  }
  a.status = Status::kAnswer;
  a.value = value;
  a.used = end + 1;
  return a;
}

std::string FormatMonitorAnswer(int64_t value) { return std::to_string(value) + "\n"; }

}  // namespace qv::platform
