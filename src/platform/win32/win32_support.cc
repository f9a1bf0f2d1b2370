/*
 * Converts text between UTF-8 and UTF-16 for the wide-character API, maps GetLastError codes to
 * run-time error numbers and to the system's message text, turns file and system times into date
 * values, names per-session kernel objects after a file, and splits paths into folder and name.
 * Both conversions take two passes: first the needed length, then a buffer of that size filled.
 * WidePath, SystemText and SessionObjectName are built on Widen and Narrow.
 */
#include "platform/win32/win32_support.h"

#include <cwchar>
#include <iterator>

#include "runtime/errors.h"

namespace qv::platform::win32 {

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // With no output buffer the call only counts UTF-16 units; a failed count is 0 and leaves the
  // result empty.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Same two-pass scheme as Widen, counting UTF-8 bytes.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring WidePath(std::string_view path) {
  std::wstring wide = Widen(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

// Sharing and lock violations count as permission errors; any code not listed falls back to
// kErrPathFileAccess.
int ErrorFromWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kErrFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return kErrPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kErrPermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return kErrDiskFull;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kErrOutOfMemory;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return kErrBadFileName;
    case ERROR_NOT_READY:
      return kErrDiskNotReady;
    case ERROR_GEN_FAILURE:
    case ERROR_CRC:
    case ERROR_DEV_NOT_EXIST:
      return kErrDeviceUnavailable;
    default:
      return kErrPathFileAccess;
  }
}

std::string SystemText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // FormatMessageW returns the character count without the terminator; 0 means no text, giving
  // "error 5" for code 5.
  std::string text = n ? Narrow(std::wstring_view(buffer, n)) : "error " + std::to_string(error);
  LocalFree(buffer);
  // Trims trailing line ends, spaces and periods: "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.'))
    text.pop_back();
  return text;
}

DateValue DateValueOf(const SYSTEMTIME& t) {
  DateValue day = DateSerial(t.wYear, t.wMonth, t.wDay);
  // Seconds as a fraction of a day: 12:00:00 gives 43200 / 86400 = 0.5.
  DateValue time = (t.wHour * 3600 + t.wMinute * 60 + t.wSecond) / 86400.0;
  // For a negative day the fraction is subtracted: day -1 at 06:00 gives -1.25.
  return day >= 0 ? day + time : day - time;
}

DateValue LocalDateValue(const FILETIME& utc) {
  SYSTEMTIME universal, local;
  if (!FileTimeToSystemTime(&utc, &universal) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
    return 0;
  return DateValueOf(local);
}

std::wstring SessionObjectName(std::wstring_view prefix, std::string_view path) {
  std::wstring upper = Widen(path);
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  // The hash runs over each UTF-16 unit of the upper-case path, so "c:\a" and "C:\A" get the same
  // name.
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (wchar_t c : upper) {
    hash ^= static_cast<uint16_t>(c);
    hash *= 1099511628211ull;
  }
  wchar_t digits[17];
  // Sixteen zero-padded hex digits; the array's seventeenth slot holds the terminator.
  swprintf(digits, std::size(digits), L"%016llx", static_cast<unsigned long long>(hash));
  return L"Local\\" + std::wstring(prefix) + digits;
}

namespace {

size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

}  // namespace

std::string FolderOf(std::string_view path) {
  const size_t at = LastSeparator(path);
  // A bare name such as "a.txt" gives ".".
  if (at == std::string_view::npos) return ".";
  // "C:\name" keeps the root's separator: "C:" alone is the drive's current folder.
  if (at == 0 || (at == 2 && path[1] == ':')) return std::string(path.substr(0, at + 1));
  // "C:\dir\a.txt" gives "C:\dir"; "\a" keeps its root, giving "\".
  return std::string(path.substr(0, at));
}

std::string NameOf(std::string_view path) {
  const size_t at = LastSeparator(path);
  // No separator returns the whole path; a trailing separator, as in "dir\", returns "".
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

}  // namespace qv::platform::win32
