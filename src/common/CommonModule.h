// CommonModule: the INI, text and file helpers every part of the system shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "runtime/text.h"
#include "stayrix/kit.h"

namespace qv {

class CommonModule {
 public:
  CommonModule(platform::Platform& platform, stayrix::Kit& kit) : platform_(platform), kit_(kit) {}

  // The most ReadINI gives of a value: a longer one is cut to this length.
  static constexpr size_t kLongestValue = 2045;

  // The value of `Entry` in `Section` of the INI file, at most 2045
  // characters; `lDefault` when the file, section or key is missing; "" for a
  // key present with an empty value.
  std::string ReadINI(const Text& INIFileName, const Text& Section, const Text& Entry,
                      const Text& lDefault);

  // Stores `LineItem` under `Entry` in `Section`. An absent `Entry` removes the
  // section, an absent `LineItem` the key. A write the platform refuses is
  // reported as a run-time error of this procedure and answers false: the
  // caller stops the command that wrote there. Outside the debugger a break
  // request (Cancel in the full disk's question) does not end the program.
  bool WriteINI(const Text& INIFileName, const Text& Section, const Text& Entry,
                const Text& LineItem);

  // Ends `batch`, the WriteINI calls made to `INIFileName` since it began,
  // saving them in one go. A save that fails is reported as a run-time error
  // of this procedure, once for the whole batch; false then, and none of its
  // writes reached the file.
  bool SaveINI(const Text& INIFileName, platform::ProfileBatch& batch);

  // The next item of a delimited list. Set `Start` to -1 before the first call
  // and call until the result equals `Delimiter` (the end marker). Items after
  // the first lose their leading blanks. A non-empty `Enclosure` names an
  // opening and a closing character between which delimiters do not split.
  std::string ParseItem(const Text& ParseString, int32_t& Start, const Text& Delimiter,
                        const Text& Enclosure);

  // Every occurrence of `ReplacePattern` replaced, left to right, the scan
  // resuming after each replacement; "" when the pattern is empty.
  std::string ReplaceString(const Text& InputString, const Text& ReplacePattern,
                            const Text& Replacement, bool CaseSensitive);

  // The first name matching the path or pattern `Filename` with the attribute
  // mask (normal files when absent), without its folder; "" when nothing
  // matches, the name is blank, or anything fails. Never raises.
  std::string MyDir(const Text& Filename, std::optional<int32_t> FileAttributes = std::nullopt);

 private:
  // Reports a write the platform refused; true when the developer, in the
  // debugger, asks to try it again.
  bool ReportRefusedWrite(int error);

  platform::Platform& platform_;
  stayrix::Kit& kit_;
};

}  // namespace qv
