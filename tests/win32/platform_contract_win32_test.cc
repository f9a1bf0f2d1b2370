// The Win32 backend held to the platform contract, in a temporary folder.
// First: it includes the platform's headers and undoes their macros.
#include "platform/win32/win32_support.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/win32/session.h"
#include "platform_contract.h"
#include "win32/access_lists.h"
#include "test_support.h"

namespace qv::testing {
namespace {

class Win32Subject : public ContractSubject {
 public:
  Win32Subject()
      : platform_(platform::MakeSystemPlatform({dir_ / "windows", dir_ / "program/qvsched.exe"})),
        clock_(platform::MakeSystemClock()) {
    std::filesystem::create_directories(dir_ / "case");
  }
  platform::Platform& platform() override { return *platform_; }
  platform::Clock& clock() override { return *clock_; }
  std::string Folder() override { return dir_ / "case"; }
  std::unique_ptr<platform::Platform> AnotherProcess() override {
    // A lock is a named mutex held by its handle: a second platform asks for
    // its own handle, as another process would.
    return platform::MakeSystemPlatform();
  }
  std::optional<std::string> Contents(const std::string& path) override {
    if (!std::filesystem::is_regular_file(path)) return std::nullopt;
    return ReadFile(path);
  }
  // The read-only attribute binds every user, administrators too.
  bool MakeReadOnly(const std::string& path) override {
    return SetFileAttributesW(platform::win32::WidePath(path).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
  }
  bool OpenToEveryone(const std::string& path) override { return testing::OpenToEveryone(path); }
  // Pipes have a namespace of their own, shared by the whole machine.
  std::string MonitorPlace() override {
    static int next = 0;
    return "\\\\.\\pipe\\qvsched-contract-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(next++);
  }

  // The value lives in this user's Run key (under Wine, the test prefix's):
  // what stood there before the case is put back afterwards.
  bool KeepAutostartApart() override {
    if (!saved_run_value_) saved_run_value_ = RunValue();
    return true;
  }
  // The request the installer sends: WM_CLOSE to the stop-request window.
  // Other test programs of the same path have one of the same title: this
  // process's own is found by its owner. (A console control event would
  // reach every process on the console.)
  bool RequestStop() override {
    for (int tries = 0; tries < 100; ++tries) {
      HWND window = nullptr;
      while ((window = FindWindowExW(nullptr, window, platform::win32::kStopRequestClass, nullptr))) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == GetCurrentProcessId()) return PostMessageW(window, WM_CLOSE, 0, 0) != 0;
      }
      // It is made on a thread of its own.
      Sleep(20);
    }
    // Wine without a display makes no windows at all; Windows always does.
    if (HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                     nullptr)) {
      DestroyWindow(probe);
      ADD_FAILURE() << "StopOnRequest made no stop-request window in this process";
    }
    return false;
  }
  // The test program exports no window entry: nothing to hide.
  ~Win32Subject() override {
    if (!saved_run_value_) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return;
    if (const std::optional<std::wstring>& value = *saved_run_value_)
      RegSetValueExW(key, L"qvsched", 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                     static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
    else
      RegDeleteValueW(key, L"qvsched");
    RegCloseKey(key);
  }

 private:
  TempDir dir_;
  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<platform::Clock> clock_;

  static constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  static std::optional<std::wstring> RunValue() {
    wchar_t buffer[2048];
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"qvsched", RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    return std::wstring(buffer);
  }
  // The Run key's value before the first autostart case: nothing when absent.
  std::optional<std::optional<std::wstring>> saved_run_value_;
};

INSTANTIATE_TEST_SUITE_P(Win32, PlatformContract,
                         ::testing::Values(Backend{"win32", [] { return std::make_unique<Win32Subject>(); }}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qv::testing
