// The user-interface services that logic asks for: message boxes, modal
// forms, the mouse pointer and letting pending events run. The Qt front-end,
// the headless front-end and the tests' scripted Ui implement it.
#pragma once

#include <string>

#include "forms/form.h"

namespace qv::forms {

enum class MsgButtons { kOK, kOKCancel, kAbortRetryIgnore, kYesNoCancel, kYesNo, kRetryCancel };
enum class MsgIcon { kNone, kCritical, kQuestion, kExclamation, kInformation };
// The platform's answer numbers.
enum class MsgAnswer { kOK = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };
enum class MousePointer { kDefault, kArrowHourglass, kHourglass };

class Ui {
 public:
  virtual ~Ui() = default;

  // Shows a modal message box and returns the button chosen.
  virtual MsgAnswer MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                           const std::string& title) = 0;
  // Shows `form` modally over the current window; returns when it unloads.
  virtual void ShowModal(Form& form) = 0;
  virtual void SetMousePointer(MousePointer pointer) = 0;
  // Lets pending window events (timers, clicks) run, then returns.
  virtual void DoEvents() = 0;
};

}  // namespace qv::forms
