// The print dialog, the printer, the clipboard, the error sound and the
// screen of the Qt front-end.
//
// Printing goes to one application-wide QPrinter, as the platform's printer
// object: the print dialog configures it, and the printing code draws on it
// line by line in twips and points. Setting QVSCHED_PRINT_FILE to a path
// skips the dialog and prints into that PDF file (tests, and machines where
// a document is wanted instead of paper).
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "qt/qt_focus.h"
#include "qt/qt_form.h"
#include "qt/qt_ui.h"
#include "qt/qt_units.h"
#include "runtime/errors.h"

namespace qv::qt {
namespace {

constexpr double kTwipsPerInch = 1440;

class QtPrinter final : public forms::Printer {
 public:
  QPrinter& Device() {
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
  }

  void SetFontSize(double points) override { points_ = points; }

  double ScaleWidth() override { return ToTwips(Device().width()); }

  double TextWidth(const std::string& text) override {
    const QFontMetricsF metrics(Font(), &Device());
    return ToTwips(metrics.horizontalAdvance(ToQ(text)));
  }

  void SetCurrentX(double twips) override { x_ = twips; }

  void Print(const std::string& text) override {
    QPainter& painter = Painter();
    painter.setFont(Font());
    const QFontMetricsF metrics(painter.font(), &Device());
    const double page_height = Device().height();
    for (const QString& piece : NormaliseLineBreaks(text).split(u'\n')) {
      // Pages follow one another as the lines fill them.
      if (y_ > 0 && y_ + metrics.height() > page_height) {
        if (!Device().newPage()) Fail();
        y_ = 0;
      }
      painter.drawText(QPointF(ToDevice(x_), y_ + metrics.ascent()), piece);
      y_ += metrics.lineSpacing();
      x_ = 0;
    }
  }

  void EndDoc() override {
    if (painter_) {
      const bool ended = painter_->end();
      painter_.reset();
      if (!ended || Device().printerState() == QPrinter::Error) Fail();
    }
    Reset();
  }

 private:
  [[noreturn]] void Fail() {
    if (painter_) painter_->end();
    painter_.reset();
    Reset();
    Raise(kErrPrinter);
  }
  void Reset() {
    x_ = 0;
    y_ = 0;
  }
  QPainter& Painter() {
    if (!painter_) {
      painter_ = std::make_unique<QPainter>();
      if (!painter_->begin(&Device())) Fail();
      y_ = 0;
    }
    return *painter_;
  }
  // The printer's default face; only the size changes.
  QFont Font() const {
    QFont font;
    font.setPointSizeF(points_);
    return font;
  }
  double ToTwips(double device) { return device * kTwipsPerInch / Device().resolution(); }
  double ToDevice(double twips) { return twips * Device().resolution() / kTwipsPerInch; }

  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  double points_ = 12;
  double x_ = 0;  // twips
  double y_ = 0;  // device pixels from the top of the page
};

// Never destroyed: a QPrinter must not outlive the application object, and
// the process ends without tearing either down in order.
QtPrinter& ThePrinter() {
  static QtPrinter* printer = new QtPrinter;
  return *printer;
}

}  // namespace

bool QtUi::ShowPrinter(forms::CommonDialog&, forms::Form* owner) {
  QPrinter& printer = ThePrinter().Device();
  if (const char* file = std::getenv("QVSCHED_PRINT_FILE"); file && *file) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromLocal8Bit(file));
    return true;
  }
  QWidget* parent = ActiveWindow();
  if (owner) {
    if (QtForm* rendered = QtForm::Find(*owner)) parent = rendered->Window();
  }
  FocusReturn focus_back;
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

forms::Printer& QtUi::GetPrinter() { return ThePrinter(); }

void QtUi::ClipboardClear() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear();
}

void QtUi::ClipboardSetText(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQ(text));
}

void QtUi::Beep() { QApplication::beep(); }

std::optional<forms::ScreenInfo> QtUi::Screen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  forms::ScreenInfo info;
  info.width = screen->geometry().width();
  info.height = screen->geometry().height();
  const int twips = static_cast<int>(std::lround(kTwipsPerInch / LogicalDpi()));
  info.twips_per_pixel_x = info.twips_per_pixel_y = twips > 0 ? twips : 15;
  // A depth of 32 bits carries 24 bits of colour.
  info.colours = int64_t{1} << std::min(screen->depth(), 24);
  return info;
}

void QtUi::EndProgram() {
  // No further procedure may run: leave now rather than through the event
  // loop, where closing the main window would ask its own questions.
  std::exit(EXIT_FAILURE);
}

}  // namespace qv::qt
