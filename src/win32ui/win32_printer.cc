// The print dialog, the printer, the clipboard, the error sound and the
// screen of the native front-end.
//
// Printing goes to one printer object for the program, as the platform's
// printer object: the print dialog chooses the printer, and the printing
// code draws on it line by line in twips and points. Setting
// QVSCHED_PRINT_FILE to a path skips the dialog and records the pages as
// enhanced metafiles instead (tests, and machines without a printer): the
// first page at that path, each further page beside it with its number
// ("report.emf", "report-2.emf", ...), Letter-sized at the default
// printer's resolution, or the screen's where there is no printer.
#include "win32ui/win32_units.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "win32ui/win32_form.h"
#include "win32ui/win32_ui.h"

namespace qv::win32ui {
namespace {

constexpr double kTwipsPerInch = 1440;

// The default printer's device context, or null where there is none.
HDC DefaultPrinterDC() {
  PRINTDLGW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  if (!PrintDlgW(&dialog)) return nullptr;
  if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
  if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
  return dialog.hDC;
}

// "folder\report.emf" and 3 make "folder\report-3.emf".
std::wstring PagePath(const std::wstring& first, int page) {
  if (page == 1) return first;
  const size_t slash = first.find_last_of(L"\\/");
  const size_t dot = first.rfind(L'.');
  const size_t at = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)
                        ? dot
                        : first.size();
  return first.substr(0, at) + L"-" + std::to_wstring(page) + first.substr(at);
}

class Win32Printer final : public forms::Printer {
 public:
  // The printer the print dialog returned; this object owns `dc`.
  void UsePrinter(HDC dc) {
    Close();
    chosen_ = dc;
    file_.clear();
  }
  void UseFile(std::wstring path) {
    Close();
    file_ = std::move(path);
  }

  void SetFontSize(double points) override { points_ = points; }
  double ScaleWidth() override {
    Begin();
    return width_ * kTwipsPerInch / dpi_x_;
  }
  double TextWidth(const std::string& text) override {
    Begin();
    const std::wstring wide = Wide(text);
    SIZE size{0, 0};
    WithFont([&] { GetTextExtentPoint32W(dc_, wide.c_str(), int(wide.size()), &size); });
    return size.cx * kTwipsPerInch / dpi_x_;
  }
  void SetCurrentX(double twips) override { x_ = twips; }

  void Print(const std::string& text) override {
    Begin();
    WithFont([&] {
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc_, &metrics);
      const int line = metrics.tmHeight + metrics.tmExternalLeading;
      for (const std::wstring& piece : Lines(Wide(text))) {
        // Pages follow one another as the lines fill them.
        if (y_ > 0 && y_ + line > height_) NextPage();
        const int x = int(x_ * dpi_x_ / kTwipsPerInch);
        // Tabs go to the platform's default stops, eight average characters apart.
        if (!piece.empty() && !TabbedTextOutW(dc_, x, y_, piece.c_str(), int(piece.size()), 0, nullptr, x))
          Fail();
        y_ += line;
        x_ = 0;
      }
    });
  }

  void EndDoc() override {
    if (!dc_) return Reset();
    bool ended = true;
    if (file_.empty()) {
      ended = EndPage(dc_) > 0 && ::EndDoc(dc_) > 0;
      DeleteDC(dc_);
    } else {
      ended = ClosePage();
    }
    dc_ = nullptr;
    Reset();
    if (!ended) Raise(kErrPrinter);
  }

 private:
  // "\r\n" and a lone "\r" or "\n" start new lines.
  static std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == L'\r' || text[i] == L'\n') {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        lines.emplace_back();
      } else {
        lines.back() += text[i];
      }
    }
    return lines;
  }

  // Starts the document and its first page, once per document.
  void Begin() {
    if (dc_) return;
    page_ = 1;
    y_ = 0;
    if (!file_.empty()) return OpenPage();
    dc_ = chosen_ ? chosen_ : DefaultPrinterDC();
    chosen_ = nullptr;
    if (!dc_) Raise(kErrPrinter);
    dpi_x_ = GetDeviceCaps(dc_, LOGPIXELSX);
    dpi_y_ = GetDeviceCaps(dc_, LOGPIXELSY);
    width_ = GetDeviceCaps(dc_, HORZRES);
    height_ = GetDeviceCaps(dc_, VERTRES);
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = L"qvsched";
    if (StartDocW(dc_, &doc) <= 0 || StartPage(dc_) <= 0) Fail();
  }

  void NextPage() {
    if (file_.empty()) {
      if (EndPage(dc_) <= 0 || StartPage(dc_) <= 0) Fail();
    } else {
      if (!ClosePage()) Fail();
      ++page_;
      OpenPage();
    }
    y_ = 0;
  }

  // A Letter page recorded against the default printer, or the screen.
  void OpenPage() {
    HDC reference = DefaultPrinterDC();
    HDC screen = reference ? nullptr : GetDC(nullptr);
    HDC ref = reference ? reference : screen;
    dpi_x_ = GetDeviceCaps(ref, LOGPIXELSX);
    dpi_y_ = GetDeviceCaps(ref, LOGPIXELSY);
    width_ = int(8.5 * dpi_x_);
    height_ = 11 * dpi_y_;
    const RECT frame{0, 0, 21590, 27940};  // Letter, in 0.01 mm
    dc_ = CreateEnhMetaFileW(ref, PagePath(file_, page_).c_str(), &frame, L"qvsched\0page\0");
    if (reference) DeleteDC(reference);
    if (screen) ReleaseDC(nullptr, screen);
    if (!dc_) Fail();
    SetBkMode(dc_, TRANSPARENT);
  }

  bool ClosePage() {
    HENHMETAFILE page = CloseEnhMetaFile(dc_);
    dc_ = nullptr;
    if (!page) return false;
    DeleteEnhMetaFile(page);
    return true;
  }

  template <class F>
  void WithFont(F&& draw) {
    LOGFONTW face{};
    GetObjectW(FormFont(), sizeof face, &face);
    LOGFONTW font{};
    font.lfHeight = -int(points_ * dpi_y_ / 72.0 + 0.5);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    std::copy(std::begin(face.lfFaceName), std::end(face.lfFaceName), font.lfFaceName);
    HFONT made = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(dc_, made);
    draw();
    SelectObject(dc_, old);
    DeleteObject(made);
  }

  [[noreturn]] void Fail() {
    Close();
    Raise(kErrPrinter);
  }
  // Abandons a document in progress.
  void Close() {
    if (dc_) {
      if (file_.empty()) {
        AbortDoc(dc_);
        DeleteDC(dc_);
      } else {
        ClosePage();
      }
    }
    dc_ = nullptr;
    Reset();
  }
  void Reset() {
    x_ = 0;
    y_ = 0;
  }

  HDC chosen_ = nullptr;  // from the print dialog, until a document starts on it
  HDC dc_ = nullptr;      // the document's
  std::wstring file_;     // the first page's file, when recording
  int page_ = 1;
  int dpi_x_ = 96, dpi_y_ = 96, width_ = 0, height_ = 0;  // the page, in device units
  double points_ = 12;
  double x_ = 0;  // twips
  int y_ = 0;     // device units from the top of the page
};

Win32Printer& ThePrinter() {
  static Win32Printer printer;
  return printer;
}

}  // namespace

bool Win32Ui::ShowPrinter(forms::CommonDialog&, forms::Form* owner) {
  if (const wchar_t* file = _wgetenv(L"QVSCHED_PRINT_FILE"); file && *file) {
    ThePrinter().UseFile(file);
    return true;
  }
  PRINTDLGW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = OwnerWindow();
  if (owner) {
    if (Win32Form* rendered = Win32Form::Find(*owner)) dialog.hwndOwner = rendered->Window();
  }
  dialog.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE;
  const BOOL confirmed = PrintDlgW(&dialog);
  // No extended error is the user's cancel; any other is a dialog that
  // could not offer a printer (none installed, a driver that failed), which
  // the printing code reports as the printer error it is.
  const DWORD failure = confirmed ? 0 : CommDlgExtendedError();
  if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
  if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
  if (confirmed && dialog.hDC) {
    ThePrinter().UsePrinter(dialog.hDC);
    return true;
  }
  if (confirmed || failure != 0) Raise(kErrPrinter);
  return false;
}

forms::Printer& Win32Ui::GetPrinter() { return ThePrinter(); }

void Win32Ui::ClipboardClear() {
  if (!OpenClipboard(OwnerWindow())) return;
  EmptyClipboard();
  CloseClipboard();
}

void Win32Ui::ClipboardSetText(const std::string& text) {
  const std::wstring wide = Wide(text);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  if (!memory) return;
  auto* copy = static_cast<wchar_t*>(GlobalLock(memory));
  std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, copy);
  GlobalUnlock(memory);
  if (!OpenClipboard(OwnerWindow())) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  // The clipboard owns the memory once it takes it.
  if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  CloseClipboard();
}

void Win32Ui::Beep() { MessageBeep(MB_OK); }

std::optional<forms::ScreenInfo> Win32Ui::Screen() {
  forms::ScreenInfo info;
  info.width = GetSystemMetrics(SM_CXSCREEN);
  info.height = GetSystemMetrics(SM_CYSCREEN);
  if (info.width <= 0 || info.height <= 0) return std::nullopt;
  const int twips = int(kTwipsPerInch / ScreenDpi() + 0.5);
  info.twips_per_pixel_x = info.twips_per_pixel_y = twips > 0 ? twips : 15;
  HDC screen = GetDC(nullptr);
  const int depth = screen ? GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES) : 24;
  if (screen) ReleaseDC(nullptr, screen);
  // A depth of 32 bits carries 24 bits of colour.
  info.colours = int64_t{1} << std::clamp(depth, 1, 24);
  return info;
}

void Win32Ui::EndProgram() {
  // No further procedure may run: leave now rather than through the message
  // loop, where closing the main window would ask its own questions.
  std::exit(EXIT_FAILURE);
}

}  // namespace qv::win32ui
