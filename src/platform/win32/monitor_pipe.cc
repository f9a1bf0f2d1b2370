#include "platform/win32/monitor_pipe.h"

#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qv::platform::win32 {
namespace {

// The user a process runs as, as a security identifier in its text form.
std::wstring UserOf(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return L"";
  Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size ? size : 1);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return L"";
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return L"";
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

DWORD MillisecondsUntil(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

// Waits for the overlapped operation on `pipe` begun with `started`; on
// timeout it is cancelled. The bytes it moved, or nothing on failure.
std::optional<DWORD> Complete(HANDLE pipe, OVERLAPPED& io, BOOL started, Deadline deadline) {
  DWORD moved = 0;
  if (!started && GetLastError() != ERROR_IO_PENDING) return std::nullopt;
  if (WaitForSingleObject(io.hEvent, MillisecondsUntil(deadline)) != WAIT_OBJECT_0) {
    CancelIo(pipe);
    GetOverlappedResult(pipe, &io, &moved, TRUE);  // the cancellation itself
    return std::nullopt;
  }
  if (!GetOverlappedResult(pipe, &io, &moved, FALSE)) return std::nullopt;
  return moved;
}

struct Overlapped {
  OVERLAPPED io{};
  Handle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  Overlapped() { io.hEvent = event.get(); }
};

}  // namespace

std::string MonitorPipeName() {
  const std::wstring sid = UserOf(GetCurrentProcess());
  if (sid.empty()) return "";
  return "\\\\.\\pipe\\qvsched-" + Narrow(sid) + "-SXIPC";
}

bool SameUser(DWORD process_id) {
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process.valid()) return false;
  const std::wstring theirs = UserOf(process.get());
  return !theirs.empty() && theirs == UserOf(GetCurrentProcess());
}

namespace {

// Sends all of `data` on the overlapped pipe `pipe` before the deadline.
bool SendAll(HANDLE pipe, std::string_view data, Deadline deadline) {
  Overlapped o;
  while (!data.empty()) {
    ResetEvent(o.io.hEvent);
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 20));
    const BOOL started = WriteFile(pipe, data.data(), chunk, nullptr, &o.io);
    const std::optional<DWORD> written = Complete(pipe, o.io, started, deadline);
    if (!written || *written == 0) return false;
    data.remove_prefix(*written);
  }
  return true;
}

// Appends the bytes that arrive on `pipe` before the deadline (at least
// one); false when none came, the pipe closed or failed.
bool ReceiveSome(HANDLE pipe, std::string* into, Deadline deadline) {
  Overlapped o;
  char buffer[256];
  const BOOL started = ReadFile(pipe, buffer, sizeof buffer, nullptr, &o.io);
  const std::optional<DWORD> read = Complete(pipe, o.io, started, deadline);
  if (!read || *read == 0) return false;
  into->append(buffer, *read);
  return true;
}

class PipeConnection : public MonitorConnection {
 public:
  explicit PipeConnection(Handle pipe) : pipe_(std::move(pipe)) {}
  bool Send(std::string_view data, Deadline deadline) override { return SendAll(pipe_.get(), data, deadline); }
  bool Receive(std::string* into, Deadline deadline) override {
    return ReceiveSome(pipe_.get(), into, deadline);
  }

 private:
  Handle pipe_;
};

}  // namespace

std::unique_ptr<MonitorConnection> ConnectMonitor(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return nullptr;
  const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  const std::wstring wide = Widen(name);
  for (;;) {
    Handle pipe(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                            nullptr));
    if (pipe.valid()) {
      ULONG server = 0;
      if (!GetNamedPipeServerProcessId(pipe.get(), &server) || !SameUser(server)) return nullptr;
      return std::make_unique<PipeConnection>(std::move(pipe));
    }
    // Every instance busy: the listener makes a new one as it takes a client.
    if (GetLastError() != ERROR_PIPE_BUSY || MillisecondsUntil(deadline) == 0 ||
        !WaitNamedPipeW(wide.c_str(), MillisecondsUntil(deadline)))
      return nullptr;
  }
}

// ---- The monitor's end ------------------------------------------------------

namespace {

// A new instance of the pipe `name`, only for this machine and overlapped,
// so that a stop ends any wait on it; the first one fails when another
// monitor has the name already.
Handle NewInstance(const std::wstring& name, bool first) {
  return Handle(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES,
      4096, 4096, 0, nullptr));
}

// Waits for the overlapped operation on `pipe` begun with `started` until
// it completes or `stop` is set, which cancels it. The bytes it moved, or
// nothing when it failed or was stopped.
std::optional<DWORD> Await(HANDLE pipe, OVERLAPPED& io, BOOL started, HANDLE stop) {
  DWORD moved = 0;
  if (!started && GetLastError() != ERROR_IO_PENDING) return std::nullopt;
  const HANDLE events[2] = {io.hEvent, stop};
  if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
    CancelIo(pipe);
    GetOverlappedResult(pipe, &io, &moved, TRUE);  // the cancellation itself
    return std::nullopt;
  }
  if (!GetOverlappedResult(pipe, &io, &moved, FALSE)) return std::nullopt;
  return moved;
}

// The lines of the standard input, read on a thread of their own: a read
// of a console or a pipe cannot be waited for together with other events.
// The thread may outlive the listener (it cannot be woken from its read),
// so it shares only this with it.
struct Keyboard {
  std::mutex mu;
  std::deque<std::string> lines;
  Handle typed{CreateEventW(nullptr, TRUE, FALSE, nullptr)};  // lines are waiting
};

BOOL WINAPI OnConsoleEvent(DWORD) {
  // The system ends the program when this returns, at a log-out or a closed
  // console without asking again: leave with what was printed.
  std::fflush(stdout);
  ExitProcess(0);
}

class PipeListener : public MonitorListener {
 public:
  PipeListener(std::wstring name, Handle first)
      : name_(std::move(name)), first_(std::move(first)), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~PipeListener() override { Stop(); }

  void Run(MonitorHandler& handler, bool keyboard) override {
    handler_ = &handler;
    std::thread accepting([this] { Accept(); });
    std::shared_ptr<Keyboard> keys;
    if (keyboard) {
      SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
      keys = std::make_shared<Keyboard>();
      std::thread([keys] {
        // Without a keyboard (its input ended), run until stopped.
        for (std::string line; std::getline(std::cin, line);) {
          std::lock_guard<std::mutex> hold(keys->mu);
          keys->lines.push_back(std::move(line));
          SetEvent(keys->typed.get());
        }
      }).detach();
    }
    const HANDLE events[2] = {stop_.get(), keys ? keys->typed.get() : nullptr};
    while (WaitForMultipleObjects(keys ? 2 : 1, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      std::deque<std::string> lines;
      {
        std::lock_guard<std::mutex> hold(keys->mu);
        lines.swap(keys->lines);
        ResetEvent(keys->typed.get());
      }
      for (const std::string& line : lines) {
        std::lock_guard<std::mutex> hold(serving_);
        if (handler.Key(line)) {
          Stop();
          break;
        }
      }
    }
    accepting.join();
    std::lock_guard<std::mutex> hold(clients_mu_);
    for (Client& c : clients_) c.thread.join();
    clients_.clear();
    handler_ = nullptr;
  }

  void Stop() override { SetEvent(stop_.get()); }

 private:
  struct Client {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  bool Stopped() const { return WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0; }

  // Connects one instance of the pipe after the other and serves each
  // client on a thread of its own, until stopped.
  void Accept() {
    Handle pipe = std::move(first_);
    Overlapped o;
    while (!Stopped()) {
      if (!pipe.valid()) {
        pipe = NewInstance(name_, false);
        if (!pipe.valid()) {
          WaitForSingleObject(stop_.get(), 100);
          continue;
        }
      }
      ResetEvent(o.io.hEvent);
      const bool connected = ConnectNamedPipe(pipe.get(), &o.io) || GetLastError() == ERROR_PIPE_CONNECTED ||
                             Await(pipe.get(), o.io, FALSE, stop_.get()).has_value();
      if (connected) {
        std::lock_guard<std::mutex> hold(clients_mu_);
        // Threads of clients that left are joined as new ones come.
        std::erase_if(clients_, [](Client& c) {
          if (!*c.done) return false;
          c.thread.join();
          return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        clients_.push_back(Client{std::thread([this, done, p = std::move(pipe)]() mutable {
                                    Serve(std::move(p));
                                    *done = true;
                                  }),
                                  done});
      }
      pipe = Handle();  // a new instance for the next client
    }
  }

  void Serve(Handle pipe) {
    ULONG client = 0;
    // Only programs of our own user may send us their lines and be held by us.
    if (!GetNamedPipeClientProcessId(pipe.get(), &client) || !SameUser(client)) return;
    std::string input;
    char buffer[4096];
    Overlapped o;
    for (;;) {
      ResetEvent(o.io.hEvent);
      const BOOL started = ReadFile(pipe.get(), buffer, sizeof buffer, nullptr, &o.io);
      const std::optional<DWORD> n = Await(pipe.get(), o.io, started, stop_.get());
      if (!n || *n == 0) return;
      input.append(buffer, *n);
      std::string answers;
      bool keep;
      {
        std::lock_guard<std::mutex> hold(serving_);
        keep = handler_->Serve(input, &answers);
      }
      std::string_view rest = answers;
      while (!rest.empty()) {
        ResetEvent(o.io.hEvent);
        const BOOL wrote = WriteFile(pipe.get(), rest.data(), static_cast<DWORD>(rest.size()), nullptr, &o.io);
        const std::optional<DWORD> written = Await(pipe.get(), o.io, wrote, stop_.get());
        if (!written || *written == 0) return;
        rest.remove_prefix(*written);
      }
      if (!keep) return;
    }
  }

  std::wstring name_;
  Handle first_;  // the instance made when listening began, until Run takes it
  Handle stop_;   // set by Stop(): every wait ends
  MonitorHandler* handler_ = nullptr;
  std::mutex serving_;  // one call of the handler at a time
  std::mutex clients_mu_;
  std::vector<Client> clients_;
};

}  // namespace

std::unique_ptr<MonitorListener> ListenForMonitor(std::string_view name, std::string* error) {
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    *error = "not a pipe name: " + std::string(name);
    return nullptr;
  }
  const std::wstring wide = Widen(name);
  // An instance of the name that a client could connect to, or one busy
  // with a client, is another monitor's. The first instance's flag says so
  // too, but not every implementation of the system honours it (Wine).
  const bool taken = WaitNamedPipeW(wide.c_str(), 1) || GetLastError() == ERROR_SEM_TIMEOUT;
  Handle first = taken ? Handle() : NewInstance(wide, true);
  if (!first.valid()) {
    const DWORD code = taken ? ERROR_ACCESS_DENIED : GetLastError();
    *error = "cannot listen on " + std::string(name) + ": " +
             (code == ERROR_ACCESS_DENIED ? "another monitor is listening there" : SystemText(code));
    return nullptr;
  }
  return std::make_unique<PipeListener>(wide, std::move(first));
}

}  // namespace qv::platform::win32
