// Helpers every file of the Win32 backend shares: our narrow text is UTF-8
// and the wide-character API takes UTF-16, so text is converted here and
// nowhere else; the platform's error codes become run-time error numbers in
// one function.
#pragma once

#include <windows.h>
#include <shellapi.h>

// The platform's headers define these names as macros for their "A" and "W"
// functions; our interface has members of the same names. Files that call
// the platform functions name the "W" ones.
#undef GetPrivateProfileString
#undef WritePrivateProfileString
#undef GetProfileString
#undef ReplaceFile
#undef ShellExecute
#undef GetDriveType

#include <string>
#include <string_view>

#include "runtime/date.h"

namespace qv::platform::win32 {

// UTF-8 to UTF-16. Bytes that are no UTF-8 become U+FFFD.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);

// A path for the wide-character file functions: converted, and with every
// "/" turned into "\", which some of them (the shell's, the long-path forms)
// do not take as a separator.
std::wstring WidePath(std::string_view path);

// The run-time error number for an error code of GetLastError().
int ErrorFromWin32(DWORD error);

// The platform's words for an error code, without the trailing line end.
std::string SystemText(DWORD error);

// A file time (UTC) as a local date value, to the second.
DateValue LocalDateValue(const FILETIME& utc);
// A local time as a date value, to the second.
DateValue DateValueOf(const SYSTEMTIME& local);

// Whether `path` can name a file at all: not empty, and no NUL in it (the
// wide-character functions would end the name there).
inline bool ValidPath(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos;
}

// The folder part of `path` ("." for a bare name) and its last part, with
// both "\" and "/" counted as separators.
std::string FolderOf(std::string_view path);
std::string NameOf(std::string_view path);

// The name of a kernel object of this session for the file `path`:
// "Local\" + `prefix` + a hash of the path's upper-case form, since file
// names match without regard to case.
std::wstring SessionObjectName(std::wstring_view prefix, std::string_view path);

// A handle closed when the object ends.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept : h_(other.Release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      h_ = other.Release();
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  void Reset() {
    if (valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace qv::platform::win32
