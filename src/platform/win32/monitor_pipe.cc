#include "platform/win32/monitor_pipe.h"

#include <sddl.h>

#include <algorithm>
#include <optional>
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

}  // namespace qv::platform::win32
