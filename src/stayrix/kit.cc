#include "stayrix/kit.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "runtime/ascii.h"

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

Kit::Kit() : trace_stack_(kTraceCapacity + 1), sink_(DefaultSink) {}

void Kit::sxPUSH(std::string_view module, std::string_view procedure, std::string_view args) {
  if (Disabled) return;
  ++trace_depth_;
  ++event_count_;
  if (trace_depth_ < 1 || trace_depth_ > kTraceCapacity) return;
  // " 3 : " + two TABs + module + " : " + procedure + " : " + args, built in place.
  char depth[24];
  int depth_len = std::snprintf(depth, sizeof depth, " %d : ", trace_depth_);
  const size_t tabs = static_cast<size_t>(trace_depth_ - 1);
  std::string& slot = trace_stack_[static_cast<size_t>(trace_depth_)];
  slot.resize(static_cast<size_t>(depth_len) + tabs + module.size() + procedure.size() + args.size() + 6);
  char* p = slot.data();
  p = std::copy(depth, depth + depth_len, p);
  p = std::fill_n(p, tabs, '\t');
  p = std::copy(module.begin(), module.end(), p);
  p = std::copy_n(" : ", 3, p);
  p = std::copy(procedure.begin(), procedure.end(), p);
  p = std::copy_n(" : ", 3, p);
  std::copy(args.begin(), args.end(), p);
}

void Kit::sxPOP(std::string_view module, std::string_view procedure, std::string_view) {
  if (Disabled || trace_depth_ <= 0) return;
  if (trace_depth_ <= kTraceCapacity) {
    std::string& slot = trace_stack_[static_cast<size_t>(trace_depth_)];
    // The top frame must hold module + " : " + procedure.
    bool match = false;
    for (size_t at = slot.find(module); at != std::string::npos; at = slot.find(module, at + 1)) {
      std::string_view rest = std::string_view(slot).substr(at + module.size());
      if (rest.substr(0, 3) == " : " && rest.substr(3, procedure.size()) == procedure) {
        match = true;
        break;
      }
    }
    if (!match) return;
    slot.clear();
  }
  ++event_count_;
  --trace_depth_;
}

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
  return sink_ ? sink_(report) : false;
}

void Kit::UnwindTo(int depth) {
  while (trace_depth_ > depth && trace_depth_ > 0) {
    if (trace_depth_ <= kTraceCapacity) trace_stack_[static_cast<size_t>(trace_depth_)].clear();
    --trace_depth_;
  }
}

}  // namespace qv::stayrix
