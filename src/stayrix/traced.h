// The one way a procedure runs under the error convention.
//
//   std::string CommonModule::ReadINI(...) {
//     std::string result;                       // kept if the body is abandoned
//     Traced(kit_, "COMMON", "FUNCTION READINI", args, [&] { result = ...; });
//     return result;
//   }
//
// Traced enters the trace frame, runs the body, and on a run-time error hands
// it to sxERROR and leaves through the exit path (the frame is popped and the
// caller continues). Frames that procedures without a handler of their own
// left open are cleared once the error has been reported. When sxERROR asks
// for a break, the program stops in the debugger and, once resumed, runs the
// body again; without a debugger the break ends the program.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/errors.h"
#include "stayrix/kit.h"

namespace qv::stayrix {

// The argument text of a frame: "(" + name=value pairs joined by ", " + ")",
// "()" when there are none.
inline std::string ArgText(ArgPairs pairs) {
  std::string out(ArgTextSize({pairs.begin(), pairs.size()}), '\0');
  WriteArgText(out.data(), {pairs.begin(), pairs.size()});
  return out;
}

namespace internal {

// The convention once the frame is entered; see Traced.
template <typename Body>
void RunTraced(Kit& kit, std::string_view module, std::string_view procedure, Body&& body) {
  const int depth = kit.TraceDepth();
  for (;;) {
    bool brk = false;
    try {
      body();
    } catch (const RuntimeError& e) {
      brk = kit.sxERROR(e.number(), 0, e.description());
    } catch (const std::bad_alloc&) {
      brk = kit.sxERROR(kErrOutOfMemory, 0, ErrorDescription(kErrOutOfMemory));
    }
    if (!brk) break;
    // Outside a debugger there is nothing to break into: the request ends
    // the program.
    if (!kit.Settings().InDevEnvironment) std::exit(EXIT_FAILURE);
    // The developer looks around in the debugger, the trace still holding
    // the frames of the failure; resumed, the failing statement runs again.
    // Without line numbers the body is the smallest part that can run again,
    // and a second failure goes to sxERROR like the first, so the developer
    // decides again each time.
    kit.BreakIntoDebugger();
    kit.UnwindTo(depth);
  }
  kit.UnwindTo(depth);
  kit.sxPOP(module, procedure, "");
}

}  // namespace internal

template <typename Body>
void Traced(Kit& kit, std::string_view module, std::string_view procedure, std::string_view args,
            Body&& body) {
  if (kit.Disabled()) {
    body();  // untrapped: errors reach the program's last-resort handler
    return;
  }
  kit.sxPUSH(module, procedure, args);
  internal::RunTraced(kit, module, procedure, body);
}

// The same with the arguments as name=value pairs, which the frame writes
// without building a text first.
template <typename Body>
void Traced(Kit& kit, std::string_view module, std::string_view procedure, ArgPairs args,
            Body&& body) {
  if (kit.Disabled()) {
    body();
    return;
  }
  kit.sxPUSH(module, procedure, args);
  try {
    internal::RunTraced(kit, module, procedure, body);
  } catch (...) {
    // An exception the convention does not handle leaves the frame open;
    // its text must not point at arguments that are about to go.
    kit.WriteDeferredFrames();
    throw;
  }
}

// A procedure with a frame but no handler of its own: an error leaves its
// frame open and goes on to the caller's handler.
template <typename Body>
void TracedNoHandler(Kit& kit, std::string_view module, std::string_view procedure,
                     std::string_view args, Body&& body) {
  kit.sxPUSH(module, procedure, args);
  body();
  kit.sxPOP(module, procedure, "");
}

}  // namespace qv::stayrix
