// The trace monitor's side of the protocol (platform/monitor_channel.h),
// without any transport: what it answers each request, its clock, and the
// hold and step state the keyboard sets. The platform's listener
// (Platform::ListenForMonitor) feeds it the bytes its clients send and the
// keyboard's lines, and sends back what it returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/monitor_channel.h"

namespace qv::monitor {

class MonitorService : public platform::MonitorHandler {
 public:
  // Takes the complete requests at the front of `input` (removing them) and
  // appends their answers to `*answers`; trace lines go to `out`. False when
  // the client sent something that is no request: it is to be dropped.
  bool Serve(std::string& input, std::string* answers) override;

  // One keyboard line: "h" holds or releases, "" or "s" lets a held program
  // run one step. Returns true for "q", the request to quit.
  bool Key(std::string_view key) override;

  // `window` is the monitor's own window (Platform::TerminalWindow), which
  // a held program brings to the front; 0 when unknown.
  explicit MonitorService(std::FILE* out = stdout, std::FILE* messages = stderr, uint64_t window = 0)
      : out_(out), messages_(messages), window_(window) {}

 private:
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  bool hold_ = false;
  bool step_ = false;
  std::FILE* out_;
  std::FILE* messages_;
  uint64_t window_;
  bool told_no_window_ = false;
};

// qvmonitor's command line: [ADDRESS], where the address (a socket or a
// pipe, `kind` names it in the help) defaults to `address`. Nothing when the
// program is to end at once: the help or the version asked for (printed,
// `*status` 0), or an unknown option or a second address (said on standard
// error, `*status` 2).
std::optional<std::string> ParseArguments(int argc, char** argv, std::string_view kind,
                                          std::string address, std::string_view version, int* status);

}  // namespace qv::monitor
