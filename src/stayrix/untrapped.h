// The program's last resort for a run-time error that no procedure trapped.
//
// With "DESIGNMODE" on the command line the kit traps nothing, so an error
// travels up to where a front-end called into the program: the headless
// loop, a Qt signal or event handler, main. The language runtime stops such
// an error there with its own message and ends the program; so do these,
// rather than letting the exception reach std::terminate (an abort and a
// core dump) or unwind through Qt's event loop, which is not built for it.
#pragma once

#include <new>
#include <string>

#include "forms/ui.h"
#include "runtime/errors.h"

namespace qv::stayrix {

// Shows the runtime's message in a box titled `program` (critical icon, OK):
// "Run-time error 'N':", a blank line, the description. Then ends the
// program with status 1.
// (The overload that takes the run's Services is declared beside them.)
[[noreturn]] void UntrappedError(forms::Ui& ui, const std::string& program, const RuntimeError& error);

// Runs `handler`, which a front-end calls from outside every procedure, and
// hands an error it lets through to `last_resort`, which does not return.
// Out of memory counts as error 7, as under the error convention.
template <typename Handler, typename LastResort>
void CatchUntrapped(Handler&& handler, LastResort&& last_resort) {
  try {
    handler();
  } catch (const RuntimeError& e) {
    last_resort(e);
  } catch (const std::bad_alloc&) {
    last_resort(RuntimeError(kErrOutOfMemory));
  }
}

}  // namespace qv::stayrix
