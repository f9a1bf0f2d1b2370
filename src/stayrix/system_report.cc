// BuildSystemReport: the error dialog's complete report, the call trace and a
// description of the machine, one line each. Every item is gathered on its
// own: one that cannot be obtained shows its label alone and the report goes
// on.
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "forms/ui.h"
#include "platform/platform.h"
#include "runtime/ascii.h"
#include "runtime/convert.h"
#include "runtime/date.h"
#include "stayrix/FormatThousands.h"
#include "stayrix/frmSTAYRIX.h"
#include "stayrix/messages.h"

namespace qv::stayrix {
namespace {

constexpr const char* kCRLF = "\r\n";

}  // namespace

// One row of the report: a heading, an item (its label padded to 25
// characters, then its value: a value that cannot be obtained leaves the
// label alone), or lines that depend on the machine (the call stack, the
// drives).
struct ReportRow {
  enum Kind { kHeading, kItem, kLines } kind;
  std::string label;
  std::function<std::string()> value;  // an item's value, or the lines, each ending with CR LF
};

namespace {

using Row = ReportRow;

Row Heading(std::string label) { return {Row::kHeading, std::move(label), {}}; }
Row Item(std::string label, std::function<std::string()> value) {
  return {Row::kItem, std::move(label), std::move(value)};
}
Row Lines(std::function<std::string()> lines) { return {Row::kLines, "", std::move(lines)}; }

// The report: one line a row, CR LF after each.
std::string Render(const std::vector<Row>& rows) {
  std::string report;
  for (const Row& row : rows) {
    switch (row.kind) {
      case Row::kHeading: report.append(row.label).append(kCRLF); break;
      case Row::kItem: {
        std::string value;
        try {
          value = row.value();
        } catch (...) {
          value.clear();
        }
        report.append(PadLabel(row.label)).append(value).append(kCRLF);
        break;
      }
      case Row::kLines: report.append(row.value()); break;
    }
  }
  return report;
}

// What several rows share, each gathered on its own: a fact that cannot be
// obtained leaves only its own rows without a value.
template <typename F>
auto Attempt(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    return {};
  }
}

template <typename T>
T Need(const std::optional<T>& value) {
  if (!value) throw std::runtime_error("unknown");
  return *value;
}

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
  s_.ui.SetMousePointer(forms::MousePointer::kHourglass);
  sxMore.SetEnabled(false);
  // The report is composed aside and shown at once: one change of the box
  // instead of one per line.
  nsCtrlArgs.SetText(Render(ReportRows()));
  s_.ui.SetMousePointer(forms::MousePointer::kDefault);
}

std::vector<ReportRow> frmSTAYRIX::ReportRows() {
  platform::Platform& p = s_.platform;
  NumberFormat& numbers = *kit_.numbers();
  const std::string windows_dir = Attempt([&] { return p.WindowsDirectory(); });
  const std::optional<forms::ScreenInfo> screen = Attempt([&] { return s_.ui.Screen(); });
  const std::optional<int> cpu_type = Attempt([&] { return facts_->ProcessorType(); });
  const std::optional<int> processors = Attempt([&] { return facts_->ProcessorCount(); });
  const std::optional<platform::OsVersion> os = Attempt([&] { return facts_->Version(); });
  const bool mouse = Attempt([&] { return facts_->MousePresent(); });
  const bool debug = Attempt([&] { return facts_->DebugSystem(); });
  std::string windows_version;
  if (os) windows_version = os->windows && os->major == 4
                                ? "Windows95"
                                : std::to_string(os->major) + "." + std::to_string(os->minor);
  const std::string exe = p.ProgramPath();

  auto bytes = [&numbers](double value) { return numbers.FormatThousands(value, "") + " bytes"; };
  auto profile = [&p, windows_dir](const char* file, const char* section, const char* key) {
    return p.GetPrivateProfileString(section, key, "<unknown>", 128,
                                     windows_dir + platform::kPathSeparator + file);
  };
  auto system_ini = [profile](const char* section, const char* key) { return profile("system.INI", section, key); };
  auto win_ini = [profile](const char* section, const char* key) { return profile("win.INI", section, key); };
  auto yes_no = [](bool b) { return pfMsg(b ? 40 : 41); };
  auto version = [this](std::string file) { return [this, file] { return pfFileVersion(file); }; };
  auto fixed = [](std::string text) { return [text] { return text; }; };
  auto none = [] { return std::string(); };

  std::vector<ReportRow> rows;
  auto add = [&rows](std::initializer_list<ReportRow> more) { rows.insert(rows.end(), more); };
  // Network, video, mouse and keyboard: a driver from [boot], its version and
  // its description from [boot.description].
  auto driver_rows = [&](const char* driver_label, const char* driver_key, const char* description_key) {
    const std::string driver = Attempt([&] { return UCase(system_ini("boot", driver_key)); });
    add({Item(driver_label, fixed(driver)), Item("Version", version(driver)),
         Item("Description", [=] { return system_ini("boot.description", description_key); })});
  };
  // A multimedia driver named in system.ini and its version.
  auto mci_rows = [&](const char* label, const char* section, const char* key) {
    const std::string driver = Attempt([&] { return system_ini(section, key); });
    add({Item(label, fixed(driver)), Item("   Version", version(driver))});
  };

  add({Heading("Call Stack:"), Lines([this] {
         std::string lines;
         for (int i = 0; i < nsCtrlCalls.ListCount(); ++i) lines.append(nsCtrlCalls.List(i)).append(kCRLF);
         return lines;
       })});

  add({Heading("Application"),
       Item("Title", [&p] { return p.ExeBaseName(); }),
       Item("Path", [&p] { return p.ProgramDirectory(); }),
#ifdef QV_VERSION
       Item("Project version", fixed(QV_VERSION)),
#else
       Item("Project version", none),
#endif
       Item("Previous instance", [this] { return Need(facts_->PreviousInstance()) ? "True" : "False"; }),
       Item("Help file", none),
       Item("EXE name", fixed(UCase(exe))),
       Item("EXE time stamp", [this, &p, exe] {
         const platform::FileStatus program = Need(p.StatFile(exe));
         // The product's engine configuration beside the program, in any letter case.
         const std::string dir = p.ProgramDirectory();
         const std::vector<std::string> cfg =
             p.FindFiles(dir + platform::kPathSeparator + "QV_Eng2.cfg", platform::kAttrNormal);
         if (cfg.empty()) throw std::runtime_error("no time stamp");
         const platform::FileStatus engine = Need(p.StatFile(dir + platform::kPathSeparator + cfg[0]));
         return DateToText(program.modified, s_.regional) + "  QV_ENG2.CFG: " +
                DateToText(engine.modified, s_.regional);
       }),
       Item("EXE size", [&p, exe, bytes] { return bytes(static_cast<double>(Need(p.StatFile(exe)).length)); }),
       // The version resource of the program file, where its system keeps one.
       Item("EXE version", version(exe))});

  add({Heading("Operating System"),
       Item("Windows version", fixed(windows_version)),
       Item("GDI.EXE version", version("GDI.EXE")),
       Item("USER.EXE version", version("USER.EXE")),
       Item("Debug KERNEL.EXE", fixed(yes_no(debug))),
       // The key is spelled as the report has always read it.
       Item("Langauge", [system_ini] { return UCase(system_ini("boot.description", "langauge.dll")); }),
       Item("Windows directory", fixed(windows_dir)),
       Item("Current path", [&p] { return p.CurrentDirectory(); })});

  add({Heading("Fonts"),
       Item("TrueType enabled", [win_ini] { return Val(win_ini("TrueType", "TTEnable")) > 0 ? "YES" : "NO"; }),
       Item("TrueType only", [win_ini] { return Val(win_ini("TrueType", "TTOnly")) > 0 ? "YES" : "NO"; }),
       Item("Default", [win_ini] { return UCase(win_ini("fonts", "default")); })});

  const std::optional<platform::MemoryFacts> memory = Attempt([&] { return facts_->Memory(); });
  add({Heading("Memory"),
       Item("Total Memory", [=] { return bytes(double(Need(memory).total_physical)); }),
       Item("Total Memory Free", [=] { return bytes(double(Need(memory).available_physical)); }),
       // The system reports the share in use; the row names the share free.
       Item("Pct. Memory Free", [=] { return std::to_string(100 - Need(memory).load_percent) + "%"; })});

  add({Heading("Processor"),
       Item("CPU", [=] { return CpuText(Need(cpu_type)); }),
       Item("No. Processors", [=] { return std::to_string(Need(processors)); })});

  add({Heading("Printer"), Item("Description", [win_ini] { return UCase(win_ini("windows", "device")); })});

  const std::string comm = Attempt([&] { return UCase(system_ini("boot", "comm.drv")); });
  add({Heading("Ports"), Item("Serial driver", fixed(comm)), Item("Driver version", version(comm))});
  for (int n = 1; n <= 4; ++n) {
    const std::string key = "com" + std::to_string(n) + ":";
    add({Item("COM" + std::to_string(n) + " configuration", [win_ini, key] { return UCase(win_ini("ports", key.c_str())); })});
  }

  add({Heading("Network")});
  driver_rows("Driver", "network.drv", "network.drv");
  add({Heading("Video")});
  driver_rows("Driver version", "display.drv", "display.drv");
  add({Item("Mfrs. version #", [this] { return facts_->DisplayDriverVersion(); }),
       Item("Colors", [=] { return std::to_string(Need(screen).colours); }),
       Item("Screen size", [=] { return std::to_string(Need(screen).width) + " X " + std::to_string(Need(screen).height); })});
  add({Heading("Mouse"), Item("Mouse present", fixed(yes_no(mouse)))});
  driver_rows("Driver version", "mouse.drv", "mouse.drv");
  add({Heading("Keyboard")});
  driver_rows("Driver version", "keyboard.drv", "keyboard.typ");

  const std::string drives = Attempt([&] { return UCase(facts_->LogicalDriveStrings().substr(0, 255)); });
  int floppies = 0;
  for (const char* f : {"A:\\", "B:\\"})
    if (drives.find(f) != std::string::npos) ++floppies;
  // Each drive as the system names it for the queries, and as its line
  // shows it: a letter's root ("C:\\", "C"), or, where the system has no
  // letters, a local file system's mount point in both places.
  std::vector<std::pair<std::string, std::string>> roots;
  for (size_t i = 0; i < drives.size() / 4; ++i) roots.emplace_back(drives.substr(i * 4, 3), drives.substr(i * 4, 1));
  if (drives.empty())
    for (const std::string& mount : Attempt([&] { return facts_->MountedFileSystems(); }))
      roots.emplace_back(mount, mount);
  const int count = static_cast<int>(roots.size());
  add({Heading("Drives"),
       Item("Floppies", fixed(std::to_string(floppies))),
       Item("Disks", fixed(std::to_string(count - floppies))),
       Lines([this, roots] { return DriveLines(roots); })});

  add({Heading("Multimedia"), Item("WAV Devices", [this] { return std::to_string(facts_->WaveOutDevices()); })});
  mci_rows("WAV Driver", "drivers", "Wave");
  if (const std::optional<platform::WaveCaps> caps = Attempt([&] { return facts_->WaveOutCaps(); })) {
    add({Item("WAV version", fixed(std::to_string((caps->driver_version >> 8) & 0xFF) + "." +
                                   std::to_string(caps->driver_version & 0xFF))),
         Item("WAV Description", fixed(caps->product.substr(0, caps->product.find('\0'))))});
  }
  mci_rows("CD Audio", "mci", "CDAudio");
  mci_rows("Sequencer", "mci", "Sequencer");
  mci_rows("Wave Audio", "mci", "WaveAudio");
  mci_rows("AVI Video", "mci", "AVIVideo");
  return rows;
}

std::string frmSTAYRIX::DriveLines(const std::vector<std::pair<std::string, std::string>>& roots) {
  std::string lines;
  auto line = [&lines](const std::string& text) { lines.append(text).append(kCRLF); };
  // Each drive of the list, by its own letter: counting letters from A would
  // skip the last drives wherever a letter is unused.
  for (const auto& drive : roots) {
    // Named, not bound: the lambdas below capture it.
    const std::string& root = drive.first;
    const std::string start = "   Drive " + drive.second + ": is ";
    auto free_space = [&] {
      try {
        // The free space as a 32-bit figure: a drive with more has no item.
        const std::optional<int64_t> bytes = facts_->FreeBytes(root);
        if (bytes && *bytes >= 0 && *bytes <= std::numeric_limits<int32_t>::max())
          line(PadLabel("   Free Space") + kit_.numbers()->FormatThousands(double(*bytes), "") + pfMsg(39));
      } catch (...) {
      }
    };
    switch (Attempt([&] { return facts_->GetDriveType(root); })) {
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
  return lines;
}

}  // namespace qv::stayrix
