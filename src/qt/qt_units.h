// Units and text helpers shared by the Qt front-end: twips to pixels at the
// screen's logical DPI, the form font, and conversions between the models'
// UTF-8 strings and Qt's.
#pragma once

#include <QFont>
#include <QString>
#include <string>

namespace qv::qt {

// Logical DPI of the primary screen (96 when no screen is known). With Qt's
// high-DPI scaling this is in device-independent pixels, so a form keeps its
// physical size on a scaled screen.
double LogicalDpi();

// px = round(twips * dpi / 1440); 15 twips per pixel at 96 DPI.
int TwipsToPixels(int twips);
int PixelsToTwips(int px);

// The font every form renders with: a small sans face (8 pt) whose metrics
// are close to the dialog font the layouts were drawn with, so captions fit
// the controls as laid out. Points scale with the DPI like the twips do.
QFont FormFont();

// The caption as shown where no mnemonic is processed: "&&" becomes "&" and
// a single "&" disappears.
QString StripMnemonic(const QString& caption);

inline QString ToQ(const std::string& s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
inline std::string FromQ(const QString& s) { return s.toStdString(); }

}  // namespace qv::qt
