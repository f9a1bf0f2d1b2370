// BuildSystemReport: the error dialog's complete report, the call trace and a
// description of the machine, one line each. Every item is gathered on its
// own: one that cannot be obtained shows its label alone and the report goes
// on.
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>

#include "platform/platform.h"
#include "runtime/ascii.h"
#include "runtime/convert.h"
#include "stayrix/frmSTAYRIX.h"
#include "stayrix/messages.h"

namespace qv::stayrix {
namespace {

constexpr const char* kCRLF = "\r\n";

std::string CpuText(int type) {
  switch (type) {
    case 386: return "80386";
    case 486: return "80486 or Pentium Compatible";
    case 586: return "Pentium";
    default: return "";
  }
}

}  // namespace

std::string frmSTAYRIX::pfFileVersion(const std::string& file) {
  std::string result;
  try {
    if (auto v = facts_->FileVersion(file)) {
      for (size_t i = 0; i < v->size(); ++i) {
        if (i) result += '.';
        result += std::to_string((*v)[i]);
      }
    }
  } catch (...) {
    result.clear();
  }
  return result;
}

void frmSTAYRIX::BuildSystemReport() {
  platform::Platform& p = s_.platform;
  s_.ui.SetMousePointer(forms::MousePointer::kHourglass);
  sxMore.SetEnabled(false);

  // Step 2: what several rows share. Each fact on its own: a failing one
  // leaves only its own rows without a value.
  auto attempt = [](auto&& f) -> decltype(f()) {
    try {
      return f();
    } catch (...) {
      return {};
    }
  };
  const std::string windows_dir = attempt([&] { return p.WindowsDirectory(); });
  const std::optional<forms::ScreenInfo> screen = attempt([&] { return s_.ui.Screen(); });
  const std::optional<int> cpu_type = attempt([&] { return facts_->ProcessorType(); });
  const std::optional<int> processors = attempt([&] { return facts_->ProcessorCount(); });
  const std::optional<platform::OsVersion> os = attempt([&] { return facts_->Version(); });
  const bool mouse = attempt([&] { return facts_->MousePresent(); });
  const bool debug = attempt([&] { return facts_->DebugSystem(); });
  std::string windows_version;
  if (os) windows_version = os->windows && os->major == 4
                                ? "Windows95"
                                : std::to_string(os->major) + "." + std::to_string(os->minor);

  // The report is composed aside and shown at once: one change of the box
  // instead of one per line.
  std::string report;
  auto line = [&](const std::string& text) { report.append(text).append(kCRLF); };
  // An item's value; a value that cannot be obtained leaves the label alone.
  auto item = [&](const std::string& label, const std::function<std::string()>& value) {
    std::string v;
    try {
      v = value();
    } catch (...) {
      v.clear();
    }
    line(PadLabel(label) + v);
  };
  auto numbers = [&](double value) { return s_.numbers.FormatThousands(value, ""); };
  auto profile = [&](const char* file, const char* section, const char* key) {
    return p.GetPrivateProfileString(section, key, "<unknown>", 128,
                                     windows_dir + platform::kPathSeparator + file);
  };
  auto system_ini = [&](const char* section, const char* key) { return profile("system.INI", section, key); };
  auto win_ini = [&](const char* section, const char* key) { return profile("win.INI", section, key); };
  auto yes_no = [](bool b) { return pfMsg(b ? 40 : 41); };
  auto need = [](auto&& value) {
    if (!value) throw std::runtime_error("unknown");
    return *value;
  };

  line("Call Stack:");
  for (int i = 0; i < nsCtrlCalls.ListCount(); ++i) line(nsCtrlCalls.List(i));

  line("Application");
  item("Title", [&] { return p.ExeBaseName(); });
  item("Path", [&] { return p.ProgramDirectory(); });
  item("Project version", [&]() -> std::string {
#ifdef QV_VERSION
    return QV_VERSION;
#else
    return "";
#endif
  });
  item("Previous instance", [&] { return need(facts_->PreviousInstance()) ? "True" : "False"; });
  item("Help file", [] { return std::string(); });
  const std::string exe = p.ProgramPath();
  item("EXE name", [&] { return UCase(exe); });
  item("EXE time stamp", [&] {
    const platform::FileStatus program = need(p.StatFile(exe));
    // The product's engine configuration beside the program, in any letter case.
    const std::string dir = p.ProgramDirectory();
    const std::vector<std::string> cfg =
        p.FindFiles(dir + platform::kPathSeparator + "QV_Eng2.cfg", platform::kAttrNormal);
    if (cfg.empty()) throw std::runtime_error("no time stamp");
    const platform::FileStatus engine = need(p.StatFile(dir + platform::kPathSeparator + cfg[0]));
    return s_.DateText(program.modified) + "  QV_ENG2.CFG: " + s_.DateText(engine.modified);
  });
  item("EXE size", [&] { return numbers(static_cast<double>(need(p.StatFile(exe)).length)) + " bytes"; });
  // No database engine comes with this system.
  item("EXE version", [] { return std::string(); });

  line("Operating System");
  item("Windows version", [&] { return windows_version; });
  item("GDI.EXE version", [&] { return pfFileVersion("GDI.EXE"); });
  item("USER.EXE version", [&] { return pfFileVersion("USER.EXE"); });
  item("Debug KERNEL.EXE", [&] { return yes_no(debug); });
  // The key is spelled as the report has always read it.
  item("Langauge", [&] { return UCase(system_ini("boot.description", "langauge.dll")); });
  item("Windows directory", [&] { return windows_dir; });
  item("Current path", [&] { return p.CurrentDirectory(); });

  line("Fonts");
  item("TrueType enabled", [&] { return Val(win_ini("TrueType", "TTEnable")) > 0 ? "YES" : "NO"; });
  item("TrueType only", [&] { return Val(win_ini("TrueType", "TTOnly")) > 0 ? "YES" : "NO"; });
  item("Default", [&] { return UCase(win_ini("fonts", "default")); });

  line("Memory");
  const std::optional<platform::MemoryFacts> memory = attempt([&] { return facts_->Memory(); });
  item("Total Memory", [&] { return numbers(double(need(memory).total_physical)) + " bytes"; });
  item("Total Memory Free", [&] { return numbers(double(need(memory).available_physical)) + " bytes"; });
  // The system reports the share in use; the row names the share free.
  item("Pct. Memory Free", [&] { return std::to_string(100 - need(memory).load_percent) + "%"; });

  line("Processor");
  item("CPU", [&] { return CpuText(need(cpu_type)); });
  item("No. Processors", [&] { return std::to_string(need(processors)); });

  line("Printer");
  item("Description", [&] { return UCase(win_ini("windows", "device")); });

  line("Ports");
  const std::string comm = attempt([&] { return UCase(system_ini("boot", "comm.drv")); });
  item("Serial driver", [&] { return comm; });
  item("Driver version", [&] { return pfFileVersion(comm); });
  for (int n = 1; n <= 4; ++n) {
    const std::string key = "com" + std::to_string(n) + ":";
    item("COM" + std::to_string(n) + " configuration",
         [&] { return UCase(win_ini("ports", key.c_str())); });
  }

  // Network, video, mouse and keyboard: a driver from [boot], its version and
  // its description from [boot.description].
  auto driver_rows = [&](const char* driver_label, const char* driver_key, const char* description_key) {
    const std::string driver = attempt([&] { return UCase(system_ini("boot", driver_key)); });
    item(driver_label, [&] { return driver; });
    item("Version", [&] { return pfFileVersion(driver); });
    item("Description", [&] { return system_ini("boot.description", description_key); });
  };
  line("Network");
  driver_rows("Driver", "network.drv", "network.drv");
  line("Video");
  driver_rows("Driver version", "display.drv", "display.drv");
  // The display driver's own version number has no equivalent here.
  item("Mfrs. version #", [] { return std::string(); });
  item("Colors", [&] { return std::to_string(need(screen).colours); });
  item("Screen size", [&] {
    return std::to_string(need(screen).width) + " X " + std::to_string(need(screen).height);
  });
  line("Mouse");
  item("Mouse present", [&] { return yes_no(mouse); });
  driver_rows("Driver version", "mouse.drv", "mouse.drv");
  line("Keyboard");
  driver_rows("Driver version", "keyboard.drv", "keyboard.typ");

  line("Drives");
  const std::string drives = attempt([&] { return UCase(facts_->LogicalDriveStrings().substr(0, 255)); });
  int floppies = 0;
  for (const char* f : {"A:\\", "B:\\"})
    if (drives.find(f) != std::string::npos) ++floppies;
  const int count = static_cast<int>(drives.size() / 4);
  item("Floppies", [&] { return std::to_string(floppies); });
  item("Disks", [&] { return std::to_string(count - floppies); });
  // Each drive of the list, by its own letter: counting letters from A would
  // skip the last drives wherever a letter is unused.
  for (int i = 0; i < count; ++i) {
    const std::string root = drives.substr(static_cast<size_t>(i) * 4, 3);
    const std::string start = "   Drive " + root.substr(0, 1) + ": is ";
    auto free_space = [&] {
      try {
        // The free space as a 32-bit figure: a drive with more has no item.
        const std::optional<int64_t> bytes = facts_->FreeBytes(root);
        if (bytes && *bytes >= 0 && *bytes <= std::numeric_limits<int32_t>::max())
          line(PadLabel("   Free Space") + numbers(double(*bytes)) + pfMsg(39));
      } catch (...) {
      }
    };
    switch (attempt([&] { return facts_->GetDriveType(root); })) {
      case platform::kDriveRemovable: line(start + "removable (" + ")"); break;
      case platform::kDriveFixed:
        line(start + "fixed (local)");
        free_space();
        break;
      case platform::kDriveRemote:
        line(start + "remote (network)");
        free_space();
        break;
      case platform::kDriveCdRom: line(start + "CD-ROM"); break;
      default: break;
    }
  }

  line("Multimedia");
  item("WAV Devices", [&] { return std::to_string(facts_->WaveOutDevices()); });
  auto mci_rows = [&](const char* label, const char* section, const char* key) {
    const std::string driver = attempt([&] { return system_ini(section, key); });
    item(label, [&] { return driver; });
    item("   Version", [&] { return pfFileVersion(driver); });
  };
  mci_rows("WAV Driver", "drivers", "Wave");
  if (const std::optional<platform::WaveCaps> caps = attempt([&] { return facts_->WaveOutCaps(); })) {
    item("WAV version", [&] {
      return std::to_string((caps->driver_version >> 8) & 0xFF) + "." +
             std::to_string(caps->driver_version & 0xFF);
    });
    item("WAV Description", [&] { return caps->product.substr(0, caps->product.find('\0')); });
  }
  mci_rows("CD Audio", "mci", "CDAudio");
  mci_rows("Sequencer", "mci", "Sequencer");
  mci_rows("Wave Audio", "mci", "WaveAudio");
  mci_rows("AVI Video", "mci", "AVIVideo");

  nsCtrlArgs.SetText(report);
  s_.ui.SetMousePointer(forms::MousePointer::kDefault);
}

}  // namespace qv::stayrix
