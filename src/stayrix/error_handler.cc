// sxERROR: the single entry every procedure's error handler calls.
#include <algorithm>
#include <cstdio>
#include <string>

#include "runtime/ascii.h"
#include "stayrix/kit.h"

namespace qv::stayrix {
namespace {

bool DefaultSink(const ErrorReport& e) {
  std::fprintf(stderr, "run-time error %d (%s) in %s : %s\n", e.number, e.description.c_str(),
               e.module.c_str(), e.procedure.c_str());
  return false;
}

// Splits a frame text into module and procedure: the depth prefix and the
// indentation go, the module runs to the first ":", the procedure to the next.
void SplitFrame(std::string_view frame, std::string* module, std::string* procedure) {
  size_t colon = frame.find(':');
  if (colon == std::string_view::npos) return;
  frame = frame.substr(colon + 1);
  size_t tab = frame.find_last_of('\t');
  if (tab != std::string_view::npos) frame = frame.substr(tab + 1);
  frame = LTrimBlanks(frame);
  colon = frame.find(':');
  if (colon == std::string_view::npos) return;
  *module = std::string(TrimBlanks(frame.substr(0, colon)));
  std::string_view rest = frame.substr(std::min(colon + 2, frame.size()));
  *procedure = std::string(TrimBlanks(rest.substr(0, rest.find(':'))));
}

}  // namespace

bool Kit::sxERROR(int number, int line, std::string_view description) {
  if (Disabled) return false;
  ErrorReport report{number, line, std::string(description), {}, {}, {}};
  for (int d = std::min(trace_depth_, kTraceCapacity); d >= 1; --d) {
    const std::string& frame = trace_stack_[static_cast<size_t>(d)];
    if (frame.empty()) continue;
    SplitFrame(frame, &report.module, &report.procedure);
    break;
  }
  for (int d = 1; d <= std::min(trace_depth_, kTraceCapacity); ++d)
    report.calls.push_back(trace_stack_[static_cast<size_t>(d)]);
  return sink_ ? sink_(report) : DefaultSink(report);
}

void Kit::pfErr(int number, std::string_view procedure) {
  std::fprintf(stderr, "internal error %d in %.*s\n", number, static_cast<int>(procedure.size()),
               procedure.data());
}

}  // namespace qv::stayrix
