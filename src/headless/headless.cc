#include "headless/headless.h"

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "stayrix/frmSTAYRIX.h"
#include "stayrix/untrapped.h"

namespace qv::headless {

forms::MsgAnswer HeadlessUi::MsgBox(const std::string& text, forms::MsgButtons buttons,
                                    forms::MsgIcon, const std::string& title) {
  std::string flat = text;
  for (char& c : flat)
    if (c == '\r' || c == '\n') c = ' ';
  err_ << title << ": " << flat << std::endl;
  return forms::FirstButton(buttons);
}

void HeadlessUi::ShowModal(forms::Form& form) {
  form.RaiseLoad();
  if (auto* error = dynamic_cast<stayrix::frmSTAYRIX*>(&form)) {
    err_ << error->Caption() << "\n"
         << error->nsCtrlLabel7.Caption() << error->ErrType.Text() << "\n"
         << error->nsCtrlLabel1.Caption() << error->ErrModule.Caption() << "\n"
         << error->nsCtrlLabel2.Caption() << error->ErrProcedure.Caption() << "\n"
         << error->nsCtrlLabel4.Caption() << error->ErrLine.Caption() << "\n"
         << error->nsCtrlLabel5.Caption() << error->ErrNo.Caption() << "\n"
         << error->nsCtrlLabel6.Caption() << error->ErrText.Text() << "\n";
    for (int i = 0; i < error->nsCtrlCalls.ListCount(); ++i) err_ << error->nsCtrlCalls.List(i) << "\n";
    err_ << "Answer: Continue" << std::endl;
    error->nsCtrlContinue.UserClick();
    return;
  }
  form.Unload();
}

void HeadlessUi::Beep() {
  if (isatty(STDERR_FILENO)) err_ << '\a' << std::flush;
}

void HeadlessUi::EndProgram() { std::exit(EXIT_FAILURE); }

int Run(frmScheduleGrid& grid, Services& services, std::ostream& out, const std::atomic<bool>& stop) {
  grid.OnEventStarted = [&](const EventType& e) {
    out << services.Format(e.LastRun, "mm/dd/yyyy hh:mm:ss") << " Event" << e.EventID
        << " started: " << e.Program << (e.CommandLine.empty() ? "" : " ") << e.CommandLine
        << std::endl;
  };
  // The loop calls the window's handlers from outside every procedure: an
  // error they let through (DESIGNMODE traps nothing) ends the program here.
  auto untrapped = [&services](const RuntimeError& e) { stayrix::UntrappedError(services, e); };
  stayrix::CatchUntrapped([&] { grid.RaiseLoad(); }, untrapped);
  while (!stop && !grid.Unloaded()) {
    // Every tick sees a new second of the wall clock.
    if (!services.clock.WaitForNextSecond(stop)) break;
    stayrix::CatchUntrapped([&] { grid.TickTimer.Fire(); }, untrapped);
  }
  return 0;
}

}  // namespace qv::headless
