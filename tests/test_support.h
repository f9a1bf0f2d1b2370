// Shared test fixtures: a temporary folder that is removed afterwards, file
// helpers, environment variables set for one test, and a clock that tests
// set. What only POSIX systems have is in posix/posix_support.h, and the
// Windows build's stand-ins in win32/process_support.h.
#pragma once

#include <gtest/gtest.h>
#ifdef _WIN32
#include <stdlib.h>

// The platform's headers, without the macros that would rename members of
// the platform interface.
#include "platform/win32/win32_support.h"
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/fake/fake_clock.h"
#include "platform/fake/kit_answers_platform.h"
#include "platform/forwarding_platform.h"
#include "platform/platform.h"

namespace qv::testing {

// The separator the system puts between a folder and a name, as a text.
inline const std::string kSep(1, platform::kPathSeparator);

class TempDir {
 public:
  // A new folder of its own in the temporary folder: another test, or a
  // process running at the same time, never gets the same one.
  TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path path =
          std::filesystem::temp_directory_path() / ("qvtest." + std::to_string(random()));
      if (std::filesystem::create_directory(path)) {
        path_ = path.string();
        return;
      }
    }
    throw std::runtime_error("no temporary folder could be made");
  }
  ~TempDir() {
    std::error_code ec;
    // Make read-only leftovers removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the folder; its "/" become the system's separator.
  std::string operator/(const std::string& name) const {
    std::string path = path_ + platform::kPathSeparator + name;
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(path_.size()), path.end(), '/',
                 platform::kPathSeparator);
    return path;
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline constexpr uintmax_t kTwoGigabytes = uintmax_t{2} << 30;

// A file of `bytes` bytes of which only a first line is written: sparse
// where the file system allows, so a huge file costs neither disk nor time.
inline void WriteSparseFile(const std::string& path, uintmax_t bytes) {
  WriteFile(path, "[Globals]\r\n");
  std::filesystem::resize_file(path, bytes);
}

// `text` as a file saved as UTF-16 holds it: the byte-order mark, then each
// code unit in the order chosen.
inline std::string Utf16File(std::u16string_view text, bool big_endian = false) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
    bytes.push_back(big_endian ? high : low);
    bytes.push_back(big_endian ? low : high);
  }
  return bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a shell command writes to its standard output ("" when it cannot run).
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
 public:
  void Set(const char* name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    Put(name, value);
  }
  ~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) Put(name.c_str(), value);
  }

 private:
  static void Put(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable, from the C library's copy and the system's.
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
#endif
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

using platform::FakeClock;

// The machine's platform, owned, with the United States regional settings
// whatever the machine's locale says: a test builds the settings it needs.
class UnitedStatesPlatform : public platform::ForwardingPlatform {
 public:
  explicit UnitedStatesPlatform(std::unique_ptr<platform::Platform> inner)
      : ForwardingPlatform(*inner), owned_(std::move(inner)) {}
  RegionalSettings UserRegionalSettings() override { return RegionalSettings::UnitedStates(); }
  // The state folder (start histories) where a test puts it; the machine's own when "".
  std::string state_directory;
  std::string StateDirectory() override {
    return state_directory.empty() ? ForwardingPlatform::StateDirectory() : state_directory;
  }

 private:
  std::unique_ptr<platform::Platform> owned_;
};

// The real platform of this machine, pointed at a temporary Windows directory
// and a program path inside a temporary folder. The error kit finds no trace
// monitor and no debugger there, whoever runs the tests and however; a test
// sets other answers through `platform`.
struct TestPlatform {
  TempDir dir;
  std::unique_ptr<platform::Platform> machine;
  std::unique_ptr<platform::KitAnswersPlatform> platform;
  TestPlatform() {
    std::filesystem::create_directories(dir / "windows");
    std::filesystem::create_directories(dir / "program");
    machine = std::make_unique<UnitedStatesPlatform>(platform::MakeSystemPlatform(
        platform::PlatformOptions{dir / "windows", dir / "program/qvsched"}));
    // A scheduler's start history goes to the test's folder, not the user's.
    static_cast<UnitedStatesPlatform&>(*machine).state_directory = dir / "state";
    platform = std::make_unique<platform::KitAnswersPlatform>(*machine);
    platform->monitor_address = dir / "no-monitor";
    platform->under_debugger = false;
  }
  std::string WinIni() const { return dir / "windows/win.ini"; }
};

}  // namespace qv::testing
