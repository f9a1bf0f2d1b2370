// The error dialog frmSTAYRIX and its system report: captions, PadLabel, the
// buttons' answers, More, Copy and Print, and every line of the report in
// order from a machine whose facts the test sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/services.h"
#include "runtime/ascii.h"
#include "scripted_ui.h"
#include "stayrix/frmSTAYRIX.h"
#include "test_support.h"

namespace qv::stayrix {
namespace {

using testing::FakeClock;
using testing::ScriptedUi;
using testing::TestPlatform;
using testing::WriteFile;

// Stands in for the platform's report facts. Each fact is a public field that a test may overwrite
// before BuildSystemReport; the overrides without a field return fixed values, such as processor
// type 586 (shown as "Pentium"), 4 processors, a mouse and one wave device.
class FakeFacts : public platform::ReportFacts {
 public:
  // Total 8,589,934,592 and free 2,147,483,648 bytes, which the report prints with digit grouping;
  // the expected report shows 25% free.
  std::optional<platform::MemoryFacts> memory = platform::MemoryFacts{8589934592ULL, 2147483648ULL, 75};
  // 10.0 prints as "10.0". In DrivesAndVersions, 4.0 with the flag set prints "Windows95", while
  // 4.19 with it clear prints as numbers.
  std::optional<platform::OsVersion> version = platform::OsVersion{10, 0, true};
  // Roots separated by NUL characters. The explicit length 12 (three roots of four characters
  // each) keeps the embedded NULs, which a plain literal would cut at the first one.
  std::string drives = std::string("A:\\\0C:\\\0D:\\\0", 12);
  // In the expected lines, type 2 reads "removable ()", 3 "fixed (local)" and 5 "CD-ROM".
  // DrivesAndVersions adds 4 "remote (network)", while 6 gives no line.
  std::map<std::string, int> types = {{"A:\\", 2}, {"C:\\", 3}, {"D:\\", 5}};
  // Only C: has a free-space figure, so it is the only default drive with a "Free Space" row.
  std::map<std::string, int64_t> free = {{"C:\\", 1000000}};
  // Empty by default. DrivesAndVersions shows these are listed only when there are no drive
  // letters.
  std::vector<std::string> mounts;
  // Empty, so the "Mfrs. version #" row of the default report has no value.
  std::string display_version;

  std::optional<platform::MemoryFacts> Memory() override { return memory; }
  std::optional<int> ProcessorType() override { return 586; }
  std::optional<int> ProcessorCount() override { return 4; }
  std::optional<platform::OsVersion> Version() override { return version; }
  bool MousePresent() override { return true; }
  bool DebugSystem() override { return false; }
  std::optional<bool> PreviousInstance() override { return false; }
  std::string LogicalDriveStrings() override { return drives; }
  // Roots missing from `types` answer 1.
  int GetDriveType(std::string_view root) override {
    auto it = types.find(std::string(root));
    return it == types.end() ? 1 : it->second;
  }
  // With no entry this returns nullopt, and the report writes no "Free Space" row for that drive.
  std::optional<int64_t> FreeBytes(std::string_view root) override {
    auto it = free.find(std::string(root));
    if (it == free.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> MountedFileSystems() override { return mounts; }
  std::string DisplayDriverVersion() override { return display_version; }
  int WaveOutDevices() override { return 1; }
  // 0x0105 appears in the report as "WAV version 1.5". The name keeps a NUL and trailing bytes
  // (length 13), yet the report shows only "Speakers", so it stops at the NUL.
  std::optional<platform::WaveCaps> WaveOutCaps() override {
    return platform::WaveCaps{0x0105, std::string("Speakers\0junk", 13)};
  }
  // Only GDI.EXE has a version, printed as "4.10.0.1998"; the USER.EXE row therefore stays empty.
  std::optional<std::array<int16_t, 4>> FileVersion(std::string_view file) override {
    if (file == "GDI.EXE") return std::array<int16_t, 4>{4, 10, 0, 1998};
    return std::nullopt;
  }
};

struct ScreenUi : ScriptedUi {
  // A 1024 x 768 screen at 15 twips per pixel in each direction with 65536 colours, giving the
  // 15360 x 11520 twips used in the centring checks.
  std::optional<forms::ScreenInfo> Screen() override { return forms::ScreenInfo{1024, 768, 15, 15, 65536}; }
};

// Members are built in declaration order, so the platform, clock and UI exist before `s`, and
// `facts` exists before `d` takes its address. The constructor loads the form and adds the two
// call-stack lines that follow "Call Stack:" in the report.
struct DialogFixture {
  TestPlatform tp;
  FakeClock clock;
  ScreenUi ui;
  Services s{*tp.platform, clock, ui};
  FakeFacts facts;
  frmSTAYRIX d{s.kit, &facts};
  DialogFixture() {
    d.RaiseLoad();
    d.nsCtrlCalls.AddItem(" 1 : SCHEDU~1 : SUB FORM_LOAD : ()");
    d.nsCtrlCalls.AddItem("     \tERROR: TYPE MISMATCH NO: 13");
  }
  // Splits the report at each CR LF. Text after the last CR LF is not returned, so the check on
  // `start` fails whenever the report does not end with CR LF.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    const std::string& text = d.nsCtrlArgs.Text();
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
      lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "the report ends with CR LF";
    return lines;
  }
  // The lines from `from` up to, not including, `to`.
  std::vector<std::string> Section(const std::string& from, const std::string& to) const {
    // When `from` is absent the result is empty; when `to` is absent it runs to the last line.
    std::vector<std::string> lines = Lines(), out;
    auto a = std::find(lines.begin(), lines.end(), from);
    auto b = std::find(a, lines.end(), to);
    return std::vector<std::string>(a, b);
  }
};

// An expected row: the padded label followed by its value.
std::string P(const std::string& label, const std::string& value) { return PadLabel(label) + value; }

// "Title" has 5 characters, so 17 dots pad it to 22. With the three leading blanks every result is
// 25 characters; labels over 22 characters are cut.
TEST(PadLabel, ThreeBlanksTheLabelAndDotsTo25) {
  struct Case {
    const char* name;
    std::string label, expected;
  } cases[] = {
      {"short", "Title", "   Title................."},
      {"EXE time stamp", "EXE time stamp", "   EXE time stamp........"},
      {"exactly 22", "abcdefghijklmnopqrstuv", "   abcdefghijklmnopqrstuv"},
      {"longer than 22 is cut", "abcdefghijklmnopqrstuvwxyz", "   abcdefghijklmnopqrstuv"},
      {"empty", "", "   ......................"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PadLabel(c.label), c.expected);
    EXPECT_EQ(PadLabel(c.label).size(), 25u);
  }
}

// Compares the whole default report line by line. Building the report also leaves More disabled.
TEST(SystemReport, EveryLineInOrder) {
  DialogFixture f;
  f.d.BuildSystemReport();
  // The dialog reports the test platform's windows and program folders as these paths.
  const std::string windows = f.tp.dir / "windows";
  const std::string program = f.tp.dir / "program";
  const std::vector<std::string> expected = {
      "Call Stack:",
      " 1 : SCHEDU~1 : SUB FORM_LOAD : ()",
      "     \tERROR: TYPE MISMATCH NO: 13",
      "Application",
      P("Title", "qvsched"),
      P("Path", program),
      P("Project version", QV_VERSION),
      P("Previous instance", "False"),
      P("Help file", ""),
      P("EXE name", UCase(program + testing::kSep + "qvsched")),
      P("EXE time stamp", ""),  // the program file of the test does not exist
      P("EXE size", ""),
      P("EXE version", ""),
      "Operating System",
      P("Windows version", "10.0"),
      P("GDI.EXE version", "4.10.0.1998"),
      P("USER.EXE version", ""),
      P("Debug KERNEL.EXE", "NO"),
      P("Langauge", "<UNKNOWN>"),
      P("Windows directory", windows),
      P("Current path", std::filesystem::current_path().string()),
      "Fonts",
      P("TrueType enabled", "NO"),
      P("TrueType only", "NO"),
      P("Default", "<UNKNOWN>"),
      "Memory",
      P("Total Memory", "8,589,934,592 bytes"),
      P("Total Memory Free", "2,147,483,648 bytes"),
      P("Pct. Memory Free", "25%"),
      "Processor",
      P("CPU", "Pentium"),
      P("No. Processors", "4"),
      "Printer",
      P("Description", "<UNKNOWN>"),
      "Ports",
      P("Serial driver", "<UNKNOWN>"),
      P("Driver version", ""),
      P("COM1 configuration", "<UNKNOWN>"),
      P("COM2 configuration", "<UNKNOWN>"),
      P("COM3 configuration", "<UNKNOWN>"),
      P("COM4 configuration", "<UNKNOWN>"),
      "Network",
      P("Driver", "<UNKNOWN>"),
      P("Version", ""),
      P("Description", "<unknown>"),
      "Video",
      P("Driver version", "<UNKNOWN>"),
      P("Version", ""),
      P("Description", "<unknown>"),
      P("Mfrs. version #", ""),
      P("Colors", "65536"),
      P("Screen size", "1024 X 768"),
      "Mouse",
      P("Mouse present", "YES"),
      P("Driver version", "<UNKNOWN>"),
      P("Version", ""),
      P("Description", "<unknown>"),
      "Keyboard",
      P("Driver version", "<UNKNOWN>"),
      P("Version", ""),
      P("Description", "<unknown>"),
      "Drives",
      P("Floppies", "1"),
      P("Disks", "2"),
      "   Drive A: is removable ()",
      "   Drive C: is fixed (local)",
      P("   Free Space", "1,000,000 bytes"),
      "   Drive D: is CD-ROM",
      "Multimedia",
      P("WAV Devices", "1"),
      P("WAV Driver", "<unknown>"),
      P("   Version", ""),
      P("WAV version", "1.5"),
      P("WAV Description", "Speakers"),
      P("CD Audio", "<unknown>"),
      P("   Version", ""),
      P("Sequencer", "<unknown>"),
      P("   Version", ""),
      P("Wave Audio", "<unknown>"),
      P("   Version", ""),
      P("AVI Video", "<unknown>"),
      P("   Version", ""),
  };
  const std::vector<std::string> lines = f.Lines();
  // Asserting the count first keeps the indexed loop within `expected`. Messages number the lines
  // from 1.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  EXPECT_FALSE(f.d.sxMore.Enabled());
}

// The display driver's version passes into the row unchanged.
TEST(SystemReport, MfrsVersionIsTheDisplayDriversVersion) {
  DialogFixture f;
  f.facts.display_version = "31.0.101.4502";
  f.d.BuildSystemReport();
  EXPECT_EQ(f.Section("Video", "Mouse"),
            (std::vector<std::string>{"Video", P("Driver version", "<UNKNOWN>"), P("Version", ""),
                                      P("Description", "<unknown>"), P("Mfrs. version #", "31.0.101.4502"),
                                      P("Colors", "65536"), P("Screen size", "1024 X 768")}));
}

// Values come from SYSTEM.INI and WIN.INI. Most rows upper-case them and TTEnable=1 reads YES, but
// the network Description and CD Audio rows keep the text as written.
TEST(SystemReport, ProfileValuesCapitalisedWhereTheRowSaysSo) {
  DialogFixture f;
  WriteFile(f.tp.dir / "windows/SYSTEM.INI",
            "[boot]\r\ncomm.drv=comm.drv\r\nnetwork.drv=netware.drv\r\n"
            "[boot.description]\r\nlangauge.dll=English\r\nnetwork.drv=Novell NetWare\r\n"
            "[mci]\r\nCDAudio=mcicda.drv\r\n");
  WriteFile(f.tp.WinIni(),
            "[TrueType]\r\nTTEnable=1\r\nTTOnly=0\r\n[fonts]\r\ndefault=Arial\r\n"
            "[ports]\r\ncom1:=9600,n,8,1\r\n");
  f.d.BuildSystemReport();
  const std::vector<std::string> lines = f.Lines();
  for (const std::string& row :
       {P("Langauge", "ENGLISH"), P("TrueType enabled", "YES"), P("TrueType only", "NO"),
        P("Default", "ARIAL"), P("Serial driver", "COMM.DRV"), P("COM1 configuration", "9600,N,8,1"),
        P("Driver", "NETWARE.DRV"), P("Description", "Novell NetWare"), P("CD Audio", "mcicda.drv")}) {
    SCOPED_TRACE(row);
    EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end());
  }
}

// Without drive letters, every mount point counts under Disks, removable ones included, and a
// type-0 entry adds to the count but gives no line. With letters, removable drives count as
// floppies. Free Space appears only for the fixed and network entries here, and not for
// 2,147,483,648 bytes.
TEST(SystemReport, DrivesAndVersions) {
  struct Case {
    const char* name;
    std::string drives;
    std::map<std::string, int> types;
    std::map<std::string, int64_t> free;
    std::vector<std::string> expected;
    std::vector<std::string> mounts = {};
  } cases[] = {
      {"no drive letters and no local file systems", "", {}, {}, {"Drives", P("Floppies", "0"), P("Disks", "0")}},
      {"without drive letters the local file systems stand in, by their mount points",
       "",
       {{"/", 3}, {"/home", 3}, {"/media/usb stick", 2}, {"/media/cdrom", 5}, {"/gone", 0}},
       {{"/", 5000}, {"/home", 2147483648LL}, {"/media/usb stick", 100}},
       {"Drives", P("Floppies", "0"), P("Disks", "5"), "   Drive /: is fixed (local)", P("   Free Space", "5,000 bytes"),
        "   Drive /home: is fixed (local)", "   Drive /media/usb stick: is removable ()",
        "   Drive /media/cdrom: is CD-ROM"},
       {"/", "/home", "/media/usb stick", "/media/cdrom", "/gone"}},
      {"drive letters leave the mount points out",
       std::string("C:\\\0", 4),
       {{"C:\\", 3}, {"/", 3}},
       {},
       {"Drives", P("Floppies", "0"), P("Disks", "1"), "   Drive C: is fixed (local)"},
       {"/"}},
      {"C and D without floppies: the last drive is examined too",
       std::string("C:\\\0D:\\\0", 8),
       {{"C:\\", 3}, {"D:\\", 4}},
       {{"C:\\", 5000}, {"D:\\", 12345678}},
       {"Drives", P("Floppies", "0"), P("Disks", "2"), "   Drive C: is fixed (local)",
        P("   Free Space", "5,000 bytes"), "   Drive D: is remote (network)",
        P("   Free Space", "12,345,678 bytes")}},
      {"more free space than 32 bits hold has no item",
       std::string("C:\\\0", 4),
       {{"C:\\", 3}},
       {{"C:\\", 2147483648LL}},
       {"Drives", P("Floppies", "0"), P("Disks", "1"), "   Drive C: is fixed (local)"}},
      {"two floppies, an unknown type gives no line",
       std::string("A:\\\0B:\\\0E:\\\0", 12),
       {{"A:\\", 2}, {"B:\\", 2}, {"E:\\", 6}},
       {},
       {"Drives", P("Floppies", "2"), P("Disks", "1"), "   Drive A: is removable ()",
        "   Drive B: is removable ()"}},
  };
  // A fresh fixture for each case, so facts set by one case never reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogFixture f;
    f.facts.drives = c.drives;
    f.facts.types = c.types;
    f.facts.free = c.free;
    f.facts.mounts = c.mounts;
    f.d.BuildSystemReport();
    EXPECT_EQ(f.Section("Drives", "Multimedia"), c.expected);
  }

  // A missing version leaves the row with its padded label only.
  struct VersionCase {
    const char* name;
    std::optional<platform::OsVersion> version;
    std::string expected;
  } versions[] = {
      {"Windows 4 is Windows95", platform::OsVersion{4, 0, true}, "Windows95"},
      {"a kernel 4.19 is not", platform::OsVersion{4, 19, false}, "4.19"},
      {"unknown: the label alone", std::nullopt, ""},
  };
  for (const VersionCase& c : versions) {
    SCOPED_TRACE(c.name);
    DialogFixture f;
    f.facts.version = c.version;
    f.d.BuildSystemReport();
    const std::vector<std::string> lines = f.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), P("Windows version", c.expected)), lines.end());
  }
}

// No facts object is passed, so the dialog asks the real machine. No call-stack lines are added,
// which is why "Application" directly follows "Call Stack:".
TEST(SystemReport, ThisMachineGivesAWholeReport) {
  // The real facts of the machine the tests run on: every row is there.
  TestPlatform tp;
  FakeClock clock;
  ScriptedUi ui;
  Services s{*tp.platform, clock, ui};
  frmSTAYRIX d{s.kit};
  d.BuildSystemReport();
  const std::string& report = d.nsCtrlArgs.Text();
  EXPECT_EQ(report.rfind("Call Stack:\r\nApplication\r\n", 0), 0u);
  EXPECT_NE(report.find(PadLabel("Total Memory")), std::string::npos);
  EXPECT_NE(report.find(PadLabel("No. Processors")), std::string::npos);
  // At least one "   Version" row has an empty value yet still ends with CR LF.
  EXPECT_NE(report.find(PadLabel("   Version") + "\r\n"), std::string::npos);
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
}

TEST(ErrorDialog, CaptionsAfterLoad) {
  DialogFixture f;
  EXPECT_EQ(f.d.Caption(), "An error has occured in  Quorvex");
  const std::pair<forms::Control*, std::string> captions[] = {
      {&f.d.EndProgramButton, "End Program"},
      {&f.d.sxClipBoard, "Copy To Clipboard"},
      {&f.d.sxPrint, "Print"},
      {&f.d.sxMore, "&More"},
      {&f.d.nsCtrlMore, "&Break to"},
      {&f.d.nsCtrlGoto, "&Go to"},
      {&f.d.nsCtrlContinue, "&Continue"},
      {&f.d.Label2, "Complete Error Message Text and System Information:"},
      {&f.d.nsCtrlLabel7, "Category "},
      {&f.d.nsCtrlLabel4, "Line Number "},
      {&f.d.ErrProcedure, "PROCEDURE"},
      {&f.d.nsCtrlLabel2, "Procedure "},
      {&f.d.ErrModule, "MODULE"},
      {&f.d.nsCtrlLabel1, "Module "},
      {&f.d.nsCtrlLabel6, "Description "},
      {&f.d.nsCtrlLabel5, "Error No. "},
  };
  for (const auto& [control, caption] : captions) {
    SCOPED_TRACE(control->Name());
    EXPECT_EQ(control->Caption(), caption);
  }
  EXPECT_TRUE(f.d.ErrType.Locked);
  EXPECT_TRUE(f.d.ErrText.Locked);
  EXPECT_FALSE(f.d.nsCtrlArgs.Locked);
  EXPECT_TRUE(f.d.nsCtrlArgs.MultiLine);
  // Centred on a 1024 x 768 screen of 15 twips per pixel.
  EXPECT_EQ(f.d.Left(), (15360 - f.d.Width()) / 2);
  EXPECT_EQ(f.d.Top(), (11520 - f.d.Height()) / 2);
  // The report box lies below the first view.
  EXPECT_GT(f.d.nsCtrlArgs.Top(), f.d.ScaleHeight());
}

// Each button is picked through a pointer to member. Continue answers false, Break to answers
// true, and only End Program sets `end`.
TEST(ErrorDialog, AnswerButtonsAndTheCloseBox) {
  struct Case {
    const char* name;
    forms::CommandButton frmSTAYRIX::*button;
    bool answer, end;
  } cases[] = {
      {"Continue", &frmSTAYRIX::nsCtrlContinue, false, false},
      {"Break to", &frmSTAYRIX::nsCtrlMore, true, false},
      {"End Program", &frmSTAYRIX::EndProgramButton, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogFixture f;
    // Activation marks the kit busy; any answer button clears it again and unloads the dialog.
    f.d.Form_Activate();
    EXPECT_TRUE(f.s.kit.Busy());
    // The close box does nothing while the dialog is up.
    EXPECT_FALSE(f.d.UserClose());
    EXPECT_FALSE(f.d.Unloaded());
    (f.d.*c.button).UserClick();
    EXPECT_EQ(f.d.outcome().answer, c.answer);
    EXPECT_EQ(f.d.outcome().end, c.end);
    EXPECT_FALSE(f.s.kit.Busy());
    EXPECT_TRUE(f.d.Unloaded());
  }
}

// The first More builds the report and sets the height to the report box's bottom plus 525, then
// re-centres the dialog. After reactivation, a second More adds 550 to the height and keeps the
// user's edited text.
TEST(ErrorDialog, MoreBuildsOnceThenOnlyGrows) {
  DialogFixture f;
  f.d.Form_Activate();
  // The platform layer's facts build the report; the companion library is
  // not needed for it.
  EXPECT_FALSE(f.s.kit.Settings().ToolsAvailable);
  ASSERT_TRUE(f.d.sxMore.Enabled());
  EXPECT_TRUE(f.d.nsCtrlArgs.Text().empty());
  f.d.sxMore.UserClick();
  EXPECT_TRUE(f.d.ReportShown());
  EXPECT_EQ(f.d.Height(), f.d.ReportHeight());
  EXPECT_EQ(f.d.ReportHeight(), f.d.nsCtrlArgs.Top() + f.d.nsCtrlArgs.Height() + 525);
  EXPECT_EQ(f.d.nsCtrlArgs.Text().rfind("Call Stack:\r\n", 0), 0u);
  EXPECT_FALSE(f.d.sxMore.Enabled()) << "building turns More off";
  EXPECT_EQ(f.d.Top(), (11520 - f.d.Height()) / 2);

  f.d.nsCtrlArgs.SetText("edited by the user");
  f.d.Form_Activate();
  EXPECT_TRUE(f.d.sxMore.Enabled()) << "activation turns it on again";
  f.d.sxMore.UserClick();
  EXPECT_EQ(f.d.Height(), f.d.ReportHeight() + 550);
  EXPECT_EQ(f.d.nsCtrlArgs.Text(), "edited by the user") << "no second build";
}

// DisplayMode=1 in quorvx.ini, read by sxSTART, makes activation fill the report at once, keep the
// height and put focus on Continue.
TEST(ErrorDialog, DisplayModeBuildsTheReportOnActivation) {
  DialogFixture f;
  WriteFile(f.tp.dir / "windows/quorvx.ini", "[ErrorReporting]\r\nDisplayMode=1\r\n");
  f.s.kit.sxSTART();
  ASSERT_TRUE(f.s.kit.Settings().DisplayMode);
  const int height = f.d.Height();
  f.d.Form_Activate();
  EXPECT_EQ(f.d.nsCtrlArgs.Text().rfind("Call Stack:\r\n", 0), 0u);
  EXPECT_EQ(f.d.Height(), height) << "without resizing the dialog";
  EXPECT_TRUE(f.d.nsCtrlContinue.HasFocus());
}

// Copy replaces the clipboard with the report text. Print sends a heading, then each report line
// indented by five blanks, and the empty line after the last CR LF becomes five blanks alone.
TEST(ErrorDialog, CopyAndPrintTheReport) {
  DialogFixture f;
  f.d.nsCtrlArgs.SetText("line 1\r\nline 2\r\n");
  f.ui.clipboard = "old";
  f.d.sxClipBoard.UserClick();
  EXPECT_EQ(f.ui.clipboard, "line 1\r\nline 2\r\n");

  const int32_t events = f.s.kit.EventCount();
  f.d.sxPrint.UserClick();
  EXPECT_EQ(f.ui.printer.calls,
            (std::vector<std::string>{"size 14", "x 4850", "print Quorvex Error", "size 14", "x 0",
                                      "print ", "size 12", "print      line 1\r\n     line 2\r\n     \r\n",
                                      "size 12", "x 0", "print ", "end"}));
  // The print run leaves the kit's event count unchanged and the kit enabled.
  EXPECT_EQ(f.s.kit.EventCount(), events) << "printing enters no trace frames";
  EXPECT_FALSE(f.s.kit.Disabled()) << "restored";

  // A failing printer: the message, and the dialog stays.
  f.ui.printer.fail = true;
  // With a failing printer, one "Printer Error" box appears, the dialog stays loaded and the kit
  // is not left disabled.
  f.d.sxPrint.UserClick();
  ASSERT_EQ(f.ui.boxes.size(), 1u);
  EXPECT_EQ(f.ui.boxes[0].title, "Printer Error");
  EXPECT_FALSE(f.d.Unloaded());
  EXPECT_FALSE(f.s.kit.Disabled());
}

}  // namespace
}  // namespace qv::stayrix
