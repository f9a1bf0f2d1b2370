// The printer of the native front-end, recorded to files as QVSCHED_PRINT_FILE
// asks: the text drawn, where, and on which page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/PrintModule.h"
#include "common/services.h"
#include "forms/common_dialog.h"
#include "platform/platform.h"
#include "runtime/errors.h"
#include "win32ui/win32_ui.h"
#include "win32ui/win32_units.h"

#include <commdlg.h>

namespace qv::win32ui {
namespace {

namespace fs = std::filesystem;

struct Drawn {
  int32_t x, y;
  std::string text;
};

// The text records (EMR_EXTTEXTOUTW) of an enhanced metafile, in order.
std::vector<Drawn> TextOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  std::vector<Drawn> drawn;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const uint32_t type = u32(at), size = u32(at + 4);
    if (size < 8 || at + size > bytes.size()) break;
    if (type == EMR_EXTTEXTOUTW) {
      const size_t text = at + 36;  // the EMRTEXT after bounds, mode and scales
      const uint32_t chars = u32(text + 8), offset = u32(text + 12);
      std::wstring wide(chars, L'\0');
      std::memcpy(wide.data(), bytes.data() + at + offset, chars * 2);
      drawn.push_back({int32_t(u32(text)), int32_t(u32(text + 4)), Narrow(wide)});
    }
    at += size;
  }
  return drawn;
}

TEST(Win32Printing, RecordsTheLinesInOrderPageByPageWithTheTitleCentred) {
  const fs::path dir = fs::temp_directory_path() / "qv-print-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path first = dir / "report.emf";
  SetEnvironmentVariableW(L"QVSCHED_PRINT_FILE", first.wstring().c_str());
  Win32Ui ui;
  forms::CommonDialog dialog;
  ASSERT_TRUE(ui.ShowPrinter(dialog, nullptr)) << "the file stands for the print dialog's OK";
  SetEnvironmentVariableW(L"QVSCHED_PRINT_FILE", nullptr);

  forms::Printer& printer = ui.GetPrinter();
  printer.SetFontSize(14);
  const std::string title = "Quorvex Error";
  const double centred = (printer.ScaleWidth() - printer.TextWidth(title)) / 2;
  printer.SetCurrentX(centred);
  printer.Print(title);
  printer.SetFontSize(12);
  std::string body;
  for (int i = 1; i <= 80; ++i) body += "line " + std::to_string(i) + "\r\n";
  printer.Print(body + "tab\tbed");
  printer.EndDoc();

  const std::vector<Drawn> page1 = TextOf(first), page2 = TextOf(dir / "report-2.emf");
  ASSERT_FALSE(page1.empty());
  ASSERT_FALSE(page2.empty()) << "80 lines of 12 points fill more than one page";
  EXPECT_EQ(page1[0].text, title);
  EXPECT_GT(page1[0].x, 0);
  EXPECT_EQ(page1[1].text, "line 1");
  EXPECT_EQ(page1[1].x, 0) << "each Print starts the next line at the left";
  EXPECT_GT(page1[1].y, page1[0].y);
  // The lines go on where the first page ends, from the top of the next.
  std::vector<std::string> lines;
  for (const auto* page : {&page1, &page2})
    for (const Drawn& d : *page)
      if (d.text.starts_with("line ")) lines.push_back(d.text);
  ASSERT_EQ(lines.size(), 80u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "line " + std::to_string(i + 1));
  EXPECT_LT(page2[0].y, page1[1].y + 1);
  // A tab moves to the next stop rather than being drawn.
  EXPECT_EQ(page2.back().text.find('\t'), std::string::npos);
  fs::remove_all(dir);
}

TEST(Win32Printing, WithoutAPrinterPrintingFailsAsAMissingPrinterDoes) {
  PRINTDLGW query{};
  query.lStructSize = sizeof query;
  query.Flags = PD_RETURNDEFAULT;
  if (PrintDlgW(&query)) {
    if (query.hDevMode) GlobalFree(query.hDevMode);
    if (query.hDevNames) GlobalFree(query.hDevNames);
    GTEST_SKIP() << "this system has a default printer";
  }
  // Nothing is printed, and the printing code gets error 482 to report.
  Win32Ui ui;
  try {
    ui.GetPrinter().Print("x");
    ADD_FAILURE() << "printed without a printer";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 482);
  }
}

// Closes the note the system's print dialog shows where it has no printer
// to offer ("no printers are installed"), as the user would.
void CloseTheSystemsNote() {
  SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
          wchar_t name[16] = L"";
          GetClassNameW(window, name, 16);
          if (std::wstring(name) == L"#32770" && IsWindowVisible(window))
            PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
          return TRUE;
        },
        0);
    KillTimer(nullptr, id);
  });
}

// The message boxes, recorded instead of shown.
class RecordingUi : public Win32Ui {
 public:
  forms::MsgAnswer MsgBox(const std::string& text, forms::MsgButtons, forms::MsgIcon,
                          const std::string& title) override {
    boxes.push_back(title + ": " + text);
    return forms::MsgAnswer::kOK;
  }
  std::vector<std::string> boxes;
};

// The error dialog's Print (PrintString) through the system's print dialog,
// with no printer installed: the user hears of it in our Printer Error
// message rather than nothing at all.
TEST(Win32Printing, WithoutAPrinterThePrintDialogEndsInThePrinterErrorMessage) {
  PRINTDLGW query{};
  query.lStructSize = sizeof query;
  query.Flags = PD_RETURNDEFAULT;
  if (PrintDlgW(&query)) {
    if (query.hDevMode) GlobalFree(query.hDevMode);
    if (query.hDevNames) GlobalFree(query.hDevNames);
    GTEST_SKIP() << "this system has a default printer";
  }
  const fs::path dir = fs::temp_directory_path() / "qv-print-error-test";
  fs::create_directories(dir / "windows");
  auto platform = platform::MakeSystemPlatform(
      platform::PlatformOptions{(dir / "windows").string(), (dir / "qvsched").string()});
  auto clock = platform::MakeSystemClock();
  RecordingUi ui;
  Services services(*platform, *clock, ui);
  forms::CommonDialog dialog;
  CloseTheSystemsNote();
  PrintString(services, dialog, "the report\r\n", Text("Quorvex Error"));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].starts_with("Printer Error: There was an error attempting to print"))
      << ui.boxes[0];
  EXPECT_TRUE(ui.boxes[0].ends_with("Error Number: 482")) << ui.boxes[0];
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qv::win32ui
