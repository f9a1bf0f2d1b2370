// Units, text and the font shared by the native Windows front-end: twips to
// pixels at the display's DPI, the desktop's dialog font, and conversions
// between the models' UTF-8 and the wide-character API's UTF-16.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Every file of this front-end sees the Windows API through this header.
// winspool.h's GetPrinter macro would rename forms::Ui::GetPrinter in the
// files that include it and not in the others.
#undef GetPrinter

#include <string>
#include <string_view>

namespace qv::win32ui {

// UTF-8 to UTF-16 and back. Invalid sequences become U+FFFD.
std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The display's logical DPI as this process sees it (96 when unknown).
int ScreenDpi();
// px = round(twips * dpi / 1440); 15 twips per pixel at 96 DPI.
int TwipsToPixels(int twips);
int PixelsToTwips(int px);

// The desktop's message font (the one its dialogs and message boxes use),
// created once for the life of the process. Never null: the stock GUI font
// stands in when the desktop names none.
HFONT FormFont();

// The width and height of `text` in `font` on the screen, in pixels; "&"
// marks are left out as the controls draw them.
SIZE CaptionExtent(HFONT font, const std::wstring& text);

// The text of a window.
std::wstring WindowText(HWND window);

}  // namespace qv::win32ui
