// The Win32 backend held to the platform contract, in a temporary folder.
// First: it includes the platform's headers and undoes their macros.
#include "platform/win32/win32_support.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform_contract.h"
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
  // Pipes have a namespace of their own, shared by the whole machine.
  std::string MonitorPlace() override {
    static int next = 0;
    return "\\\\.\\pipe\\qvsched-contract-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(next++);
  }

 private:
  TempDir dir_;
  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<platform::Clock> clock_;
};

INSTANTIATE_TEST_SUITE_P(Win32, PlatformContract,
                         ::testing::Values(Backend{"win32", [] { return std::make_unique<Win32Subject>(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::testing
