// First: the platform's headers, with the macros that would rename members
// of the platform interface undone.
#include "platform/win32/win32_support.h"

#include "platform/win32/autostart.h"

namespace qv::platform::win32 {
namespace {

// The user's Run key, read at login.
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValueName[] = L"qvsched";

// Builds the failure outcome with the system's text for the error.
AutostartOutcome Failed(const char* what, LSTATUS status) {
  return {false, std::string("cannot ") + what +
                     " HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run: " +
                     SystemText(static_cast<DWORD>(status))};
}

}  // namespace

AutostartOutcome SetAutostart(Platform& platform, bool on, const std::optional<std::string>& schedule) {
  HKEY key = nullptr;
  // Creates the key when it is missing; write access alone is enough for both setting and deleting
  // the value.
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return Failed("open", status);
  // Paths hold no double quotes on this system, so quoting each is enough.
  std::string command = "\"" + platform.ProgramPath() + "\"";
  // With a schedule "nightly", the command becomes the quoted program path followed by --schedule
  // "nightly".
  if (schedule) command += " --schedule \"" + *schedule + "\"";
  if (on) {
    const std::wstring value = Widen(command);
    // The size in bytes counts the terminating NUL: 10 characters take (10 + 1) * 2 = 22 bytes.
    status = RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  } else {
    status = RegDeleteValueW(key, kValueName);
  }
  // Closed before the status is judged, so every path releases the key.
  RegCloseKey(key);
  // Turning off a value that is not there still counts as success.
  if (!on && status == ERROR_FILE_NOT_FOUND) return {true, "Autostart was already off."};
  if (status != ERROR_SUCCESS) return Failed(on ? "write to" : "remove qvsched from", status);
  if (on) return {true, "Autostart is on: the Run key starts " + command + " at login."};
  return {true, "Autostart is off."};
}

// Only a string value counts; a value of another type under this name reads as off.
bool AutostartIsOn(Platform&) {
  return RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ, nullptr, nullptr,
                      nullptr) == ERROR_SUCCESS;
}

}  // namespace qv::platform::win32
