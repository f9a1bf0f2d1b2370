// Renders any form model as a Qt window and keeps the two in step: the
// model's changes (caption, sizes, window state, focus, unload) reach the
// window, the user's actions (typing, clicks, resizing, the close box) reach
// the model through the calls logic would use. The keyboard works as in the
// platform's dialogs: Tab visits the controls the user can reach in tab
// order, a group of option buttons is one stop whose arrow keys move and
// select, and the window raises the model's Activate and Deactivate.
#pragma once

#include <functional>
#include <memory>

#include "forms/form.h"

class QWidget;
class QTimer;

namespace qv::qt {

class QtForm {
 public:
  // Builds the window for `form`: a QDialog of fixed size when `modal` (it
  // stays hidden until Show), otherwise a resizable top-level widget. Sets
  // the model's OnChanged handlers and `attached`; `form` must outlive this.
  QtForm(forms::Form& form, bool modal, QWidget* parent = nullptr);
  // Destroys the widgets and detaches the model (OnChanged cleared,
  // `attached` false), which keeps its state.
  ~QtForm();
  QtForm(const QtForm&) = delete;
  QtForm& operator=(const QtForm&) = delete;

  forms::Form& Model() const;
  QWidget* Window() const;
  // The widget rendering `control`, or null for a timer or a control of
  // another form.
  QWidget* WidgetOf(const forms::Control& control) const;
  // The QTimer of a timer control, or null.
  QTimer* TimerOf(const forms::Control& control) const;

  // Raises the model's Load the first time, then shows the window (modal
  // dialogs centred over their parent, unless the form placed itself) and
  // focuses the model's active control, or the first tab stop.
  void Show();

  // Called once when the model unloads, with the window hidden or about to be
  // (the close box's path). It may end an event loop but must not destroy
  // this QtForm, whose window may be inside its own event handler.
  std::function<void()> on_unloaded;

  // The rendering of `form`, or null when it is not rendered.
  static QtForm* Find(const forms::Form& form);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::qt
