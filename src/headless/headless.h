// The scheduler without a window, for machines without a display and for
// services: message boxes go to standard error and take their first button,
// every start is reported on standard output, and a plain loop delivers the
// one-second ticks.
#pragma once

#include <atomic>
#include <iosfwd>

#include "forms/form.h"
#include "forms/ui.h"
#include "schedule/frmScheduleGrid.h"

namespace qv::headless {

class HeadlessUi : public forms::Ui {
 public:
  explicit HeadlessUi(std::ostream& err) : err_(err) {}
  // Writes the title and text; answers the first button.
  forms::MsgAnswer MsgBox(const std::string& text, forms::MsgButtons buttons, forms::MsgIcon icon,
                          const std::string& title) override;
  // Nobody can answer a form: it is loaded and unloaded at once, as a cancel.
  // The error dialog is written out instead (its fields, the call list and
  // the answer Continue), and the error handler goes on to log the error.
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

// Loads the main window and runs its timer at every whole second of the wall
// clock until `stop` becomes true or the window unloads. Each start is
// written to `out` with the time, the event number, the program and the
// command line. Returns the program's exit status. A run-time error that
// no procedure trapped shows the runtime's message on standard error and
// ends the program with status 1.
int Run(frmScheduleGrid& grid, Services& services, std::ostream& out, const std::atomic<bool>& stop);

}  // namespace qv::headless
