// Fuzzes both ends of the trace monitor's protocol: the monitor reading a
// client's requests and the kit reading the monitor's answers.
//
// - Any bytes give a whole request, a refusal, or a wait for more; a request
//   is well formed (the name alone, or LINE with its length in digits) and
//   reads the same when the other end writes it again.
// - The decision never depends on how the bytes arrive: any first part of
//   the bytes waits for more or decides as the whole does. A monitor must
//   not drop a client whose request comes in two pieces.
// - The same for answers, which are an optional minus sign and digits; every
//   64-bit value the monitor writes reads back.
// - A trace line of any content goes over whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/monitor_channel.h"

namespace {

namespace pf = qv::platform;
using Request = pf::MonitorRequest;
using Answer = pf::MonitorAnswer;

bool Same(const Request& a, const Request& b) {
  return a.status == b.status && a.kind == b.kind && a.used == b.used && a.line == b.line;
}
bool Same(const Answer& a, const Answer& b) {
  return a.status == b.status && a.value == b.value && a.used == b.used;
}

// What the first `cut` bytes may give when all of them give `whole`: the
// same decision once they hold all it used, else a wait for more (or, for
// bytes that are refused, possibly the refusal already).
template <typename Result>
bool Consistent(const Result& whole, const Result& part, size_t cut) {
  using Status = decltype(whole.status);
  const bool waits = part.status == Status::kIncomplete;
  switch (whole.status) {
    case Status::kIncomplete: return waits;
    case Status::kRefused: return waits || part.status == Status::kRefused;
    default: return whole.used <= cut ? Same(whole, part) : waits;
  }
}

bool Digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

void CheckRequest(std::string_view input, size_t cut) {
  const Request r = pf::ParseMonitorRequest(input);
  if (!Consistent(r, pf::ParseMonitorRequest(input.substr(0, cut)), cut)) __builtin_trap();
  if (r.status != Request::Status::kRequest) return;

  if (r.used > input.size()) __builtin_trap();
  const std::string_view head = input.substr(0, input.find('\n'));
  if (head.size() > pf::kLongestRequestLine) __builtin_trap();
  if (r.kind == Request::Kind::kLine) {
    if (!head.starts_with("LINE ") || !Digits(head.substr(5))) __builtin_trap();
    if (r.line.size() > pf::kLongestTraceLine || r.used != head.size() + 1 + r.line.size() ||
        r.line != input.substr(head.size() + 1, r.line.size()))
      __builtin_trap();
  } else if (r.used != head.size() + 1 || !r.line.empty()) {
    __builtin_trap();
  }
  // Written again by the kit, it reads the same.
  const std::string again = pf::MonitorRequestText(r.kind, r.line);
  const Request back = pf::ParseMonitorRequest(again);
  if (back.status != Request::Status::kRequest || back.kind != r.kind || back.line != r.line ||
      back.used != again.size())
    __builtin_trap();
}

void CheckAnswer(std::string_view input, size_t cut) {
  const Answer a = pf::ParseMonitorAnswer(input);
  if (!Consistent(a, pf::ParseMonitorAnswer(input.substr(0, cut)), cut)) __builtin_trap();
  if (a.status != Answer::Status::kAnswer) return;

  std::string_view line = input.substr(0, a.used - 1);
  if (a.used > input.size() || input[a.used - 1] != '\n' || line.size() > pf::kLongestAnswer)
    __builtin_trap();
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.starts_with('-')) line.remove_prefix(1);
  if (!Digits(line)) __builtin_trap();
  const std::string again = pf::FormatMonitorAnswer(a.value);
  if (!Same(pf::ParseMonitorAnswer(again), Answer{Answer::Status::kAnswer, a.value, again.size()}))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegralInRange(0, 2);
  const size_t cut = in.ConsumeIntegral<uint16_t>();
  if (mode == 2) {
    // What one end writes, the other reads.
    const int64_t value = in.ConsumeIntegral<int64_t>();
    const std::string answer = pf::FormatMonitorAnswer(value);
    if (!Same(pf::ParseMonitorAnswer(answer), Answer{Answer::Status::kAnswer, value, answer.size()}))
      __builtin_trap();
    const std::string line = in.ConsumeRemainingBytesAsString();
    const std::string request = pf::MonitorRequestText(Request::Kind::kLine, line);
    const Request r = pf::ParseMonitorRequest(request);
    if (r.status != Request::Status::kRequest || r.kind != Request::Kind::kLine || r.line != line ||
        r.used != request.size())
      __builtin_trap();
    return 0;
  }
  const std::string input = in.ConsumeRemainingBytesAsString();
  if (mode == 0) CheckRequest(input, std::min(cut, input.size()));
  else CheckAnswer(input, std::min(cut, input.size()));
  return 0;
}
