#include "headless/headless.h"

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "headless/form_text.h"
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
  err_ << FormText(form);
  if (forms::CommandButton* answer = form.unattended_answer) {
    err_ << "Answer: " << WithoutAccelerators(answer->Caption()) << std::endl;
    answer->UserClick();
  } else {
    err_ << "Closed unanswered" << std::endl;
  }
  // A modal show returns only once its form is gone.
  form.Unload();
}

void HeadlessUi::Beep() {
  if (isatty(STDERR_FILENO)) err_ << '\a' << std::flush;
}

void HeadlessUi::EndProgram() { std::exit(EXIT_FAILURE); }

namespace {

constexpr int kTickMs = 1000;

// Fires the timers of `form` whose interval has passed by this tick. A
// timer counts its time only while enabled, and starts counting afresh once
// it has fired or been switched off, as a window's timer does.
void FireDueTimers(forms::Form& form, std::map<forms::Timer*, int>& waited) {
  for (forms::Control* c : form.Controls()) {
    if (c->Kind() != forms::ControlKind::kTimer || form.Unloaded()) continue;
    auto* timer = static_cast<forms::Timer*>(c);
    int& ms = waited[timer];
    if (!timer->TimerEnabled() || timer->Interval() <= 0) {
      ms = 0;
      continue;
    }
    ms += kTickMs;
    if (ms < timer->Interval()) continue;
    ms = 0;
    timer->Fire();
  }
}

// A burst of starts, or a load of a large schedule, leaves its freed
// memory in the allocator's free lists, where the resident size of a
// program that runs for months keeps it. Once a tick has left clearly more
// free memory than the last return did, it is given back to the system.
class FreedMemory {
 public:
  void GiveBack() {
#if defined(__GLIBC__)
    const size_t free_bytes = mallinfo2().fordblks;
    if (free_bytes < baseline_) baseline_ = free_bytes;
    if (free_bytes - baseline_ < kWorthReturning) return;
    malloc_trim(0);
    // The trimmed pages stay in the free lists' count: measured from here.
    baseline_ = mallinfo2().fordblks;
#endif
  }

 private:
  static constexpr size_t kWorthReturning = size_t{1} << 20;
  size_t baseline_ = 0;
};

}  // namespace

int Run(forms::Form& form, Services& services, const std::atomic<bool>& stop) {
  // The loop calls the form's handlers from outside every procedure: an
  // error they let through (DESIGNMODE traps nothing) ends the program here.
  auto untrapped = [&services](const RuntimeError& e) { stayrix::UntrappedError(services, e); };
  stayrix::CatchUntrapped([&] { form.RaiseLoad(); }, untrapped);
  std::map<forms::Timer*, int> waited;
  FreedMemory freed;
  while (!stop && !form.Unloaded()) {
    if (!services.clock.WaitForNextSecond(stop)) break;
    stayrix::CatchUntrapped([&] { FireDueTimers(form, waited); }, untrapped);
    freed.GiveBack();
  }
  return 0;
}

}  // namespace qv::headless
