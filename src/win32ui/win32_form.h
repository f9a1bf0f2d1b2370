// Renders any form model as a window of the platform's dialog class, with
// standard controls, and keeps the two in step: the model's changes
// (caption, sizes, window state, focus, unload) reach the window, the user's
// actions (typing, clicks, resizing, the close box) reach the model through
// the calls logic would use.
//
// The keyboard is the dialog manager's (IsDialogMessage): the controls are
// created in tab order, so Tab visits them in that order; a group of option
// buttons is one WS_GROUP whose arrow keys move and select; "&" accelerators
// press buttons and move from a label to the control after it; Enter presses
// the default button (DM_SETDEFID) and Esc the cancel button (IDCANCEL).
// Where controls overlap, the later one in tab order takes the clicks and
// is painted on top, as the model stacks them; the focus comes back to the
// control that had it when the window returns from the taskbar or from
// another program.
#pragma once

#include "win32ui/win32_units.h"

#include <functional>
#include <memory>

#include "forms/form.h"

namespace qv::win32ui {

class Win32Form {
 public:
  // Builds the window for `form`: a fixed-size dialog owned by `owner` when
  // `modal` (it stays hidden until Show), otherwise a resizable top-level
  // window. Sets the model's OnChanged handlers and `attached`; `form` must
  // outlive this.
  Win32Form(forms::Form& form, bool modal, HWND owner = nullptr);
  // Destroys the window and detaches the model (OnChanged cleared,
  // `attached` false), which keeps its state. A modal form's owner is
  // enabled again.
  ~Win32Form();
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;

  forms::Form& Model() const;
  HWND Window() const;
  // The window rendering `control`, or null for a timer or a control of
  // another form.
  HWND HandleOf(const forms::Control& control) const;

  // Raises the model's Load the first time, then shows the window (a modal
  // one disables its owner and is centred over it, unless the form placed
  // itself) and focuses the model's active control, or the first tab stop.
  void Show();

  // Called once when the model unloads, with the window already hidden. It
  // may end a message loop but must not destroy this Win32Form, whose window
  // may be inside its own message handler.
  std::function<void()> on_unloaded;

  // The rendering of `form`, or null when it is not rendered.
  static Win32Form* Find(const forms::Form& form);
  // The rendering whose window is `window` or holds it, or null.
  static Win32Form* FromWindow(HWND window);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The window dialogs and message boxes open over: the thread's active
// window, else the shown form window that takes input (while a modal form is
// up its owners do not); null where there is none.
HWND OwnerWindow();

// The cursor every form shows while set (the hourglass of a long task);
// null returns each window to its own.
void SetPointerOverride(HCURSOR cursor);

}  // namespace qv::win32ui
