// The POSIX backend held to the platform contract, in a temporary folder.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform_contract.h"
#include "posix_support.h"
#include "test_support.h"

namespace qv::testing {
namespace {

class PosixSubject : public ContractSubject {
 public:
  PosixSubject()
      : platform_(platform::MakeSystemPlatform({dir_ / "windows", dir_ / "program/qvsched"})),
        clock_(platform::MakeSystemClock()) {
    std::filesystem::create_directories(dir_ / "case");
  }
  platform::Platform& platform() override { return *platform_; }
  platform::Clock& clock() override { return *clock_; }
  std::string Folder() override { return dir_ / "case"; }
  std::unique_ptr<platform::Platform> AnotherProcess() override {
    // A lock is held by an open lock file: a second platform opens its own.
    return platform::MakeSystemPlatform();
  }
  std::optional<std::string> Contents(const std::string& path) override {
    if (!std::filesystem::is_regular_file(path)) return std::nullopt;
    return ReadFile(path);
  }
  // Root writes read-only files too: the case runs as a plain user.
  bool MakeReadOnly(const std::string& path) override {
    if (!plain_user_) plain_user_.emplace();
    return plain_user_->active() && chmod(path.c_str(), 0444) == 0;
  }
  std::string MonitorPlace() override { return dir_ / "SXIPC"; }
  // Write bits for group and others, and the way there: search bits on the
  // folder and the folder that holds it (the platform makes its folders
  // ours alone).
  bool OpenToEveryone(const std::string& path) override {
    auto add = [](const std::string& at, mode_t bits) {
      struct stat st;
      return stat(at.c_str(), &st) == 0 && chmod(at.c_str(), (st.st_mode & 07777) | bits) == 0;
    };
    const std::string folder = std::filesystem::path(path).parent_path();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    return add(folder, 0011) && add(path, S_ISDIR(st.st_mode) ? 0033 : 0022);
  }
  // The entry goes below $XDG_CONFIG_HOME, which the platform reads at each call.
  bool KeepAutostartApart() override {
    environment_.Set("XDG_CONFIG_HOME", dir_ / "config");
    return true;
  }
  bool RequestStop() override {
    // Handled on this thread before raise returns; then the test program
    // ends on these signals again.
    const bool sent = raise(SIGTERM) == 0;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return sent;
  }
  // A module beside the program comes first, and this one is no module.
  void HideWindowFrontEnd() override {
    std::filesystem::create_directories(dir_ / "program");
    WriteFile(dir_ / "program/qvsched-window.so", "not a module");
  }

 private:
  TempDir dir_;
  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<platform::Clock> clock_;
  std::optional<AsPlainUser> plain_user_;
  EnvironmentGuard environment_;
};

INSTANTIATE_TEST_SUITE_P(Posix, PlatformContract,
                         ::testing::Values(Backend{"posix", [] { return std::make_unique<PosixSubject>(); }}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qv::testing
