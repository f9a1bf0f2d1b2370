// Why a window program that joins its parent's console, and not a console
// program beside it (a qvsched.com for the shell): one program file keeps
// the installer, the Run key, the Start menu, the schedule's name (taken
// from the program's name) and the single-instance lock the same for every
// way of starting it. The price: cmd.exe does not wait for a window program,
// so a headless run started by hand shares the console with the prompt that
// comes back (start /wait qvsched --headless keeps the console for it).
#include "app/parent_console.h"

#include <windows.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

namespace qv::app {
namespace {

// A handle the starter gave the program that leads somewhere other than a
// console: a file, a pipe, the NUL device.
bool LeadsElsewhere(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) return true;
  DWORD mode;
  return type == FILE_TYPE_CHAR && !GetConsoleMode(handle, &mode);
}

// No handle at all: what a window program started from the desktop has.
bool Absent(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

// What went to standard error where it had nowhere to go, up to a limit: a
// refusal comes first, and a headless run without a console must not keep
// its messages for weeks.
class KeptText : public std::streambuf {
 public:
  const std::string& text() const { return text_; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) Keep(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) Keep(s[i]);
    return n;
  }

 private:
  static constexpr size_t kLimit = 16 * 1024;
  void Keep(char c) {
    if (text_.size() < kLimit) text_ += c;
  }
  std::string text_;
};

// Null while standard error goes somewhere. Never freed: standard error may
// be written to until the process ends.
KeptText* g_kept = nullptr;

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

}  // namespace

void UseParentConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
    // Started from the desktop: there is no console to join. (Or the
    // program has one already, as Wine gives its starter's console to a
    // window program: then its handles work as they are.)
    if (Absent(STD_ERROR_HANDLE)) {
      g_kept = new KeptText;
      std::cerr.rdbuf(g_kept);
    }
    return;
  }
  // Asked once joined: a console handle the starter passed down only works
  // as one from now on. The standard streams that were opened on nothing at
  // the program's start are opened again on the console, unbuffered so that
  // each line is there as it is written.
  if (!LeadsElsewhere(STD_INPUT_HANDLE)) std::freopen("CONIN$", "r", stdin);
  if (!LeadsElsewhere(STD_OUTPUT_HANDLE) && std::freopen("CONOUT$", "w", stdout))
    std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (!LeadsElsewhere(STD_ERROR_HANDLE) && std::freopen("CONOUT$", "w", stderr))
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void ShowWhatWentUnsaid(int status) {
  if (status == 0 || !g_kept) return;
  const std::string& text = g_kept->text();
  if (text.empty()) return;
  // The box wraps lines itself; the text's own breaks are the platform's.
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  MessageBoxW(nullptr, Wide(crlf).c_str(), L"qvsched", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace qv::app
