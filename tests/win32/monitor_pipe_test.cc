// The kit's end of the trace monitor's named pipe against a monitor on a
// thread of the test: answers come through, and a monitor that stops
// answering is dropped within the answer time.
// First: it includes the platform's headers and undoes their macros.
#include "platform/win32/win32_support.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/monitor_channel.h"
#include "platform/platform.h"
#include "test_support.h"

namespace qv::testing {
namespace {

using platform::win32::Handle;

// A pipe of a name no other test uses, served once by `serve` on a thread.
class PipeMonitor {
 public:
  explicit PipeMonitor(std::function<void(HANDLE)> serve)
      : name_("\\\\.\\pipe\\qvsched-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(next_++)),
        pipe_(CreateNamedPipeW(platform::win32::Widen(name_).c_str(), PIPE_ACCESS_DUPLEX,
                               PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr)) {
    thread_ = std::thread([this, serve] {
      if (ConnectNamedPipe(pipe_.get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) serve(pipe_.get());
    });
  }
  // A client of its own releases a monitor nobody connected to.
  ~PipeMonitor() {
    Handle(CreateFileW(platform::win32::Widen(name_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, 0, nullptr));
    thread_.join();
  }
  const std::string& name() const { return name_; }

 private:
  static inline int next_ = 0;
  std::string name_;
  Handle pipe_;
  std::thread thread_;
};

// Reads one request line and answers `answer` to it, `times` times.
void AnswerRequests(HANDLE pipe, const std::string& answer, int times) {
  for (int i = 0; i < times; ++i) {
    std::string line;
    char c;
    DWORD n = 0;
    while (::ReadFile(pipe, &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
    DWORD written = 0;
    ::WriteFile(pipe, answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr);
  }
}

TEST(MonitorPipe, TheKitAsksAndTheMonitorAnswers) {
  PipeMonitor monitor([](HANDLE pipe) { AnswerRequests(pipe, "3141590\r\n", 2); });
  auto platform = platform::MakeSystemPlatform();
  auto connection = platform->ConnectMonitor(monitor.name());
  ASSERT_NE(connection, nullptr);
  platform::MonitorChannel channel(std::move(connection));
  EXPECT_EQ(channel.Clock(), 3141590);
  EXPECT_TRUE(channel.HoldQuery());
  EXPECT_TRUE(channel.Connected());
}

TEST(MonitorPipe, AMonitorThatStopsAnsweringIsDroppedInTime) {
  PipeMonitor monitor([](HANDLE pipe) {
    AnswerRequests(pipe, "1\n", 1);
    Sleep(2000);  // then silence
  });
  auto platform = platform::MakeSystemPlatform();
  platform::MonitorChannel channel(platform->ConnectMonitor(monitor.name()));
  EXPECT_EQ(channel.Clock(), 1);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(channel.Clock(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(platform::kAnswerTimeoutMs * 4));
  EXPECT_FALSE(channel.Connected());
}

TEST(MonitorPipe, WhereNobodyListensThereIsNoMonitor) {
  auto platform = platform::MakeSystemPlatform();
  EXPECT_EQ(platform->ConnectMonitor("\\\\.\\pipe\\qvsched-test-nobody-" + std::to_string(GetCurrentProcessId())),
            nullptr);
  EXPECT_NE(platform->MonitorAddress().find("\\\\.\\pipe\\qvsched-"), std::string::npos);
}

}  // namespace
}  // namespace qv::testing
