// The system report's facts on Linux: /proc for memory and processes, uname
// for the version, the device nodes for mouse and sound. There are no drive
// letters and no version resources here, so those facts stay empty.
#include "platform/posix/system_info.h"

#include <dirent.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>


namespace qv::platform::posix {
namespace {

// A "Name:   1234 kB" line of /proc/meminfo, in bytes.
std::optional<uint64_t> MemInfo(const std::string& content, const char* name) {
  const std::string key = std::string("\n") + name + ":";
  size_t at = ("\n" + content).find(key);
  if (at == std::string::npos) return std::nullopt;
  const char* p = content.c_str() + at + key.size() - 1;
  char* end = nullptr;
  unsigned long long kb = std::strtoull(p, &end, 10);
  if (end == p) return std::nullopt;
  return static_cast<uint64_t>(kb) * 1024;
}

std::string ReadAll(const char* path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

class PosixReportFacts : public ReportFacts {
 public:
  explicit PosixReportFacts(Platform& platform) : platform_(platform) {}

  std::optional<MemoryFacts> Memory() override {
    const std::string info = ReadAll("/proc/meminfo");
    auto total = MemInfo(info, "MemTotal");
    auto available = MemInfo(info, "MemAvailable");
    if (!total || !available || *total == 0) return std::nullopt;
    MemoryFacts m;
    m.total_physical = *total;
    m.available_physical = *available;
    // The share in use, as the platform's memory status reports its load.
    m.load_percent = static_cast<int>((*total - std::min(*available, *total)) * 100 / *total);
    return m;
  }

  std::optional<int> ProcessorType() override {
#if defined(__i386__) || defined(__x86_64__)
    return 586;  // what the platform reports for every processor since the Pentium
#else
    return 0;
#endif
  }

  std::optional<int> ProcessorCount() override {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1) return std::nullopt;
    return static_cast<int>(n);
  }

  std::optional<OsVersion> Version() override {
    struct utsname u;
    if (uname(&u) != 0) return std::nullopt;
    OsVersion v;
    if (std::sscanf(u.release, "%d.%d", &v.major, &v.minor) != 2) return std::nullopt;
    return v;
  }

  bool MousePresent() override { return access("/dev/input/mice", F_OK) == 0; }
  bool DebugSystem() override { return false; }

  std::optional<bool> PreviousInstance() override {
    const std::string self = Canonical(platform_.ProgramPath());
    DIR* proc = opendir("/proc");
    if (!proc) return std::nullopt;
    const pid_t me = getpid();
    bool found = false;
    while (struct dirent* e = readdir(proc)) {
      char* end = nullptr;
      long pid = std::strtol(e->d_name, &end, 10);
      if (*end != '\0' || pid <= 0 || pid == me) continue;
      char link[PATH_MAX];
      const std::string exe = std::string("/proc/") + e->d_name + "/exe";
      ssize_t n = readlink(exe.c_str(), link, sizeof link - 1);
      if (n <= 0) continue;
      if (std::string(link, static_cast<size_t>(n)) == self) {
        found = true;
        break;
      }
    }
    closedir(proc);
    return found;
  }

  std::string LogicalDriveStrings() override { return ""; }
  int GetDriveType(std::string_view) override { return kDriveUnknown; }
  std::optional<int64_t> FreeBytes(std::string_view) override { return std::nullopt; }

  int WaveOutDevices() override {
    // ALSA's playback devices: /dev/snd/pcmC<card>D<device>p.
    DIR* snd = opendir("/dev/snd");
    if (!snd) return 0;
    int count = 0;
    while (struct dirent* e = readdir(snd)) {
      const size_t len = std::strlen(e->d_name);
      if (std::strncmp(e->d_name, "pcmC", 4) == 0 && len > 4 && e->d_name[len - 1] == 'p') ++count;
    }
    closedir(snd);
    return count;
  }
  std::optional<WaveCaps> WaveOutCaps() override { return std::nullopt; }
  std::optional<std::array<int16_t, 4>> FileVersion(std::string_view) override { return std::nullopt; }

 private:
  Platform& platform_;
};

}  // namespace

std::unique_ptr<ReportFacts> MakeReportFacts(Platform& platform) {
  return std::make_unique<PosixReportFacts>(platform);
}

}  // namespace qv::platform::posix
