// The system report's facts on Windows, from the platform's own queries.
#include "platform/win32/win32_support.h"

#include "platform/report_facts.h"

#include <mmsystem.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/system_info.h"

namespace qv::platform::win32 {
namespace {


// Answers the system report's questions with one platform query per call; the only state kept is
// the instance mutex and its answer, which PreviousInstance sets on its first call and the
// destructor releases.
class Win32ReportFacts : public ReportFacts {
 public:
  explicit Win32ReportFacts(Platform& platform) : platform_(platform) {}

  std::optional<MemoryFacts> Memory() override {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx requires the structure's size before the call; a failed call gives no
    // answer rather than zeros.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return MemoryFacts{status.ullTotalPhys, status.ullAvailPhys, static_cast<int>(status.dwMemoryLoad)};
  }

  std::optional<int> ProcessorType() override {
    SYSTEM_INFO info;
    GetNativeSystemInfo(&info);
    // Only x86 and x64 get a processor number; any other architecture answers 0, which is still an
    // answer rather than none.
    switch (info.wProcessorArchitecture) {
      case PROCESSOR_ARCHITECTURE_AMD64:
      case PROCESSOR_ARCHITECTURE_INTEL:
        // What the platform reports for every processor since the Pentium.
        return info.dwProcessorType == PROCESSOR_INTEL_386 ? 386
               : info.dwProcessorType == PROCESSOR_INTEL_486 ? 486
                                                             : 586;
      default:
        return 0;
    }
  }

  std::optional<int> ProcessorCount() override {
    SYSTEM_INFO info;
    GetNativeSystemInfo(&info);
    // A count of zero is taken as unknown.
    if (info.dwNumberOfProcessors < 1) return std::nullopt;
    return static_cast<int>(info.dwNumberOfProcessors);
  }

  std::optional<OsVersion> Version() override {
    // GetVersionEx answers what the program's manifest admits to; the
    // kernel's own routine answers the truth.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto rtl_get_version =
        ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    // RtlGetVersion returns 0 on success; a missing export or any other status gives no answer.
    if (!rtl_get_version || rtl_get_version(&info) != 0) return std::nullopt;
    return OsVersion{static_cast<int>(info.dwMajorVersion), static_cast<int>(info.dwMinorVersion), true};
  }

  bool MousePresent() override { return GetSystemMetrics(SM_MOUSEPRESENT) != 0; }
  bool DebugSystem() override { return GetSystemMetrics(SM_DEBUG) != 0; }

  std::optional<bool> PreviousInstance() override {
    // A mutex named after the program's path, taken by the first instance
    // that asks and held until it ends.
    const std::wstring name = SessionObjectName(L"qvsched-instance-", platform_.ProgramPath());
    // The mutex is made only once, so a later call does not mistake this process's own handle for
    // a previous instance.
    if (!instance_) {
      instance_ = CreateMutexW(nullptr, FALSE, name.c_str());
      if (!instance_) return std::nullopt;
      // CreateMutexW succeeds on an existing name and only flags it in the last error, which must
      // be read before any other call replaces it.
      previous_ = GetLastError() == ERROR_ALREADY_EXISTS;
    }
    return previous_;
  }

  std::string LogicalDriveStrings() override {
    wchar_t buffer[512];
    const DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer)), buffer);
    // A result at least the buffer's size is the length the list would need, so a list too long
    // for the buffer gives "". Otherwise the roots come null-separated, e.g. "C:\", "\0", "D:\",
    // with the final null excluded from `n`.
    if (n == 0 || n >= std::size(buffer)) return "";
    return Narrow(std::wstring_view(buffer, n));
  }

  int GetDriveType(std::string_view root) override {
    switch (GetDriveTypeW(WidePath(root).c_str())) {
      case DRIVE_REMOVABLE: return kDriveRemovable;
      case DRIVE_FIXED: return kDriveFixed;
      case DRIVE_REMOTE: return kDriveRemote;
      case DRIVE_CDROM: return kDriveCdRom;
      // A RAM disk, a root that does not exist and an unknown type all map to kDriveUnknown.
      default: return kDriveUnknown;
    }
  }

  std::optional<int64_t> FreeBytes(std::string_view root) override {
    ULARGE_INTEGER available, total, free;
    // A drive without a medium must not ask the user to insert one.
    const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    const BOOL ok = GetDiskFreeSpaceExW(WidePath(root).c_str(), &available, &total, &free);
    // Restored before the result is checked, so a failure leaves the process's error mode as it
    // was.
    SetErrorMode(old_mode);
    if (!ok) return std::nullopt;
    // The volume's total free bytes; the share this user may use (`available`) is not reported.
    return static_cast<int64_t>(free.QuadPart);
  }

  // The primary display adapter's driver version, which its driver's
  // registry key (named by the display device) keeps as "DriverVersion".
  std::string DisplayDriverVersion() override {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    // EnumDisplayDevicesW needs `cb` set on every call, hence the reset after each miss. With no
    // primary device the loop ends on a zeroed record whose empty key fails the prefix test below.
    for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
      if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) break;
      device = DISPLAY_DEVICEW{};
      device.cb = sizeof device;
    }
    std::wstring key = device.DeviceKey;
    const std::wstring machine = L"\\Registry\\Machine\\";
    // The key is a kernel registry path, e.g. "\Registry\Machine\System\...". The prefix is
    // compared without case; removing it leaves a path under HKEY_LOCAL_MACHINE.
    if (key.size() <= machine.size() || _wcsnicmp(key.c_str(), machine.c_str(), machine.size()) != 0) return "";
    key.erase(0, machine.size());
    wchar_t version[128];
    // In bytes. A value too long for the buffer fails, and the answer is "".
    DWORD size = sizeof version;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"DriverVersion", RRF_RT_REG_SZ, nullptr, version, &size) !=
        ERROR_SUCCESS)
      return "";
    return Narrow(version);
  }

  int WaveOutDevices() override { return static_cast<int>(waveOutGetNumDevs()); }

  std::optional<WaveCaps> WaveOutCaps() override {
    WAVEOUTCAPSW caps{};
    if (waveOutGetDevCapsW(0, &caps, sizeof caps) != MMSYSERR_NOERROR) return std::nullopt;
    // Only the first wave device, number 0, is described; the driver version keeps its low 16
    // bits.
    return WaveCaps{static_cast<int>(caps.vDriverVersion & 0xFFFF), Narrow(caps.szPname)};
  }

  std::optional<std::array<int16_t, 4>> FileVersion(std::string_view file) override {
    const std::wstring path = WidePath(file);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof *info)
      return std::nullopt;
    // Each part is a 16-bit word held in an int16_t, so a part above 32767 comes out negative:
    // 40000 becomes -25536.
    return std::array<int16_t, 4>{static_cast<int16_t>(HIWORD(info->dwFileVersionMS)),
                                  static_cast<int16_t>(LOWORD(info->dwFileVersionMS)),
                                  static_cast<int16_t>(HIWORD(info->dwFileVersionLS)),
                                  static_cast<int16_t>(LOWORD(info->dwFileVersionLS))};
  }

  ~Win32ReportFacts() override {
    if (instance_) CloseHandle(instance_);
  }

 private:
  // Used only for the program's path that names the instance mutex.
  Platform& platform_;
  // Held open for the object's lifetime, so programs started later find the name taken.
  HANDLE instance_ = nullptr;
  bool previous_ = false;
};

}  // namespace

std::unique_ptr<ReportFacts> MakeReportFacts(Platform& platform) {
  return std::make_unique<Win32ReportFacts>(platform);
}

}  // namespace qv::platform::win32
