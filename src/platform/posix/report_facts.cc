// The system report's facts on Linux: /proc for memory, processes and the
// mounted file systems, uname for the version, the device node for the
// mouse, the sound server for the sound devices and the X server for the
// display. There are no drive letters here: the local file systems stand in
// for the drives, by their mount points. There are no version resources.
#include "platform/posix/system_info.h"

#include <dirent.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "platform/posix/sound.h"
#include "platform/posix/x_display.h"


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

std::string Canonical(const std::string& path);

// One line of /proc/self/mounts.
struct Mount {
  std::string source, point, type;
};

// A mount table field: blanks and backslashes come as octal escapes ("\\040").
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    const bool octal = i + 3 < field.size() && field.substr(i + 1, 3).find_first_not_of("01234567") == std::string::npos;
    if (field[i] == '\\' && octal) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The mounted file systems that live on a device of this machine: those of
// a type that needs one (not "nodev" in /proc/filesystems, which leaves out
// the kernel's own, memory and network file systems), mounted on a folder
// (a container's files bound into place are not drives). Each mount point
// once, at its last mount, in the order of the table.
std::vector<Mount> LocalMounts() {
  std::set<std::string> nodev;
  {
    std::istringstream types(ReadAll("/proc/filesystems"));
    for (std::string line; std::getline(types, line);)
      if (line.rfind("nodev", 0) == 0) nodev.insert(line.substr(line.find_first_not_of(" \t", 5)));
  }
  std::vector<Mount> mounts;
  std::istringstream table(ReadAll("/proc/self/mounts"));
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    Mount m;
    if (!(fields >> m.source >> m.point >> m.type) || nodev.count(m.type)) continue;
    m.source = Unescape(m.source);
    m.point = Unescape(m.point);
    struct stat st;
    if (stat(m.point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    std::erase_if(mounts, [&m](const Mount& old) { return old.point == m.point; });
    mounts.push_back(m);
  }
  return mounts;
}

// Whether the block device `source` ("/dev/sdb1") is a removable one: its
// disk says so in sysfs (a partition asks the disk it is on).
bool Removable(const std::string& source) {
  if (source.rfind("/dev/", 0) != 0) return false;
  const std::string device = Canonical(source);
  const std::string name = device.substr(device.rfind('/') + 1);
  const std::string block = Canonical("/sys/class/block/" + name);
  for (const std::string& dir : {block, block.substr(0, block.rfind('/'))}) {
    const std::string flag = ReadAll((dir + "/removable").c_str());
    if (!flag.empty()) return flag[0] == '1';
  }
  return false;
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

  std::vector<std::string> MountedFileSystems() override {
    std::vector<std::string> points;
    for (const Mount& m : Mounts()) points.push_back(m.point);
    return points;
  }

  int GetDriveType(std::string_view root) override {
    for (const Mount& m : Mounts()) {
      if (m.point != root) continue;
      if (m.type == "iso9660" || m.type == "udf") return kDriveCdRom;
      return Removable(m.source) ? kDriveRemovable : kDriveFixed;
    }
    return kDriveUnknown;
  }

  std::optional<int64_t> FreeBytes(std::string_view root) override {
    struct statvfs fs;
    if (statvfs(std::string(root).c_str(), &fs) != 0) return std::nullopt;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  }

  std::string DisplayDriverVersion() override {
    const std::optional<int> release = XServerVendorRelease();
    return release ? std::to_string(*release) : "";
  }

  // The sound server's outputs, which the error sound plays on.
  int WaveOutDevices() override {
    const std::optional<SoundServer>& server = Server();
    return server ? server->outputs : 0;
  }
  // The server in place of device 0's driver: its version (major.minor) and
  // its name.
  std::optional<WaveCaps> WaveOutCaps() override {
    const std::optional<SoundServer>& server = Server();
    if (!server || server->outputs == 0) return std::nullopt;
    int major = 0, minor = 0;
    std::sscanf(server->version.c_str(), "%d.%d", &major, &minor);
    return WaveCaps{(major & 0xFF) << 8 | (minor & 0xFF), server->name};
  }
  std::optional<std::array<int16_t, 4>> FileVersion(std::string_view) override { return std::nullopt; }

 private:
  // Asked once for the report's rows.
  const std::vector<Mount>& Mounts() {
    if (!mounts_) mounts_ = LocalMounts();
    return *mounts_;
  }
  const std::optional<SoundServer>& Server() {
    if (!server_asked_) server_ = AskSoundServer(), server_asked_ = true;
    return server_;
  }

  Platform& platform_;
  std::optional<std::vector<Mount>> mounts_;
  std::optional<SoundServer> server_;
  bool server_asked_ = false;
};

}  // namespace

std::unique_ptr<ReportFacts> MakeReportFacts(Platform& platform) {
  return std::make_unique<PosixReportFacts>(platform);
}

}  // namespace qv::platform::posix
