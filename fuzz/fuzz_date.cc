// Feeds arbitrary bytes to the text-to-date conversion under month-first and
// day-first settings and checks what every accepted value must satisfy: it
// lies in the range, the two texts the system writes for it (the default
// form, and the fixed "mm/dd/yyyy hh:mm:ss" form it stores) read back to the
// same second, and the quick reading of those forms agrees with the general
// conversion.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/date.h"
#include "runtime/regional.h"

namespace {

qv::RegionalSettings DayFirst() {
  qv::RegionalSettings rs;
  rs.short_date = "dd.MM.yyyy";
  rs.long_date = "dddd, d. MMMM yyyy";
  rs.time_format = "HH:mm:ss";
  rs.date_separator = ".";
  rs.am = "";
  rs.pm = "";
  rs.month_names = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                    "Juli",   "August",  "September",  "Oktober", "November", "Dezember"};
  rs.month_abbrevs = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                      "Jul", "Aug", "Sep",        "Okt", "Nov", "Dez"};
  rs.day_names = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  rs.day_abbrevs = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  return rs;
}

bool SameSecond(qv::DateValue a, qv::DateValue b) { return qv::DateDiffSeconds(a, b) == 0; }

// The quick reading of the forms the system writes gives what the general
// conversion gives, to the bit, and says the same about the date.
void CheckAgreement(std::string_view text, const qv::RegionalSettings& rs, qv::DateOrder order) {
  constexpr int kYear = 2026;
  bool quick_date = false, general_date = false;
  const std::optional<qv::DateValue> quick = qv::ParseDate(text, rs, kYear, order, &quick_date);
  const std::optional<qv::DateValue> general = qv::ParseDateGeneral(text, rs, kYear, order, &general_date);
  if (quick.has_value() != general.has_value()) __builtin_trap();
  if (quick && (*quick != *general || quick_date != general_date)) __builtin_trap();
}

void Check(std::string_view text, const qv::RegionalSettings& rs) {
  constexpr int kYear = 2026;
  CheckAgreement(text, rs, qv::DateOrder::kSettings);
  CheckAgreement(text, rs, qv::DateOrder::kMonthDayYear);
  const std::optional<qv::DateValue> v = qv::ParseDate(text, rs, kYear);
  if (!v) return;
  if (!qv::IsValidDate(*v)) __builtin_trap();

  const std::optional<qv::DateValue> shown = qv::ParseDate(qv::DateToText(*v, rs), rs, kYear);
  if (!shown || !SameSecond(*v, *shown)) __builtin_trap();

  const std::optional<qv::DateValue> stored =
      qv::ParseDate(qv::FormatDate(*v, "mm/dd/yyyy hh:mm:ss", rs), rs, kYear,
                    qv::DateOrder::kMonthDayYear);
  if (!stored || !SameSecond(*v, *stored)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::RegionalSettings kUs = qv::RegionalSettings::UnitedStates();
  static const qv::RegionalSettings kDayFirst = DayFirst();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(text, kUs);
  Check(text, kDayFirst);
  return 0;
}
