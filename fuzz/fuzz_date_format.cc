// Fuzzes date formatting with any pattern under any regional settings (the
// settings come from the user's profile, so every field may hold anything).
// Formatting never fails and writes at most a bounded amount per pattern
// character: no token expands beyond the longest name, number or picture of
// the settings. Under the default settings the fixed form the schedule file
// stores ("mm/dd/yyyy hh:mm:ss") reads back, month first, to the second.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/date.h"
#include "runtime/regional.h"

namespace {

constexpr size_t kLongestName = 16;
constexpr size_t kLongestPicture = 24;

qv::RegionalSettings FuzzedSettings(FuzzedDataProvider& in) {
  qv::RegionalSettings rs;
  rs.short_date = in.ConsumeRandomLengthString(kLongestPicture);
  rs.long_date = in.ConsumeRandomLengthString(kLongestPicture);
  rs.time_format = in.ConsumeRandomLengthString(kLongestPicture);
  for (std::string* s : {&rs.am, &rs.pm, &rs.date_separator, &rs.time_separator,
                         &rs.thousands_separator, &rs.decimal_separator})
    *s = in.ConsumeRandomLengthString(kLongestName);
  for (std::string& s : rs.month_names) s = in.ConsumeRandomLengthString(kLongestName);
  for (std::string& s : rs.month_abbrevs) s = in.ConsumeRandomLengthString(kLongestName);
  for (std::string& s : rs.day_names) s = in.ConsumeRandomLengthString(kLongestName);
  for (std::string& s : rs.day_abbrevs) s = in.ConsumeRandomLengthString(kLongestName);
  return rs;
}

// Any moment of the range, with a fraction of a second that may round up
// into the next second, minute or day.
qv::DateValue FuzzedMoment(FuzzedDataProvider& in) {
  const int year = in.ConsumeIntegralInRange(100, 9999);
  const int month = in.ConsumeIntegralInRange(1, 12);
  const int day = in.ConsumeIntegralInRange(1, qv::DaysInMonth(year, month));
  const int hour = in.ConsumeIntegralInRange(0, 23);
  const int minute = in.ConsumeIntegralInRange(0, 59);
  const int second = in.ConsumeIntegralInRange(0, 59);
  const double fraction = in.ConsumeIntegralInRange(0, 999) / 1000.0;
  const qv::DateValue whole = *qv::MakeDate(year, month, day, hour, minute, second);
  const qv::DateValue d = qv::LinearToDate(qv::DateToLinear(whole) + fraction / 86400.0);
  return qv::IsValidDate(d) ? d : whole;
}

// The most one pattern character can produce: a picture of the settings in
// full (each of its characters giving at most one name or number), as the
// default form's date and time do together.
size_t MostPerCharacter(const qv::RegionalSettings& rs) {
  size_t unit = 4;  // a four-digit year
  for (const std::string* s : {&rs.am, &rs.pm, &rs.date_separator, &rs.time_separator})
    unit = std::max(unit, s->size());
  for (const auto* names : {&rs.month_names, &rs.month_abbrevs})
    for (const std::string& s : *names) unit = std::max(unit, s.size());
  for (const auto* names : {&rs.day_names, &rs.day_abbrevs})
    for (const std::string& s : *names) unit = std::max(unit, s.size());
  return unit * (rs.short_date.size() + rs.long_date.size() + rs.time_format.size() + 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool defaults = in.ConsumeBool();
  const qv::RegionalSettings rs = defaults ? qv::RegionalSettings::UnitedStates() : FuzzedSettings(in);
  const qv::DateValue d = FuzzedMoment(in);
  const std::string pattern = in.ConsumeRemainingBytesAsString();

  const std::string text = qv::FormatDate(d, pattern, rs);
  if (text.size() > (pattern.size() + 1) * MostPerCharacter(rs)) __builtin_trap();
  const std::string shown = qv::DateToText(d, rs);
  if (shown.size() > MostPerCharacter(rs)) __builtin_trap();

  if (defaults) {
    const std::string stored = qv::FormatDate(d, "mm/dd/yyyy hh:mm:ss", rs);
    const std::optional<qv::DateValue> back =
        qv::ParseDate(stored, rs, 2026, qv::DateOrder::kMonthDayYear);
    if (!back || qv::DateDiffSeconds(d, *back) != 0) __builtin_trap();
  }
  return 0;
}
