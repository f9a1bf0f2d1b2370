// The window a modal window opens over, and handing the keyboard focus back
// to it when the modal window closes.
#pragma once

#include <QPointer>
#include <QWidget>

namespace qv::qt {

// The active modal window, else the active window. Right after a modal window
// has closed, the window the focus is being handed back to counts as active
// although the window system has not yet said so.
QWidget* ActiveWindow();

// Where a window manager runs, it activates the owner again when a modal
// window closes. Without one (kiosk sessions, a bare X server) nobody does:
// the focus goes nowhere and keys reach no window. Made before a modal window
// opens, a FocusReturn remembers the active window; when it is destroyed,
// after the modal window has gone, it activates that window again and gives
// the focus to its focused control.
class FocusReturn {
 public:
  FocusReturn();
  ~FocusReturn();
  FocusReturn(const FocusReturn&) = delete;
  FocusReturn& operator=(const FocusReturn&) = delete;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> focus_;
};

}  // namespace qv::qt
