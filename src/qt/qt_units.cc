#include "qt/qt_units.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace qv::qt {

double LogicalDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 0.0;
  return dpi > 0 ? dpi : 96.0;
}

int TwipsToPixels(int twips) { return int(std::lround(twips * LogicalDpi() / 1440.0)); }

int PixelsToTwips(int px) { return int(std::lround(px * 1440.0 / LogicalDpi())); }

QFont FormFont() {
  // Liberation Sans has the widths of the common Windows sans faces; the
  // style hint picks another sans face where it is missing.
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

QString StripMnemonic(const QString& caption) {
  QString out;
  out.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] != u'&') {
      out += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == u'&') {
      out += u'&';
      ++i;
    }
  }
  return out;
}

}  // namespace qv::qt
