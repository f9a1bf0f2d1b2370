// One control model rendered as a standard window control of the platform
// (BUTTON, EDIT, LISTBOX, STATIC) or as a window timer, kept in step both
// ways: the model's changes are mirrored into the control, the user's
// actions (the control's notifications) reach the model through the calls
// logic would use.
#pragma once

#include "win32ui/win32_units.h"

#include <utility>

#include "forms/controls.h"
#include "forms/mirroring.h"
#include "runtime/errors.h"
#include "stayrix/untrapped.h"

namespace qv::win32ui {

// The last resort of the native front-end: the runtime's message box over
// the active window, titled with the program's name, then the end of the
// program with status 1.
[[noreturn]] void UntrappedError(const RuntimeError& error);

// The window procedures call the models' handlers (clicks, ticks, resizes,
// the close box) only through this: a run-time error that no procedure
// trapped (DESIGNMODE traps nothing) must not unwind through the system's
// message dispatch, which is not built for exceptions.
template <typename F>
void CallModel(F&& f) {
  stayrix::CatchUntrapped(std::forward<F>(f), [](const RuntimeError& e) { UntrappedError(e); });
}

// Shared by the views of one form: the controls' notifications do not reach
// the model while it is mirrored into them.
using forms::Mirroring;
using forms::SyncGuard;

class ControlView {
 public:
  // Creates the control for `model` as a child of the form's window `form`
  // with the command identifier `id` (a timer uses it as its timer id).
  // `starts_group` gives it WS_GROUP: the dialog manager's arrow keys stay
  // inside a group. `guard` must outlive the view.
  ControlView(forms::Control& model, HWND form, int id, bool starts_group, SyncGuard& guard);
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  forms::Control& Model() const { return model_; }
  // Null for a timer.
  HWND Handle() const { return handle_; }
  int Id() const { return id_; }
  // Whether the kind of control can hold the keyboard focus.
  bool TakesFocus() const;

  // Mirrors one property of the model into the control.
  void Apply(forms::Property p);
  void ApplyAll();
  void StopTimer();

  // A notification of the control (WM_COMMAND's code) or, for a timer, its
  // WM_TIMER.
  void OnCommand(int code);
  void OnTimer();

 private:
  void Create(bool starts_group);
  void ApplyCaption();
  // Places the control on the model's box, in the form's client area (a
  // frame's controls are positioned inside it).
  void ApplyGeometry();
  void ApplyText();
  void ApplyValue();
  void ApplyItems();
  void ApplySelection();
  void ApplyTimer();
  // After forwarding a user action the model may have refused or changed it
  // (a handler resetting a value): the control shows what the model holds.
  void Resync(forms::Property p);

  forms::Control& model_;
  HWND form_;
  int id_;
  SyncGuard& guard_;
  HWND handle_ = nullptr;
};

}  // namespace qv::win32ui
