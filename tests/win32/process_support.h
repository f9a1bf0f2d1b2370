// Test fixtures of the Windows build in place of the POSIX ones
// (posix/posix_support.h).
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace qv::testing {

// Runs `body` and answers what it returns, or -1 when it has not returned
// within `limit`: for code that must not block. Windows has no fork: the
// body runs on a thread of its own, and one still running after `limit` is
// left to run.
inline int ExitStatusWithin(std::chrono::milliseconds limit, const std::function<int()>& body) {
  auto status = std::make_shared<std::promise<int>>();
  std::future<int> result = status->get_future();
  std::thread([status, body] {
    int answer = 2;
    try {
      answer = body();
    } catch (...) {
    }
    status->set_value(answer);
  }).detach();
  return result.wait_for(limit) == std::future_status::ready ? result.get() : -1;
}

}  // namespace qv::testing
