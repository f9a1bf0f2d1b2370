// Text to date: the general conversion of a typed or stored text.
//
// The text is read in one pass into at most a handful of items (numbers, a
// month name, an AM/PM designator), each remembering the punctuation that
// came before it. Blanks, commas, separators and day names never become
// items, so a long or hostile text costs linear time and bounded memory. The
// items then split into one time group (h:m, h:m:s or an hour with a
// designator, at the start or the end) and the date fields around it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/ascii.h"
#include "runtime/date.h"
#include "runtime/errors.h"

namespace qv {
namespace {

// No date-and-time text needs more items than this: three date fields,
// hour, minute, second and a designator, with one to spare for the month name.
constexpr int kMaxItems = 10;
// Numbers saturate here; every field limit lies far below it.
constexpr int kNumberCap = 1000000;

// Punctuation between two items (or before the first, after the last).
struct Gap {
  int date_separators = 0;  // "/", "-" or the settings' date separator
  int time_separators = 0;
  int shared_separators = 0;  // the settings use one mark for both (resolved after the scan)
  int commas = 0;
  int day_names = 0;
  bool ends_in_punctuation = false;  // the last mark was a comma or separator
};

enum class ItemKind { kNumber, kMonth, kAm, kPm };

struct Item {
  ItemKind kind = ItemKind::kNumber;
  int value = 0;  // the number, or the month 1..12
  Gap before;
};

struct Scan {
  std::array<Item, kMaxItems> items;
  int count = 0;
  Gap trailing;
  bool ambiguous_triple = false;  // a first chain of three that could be a time
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Letters of names: ASCII letters and every byte of a multi-byte character,
// so names such as "März" read as one word.
bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

bool StartsWith(std::string_view text, size_t pos, std::string_view mark) {
  // The first byte decides nearly every time: marks are one or two characters.
  return !mark.empty() && pos < text.size() && text[pos] == mark[0] &&
         text.substr(pos, mark.size()) == mark;
}

// A separator of the settings usable as punctuation: not empty, and not a
// blank, digit or letter that would change how the rest of the text reads.
bool UsableSeparator(std::string_view mark) {
  if (mark.empty()) return false;
  for (char c : mark) {
    if (IsBlank(c) || IsDigit(c) || IsWordByte(c)) return false;
  }
  return true;
}

// Matches a designator in full or by its first letter ("P" for "PM").
bool MatchesDesignator(std::string_view word, std::string_view designator) {
  if (designator.empty()) return false;
  if (EqualsNoCase(word, designator)) return true;
  return word.size() == 1 && IsWordByte(designator[0]) &&
         AsciiLower(word[0]) == AsciiLower(designator[0]);
}

// Designators holding marks other than letters ("a.m.") match as a whole,
// before the text is cut into words; plain ones ("PM") are words. The
// designator itself when it holds such marks, else "".
std::string_view MarkedDesignator(std::string_view designator) {
  if (designator.empty() || !IsWordByte(designator[0])) return {};
  return std::all_of(designator.begin(), designator.end(), IsWordByte) ? std::string_view()
                                                                        : designator;
}

// The length of the marked designator `designator` (see MarkedDesignator)
// at `pos` of `text`, 0 when the text does not hold it there.
size_t DesignatorAt(std::string_view text, size_t pos, std::string_view designator) {
  if (designator.empty() || text.size() - pos < designator.size()) return 0;
  if (AsciiLower(text[pos]) != AsciiLower(designator[0])) return 0;
  if (!EqualsNoCase(text.substr(pos, designator.size()), designator)) return 0;
  const size_t end = pos + designator.size();
  return end < text.size() && IsWordByte(text[end]) ? 0 : designator.size();
}

enum class WordKind { kUnknown, kMonth, kDayName, kAm, kPm };

WordKind ClassifyWord(std::string_view word, const RegionalSettings& rs, int* month) {
  for (int i = 0; i < 12; ++i) {
    if (EqualsNoCase(word, rs.month_names[i]) || EqualsNoCase(word, rs.month_abbrevs[i])) {
      *month = i + 1;
      return WordKind::kMonth;
    }
  }
  for (int i = 0; i < 7; ++i) {
    if (EqualsNoCase(word, rs.day_names[i]) || EqualsNoCase(word, rs.day_abbrevs[i]))
      return WordKind::kDayName;
  }
  if (MatchesDesignator(word, rs.am)) return WordKind::kAm;
  if (MatchesDesignator(word, rs.pm)) return WordKind::kPm;
  return WordKind::kUnknown;
}

// Where the settings use one mark for dates and times, each chain of numbers
// joined by it becomes a date or a time: a chain holding a value that no
// time can hold (above 59, or an hour above 23) is a date, a chain after
// another chain or before a designator is a time, a lone pair is a time
// ("22.30"), and a first chain of three is a date ("07.12.05") unless
// `triple_as_time` asks for the other reading.
void ResolveSharedSeparators(Scan* scan, bool triple_as_time) {
  auto joined = [&](int k) {
    const Gap& g = scan->items[k].before;
    return g.shared_separators == 1 && g.date_separators == 0 && g.time_separators == 0 &&
           g.commas == 0 && g.day_names == 0 && scan->items[k].kind == ItemKind::kNumber &&
           scan->items[k - 1].kind == ItemKind::kNumber;
  };
  bool chain_before = false;
  for (int start = 0; start < scan->count;) {
    int end = start + 1;
    while (end < scan->count && joined(end)) ++end;
    if (end - start >= 2) {
      bool time_impossible = scan->items[start].value > 23;
      for (int k = start; k < end; ++k) time_impossible |= scan->items[k].value > 59;
      const bool designator_after =
          end < scan->count && (scan->items[end].kind == ItemKind::kAm || scan->items[end].kind == ItemKind::kPm);
      if (!time_impossible && !chain_before && end - start == 3) scan->ambiguous_triple = true;
      const bool is_time = !time_impossible && end - start <= 3 &&
                           (chain_before || designator_after || end - start == 2 || triple_as_time);
      for (int k = start + 1; k < end; ++k) {
        Gap& g = scan->items[k].before;
        g.shared_separators = 0;
        (is_time ? g.time_separators : g.date_separators) = 1;
      }
      chain_before = true;
    }
    start = end;
  }
  // Any mark left over (before the first item, after the last) counts as a date separator.
  for (int k = 0; k < scan->count; ++k) {
    scan->items[k].before.date_separators += scan->items[k].before.shared_separators;
    scan->items[k].before.shared_separators = 0;
  }
  scan->trailing.date_separators += scan->trailing.shared_separators;
  scan->trailing.shared_separators = 0;
}

// What the settings make of punctuation and designators, worked out once
// for a text rather than at each of its characters.
struct ScanRules {
  std::string_view date_sep, time_sep;  // usable separators of the settings, or ""
  std::string_view am, pm;              // marked designators (see MarkedDesignator), or ""
  bool shared = false;                  // one mark separates dates and times
  bool dot_is_time = false;             // "." is not the date separator, so it separates times
  // "/" and ":" read as one plain date or time separator each, whatever the
  // settings' own marks: true unless a mark of the settings begins with them.
  bool plain_slash = false, plain_colon = false;

  explicit ScanRules(const RegionalSettings& rs)
      : date_sep(UsableSeparator(rs.date_separator) ? std::string_view(rs.date_separator) : ""),
        time_sep(UsableSeparator(rs.time_separator) ? std::string_view(rs.time_separator) : ""),
        am(MarkedDesignator(rs.am)),
        pm(MarkedDesignator(rs.pm)),
        shared(!time_sep.empty() && time_sep == date_sep),
        dot_is_time(date_sep.find('.') == std::string_view::npos),
        plain_slash(!time_sep.starts_with('/') && (date_sep == "/" || !date_sep.starts_with('/'))),
        plain_colon(!shared && (time_sep == ":" || !time_sep.starts_with(':'))) {}
};

// The length of `mark` when `text` holds it at `pos`, else 0.
size_t MarkAt(std::string_view text, size_t pos, std::string_view mark) {
  return StartsWith(text, pos, mark) ? mark.size() : 0;
}

// Reads the text into items; false for a character or word that has no place
// in a date, or more items than any date can hold.
bool ScanText(std::string_view text, const RegionalSettings& rs, const ScanRules& rules, Scan* scan,
              bool triple_as_time = false) {
  Gap gap;
  auto add = [&](ItemKind kind, int value) {
    if (scan->count == kMaxItems) return false;
    scan->items[scan->count++] = Item{kind, value, gap};
    gap = Gap{};
    return true;
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if (IsDigit(c)) {
      int value = 0;
      for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kNumberCap) value = kNumberCap;
      }
      if (!add(ItemKind::kNumber, value)) return false;
      continue;
    }
    // The marks of every stored date and time, taken before the general cases.
    if ((c == '/' && rules.plain_slash) || (c == ':' && rules.plain_colon)) {
      ++(c == '/' ? gap.date_separators : gap.time_separators);
      gap.ends_in_punctuation = true;
      ++i;
      continue;
    }
    if (size_t am_len = rules.am.empty() ? 0 : DesignatorAt(text, i, rules.am); am_len > 0) {
      if (!add(ItemKind::kAm, 0)) return false;
      i += am_len;
    } else if (size_t pm_len = rules.pm.empty() ? 0 : DesignatorAt(text, i, rules.pm); pm_len > 0) {
      if (!add(ItemKind::kPm, 0)) return false;
      i += pm_len;
    } else if (IsWordByte(c)) {
      const size_t start = i;
      while (i < text.size() && IsWordByte(text[i])) ++i;
      int month = 0;
      switch (ClassifyWord(text.substr(start, i - start), rs, &month)) {
        case WordKind::kUnknown:
          return false;
        case WordKind::kMonth:
          if (!add(ItemKind::kMonth, month)) return false;
          break;
        case WordKind::kDayName:
          ++gap.day_names;
          break;
        case WordKind::kAm:
          if (!add(ItemKind::kAm, 0)) return false;
          break;
        case WordKind::kPm:
          if (!add(ItemKind::kPm, 0)) return false;
          break;
      }
    } else if (size_t shared_len = rules.shared ? MarkAt(text, i, rules.time_sep) : 0; shared_len > 0) {
      // One mark for both ("07.12.1998 22.30"): which one it is depends on the numbers it joins.
      ++gap.shared_separators;
      gap.ends_in_punctuation = true;
      i += shared_len;
    } else if (size_t time_len = MarkAt(text, i, rules.time_sep);
               time_len > 0 || c == ':' || (c == '.' && rules.dot_is_time)) {
      // ":" always separates times: the system writes fixed "hh:mm:ss" texts.
      // A "." that is not the settings' date separator separates times too,
      // as the platform reads "10.30" under United States settings.
      ++gap.time_separators;
      gap.ends_in_punctuation = true;
      i += time_len > 0 ? time_len : 1;
    } else if (size_t date_len = MarkAt(text, i, rules.date_sep); date_len > 0 || c == '/' || c == '-') {
      ++gap.date_separators;
      gap.ends_in_punctuation = true;
      i += date_len > 0 ? date_len : 1;
    } else if (c == ',') {
      ++gap.commas;
      gap.ends_in_punctuation = true;
      ++i;
    } else {
      return false;
    }
    if (IsWordByte(c)) gap.ends_in_punctuation = false;
  }
  scan->trailing = gap;
  ResolveSharedSeparators(scan, triple_as_time);
  return true;
}

bool IsTimeSeparatorGap(const Gap& g) {
  return g.time_separators == 1 && g.date_separators == 0 && g.commas == 0 && g.day_names == 0;
}

// Between a number and its designator only blanks may stand ("10PM", "10 PM").
bool IsDesignatorGap(const Gap& g) {
  return g.time_separators == 0 && g.date_separators == 0 && g.commas == 0 && g.day_names == 0;
}

bool IsDesignator(const Item& item) {
  return item.kind == ItemKind::kAm || item.kind == ItemKind::kPm;
}

struct TimeOfDay {
  int seconds = 0;  // of the day
};

// Reads a time group starting at items[first]; returns the number of items
// used (0 when no time starts there, -1 when one starts but is invalid).
int ReadTime(const Scan& scan, int first, TimeOfDay* out) {
  const Item* items = scan.items.data();
  const int n = scan.count;
  if (items[first].kind != ItemKind::kNumber) return 0;
  int fields[3] = {items[first].value, 0, 0};
  int used = 1;
  while (used < 3 && first + used < n && IsTimeSeparatorGap(items[first + used].before)) {
    if (items[first + used].kind != ItemKind::kNumber) return -1;
    fields[used] = items[first + used].value;
    ++used;
  }
  const bool has_designator = first + used < n && IsDesignator(items[first + used]) &&
                              IsDesignatorGap(items[first + used].before);
  // A bare hour is a number, not a time.
  if (used == 1 && !has_designator) return 0;
  int hour = fields[0];
  if (hour > 23 || fields[1] > 59 || fields[2] > 59) return -1;
  if (has_designator) {
    // PM on an hour past noon changes nothing; 12 AM is midnight.
    if (items[first + used].kind == ItemKind::kPm && hour < 12) hour += 12;
    if (items[first + used].kind == ItemKind::kAm && hour == 12) hour = 0;
    ++used;
  }
  out->seconds = hour * 3600 + fields[1] * 60 + fields[2];
  return used;
}

DateOrder OrderOfPicture(std::string_view picture) {
  bool quoted = false;
  for (char c : picture) {
    if (c == '\'') quoted = !quoted;
    if (quoted) continue;
    switch (AsciiLower(c)) {
      case 'y':
        return DateOrder::kYearMonthDay;
      case 'd':
        return DateOrder::kDayMonthYear;
      case 'm':
        return DateOrder::kMonthDayYear;
      default:
        break;
    }
  }
  return DateOrder::kMonthDayYear;
}

// A year field: 0-49 and 50-99 through the window, whatever digits they had.
int FullYear(int value) {
  if (value < 50) return value + 2000;
  if (value < 100) return value + 1900;
  return value;
}

// A number that can only be a year where a month or day could also stand.
bool MustBeYear(int value) { return value > 31; }

bool IsDayOf(int value, int year, int month) {
  return value >= 1 && value <= DaysInMonth(year, month);
}

struct Ymd {
  int year = 0, month = 0, day = 0;
};

// Month and one more number: the day when it can be one this year, else the year.
Ymd MonthAndNumber(int month, int number, int current_year) {
  if (IsDayOf(number, current_year, month)) return {current_year, month, number};
  return {FullYear(number), month, 1};
}

// Two numbers without a month name.
std::optional<Ymd> TwoNumbers(int a, int b, DateOrder order, int current_year) {
  if (MustBeYear(a)) return Ymd{FullYear(a), b, 1};
  if (order == DateOrder::kDayMonthYear) {
    // Day and month when both fit, else the month with the number that is
    // not a day taken as the year ("31.2" is February 2031, "12.98" December
    // 1998); a second number that cannot be a month makes the first one the
    // month ("10.30" is 30 October, "2.30" February 2030).
    if (b >= 1 && b <= 12) {
      if (IsDayOf(a, current_year, b)) return Ymd{current_year, b, a};
      return Ymd{FullYear(a), b, 1};
    }
    return MonthAndNumber(a, b, current_year);
  }
  return MonthAndNumber(a, b, current_year);
}

// Three numbers in the given order. A first number that must be a year puts
// the year first whatever the order; a month field that cannot be a month is
// refused rather than swapped with the day.
Ymd ThreeNumbers(int a, int b, int c, DateOrder order) {
  if (MustBeYear(a)) order = DateOrder::kYearMonthDay;
  switch (order) {
    case DateOrder::kDayMonthYear:
      return {FullYear(c), b, a};
    case DateOrder::kYearMonthDay:
      return {FullYear(a), b, c};
    default:
      return {FullYear(c), a, b};
  }
}

// The date fields: numbers and at most one month name, in text order.
std::optional<Ymd> ReadDate(const Item* items, int n, DateOrder order, int current_year) {
  int numbers[3];
  int count = 0;
  int month = 0;
  int month_position = -1;
  for (int i = 0; i < n; ++i) {
    if (items[i].kind == ItemKind::kMonth) {
      if (month != 0) return std::nullopt;
      month = items[i].value;
      month_position = i;
    } else if (items[i].kind == ItemKind::kNumber) {
      if (count == 3) return std::nullopt;
      numbers[count++] = items[i].value;
    } else {
      return std::nullopt;
    }
  }
  if (month != 0) {
    if (count == 1) return MonthAndNumber(month, numbers[0], current_year);
    if (count != 2) return std::nullopt;  // a lone month name, or too many numbers
    // The year stands at one end: first when it must be a year ("1998 Dec 7",
    // "1998 7 Dec"), else last ("Dec 7 1998", "7 Dec 1998"); "Dec 1998 7" is no date.
    if (month_position != 0 && MustBeYear(numbers[0]))
      return Ymd{FullYear(numbers[0]), month, numbers[1]};
    if (month_position == n - 1) return std::nullopt;
    return Ymd{FullYear(numbers[1]), month, numbers[0]};
  }
  if (count == 2) return TwoNumbers(numbers[0], numbers[1], order, current_year);
  if (count == 3) return ThreeNumbers(numbers[0], numbers[1], numbers[2], order);
  return std::nullopt;  // a lone number
}

std::optional<DateValue> ParseScanned(const Scan& scan, const RegionalSettings& rs,
                                      int current_year, DateOrder order, bool* has_date);

// Reads 1 to `most` digits at `*pos`; -1 when there are none or more.
int Digits(std::string_view text, size_t* pos, size_t most) {
  size_t i = *pos;
  int value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (i - *pos == most) return -1;
    value = value * 10 + (text[i] - '0');
  }
  if (i == *pos) return -1;
  *pos = i;
  return value;
}

size_t SkipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}

// The forms the system writes itself, read without the general scan: a date
// "m/d/yyyy" with or without a time, and a time "h:mm[:ss]" with or without
// an AM/PM designator, where the settings read "/" and ":" plainly and the
// date's fields come month or day first. False, and the general reading
// decides, for anything else, and for any text whose value it would refuse
// or read by one of its finer rules (a two-digit year, a number that must be
// a year): only what it reads plainly is read here, to the same value, as
// the fuzz target checks against it.
bool ReadStoredForm(std::string_view text, const RegionalSettings& rs, const ScanRules& rules,
                    DateOrder order, DateValue* value, bool* has_date) {
  if (!rules.plain_slash || !rules.plain_colon || text.empty() || !IsDigit(text.front())) return false;
  size_t i = 0;
  DateValue day = 0;
  bool dated = false;
  const int first = Digits(text, &i, 2);
  if (first < 0 || i >= text.size()) return false;
  if (text[i] == '/') {
    if (order == DateOrder::kSettings) order = OrderOfPicture(rs.short_date);
    if (order != DateOrder::kMonthDayYear && order != DateOrder::kDayMonthYear) return false;
    ++i;
    const int second = Digits(text, &i, 2);
    if (second < 0 || i >= text.size() || text[i] != '/') return false;
    ++i;
    const int year = Digits(text, &i, 4);
    if (year < 100 || first > 31) return false;
    const int month = order == DateOrder::kMonthDayYear ? first : second;
    const int day_of_month = order == DateOrder::kMonthDayYear ? second : first;
    if (month < 1 || month > 12) return false;
    const std::optional<DateValue> date = MakeDate(year, month, day_of_month);
    if (!date) return false;
    day = *date;
    dated = true;
    if (i == text.size()) {
      *value = day;
      if (has_date) *has_date = true;
      return true;
    }
    if (text[i] != ' ') return false;
    i = SkipBlanks(text, i);
  } else {
    i = 0;
  }
  // The time: h:mm or h:mm:ss, then perhaps blanks and a designator.
  int hour = Digits(text, &i, 2);
  if (hour < 0 || i >= text.size() || text[i] != ':') return false;
  ++i;
  const int minute = Digits(text, &i, 2);
  if (minute < 0) return false;
  int second = 0;
  if (i < text.size() && text[i] == ':') {
    ++i;
    if ((second = Digits(text, &i, 2)) < 0) return false;
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  if (i < text.size()) {
    i = SkipBlanks(text, i);
    const size_t am = DesignatorAt(text, i, rules.am), pm = am ? 0 : DesignatorAt(text, i, rules.pm);
    if (am + pm == 0 || i + am + pm != text.size()) return false;
    // PM on an hour past noon changes nothing; 12 AM is midnight.
    if (pm && hour < 12) hour += 12;
    if (am && hour == 12) hour = 0;
  }
  const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
  *value = day >= 0 ? day + fraction : day - fraction;
  if (has_date) *has_date = dated;
  return true;
}

}  // namespace

std::optional<DateValue> ParseDate(std::string_view text, const RegionalSettings& rs,
                                   int current_year, DateOrder order, bool* has_date) {
  const ScanRules rules(rs);
  DateValue stored;
  if (ReadStoredForm(text, rs, rules, order, &stored, has_date)) return stored;
  return ParseDateGeneral(text, rs, current_year, order, has_date);
}

std::optional<DateValue> ParseDateGeneral(std::string_view text, const RegionalSettings& rs,
                                          int current_year, DateOrder order, bool* has_date) {
  const ScanRules rules(rs);
  Scan scan;
  if (!ScanText(text, rs, rules, &scan) || scan.count == 0) return std::nullopt;
  std::optional<DateValue> value = ParseScanned(scan, rs, current_year, order, has_date);
  // "22.30.00" where one mark separates both: not a date, so perhaps a time.
  if (!value && scan.ambiguous_triple) {
    Scan retry;
    if (ScanText(text, rs, rules, &retry, true)) value = ParseScanned(retry, rs, current_year, order, has_date);
  }
  return value;
}

namespace {

std::optional<DateValue> ParseScanned(const Scan& scan, const RegionalSettings& rs,
                                      int current_year, DateOrder order, bool* has_date) {
  const Item* items = scan.items.data();
  const int n = scan.count;

  // Punctuation: no separator before the first item or after the last, no
  // comma ending the text, at most one date separator between two items.
  if (items[0].before.date_separators + items[0].before.time_separators > 0) return std::nullopt;
  if (scan.trailing.date_separators + scan.trailing.time_separators > 0 ||
      scan.trailing.ends_in_punctuation)
    return std::nullopt;

  // The time group, if any, stands at the start or at the end.
  TimeOfDay time;
  int time_first = -1;
  int time_used = 0;
  for (int i = 0; i < n; ++i) {
    const int used = ReadTime(scan, i, &time);
    if (used < 0) return std::nullopt;
    if (used > 0) {
      time_first = i;
      time_used = used;
      break;
    }
  }
  int date_first = 0;
  int date_count = n;
  if (time_first >= 0) {
    if (time_first == 0) {
      date_first = time_used;
      date_count = n - time_used;
    } else if (time_first + time_used == n) {
      date_count = time_first;
    } else {
      return std::nullopt;
    }
    // Date and time are set apart by blanks or a comma, never a separator.
    const int boundary = time_first == 0 ? time_used : time_first;
    if (boundary < n &&
        items[boundary].before.date_separators + items[boundary].before.time_separators > 0)
      return std::nullopt;
  }
  // Inside the date only date separators, at most one between two fields.
  for (int i = date_first; i < date_first + date_count; ++i) {
    const Gap& g = items[i].before;
    if (i > date_first && (g.date_separators > 1 || g.time_separators > 0)) return std::nullopt;
  }

  DateValue day = 0;
  if (date_count > 0) {
    if (order == DateOrder::kSettings) order = OrderOfPicture(rs.short_date);
    const std::optional<Ymd> ymd = ReadDate(items + date_first, date_count, order, current_year);
    if (!ymd) return std::nullopt;
    const std::optional<DateValue> value = MakeDate(ymd->year, ymd->month, ymd->day);
    if (!value) return std::nullopt;
    day = *value;
  }
  if (has_date) *has_date = date_count > 0;
  if (time_first < 0) return day;
  const double fraction = time.seconds / 86400.0;
  return day >= 0 ? day + fraction : day - fraction;
}

}  // namespace

DateValue CDate(std::string_view text, const RegionalSettings& rs, int current_year,
                DateOrder order) {
  std::optional<DateValue> value = ParseDate(text, rs, current_year, order);
  if (!value) Raise(kErrTypeMismatch);
  return *value;
}

}  // namespace qv
