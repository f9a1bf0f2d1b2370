// The front-end without a screen, for machines without a display and for
// services: forms are written out as text, message boxes go to standard
// error and take their first button, and a plain loop delivers the timers'
// ticks at every second of the wall clock. It knows no particular form.
#pragma once

#include <atomic>
#include <iosfwd>

#include "common/services.h"
#include "forms/form.h"
#include "forms/ui.h"

namespace qv::headless {

class HeadlessUi : public forms::Ui {
 public:
  explicit HeadlessUi(std::ostream& err) : err_(err) {}
  // Writes the title and text; answers the first button.
  forms::MsgAnswer MsgBox(const std::string& text, forms::MsgButtons buttons, forms::MsgIcon icon,
                          const std::string& title) override;
  // Nobody can answer a form: it is loaded, written out (see FormText), and
  // answered with its unattended answer, whose caption follows "Answer: ";
  // a form without one is closed unanswered, as a cancel. Returns once the
  // form has unloaded.
  void ShowModal(forms::Form& form) override;
  void SetMousePointer(forms::MousePointer) override {}
  // No events arrive while the headless loop waits: DoEvents has nothing to
  // run, and WaitForEvents keeps the default, a sleep.
  void DoEvents() override {}
  // A bell, only when standard error is a terminal: a log must not collect them.
  void Beep() override;
  // Ends the process with status 1.
  void EndProgram() override;

 private:
  std::ostream& err_;
};

// Loads `form` and, at every whole second of the wall clock (the clock of
// `services`), fires each of its enabled timers whose interval has passed,
// until `stop` becomes true or the form unloads. Returns the program's exit
// status. A run-time error that no procedure trapped shows the runtime's
// message on standard error and ends the program with status 1.
int Run(forms::Form& form, Services& services, const std::atomic<bool>& stop);

}  // namespace qv::headless
