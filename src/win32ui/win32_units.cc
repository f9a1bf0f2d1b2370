/*
 * Converts text between UTF-8 and UTF-16, converts twips to pixels and back, and measures
 * captions, all through the Windows API. The text conversions make two passes: one call with no
 * buffer to learn the length, then one call to fill a string of that size. The pixel conversions
 * use the display's vertical logical DPI. The DPI and the message font are each worked out once,
 * on first use, in function-local statics, so later changes to the desktop settings go unseen by
 * the process.
 */
#include "win32ui/win32_units.h"

#include <cmath>

namespace qv::win32ui {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first pass only asks for the number of UTF-16 units. Empty input has already returned, so
  // a zero length never reaches the call.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  // Same size-then-fill pattern as Wide, counting UTF-8 bytes this time.
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

int ScreenDpi() {
  // The lambda runs once for the process. A missing screen DC, or a count of zero or less, falls
  // back to 96.
  static const int dpi = [] {
    HDC screen = GetDC(nullptr);
    const int found = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return found > 0 ? found : 96;
  }();
  return dpi;
}

// Rounds to the nearest pixel with lround, so halves go away from zero. At 96 DPI, 1440 twips give
// 96 px and 15 twips give 1 px.
int TwipsToPixels(int twips) { return int(std::lround(twips * double(ScreenDpi()) / 1440.0)); }

// The inverse of TwipsToPixels. At 120 DPI, 10 px give 10 * 1440 / 120 = 120 twips.
int PixelsToTwips(int px) { return int(std::lround(px * 1440.0 / ScreenDpi())); }

HFONT FormFont() {
  static const HFONT font = [] {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT made = nullptr;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      made = CreateFontIndirectW(&metrics.lfMessageFont);
    // The stock font is used when the metrics call fails or the font cannot be created, so the
    // result is never null.
    return made ? made : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }();
  return font;
}

SIZE CaptionExtent(HFONT font, const std::wstring& text) {
  std::wstring shown;
  // Drops each single & and keeps one & from each doubled pair. "Save &As" is measured as "Save
  // As" and "A&&B" as "A&B"; a lone & at the end is dropped.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'&') shown += text[i];
    else if (i + 1 < text.size() && text[i + 1] == L'&') shown += text[++i];
  }
  SIZE size{0, 0};
  HDC dc = GetDC(nullptr);
  // Without a screen DC the size stays 0 by 0.
  if (!dc) return size;
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32W(dc, shown.c_str(), int(shown.size()), &size);
  // The old font goes back into the DC before the DC is released.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size;
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One extra unit leaves room for the NUL that GetWindowTextW writes. The string is then cut to
  // the count the call reports, or to empty when it reports zero or less.
  std::wstring text(size_t(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(size_t(got > 0 ? got : 0));
  return text;
}

}  // namespace qv::win32ui
