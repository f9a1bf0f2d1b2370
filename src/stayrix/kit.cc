#include "stayrix/kit.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "runtime/ascii.h"

namespace qv::stayrix {
namespace {

}  // namespace

Kit::Kit() : trace_stack_(kTraceCapacity + 1) {}

// Provisional until the kit's initialisation is built: nothing to read yet.
void Kit::sxSTART() { initialised_ = true; }

bool Kit::SendMonitorLine(std::string_view) { return false; }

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

void Kit::UnwindTo(int depth) {
  while (trace_depth_ > depth && trace_depth_ > 0) {
    if (trace_depth_ <= kTraceCapacity) trace_stack_[static_cast<size_t>(trace_depth_)].clear();
    --trace_depth_;
  }
}

}  // namespace qv::stayrix
