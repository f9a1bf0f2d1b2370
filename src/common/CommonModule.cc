#include "common/CommonModule.h"

#include <limits>

#include "runtime/ascii.h"
#include "runtime/errors.h"
#include "stayrix/my_dir.h"
#include "stayrix/traced.h"

namespace qv {
namespace {

constexpr const char* kModule = "COMMON";
constexpr size_t kReadBuffer = 2047;  // the size passed is one less
static_assert(CommonModule::kLongestValue == kReadBuffer - 2);

// InStr: 1-based position of `pattern` in `s` at or after `start`, 0 if none.
int64_t InStr(int64_t start, std::string_view s, std::string_view pattern) {
  if (start < 1) Raise(kErrInvalidCall);
  if (start > static_cast<int64_t>(s.size()) + 1) return 0;
  size_t at = s.find(pattern, static_cast<size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

size_t FindNoCase(std::string_view s, std::string_view pattern, size_t from) {
  if (pattern.size() > s.size()) return std::string_view::npos;
  for (size_t i = from; i + pattern.size() <= s.size(); ++i)
    if (EqualsNoCase(s.substr(i, pattern.size()), pattern)) return i;
  return std::string_view::npos;
}

int32_t CheckedPosition(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) Raise(kErrOverflow);
  return static_cast<int32_t>(value);
}

}  // namespace

std::string CommonModule::ReadINI(const Text& INIFileName, const Text& Section, const Text& Entry,
                                  const Text& lDefault) {
  std::string result;
  stayrix::Traced(kit_, kModule, "FUNCTION READINI",
                  {{"INIFileName", INIFileName.view()},
                   {"Section", Section.view()},
                   {"Entry", Entry.view()},
                   {"lDefault", lDefault.view()}},
                  [&] {
    result = platform_.GetPrivateProfileString(Section, Entry, lDefault, kReadBuffer - 1, INIFileName);
  });
  return result;
}

bool CommonModule::WriteINI(const Text& INIFileName, const Text& Section, const Text& Entry,
                            const Text& LineItem) {
  bool written = false;
  stayrix::Traced(kit_, kModule, "SUB WRITEINI",
                  {{"INIFileName", INIFileName.view()},
                   {"Section", Section.view()},
                   {"Entry", Entry.view()},
                   {"LineItem", LineItem.view()}},
                  [&] {
    for (;;) {
      const int error = platform_.WritePrivateProfileString(Section, Entry, LineItem, INIFileName);
      if (error == 0) {
        written = true;
        return;
      }
      if (!ReportRefusedWrite(error)) return;
    }
  });
  return written;
}

bool CommonModule::ReportRefusedWrite(int error) {
  // Untrapped, the error goes on to the program's last-resort handler.
  if (kit_.Disabled()) Raise(error);
  // A lost write would go unnoticed by the caller: report it, in the
  // caller's frame. The answer (false) tells the caller, who stops its
  // command there. A refused write never ends the program, not even through
  // the full disk's question, whose Cancel otherwise asks for a break: the
  // scheduler has to stay up to start its other events, and the user can
  // make room and try the command again.
  if (!kit_.sxERROR(error, 0, ErrorDescription(error))) return false;
  if (!kit_.Settings().InDevEnvironment) return false;
  // In the debugger a break stops here and, resumed, tries again.
  kit_.BreakIntoDebugger();
  return true;
}

bool CommonModule::SaveINI(const Text& INIFileName, platform::ProfileBatch& batch) {
  bool saved = false;
  stayrix::Traced(kit_, kModule, "SUB SAVEINI", {{"INIFileName", INIFileName.view()}}, [&] {
    // The batch ends with its save, failed or not: there is nothing left to try again.
    if (const int error = batch.Commit()) ReportRefusedWrite(error);
    else saved = true;
  });
  return saved;
}

std::string CommonModule::ParseItem(const Text& ParseString, int32_t& Start, const Text& Delimiter,
                                    const Text& Enclosure) {
  std::string result;
  std::string args = stayrix::ArgText(
      {{"ParseString", ParseString.view()}, {"Start", std::to_string(Start)}});
  stayrix::Traced(kit_, kModule, "FUNCTION PARSEITEM", args, [&] {
    const std::string_view s = ParseString.view();
    const std::string_view delim = Delimiter.view();
    if (s.empty()) {
      result = std::string(delim);
      return;
    }
    const bool first = Start == -1;
    if (first) Start = 1;
    if (Start == 0) {
      result = std::string(delim);
      return;
    }
    const int64_t from = Start;
    if (from < 1) Raise(kErrInvalidCall);
    const int64_t size = static_cast<int64_t>(s.size());

    // An enclosed item runs to the first delimiter at or after its closing character.
    int64_t search_from = from;
    const std::string_view enc = Enclosure.view();
    if (!enc.empty()) {
      int64_t open = from;
      if (!first)
        while (open <= size && s[static_cast<size_t>(open - 1)] == ' ') ++open;
      if (open <= size && s[static_cast<size_t>(open - 1)] == enc.front())
        if (int64_t close = InStr(open + 1, s, std::string_view(&enc.back(), 1)); close > 0)
          search_from = close;
    }

    int64_t p = InStr(search_from, s, delim);
    if (p > 0) {
      result = std::string(s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(p - from)));
      Start = CheckedPosition(p + static_cast<int64_t>(delim.size()));
    } else {
      result = from <= size ? std::string(s.substr(static_cast<size_t>(from - 1))) : "";
      Start = 0;
    }
    if (!first) result = std::string(LTrimBlanks(result));  // later items lose leading blanks
    if (!enc.empty() && !result.empty() && result.front() == enc.front() &&
        result.back() == enc.back())
      result = result.size() <= 2 ? "" : result.substr(1, result.size() - 2);
  });
  return result;
}

std::string CommonModule::ReplaceString(const Text& InputString, const Text& ReplacePattern,
                                        const Text& Replacement, bool CaseSensitive) {
  std::string result;
  std::string args = stayrix::ArgText({{"InputString", InputString.view()},
                                       {"ReplacePattern", ReplacePattern.view()},
                                       {"Replacement", Replacement.view()},
                                       {"CaseSensitive", CaseSensitive ? "True" : "False"}});
  stayrix::Traced(kit_, kModule, "FUNCTION REPLACESTRING", args, [&] {
    const std::string_view in = InputString.view();
    const std::string_view pattern = ReplacePattern.view();
    if (pattern.empty()) return;
    // The scan resumes after each inserted replacement, so it only ever looks
    // at the untouched rest of the input: one pass from left to right.
    size_t pos = 0;
    for (;;) {
      size_t at = CaseSensitive ? in.find(pattern, pos) : FindNoCase(in, pattern, pos);
      if (at == std::string::npos) break;
      result.append(in.substr(pos, at - pos)).append(Replacement.view());
      pos = at + pattern.size();
    }
    result.append(in.substr(pos));
  });
  return result;
}

std::string CommonModule::MyDir(const Text& Filename, std::optional<int32_t> FileAttributes) {
  return stayrix::MyDir(kit_, platform_, Filename, FileAttributes);
}

}  // namespace qv
