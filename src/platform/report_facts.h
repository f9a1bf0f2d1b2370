// Facts about the machine for the error kit's system report: memory,
// processors, the operating system's version, drives, sound devices and file
// versions. Each fact the platform has no equivalent for comes back empty,
// and the report then shows its label alone. Platform::MakeReportFacts gives
// the facts of the machine the program runs on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

struct MemoryFacts {
  uint64_t total_physical = 0;      // bytes
  uint64_t available_physical = 0;  // bytes
  int load_percent = 0;             // 0..100, the share of physical memory in use
};

struct OsVersion {
  int major = 0;
  int minor = 0;
  bool windows = false;  // the numbers are a Windows version (else the kernel's)
};

struct WaveCaps {
  int driver_version = 0;  // high byte major, low byte minor
  std::string product;
};

// The drive types of the platform's drive query.
enum DriveType : int { kDriveUnknown = 0, kDriveRemovable = 2, kDriveFixed = 3, kDriveRemote = 4, kDriveCdRom = 5 };

class ReportFacts {
 public:
  virtual ~ReportFacts() = default;

  virtual std::optional<MemoryFacts> Memory() = 0;
  // 386, 486 or 586 for the processor families the report names, 0 for any
  // other; nothing when unknown.
  virtual std::optional<int> ProcessorType() = 0;
  virtual std::optional<int> ProcessorCount() = 0;
  virtual std::optional<OsVersion> Version() = 0;
  virtual bool MousePresent() = 0;
  // A debugging build of the system is installed.
  virtual bool DebugSystem() = 0;
  // Whether another process runs the same executable.
  virtual std::optional<bool> PreviousInstance() = 0;
  // "A:\" "C:\" ... each followed by a NUL; "" where there are no drive letters.
  virtual std::string LogicalDriveStrings() = 0;
  virtual int GetDriveType(std::string_view root) = 0;
  // Free bytes on the drive, nothing when unknown.
  virtual std::optional<int64_t> FreeBytes(std::string_view root) = 0;
  // Where the system has no drive letters (LogicalDriveStrings is ""): the
  // mount points of its local file systems, in mount order, each a root
  // GetDriveType and FreeBytes take. Empty where there are drive letters.
  virtual std::vector<std::string> MountedFileSystems() { return {}; }
  // The display driver's version as the system gives it: the display
  // adapter's driver version on Windows ("31.0.101.4502"), the X server's
  // vendor release on Linux ("12101007"); "" when unknown.
  virtual std::string DisplayDriverVersion() { return ""; }
  virtual int WaveOutDevices() = 0;
  // The first wave output device; nothing when the query fails.
  virtual std::optional<WaveCaps> WaveOutCaps() = 0;
  // The four 16-bit parts of a file's version resource, most significant
  // first; nothing when the file has none.
  virtual std::optional<std::array<int16_t, 4>> FileVersion(std::string_view file) = 0;
};

}  // namespace qv::platform
