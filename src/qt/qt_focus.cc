#include "qt/qt_focus.h"

#include <QApplication>

namespace qv::qt {
namespace {

// The window a FocusReturn activated last. Activation takes a round trip to
// the window system; until it is done Qt knows no active window.
QPointer<QWidget>& Reactivated() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

QWidget* ActiveWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  QWidget* pending = Reactivated();
  return pending && pending->isVisible() ? pending : nullptr;
}

FocusReturn::FocusReturn() : window_(ActiveWindow()) {
  if (window_) focus_ = window_->focusWidget();
}

FocusReturn::~FocusReturn() {
  if (!window_ || !window_->isVisible() || window_->isMinimized()) return;
  window_->activateWindow();
  Reactivated() = window_;
  // The window keeps its focused control while inactive, and the model may
  // have moved it meanwhile; the one remembered stands in when there is none.
  QWidget* focus = window_->focusWidget();
  if (!focus) focus = focus_;
  if (focus && focus->window() == window_ && focus->isEnabled() && focus->isVisible())
    focus->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace qv::qt
