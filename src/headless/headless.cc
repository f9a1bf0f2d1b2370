#include "headless/headless.h"

#include <time.h>

#include <ostream>
#include <string>

namespace qv::headless {

forms::MsgAnswer HeadlessUi::MsgBox(const std::string& text, forms::MsgButtons buttons,
                                    forms::MsgIcon, const std::string& title) {
  std::string flat = text;
  for (char& c : flat)
    if (c == '\r' || c == '\n') c = ' ';
  err_ << title << ": " << flat << std::endl;
  switch (buttons) {
    case forms::MsgButtons::kAbortRetryIgnore: return forms::MsgAnswer::kAbort;
    case forms::MsgButtons::kYesNo:
    case forms::MsgButtons::kYesNoCancel: return forms::MsgAnswer::kYes;
    case forms::MsgButtons::kRetryCancel: return forms::MsgAnswer::kRetry;
    default: return forms::MsgAnswer::kOK;
  }
}

void HeadlessUi::ShowModal(forms::Form& form) {
  form.RaiseLoad();
  form.Unload();
}

int Run(frmScheduleGrid& grid, Services& services, std::ostream& out, const std::atomic<bool>& stop) {
  grid.OnEventStarted = [&](const EventType& e) {
    out << services.Format(e.LastRun, "mm/dd/yyyy hh:mm:ss") << " Event" << e.EventID
        << " started: " << e.Program << (e.CommandLine.empty() ? "" : " ") << e.CommandLine
        << std::endl;
  };
  grid.RaiseLoad();
  while (!stop && !grid.Unloaded()) {
    // Sleep to just past the next whole second of the wall clock, so every
    // tick sees a new second. A relative sleep follows the wall clock even
    // where it is shifted (a test running the program at another time).
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct timespec wait = {0, 1000000000L - now.tv_nsec + 20 * 1000 * 1000};
    if (wait.tv_nsec >= 1000000000L) wait.tv_sec = 1, wait.tv_nsec -= 1000000000L;
    while (nanosleep(&wait, &wait) != 0 && !stop) {
    }
    if (stop) break;
    grid.TickTimer.Fire();
  }
  return 0;
}

}  // namespace qv::headless
