// A Ui for tests: message boxes are answered from a queue and recorded,
// modal forms run a script and unload.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forms/ui.h"
#include "runtime/errors.h"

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
    return forms::FirstButton(buttons);
  }
  void ShowModal(forms::Form& form) override {
    modal_forms.push_back(form.Name());
    form.RaiseLoad();
    if (on_modal) on_modal(form);
    form.Unload();
  }
  void SetMousePointer(forms::MousePointer) override {}

  // Letting events run. A blocking wait is counted apart from DoEvents, so a
  // test can tell waiting from polling; both run `arriving`, the events that
  // come in meanwhile (the click that closes a dialog).
  int do_events = 0;
  std::vector<int> waits;  // the bound of each WaitForEvents, in milliseconds
  std::function<void()> arriving;
  void DoEvents() override {
    ++do_events;
    if (arriving) arriving();
  }
  void WaitForEvents(int max_ms) override {
    waits.push_back(max_ms);
    if (arriving) arriving();
  }

  // ---- File and folder dialogs ----
  // Answers for the next file-open dialogs: a file name confirms, nothing cancels.
  std::deque<std::optional<std::string>> open_answers;
  // Answers for the next folder browses: the folder chosen, "" for a cancel.
  std::deque<std::string> folder_answers;
  struct Browse {
    std::string default_folder, prompt;
  };
  std::vector<Browse> browses;
  std::vector<forms::CommonDialog> opens;  // the dialog's settings as shown

  void ShowOpen(forms::CommonDialog& dialog, forms::Form*) override {
    opens.push_back(dialog);
    std::optional<std::string> answer;
    if (!open_answers.empty()) {
      answer = open_answers.front();
      open_answers.pop_front();
    }
    if (answer) {
      dialog.FileName = *answer;
      return;
    }
    forms::Ui::ShowOpen(dialog, nullptr);  // a cancel
  }
  std::string BrowseForFolder(const std::string& default_folder, const std::string& prompt,
                              forms::Form*) override {
    browses.push_back({default_folder, prompt});
    if (folder_answers.empty()) return "";
    std::string answer = folder_answers.front();
    folder_answers.pop_front();
    return answer;
  }

  // ---- Printer and clipboard ----
  // What the printing code did, one entry per call ("size 14", "x 100", "print text", "end").
  struct RecordingPrinter : forms::Printer {
    std::vector<std::string> calls;
    bool fail = false;  // every operation raises 482 (no printer)
    double page_width = 11520;  // 8 inches
    double font = 12;
    void Check() {
      if (fail) qv::Raise(482);
    }
    void SetFontSize(double points) override {
      Check();
      font = points;
      calls.push_back("size " + std::to_string(static_cast<int>(points)));
    }
    double ScaleWidth() override {
      Check();
      return page_width;
    }
    double TextWidth(const std::string& text) override {
      Check();
      return static_cast<double>(text.size()) * font * 10;  // a fixed-pitch stand-in
    }
    void SetCurrentX(double twips) override {
      Check();
      calls.push_back("x " + std::to_string(static_cast<long>(twips)));
    }
    void Print(const std::string& text) override {
      Check();
      calls.push_back("print " + text);
    }
    void EndDoc() override {
      Check();
      calls.push_back("end");
    }
  } printer;
  bool printer_dialog_answer = true;
  int printer_dialogs = 0;
  std::string clipboard;

  bool ShowPrinter(forms::CommonDialog&, forms::Form*) override {
    ++printer_dialogs;
    return printer_dialog_answer;
  }
  forms::Printer& GetPrinter() override { return printer; }
  void ClipboardClear() override { clipboard.clear(); }
  void ClipboardSetText(const std::string& text) override { clipboard = text; }
};

}  // namespace qv::testing
