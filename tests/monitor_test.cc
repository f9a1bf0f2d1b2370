// The trace monitor feed, against an in-process monitor on a temporary socket.
#include "platform/monitor_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/services.h"
#include "platform/system_info.h"
#include "scripted_ui.h"
#include "test_support.h"

namespace qv::testing {
namespace {

using namespace std::string_literals;

// A monitor serving one connection on its own thread. Until the kit's start
// line arrives it answers the clock with kStartClock, afterwards from
// `clock_answers` (the last one repeats).
class FakeMonitor {
 public:
  static constexpr int64_t kStartClock = 1000000;

  explicit FakeMonitor(std::string socket_name) : name_(std::move(socket_name)) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name_.data(), name_.size());
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeMonitor() {
    stop_ = true;
    thread_.join();
    close(fd_);
    unlink(name_.c_str());
  }

  // ---- Behaviour, set before the kit starts or under the lock ----
  std::deque<int64_t> clock_answers{kStartClock};
  bool hold = false;
  std::deque<int> step_answers;  // empty: 0
  int line_answer = 1;
  int64_t window = 0;  // the monitor's own window
  // After this many lines the monitor closes the connection, or goes silent.
  int close_after_lines = -1;
  int silent_after_lines = -1;

  std::mutex mu;
  std::vector<std::string> lines;
  int hold_queries = 0;
  bool connected = false;

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mu);
    return lines;
  }

 private:
  // Reads one byte at a time until `n` bytes or a line end; false when the
  // peer left or the monitor is stopping.
  bool Read(int fd, std::string* out, size_t n, bool to_line_end) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char c;
      if (recv(fd, &c, 1, 0) != 1) return false;
      if (to_line_end && c == '\n') return true;
      out->push_back(c);
      if (!to_line_end && out->size() == n) return true;
    }
    return false;
  }

  void Serve() {
    int client = -1;
    while (!stop_ && client < 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) client = accept(fd_, nullptr, nullptr);
    }
    if (client < 0) return;
    {
      std::lock_guard<std::mutex> lock(mu);
      connected = true;
    }
    bool started = false;
    std::string request;
    while (Read(client, &(request = ""), 0, true)) {
      std::string answer;
      {
        std::lock_guard<std::mutex> lock(mu);
        if (request == "CLOCK") {
          int64_t t = kStartClock;
          if (started) {
            t = clock_answers.front();
            if (clock_answers.size() > 1) clock_answers.pop_front();
          }
          answer = std::to_string(t);
        } else if (request == "HOLD") {
          ++hold_queries;
          answer = hold ? "1" : "0";
        } else if (request == "WINDOW") {
          answer = std::to_string(window);
        } else if (request == "STEP") {
          int a = 0;
          if (!step_answers.empty()) a = step_answers.front(), step_answers.pop_front();
          answer = std::to_string(a);
        }
      }
      if (request.rfind("LINE ", 0) == 0) {
        std::string line;
        if (!Read(client, &line, std::stoul(request.substr(5)), false)) break;
        bool close_now, silent_now;
        {
          std::lock_guard<std::mutex> lock(mu);
          lines.push_back(line);
          started = true;
          answer = std::to_string(line_answer);
          close_now = static_cast<int>(lines.size()) == close_after_lines;
          silent_now = static_cast<int>(lines.size()) == silent_after_lines;
        }
        if (close_now) break;
        if (silent_now) {
          while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          break;
        }
      }
      answer += "\n";
      send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    close(client);
  }

  std::string name_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class EventsUi : public ScriptedUi {
 public:
  int events = 0;
  std::function<void(int)> on_events;
  // Whether the program's forms are enabled, as the events see them, and
  // every change of it.
  bool forms_enabled = true;
  std::vector<bool> enable_calls;
  std::vector<bool> enabled_at_events;
  void DoEvents() override {
    ++events;
    enabled_at_events.push_back(forms_enabled);
    if (on_events) on_events(events);
  }
  void EnableForms(bool enabled) override {
    forms_enabled = enabled;
    enable_calls.push_back(enabled);
  }
};

struct MonitoredRun {
  TestPlatform tp;
  FakeClock clock{*MakeDate(1998, 12, 7, 22, 30, 0)};
  EventsUi ui;
  Services services{*tp.platform, clock, ui};
  stayrix::Kit& kit = services.kit;
  std::string socket_name = tp.dir / "SXIPC";

  MonitoredRun() {
    tp.platform->monitor_address = socket_name;
    tp.platform->memory = platform::MemoryStatus{42, 1234567};
  }
};

const char* const kLoad = "frmScheduleGrid";
const char* const kLoadProc = "SUB FORM_LOAD";
const char* const kTime = "frmScheduleTime";
const char* const kCancel = "SUB CANCELBUTTON_CLICK";

TEST(Monitor, ReceivesTheStartLineAndOneEntryAndExitLinePerProcedure) {
  MonitoredRun run;
  FakeMonitor monitor(run.socket_name);
  // Start at 1 s; the entries 0 and 3.14159 s later, both exits at 4 s.
  monitor.clock_answers = {1000000, 4141590, 5000000};

  run.kit.sxPUSH(kLoad, kLoadProc, "()");
  run.kit.sxPUSH(kTime, kCancel, "()");
  run.kit.sxPOP(kTime, kCancel, "");
  run.kit.sxPOP(kLoad, kLoadProc, "");

  EXPECT_TRUE(run.kit.MonitorOn());
  const std::vector<std::string> lines = monitor.Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "[qvsched] Start STAYRIX client v1.30.07 (POSIX build) data capture - 12-07-1998 22:30:00\r\n");
  // The kit's own look for the product INI file (two events) comes first.
  EXPECT_EQ(lines[1], "[qvsched] [00003] [00000.000000] ->frmScheduleGrid : SUB FORM_LOAD : () [res = 42%, mem = 1,234,567]\r\n");
  EXPECT_EQ(lines[2], "[qvsched] [00004] [00003.141590] ->\tfrmScheduleTime : SUB CANCELBUTTON_CLICK : () [res = 42%, mem = 1,234,567]\r\n");
  EXPECT_EQ(lines[3], "[qvsched] [00005] [00004.000000] <-\tfrmScheduleTime : SUB CANCELBUTTON_CLICK :  [res = 42%, mem = 1,234,567]\r\n");
  EXPECT_EQ(lines[4], "[qvsched] [00006] [00004.000000] <-frmScheduleGrid : SUB FORM_LOAD :  [res = 42%, mem = 1,234,567]\r\n");
}

TEST(Monitor, HoldsAtAnEntryWhileEventsRunUntilAStepOrTheRelease) {
  MonitoredRun run;
  FakeMonitor monitor(run.socket_name);
  monitor.hold = true;
  monitor.step_answers = {0, 1};  // the first push gets through on the second step query
  run.ui.on_events = [&](int n) {
    if (n == 4) {  // release the hold from inside the second push's wait
      std::lock_guard<std::mutex> lock(monitor.mu);
      monitor.hold = false;
    }
  };

  run.kit.sxPUSH(kLoad, kLoadProc, "()");
  EXPECT_EQ(run.ui.events, 2);
  EXPECT_EQ(monitor.Lines().size(), 2u) << "the entry line goes out before the hold";
  run.kit.sxPUSH(kTime, kCancel, "()");
  EXPECT_EQ(run.ui.events, 4);
  run.kit.sxPOP(kTime, kCancel, "");
  run.kit.sxPUSH(kTime, kCancel, "()");
  EXPECT_EQ(run.ui.events, 4) << "released: no more waiting";
  EXPECT_EQ(run.kit.TraceDepth(), 2);
  // Each hold disabled the forms for its whole wait and enabled them again.
  EXPECT_EQ(run.ui.enabled_at_events, std::vector<bool>(4, false));
  EXPECT_EQ(run.ui.enable_calls, (std::vector<bool>{false, true, false, true}));
  EXPECT_TRUE(run.ui.forms_enabled);
}

TEST(Monitor, AHoldBringsTheMonitorsWindowToTheFrontWhenItNamesOne) {
  for (const int64_t window : {int64_t{0x3a00007}, int64_t{0}}) {
    SCOPED_TRACE(window);
    MonitoredRun run;
    FakeMonitor monitor(run.socket_name);
    monitor.hold = true;
    monitor.window = window;
    monitor.step_answers = {1};
    std::vector<uint64_t> activated_at_events;
    run.ui.on_events = [&](int) { activated_at_events = run.tp.platform->activated; };
    run.kit.sxPUSH(kLoad, kLoadProc, "()");
    EXPECT_EQ(run.ui.events, 1);
    // Activated before the wait; a monitor without a window of its own is not asked for.
    EXPECT_EQ(activated_at_events, window ? std::vector<uint64_t>{uint64_t(window)} : std::vector<uint64_t>{});
    EXPECT_TRUE(run.kit.MonitorOn()) << "the window request is part of the protocol";
  }
}

TEST(Monitor, NoLineCarriesANul) {
  MonitoredRun run;
  FakeMonitor monitor(run.socket_name);
  std::string buffer(127, '\0');
  buffer.replace(0, 4, "/win");
  run.kit.sxPUSH("COMMON", "FUNCTION REPLACESTRING", {{"InputString", buffer}, {"ReplacePattern", "x"}});
  run.kit.sxPUSH("COMMON", "FUNCTION REPLACESTRING", "(InputString=" + buffer + ")");
  run.kit.sxPOP("COMMON", "FUNCTION REPLACESTRING", "");
  run.kit.sxERROR(5, 0, "Invalid\0 call"s);
  const std::vector<std::string> lines = monitor.Lines();
  ASSERT_EQ(lines.size(), 5u);
  for (const std::string& line : lines) EXPECT_EQ(line.find('\0'), std::string::npos) << line;
  EXPECT_NE(lines[1].find(": (InputString=/win, ReplacePattern=x) [res"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(": (InputString=/win) [res"), std::string::npos) << lines[2];
  EXPECT_NE(lines[4].find(": Invalid call\r\n"), std::string::npos) << lines[4];
  run.kit.UnwindTo(0);
}

TEST(Monitor, AMonitorThatFailsIsDroppedWithoutBlockingTheProgram) {
  struct Row {
    const char* name;
    int close_after, silent_after, line_answer;
  };
  const Row rows[] = {
      {"closes its end", 2, -1, 1},
      {"stops answering", -1, 2, 1},
      {"refuses the lines", -1, -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MonitoredRun run;
    FakeMonitor monitor(run.socket_name);
    monitor.close_after_lines = row.close_after;
    monitor.silent_after_lines = row.silent_after;
    monitor.line_answer = row.line_answer;

    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) run.kit.sxPUSH(kLoad, "SUB P" + std::to_string(i), "()");
    for (int i = 49; i >= 0; --i) run.kit.sxPOP(kLoad, "SUB P" + std::to_string(i), "");
    const auto took = std::chrono::steady_clock::now() - begin;

    EXPECT_FALSE(run.kit.MonitorOn());
    EXPECT_EQ(run.kit.TraceDepth(), 0);
    EXPECT_EQ(run.kit.EventCount(), 102);
    EXPECT_LE(monitor.Lines().size(), 2u);
    // At most one wait for an answer that never comes.
    EXPECT_LT(took, std::chrono::milliseconds(3 * platform::kAnswerTimeoutMs));
  }
}

TEST(Monitor, WithoutAMonitorNoLineGoesOutAndTheClockReadsZero) {
  MonitoredRun run;
  run.kit.sxPUSH(kLoad, kLoadProc, "()");
  EXPECT_FALSE(run.kit.MonitorOn());
  EXPECT_EQ(run.kit.MonitorClock(), 0);
  // A monitor started after the kit is never used.
  FakeMonitor late(run.socket_name);
  run.kit.sxPUSH(kTime, kCancel, "()");
  run.kit.sxPOP(kTime, kCancel, "");
  EXPECT_FALSE(run.kit.MonitorOn());
  std::lock_guard<std::mutex> lock(late.mu);
  EXPECT_FALSE(late.connected);
}

TEST(MonitorChannel, ConnectsOnlyWhereAMonitorListens) {
  TempDir dir;
  auto system = platform::MakeSystemPlatform();
  EXPECT_EQ(system->ConnectMonitor(dir / "SXIPC"), nullptr);
  EXPECT_EQ(system->ConnectMonitor(""), nullptr);
  EXPECT_EQ(system->ConnectMonitor(std::string(200, 'x')), nullptr);
  FakeMonitor monitor(dir / "SXIPC");
  auto connection = system->ConnectMonitor(dir / "SXIPC");
  ASSERT_NE(connection, nullptr);
  platform::MonitorChannel channel(std::move(connection));
  EXPECT_EQ(channel.Clock(), FakeMonitor::kStartClock);
  EXPECT_TRUE(channel.SendLine("x\r\n"));
}

// ---- The built monitor tool ----------------------------------------------------

// qvmonitor run as a user would, listening in a temporary folder. Its
// standard input is /dev/null, so it runs until it is stopped, or with
// `keyboard` a pipe the test types into (Type). Its terminal names its
// window `window_id` ($WINDOWID), none when null.
class MonitorTool {
 public:
  explicit MonitorTool(const TempDir& dir, bool keyboard = false, const char* window_id = nullptr)
      : socket_name(dir / "SXIPC"), out_(dir / "monitor.out"), err_(dir / "monitor.err") {
    int keys[2] = {-1, -1};
    if (keyboard && pipe2(keys, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe for the keyboard";
    pid_ = fork();
    if (pid_ == 0) {
      int in = keyboard ? keys[0] : open("/dev/null", O_RDONLY);
      dup2(in, STDIN_FILENO);
      if (!freopen(out_.c_str(), "w", stdout) || !freopen(err_.c_str(), "w", stderr)) _exit(126);
      if (window_id) setenv("WINDOWID", window_id, 1);
      else unsetenv("WINDOWID");
      execl(QVMONITOR_PATH, QVMONITOR_PATH, socket_name.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (keyboard) {
      close(keys[0]);
      keys_ = keys[1];
    }
  }
  ~MonitorTool() {
    if (pid_ > 0) Stop();
    if (keys_ >= 0) close(keys_);
  }

  void Type(std::string_view text) {
    ASSERT_EQ(write(keys_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // True once standard error holds `text`.
  bool WaitForMessage(std::string_view text) {
    for (int i = 0; i < 1000; ++i) {
      if (Err().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Waits for it to end by itself; its wait status, or -1 when it goes on.
  int Wait() {
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  // True once it says it listens (it binds and listens before saying so).
  bool WaitUntilListening() {
    for (int i = 0; i < 1000; ++i) {
      if (Err().find("listening on") != std::string::npos) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Stops it as the system would at a log-out; its wait status.
  int Stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

  const std::string socket_name;

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  int keys_ = -1;  // the keyboard's writing end
};

// A client of the monitor speaking the protocol by hand, patient enough for
// a loaded machine (the kit's own channel gives up after 200 ms).
class RawClient {
 public:
  explicit RawClient(const std::string& socket_name) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socket_name.data(), socket_name.size());
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    timeval limit{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~RawClient() { close(fd_); }
  bool connected() const { return connected_; }

  // Sends `request` and reads one answer line; "<closed>" when the monitor
  // closed the connection (or gave no answer in time).
  std::string Ask(std::string_view request) {
    if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
      return "<closed>";
    std::string answer;
    char c;
    while (recv(fd_, &c, 1, 0) == 1) {
      if (c == '\n') return answer;
      answer.push_back(c);
    }
    return "<closed>";
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

bool IsNumber(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST(MonitorTool, ServesEachClientFromItsFirstRequestWhileOthersComeAndGo) {
  TempDir dir;
  MonitorTool monitor(dir);
  ASSERT_TRUE(monitor.WaitUntilListening()) << monitor.Err();

  // Each client connects and asks at once: its first request arrives in the
  // round that accepts it.
  RawClient first(monitor.socket_name);
  ASSERT_TRUE(first.connected());
  const std::string clock = first.Ask("CLOCK\n");
  EXPECT_TRUE(IsNumber(clock)) << clock;
  EXPECT_EQ(first.Ask("LINE 9\n[a] one\r\n"), "1");

  {
    RawClient second(monitor.socket_name);
    ASSERT_TRUE(second.connected());
    EXPECT_EQ(second.Ask("HOLD\n"), "0");
    EXPECT_EQ(second.Ask("STEP\n"), "0");
    EXPECT_EQ(second.Ask("LINE 7\n[b] two"), "1");
    const std::string later = first.Ask("CLOCK\n");
    ASSERT_TRUE(IsNumber(later)) << later;
    EXPECT_GE(std::stoll(later), std::stoll(clock));
  }  // the second leaves

  // A client that sends what is no request is dropped; the others stay.
  RawClient third(monitor.socket_name);
  EXPECT_EQ(third.Ask("HELLO\n"), "<closed>");
  EXPECT_EQ(first.Ask("LINE 9\n[a] three"), "1");

  EXPECT_EQ(monitor.Stop(), 0) << monitor.Err();
  EXPECT_EQ(monitor.Out(), "[a] one\n[b] two\n[a] three\n");
  struct stat st;
  EXPECT_NE(lstat(monitor.socket_name.c_str(), &st), 0) << "the socket is removed on quitting";
}

TEST(MonitorTool, NamesItsTerminalsWindowOrSaysOnceThatItHasNone) {
  TempDir dir;
  {
    MonitorTool monitor(dir, /*keyboard=*/true, "0x3a00007");
    ASSERT_TRUE(monitor.WaitUntilListening()) << monitor.Err();
    RawClient client(monitor.socket_name);
    EXPECT_EQ(client.Ask("WINDOW\n"), std::to_string(0x3a00007));
    monitor.Type("h\n");
    ASSERT_TRUE(monitor.WaitForMessage("qvmonitor: holding\n")) << monitor.Err();
    EXPECT_EQ(monitor.Err().find("WINDOWID"), std::string::npos) << monitor.Err();
  }
  TempDir other;  // the first one's messages stay in its folder
  MonitorTool monitor(other, /*keyboard=*/true);
  ASSERT_TRUE(monitor.WaitUntilListening()) << monitor.Err();
  RawClient client(monitor.socket_name);
  EXPECT_EQ(client.Ask("WINDOW\n"), "0");
  monitor.Type("h\nh\nh\n");
  ASSERT_TRUE(monitor.WaitForMessage("released\nqvmonitor: holding\n")) << monitor.Err();
  const std::string err = monitor.Err();
  EXPECT_EQ(err.find("$WINDOWID"), err.rfind("$WINDOWID")) << "said once: " << err;
  EXPECT_NE(err.find("cannot bring it to the front"), std::string::npos) << err;
}

TEST(MonitorTool, HoldsFromTheKeyboardAndQuitsOnQ) {
  TempDir dir;
  MonitorTool monitor(dir, /*keyboard=*/true);
  ASSERT_TRUE(monitor.WaitUntilListening()) << monitor.Err();
  RawClient client(monitor.socket_name);
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(client.Ask("HOLD\n"), "0");

  monitor.Type("h\n");
  ASSERT_TRUE(monitor.WaitForMessage("qvmonitor: holding\n")) << monitor.Err();
  EXPECT_EQ(client.Ask("HOLD\n"), "1");
  // Enter alone releases one step, asked once.
  monitor.Type("\n");
  std::string step;
  for (int i = 0; i < 500 && (step = client.Ask("STEP\n")) == "0"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(step, "1");
  EXPECT_EQ(client.Ask("STEP\n"), "0");

  monitor.Type("q\n");
  EXPECT_EQ(monitor.Wait(), 0) << monitor.Err();
  EXPECT_EQ(client.Ask("HOLD\n"), "<closed>");
  struct stat st;
  EXPECT_NE(lstat(monitor.socket_name.c_str(), &st), 0) << "the socket is removed on quitting";
}

// Without a runtime folder the socket must not lie at a name of the shared
// temporary folder that another user could take first: it lives in the
// user's private folder there. One taken first by another user is passed
// over for the next in a fixed row, and where every one is taken, the
// monitor names the real reason.
TEST(MonitorChannel, TheSocketLivesInTheUsersPrivateFolder) {
  TempDir dir;
  EnvironmentGuard env;
  std::filesystem::create_directory(dir / "runtime");
  env.Set("XDG_RUNTIME_DIR", dir / "runtime");
  auto p = platform::MakeSystemPlatform();
  EXPECT_EQ(p->MonitorAddress(), dir / "runtime/SXIPC");

  env.Set("XDG_RUNTIME_DIR", std::nullopt);
  env.Set("TMPDIR", dir.path());
  const std::string own = dir / ("qvsched-" + std::to_string(geteuid()));
  EXPECT_EQ(p->MonitorAddress(), own + "/SXIPC");
  struct stat st;
  ASSERT_EQ(lstat(own.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder of that name that others may enter, or a link put there, is not used.
  chmod(own.c_str(), 0777);
  EXPECT_EQ(p->MonitorAddress(), own + "-1/SXIPC");
  std::filesystem::create_directory(dir / "elsewhere");
  chmod((dir / "elsewhere").c_str(), 0700);
  std::filesystem::remove(own + "-1");
  std::filesystem::create_directory_symlink(dir / "elsewhere", own + "-1");
  EXPECT_EQ(p->MonitorAddress(), own + "-2/SXIPC");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));

  // Every place taken: the monitor says which folder is at fault and why.
  for (int i = 2; i < 8; ++i) {
    std::filesystem::remove_all(own + "-" + std::to_string(i));
    std::filesystem::create_directory(own + "-" + std::to_string(i));
    chmod((own + "-" + std::to_string(i)).c_str(), 0755);
  }
  EXPECT_EQ(p->MonitorAddress(), "");
  std::string error;
  EXPECT_EQ(p->ListenForMonitor(p->MonitorAddress(), &error), nullptr);
  EXPECT_NE(error.find("the folder " + own + " is not private"), std::string::npos) << error;
  EXPECT_NE(error.find("0777"), std::string::npos) << error;
  EXPECT_NE(error.find(own + "-7"), std::string::npos) << error;
}

}  // namespace
}  // namespace qv::testing
