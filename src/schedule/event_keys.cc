/*
 * Builds the schedule file's section names and the defaults worked out at read time, and converts
 * MaxEventID and LastRun between stored text and values through Services, so every reader shares
 * one conversion.
 */
#include "schedule/event_keys.h"

#include <charconv>
#include <iterator>

#include "platform/platform.h"
#include "runtime/convert.h"
#include "runtime/errors.h"

namespace qv {
namespace {

// "mm/dd/yyyy hh:mm:ss" with the separators themselves, not the regional ones.
constexpr std::string_view kLastRunPattern = "mm\\/dd\\/yyyy hh\\:mm\\:ss";

}  // namespace

std::string EventSection(int n) {
  // Five letters plus room for any int's digits and sign; to_chars writes the number right after
  // "Event", and its returned ptr marks where the string ends, so 12 gives "Event12".
  char text[5 + 12] = {'E', 'v', 'e', 'n', 't'};
  return std::string(text, std::to_chars(text + 5, std::end(text), n).ptr);
}

std::string DefaultStartDate(Services& s) { return s.DateText(s.Now()); }

std::string DefaultStartTime(Services& s) { return s.Format(s.Now(), "HH:MM AMPM"); }

std::string DefaultProgram(const std::string& product_folder) {
  return product_folder + platform::kPathSeparator + "qv.exe";
}

int16_t MaxEventID::Value() const { return CInt(text); }

std::optional<int16_t> MaxEventID::Usable() const {
  int16_t max = 0;
  // A conversion error (no number, or beyond 16 bits) and a negative number both give nothing, so
  // a load walks no events.
  try {
    max = Value();
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
  if (max < 0) return std::nullopt;
  return max;
}

std::string MaxEventID::Problem() const {
  return std::string(kGlobals) + ": " + std::string(keys::kMaxEventID) + " \"" + text +
         "\" is not a number from 0 to 32767";
}

MaxEventID ReadMaxEventID(Services& s, const std::string& file) {
  return {s.common.ReadINI(file, kGlobals, keys::kMaxEventID, list_default::kMaxEventID)};
}

std::string LastRunText(Services& s, DateValue when) { return s.Format(when, kLastRunPattern); }

DateValue ParseLastRun(Services& s, std::string_view text, int current_year) {
  return s.CDate(text, DateOrder::kMonthDayYear, current_year);
}

DateValue ParseLastRun(Services& s, std::string_view text) {
  return s.CDate(text, DateOrder::kMonthDayYear);
}

}  // namespace qv
