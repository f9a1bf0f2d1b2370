// A Ui for tests: message boxes are answered from a queue and recorded,
// modal forms run a script and unload.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "forms/ui.h"

namespace qv::testing {

struct ShownBox {
  std::string text;
  forms::MsgButtons buttons;
  forms::MsgIcon icon;
  std::string title;
};

class ScriptedUi : public forms::Ui {
 public:
  std::vector<ShownBox> boxes;
  // Answers for the next boxes, in order; an empty queue answers the first button.
  std::deque<forms::MsgAnswer> answers;
  // Runs inside each box before it is answered (a box holds the tick).
  std::function<void(const ShownBox&)> on_box;
  // Runs inside each modal form; the form unloads afterwards if it has not.
  std::function<void(forms::Form&)> on_modal;
  std::vector<std::string> modal_forms;

  forms::MsgAnswer MsgBox(const std::string& text, forms::MsgButtons buttons, forms::MsgIcon icon,
                          const std::string& title) override {
    boxes.push_back({text, buttons, icon, title});
    if (on_box) on_box(boxes.back());
    if (!answers.empty()) {
      forms::MsgAnswer a = answers.front();
      answers.pop_front();
      return a;
    }
    switch (buttons) {
      case forms::MsgButtons::kAbortRetryIgnore: return forms::MsgAnswer::kAbort;
      case forms::MsgButtons::kYesNo:
      case forms::MsgButtons::kYesNoCancel: return forms::MsgAnswer::kYes;
      case forms::MsgButtons::kRetryCancel: return forms::MsgAnswer::kRetry;
      default: return forms::MsgAnswer::kOK;
    }
  }
  void ShowModal(forms::Form& form) override {
    modal_forms.push_back(form.Name());
    form.RaiseLoad();
    if (on_modal) on_modal(form);
    form.Unload();
  }
  void SetMousePointer(forms::MousePointer) override {}
  void DoEvents() override {}
};

}  // namespace qv::testing
