// One control model rendered as a Qt widget (or a QTimer), kept in step both
// ways: the model's changes are mirrored into the widget, the user's actions
// are forwarded to the model through the same calls logic would use.
#pragma once

#include <QString>

#include <utility>

#include "forms/controls.h"
#include "forms/mirroring.h"
#include "runtime/errors.h"
#include "stayrix/untrapped.h"

class QWidget;
class QTimer;

namespace qv::qt {

// The last resort of the Qt front-end: the runtime's message box over the
// active window, titled with the application's name, then the end of the
// program with status 1.
[[noreturn]] void UntrappedError(const RuntimeError& error);

// Qt calls the models' handlers (clicks, ticks, resizes, the close box) only
// through this. A run-time error that no procedure trapped (DESIGNMODE traps
// nothing) must not unwind through Qt's event loop: it ends the program here.
template <typename F>
void CallModel(F&& f) {
  stayrix::CatchUntrapped(std::forward<F>(f), [](const RuntimeError& e) { UntrappedError(e); });
}

// Shared by all the views of one form: the widgets' signals do not reach the
// model while it is mirrored into them.
using forms::Mirroring;
using forms::SyncGuard;

class ControlView {
 public:
  // Creates the widget for `model` as a child of `parent` (the window, or the
  // group box of the control's frame); timers get a QTimer owned by `parent`.
  // `guard` must outlive the view.
  ControlView(forms::Control& model, QWidget* parent, SyncGuard& guard);
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  forms::Control& Model() const { return model_; }
  // Null for a timer.
  QWidget* Widget() const { return widget_; }
  // Null unless the control is a timer.
  QTimer* Timer() const { return timer_; }
  // Whether the kind of control can hold the keyboard focus.
  bool TakesFocus() const;

  // Mirrors one property of the model into the widget.
  void Apply(forms::Property p);
  void ApplyAll();
  void StopTimer();

  // A label's "&" focuses its buddy; without one the accelerator is only
  // drawn as the platform draws it.
  void SetBuddy(QWidget* buddy);

 private:
  void Build(QWidget* parent);
  void Wire();
  void ApplyCaption();
  // Places the widget on the model's box; check boxes and option buttons
  // grow (right and down) to show their box and caption whole.
  void ApplyGeometry();
  // A label's one-line caption shrinks to fit its box.
  void FitCaption();
  void ApplyItems();
  void ApplySelection();
  void ApplyTimer();
  // After forwarding a user action the model may have refused or changed it
  // (a handler resetting a value); the widget shows what the model holds.
  void Resync(forms::Property p);

  forms::Control& model_;
  SyncGuard& guard_;
  QWidget* widget_ = nullptr;
  QTimer* timer_ = nullptr;
  bool has_buddy_ = false;
};

}  // namespace qv::qt
