// The trace monitor's protocol at both ends, without any connection: what
// the monitor takes as requests and what the kit takes as answers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "platform/monitor_channel.h"

namespace qv::testing {
namespace {

using namespace std::string_literals;

TEST(MonitorProtocol, TheMonitorTakesWholeRequestsWaitsForPartsAndRefusesTheRest) {
  using Request = platform::MonitorRequest;
  using S = Request::Status;
  using K = Request::Kind;
  struct Row {
    std::string input;
    S status;
    K kind;
    size_t used;
    std::string line;
  };
  const Row rows[] = {
      {"CLOCK\n", S::kRequest, K::kClock, 6, ""},
      {"HOLD\nSTEP\n", S::kRequest, K::kHold, 5, ""},
      {"STEP\n", S::kRequest, K::kStep, 5, ""},
      {"WINDOW\n", S::kRequest, K::kWindow, 7, ""},
      {"LINE 5\nab\r\ncLINE", S::kRequest, K::kLine, 12, "ab\r\nc"},
      {"LINE 0\n", S::kRequest, K::kLine, 7, ""},
      {"CLO", S::kIncomplete, K::kClock, 0, ""},
      {"LINE 3\nab", S::kIncomplete, K::kClock, 0, ""},
      {std::string(64, 'x'), S::kIncomplete, K::kClock, 0, ""},
      {std::string(65, 'x'), S::kRefused, K::kClock, 0, ""},
      {"HELLO\n", S::kRefused, K::kClock, 0, ""},
      {"clock\n", S::kRefused, K::kClock, 0, ""},
      {"CLOCK\r\n", S::kRefused, K::kClock, 0, ""},
      {"LINE 1048577\n", S::kRefused, K::kClock, 0, ""},
      {"LINE 3x\nabc", S::kRefused, K::kClock, 0, ""},
      // The length is plain digits.
      {"LINE \n", S::kRefused, K::kClock, 0, ""},
      {"LINE +3\nabc", S::kRefused, K::kClock, 0, ""},
      {"LINE  3\nabc", S::kRefused, K::kClock, 0, ""},
      {"LINE 3\0x\nabc"s, S::kRefused, K::kClock, 0, ""},
      {"LINE 007\nabcdefg", S::kRequest, K::kLine, 16, "abcdefg"},
      // A line too long to wait for is refused even when whole.
      {"LINE " + std::string(59, '0') + "1\nx", S::kRefused, K::kClock, 0, ""},
      {"LINE " + std::string(58, '0') + "1\nx", S::kRequest, K::kLine, 66, "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    const Request r = platform::ParseMonitorRequest(row.input);
    EXPECT_EQ(r.status, row.status);
    if (row.status != S::kRequest) continue;
    EXPECT_EQ(r.kind, row.kind);
    EXPECT_EQ(r.used, row.used);
    EXPECT_EQ(r.line, row.line);
  }
}

TEST(MonitorProtocol, TheKitTakesOneNumberPerAnswerLine) {
  using Answer = platform::MonitorAnswer;
  using S = Answer::Status;
  struct Row {
    std::string input;
    S status;
    int64_t value;
    size_t used;
  };
  const Row rows[] = {
      {"42\n", S::kAnswer, 42, 3},
      {"-7\r\n1\n", S::kAnswer, -7, 4},
      {"-9223372036854775808\n", S::kAnswer, INT64_MIN, 21},
      {"4", S::kIncomplete, 0, 0},
      {std::string(24, '1'), S::kIncomplete, 0, 0},
      {std::string(25, '1'), S::kRefused, 0, 0},
      {"\n", S::kRefused, 0, 0},
      {"x\n", S::kRefused, 0, 0},
      {"1 \n", S::kRefused, 0, 0},
      {"9223372036854775808\n", S::kRefused, 0, 0},
      // Digits only: no blank, plus sign or NUL around them.
      {" 5\n", S::kRefused, 0, 0},
      {"+5\n", S::kRefused, 0, 0},
      {"-\n", S::kRefused, 0, 0},
      {"\0" "4\n"s, S::kRefused, 0, 0},
      {"5\0x\n"s, S::kRefused, 0, 0},
      // The length counts the CR, as it does while the line is still arriving.
      {std::string(21, '0') + "42\r\n", S::kAnswer, 42, 25},
      {std::string(22, '0') + "42\r\n", S::kRefused, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    const Answer a = platform::ParseMonitorAnswer(row.input);
    EXPECT_EQ(a.status, row.status);
    if (row.status != S::kAnswer) continue;
    EXPECT_EQ(a.value, row.value);
    EXPECT_EQ(a.used, row.used);
  }
  // Every answer the monitor writes reads back whole.
  for (int64_t v : {int64_t{0}, int64_t{1}, int64_t{-1}, INT64_MAX, INT64_MIN}) {
    const std::string text = platform::FormatMonitorAnswer(v);
    const Answer a = platform::ParseMonitorAnswer(text);
    EXPECT_EQ(a.status, S::kAnswer);
    EXPECT_EQ(a.value, v);
    EXPECT_EQ(a.used, text.size());
  }
}

}  // namespace
}  // namespace qv::testing
