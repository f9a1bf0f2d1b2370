// Date to text: the default form, the named formats and user patterns.
//
// Two notations meet here. The regional settings write their pictures in the
// locale notation (M is the month, m the minute, H a 24-hour hour, t the
// designator); user patterns use the language's Format notation (m is the
// month unless it follows an hour, n the minute, AM/PM tokens). Each has its
// own small renderer; both print from the same DateParts.
#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ascii.h"
#include "runtime/date.h"

namespace qv {
namespace {

// Date parts are small non-negative numbers; this runs for every field of
// every date the list shows, so it avoids printf's format parsing.
void AppendNumber(std::string* out, int value, int min_digits) {
  // std::to_chars writes the digits with no terminator, and `end` marks where they stop, so both
  // the width and the append work from it; 16 bytes hold any int with its sign.
  char buf[16];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  const auto digits = static_cast<int>(end - buf);
  // Zeros go in front only for a non-negative value shorter than min_digits: 7 with min 2 gives
  // "07", and 123 with min 2 stays "123".
  if (value >= 0 && digits < min_digits) out->append(static_cast<size_t>(min_digits - digits), '0');
  out->append(buf, end);
}

// Maps the 24-hour hour onto 1..12: 0 and 12 both give 12, 13 gives 1 and 23 gives 11.
int Hour12(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }

// Chooses the settings' own AM or PM text by the 24-hour hour, so noon (12) and later take rs.pm.
const std::string& Designator(const DateParts& p, const RegionalSettings& rs) {
  return p.hour < 12 ? rs.am : rs.pm;
}

// Counts the letters from i on that equal `lower` in either case, so "Dd" is a run of two; callers
// pass a lowercase letter, and the run is at least 1 once s[i] matches.
size_t RunLength(std::string_view s, size_t i, char lower) {
  size_t j = i;
  while (j < s.size() && AsciiLower(s[j]) == lower) ++j;
  return j - i;
}

// ---- The locale picture notation ------------------------------------------

// `widen_year`: write a one- or two-digit year with four digits when the
// window would read it back as another century.
std::string RenderPicture(const DateParts& p, std::string_view pic, const RegionalSettings& rs,
                          bool widen_year = false) {
  std::string out;
  size_t i = 0;
  // Each pass either copies a quoted stretch or consumes a whole run of one character, so `i`
  // always moves forward.
  while (i < pic.size()) {
    const char c = pic[i];
    if (c == '\'') {
      // 'quoted text'; '' stands for one quote, inside quotes or out.
      ++i;
      // Two quotes in a row outside quotes write one quote and do not enter quoted text.
      if (i < pic.size() && pic[i] == '\'') {
        out += '\'';
        ++i;
        continue;
      }
      // An unclosed quote copies the rest of the picture as text.
      while (i < pic.size()) {
        if (pic[i] == '\'') {
          if (i + 1 < pic.size() && pic[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += pic[i++];
      }
      continue;
    }
    // Runs of one letter; M/m and H/h differ by case, the others do not.
    size_t n = 1;
    while (i + n < pic.size() && pic[i + n] == c) ++n;
    // Unlike RunLength, this run needs the exact same character, so "dD" is two runs of one; the
    // switch sees the run's character and its length n.
    switch (c) {
      case 'd':
      case 'D':
        // One or two d's give the day number padded to n digits, three the abbreviated day name
        // and four or more the full name; weekday 1..7 indexes the tables from Sunday.
        if (n <= 2) AppendNumber(&out, p.day, static_cast<int>(n));
        else out += n == 3 ? rs.day_abbrevs[p.weekday - 1] : rs.day_names[p.weekday - 1];
        break;
      case 'M':
        if (n <= 2) AppendNumber(&out, p.month, static_cast<int>(n));
        else out += n == 3 ? rs.month_abbrevs[p.month - 1] : rs.month_names[p.month - 1];
        break;
      case 'y':
      case 'Y':
        // Three or more y's print the full year; otherwise the year modulo 100, unless widen_year
        // is set and the year lies outside 1950-2049: with yy, 1998 prints "98", 2005 prints "05"
        // and 1949 prints "1949".
        if (n >= 3 || (widen_year && (p.year < 1950 || p.year > 2049))) {
          AppendNumber(&out, p.year, 1);
        } else {
          AppendNumber(&out, p.year % 100, static_cast<int>(n));
        }
        break;
      case 'h':
        AppendNumber(&out, Hour12(p.hour), n >= 2 ? 2 : 1);
        break;
      case 'H':
        AppendNumber(&out, p.hour, n >= 2 ? 2 : 1);
        break;
      case 'm':
        AppendNumber(&out, p.minute, n >= 2 ? 2 : 1);
        break;
      case 's':
      case 'S':
        AppendNumber(&out, p.second, n >= 2 ? 2 : 1);
        break;
      case 't':
      case 'T': {
        const std::string& d = Designator(p, rs);
        // A single t writes only the designator's first character, or nothing when it is empty;
        // two or more write it whole.
        out += n == 1 ? d.substr(0, d.empty() ? 0 : 1) : d;
        break;
      }
      case 'g':  // era: none in the Gregorian calendar
        break;
      default:
        // Any other character is copied as often as it repeats, so separators and blanks in the
        // picture pass through unchanged.
        out.append(n, c);
        break;
    }
    i += n;
  }
  return out;
}

// ---- The Format function's pattern notation -------------------------------

enum class Tok {
  kLiteral, kDateSep, kTimeSep,
  kDay, kDay2, kDayAbbrev, kDayName, kShortDate, kLongDate,
  kWeekday, kWeekOfYear,
  kMonth, kMonth2, kMonthAbbrev, kMonthName,
  kMinute, kMinute2, kQuarter, kDayOfYear, kYear2, kYear4,
  kHour, kHour2, kSecond, kSecond2, kLongTime, kGeneral,
  kAmPmUpper, kAmPmLower, kApUpper, kApLower, kAmPmSettings,
};

struct Token {
  Tok kind;
  // Filled only for kLiteral tokens; every other kind renders from the date parts.
  std::string text;  // for literals
};

bool MatchNoCase(std::string_view s, size_t i, std::string_view word) {
  // True when `word` stands at i, ignoring case; the size test keeps the substr inside s.
  return s.size() - i >= word.size() && EqualsNoCase(s.substr(i, word.size()), word);
}

// Turns a Format pattern into tokens in one pass, merging neighbouring literal characters into one
// token, then renames month tokens that follow an hour to minutes.
std::vector<Token> Tokenize(std::string_view pat) {
  std::vector<Token> toks;
  auto literal = [&](std::string_view text) {
    if (!toks.empty() && toks.back().kind == Tok::kLiteral) {
      toks.back().text += text;
    } else {
      toks.push_back({Tok::kLiteral, std::string(text)});
    }
  };
  auto add = [&](Tok kind) { toks.push_back({kind, {}}); };
  size_t i = 0;
  while (i < pat.size()) {
    const char c = pat[i];
    const char lc = AsciiLower(c);
    size_t used = 1;
    // A quoted stretch becomes one literal without its quotes; an unclosed quote takes the rest of
    // the pattern.
    if (c == '"') {
      size_t end = pat.find('"', i + 1);
      if (end == std::string_view::npos) end = pat.size();
      literal(pat.substr(i + 1, end - i - 1));
      used = end + 1 - i;
      // With no closing quote there is none to skip, so `used` stops exactly at the end of the
      // pattern.
      if (end == pat.size()) used = end - i;
    } else if (c == '\\') {
      // A backslash makes the next character literal; a trailing backslash is dropped.
      if (i + 1 < pat.size()) literal(pat.substr(i + 1, 1));
      used = i + 1 < pat.size() ? 2 : 1;
    } else if (c == '/') {
      add(Tok::kDateSep);
    } else if (c == ':') {
      add(Tok::kTimeSep);
    } else if (lc == 'a' && MatchNoCase(pat, i, "am/pm")) {
      // The first letter's case picks the output: "AM/PM" and "Am/pm" give "AM"/"PM", "am/pm"
      // gives "am"/"pm". An 'a' that begins none of the three words falls through to a literal.
      add(c == 'A' ? Tok::kAmPmUpper : Tok::kAmPmLower);
      used = 5;
    } else if (lc == 'a' && MatchNoCase(pat, i, "a/p")) {
      add(c == 'A' ? Tok::kApUpper : Tok::kApLower);
      used = 3;
    } else if (lc == 'a' && MatchNoCase(pat, i, "ampm")) {
      add(Tok::kAmPmSettings);
      used = 4;
    } else if (lc == 'c') {
      add(Tok::kGeneral);
    } else if (lc == 'd') {
      static constexpr Tok kByCount[] = {Tok::kDay,      Tok::kDay2,      Tok::kDayAbbrev,
                                         Tok::kDayName,  Tok::kShortDate, Tok::kLongDate};
      // Six or more name the long date.
      used = RunLength(pat, i, 'd');
      // The whole run is consumed, and runs past six count as the long date: "ddddddd" is one
      // kLongDate token.
      add(kByCount[std::min<size_t>(used, 6) - 1]);
    } else if (lc == 'w') {
      // Runs longer than two are cut into pieces: "www" is a week of the year followed by a
      // weekday.
      used = std::min<size_t>(RunLength(pat, i, 'w'), 2);
      add(used == 2 ? Tok::kWeekOfYear : Tok::kWeekday);
    } else if (lc == 'm') {
      static constexpr Tok kByCount[] = {Tok::kMonth, Tok::kMonth2, Tok::kMonthAbbrev,
                                         Tok::kMonthName};
      // "mmmmm" becomes a month name followed by a one-letter month token.
      used = std::min<size_t>(RunLength(pat, i, 'm'), 4);
      add(kByCount[used - 1]);
    } else if (lc == 'n') {
      used = std::min<size_t>(RunLength(pat, i, 'n'), 2);
      add(used == 2 ? Tok::kMinute2 : Tok::kMinute);
    } else if (lc == 'q') {
      add(Tok::kQuarter);
    } else if (lc == 'y') {
      const size_t run = RunLength(pat, i, 'y');
      // A run of three y's consumes two and leaves one for the next pass, so "yyy" gives a
      // two-digit year and then the day of the year; a lone y is the day of the year, not a year.
      used = run >= 4 ? 4 : run >= 2 ? 2 : 1;
      add(used == 4 ? Tok::kYear4 : used == 2 ? Tok::kYear2 : Tok::kDayOfYear);
    } else if (lc == 'h') {
      used = std::min<size_t>(RunLength(pat, i, 'h'), 2);
      add(used == 2 ? Tok::kHour2 : Tok::kHour);
    } else if (lc == 's') {
      used = std::min<size_t>(RunLength(pat, i, 's'), 2);
      add(used == 2 ? Tok::kSecond2 : Tok::kSecond);
    } else if (lc == 't' && RunLength(pat, i, 't') >= 5) {
      add(Tok::kLongTime);
      used = 5;
    } else {
      literal(pat.substr(i, 1));
    }
    i += used;
  }
  // m and mm name the minute right after an hour, literals and separators
  // allowed in between ("hh:mm", "h \"h\" mm"); anywhere else the month.
  bool after_hour = false;
  // An hour token arms the swap and any other non-literal token disarms it, including the month
  // token it renames, so in "h:mm:mm" only the first mm becomes minutes.
  for (Token& t : toks) {
    switch (t.kind) {
      case Tok::kLiteral:
      case Tok::kDateSep:
      case Tok::kTimeSep:
        break;
      case Tok::kHour:
      case Tok::kHour2:
        after_hour = true;
        break;
      case Tok::kMonth:
      case Tok::kMonth2:
        if (after_hour) t.kind = t.kind == Tok::kMonth ? Tok::kMinute : Tok::kMinute2;
        after_hour = false;
        break;
      default:
        after_hour = false;
        break;
    }
  }
  return toks;
}

bool IsAmPmToken(Tok t) {
  return t == Tok::kAmPmUpper || t == Tok::kAmPmLower || t == Tok::kApUpper ||
         t == Tok::kApLower || t == Tok::kAmPmSettings;
}

int DayOfYear(const DateParts& p) {
  // Subtracts the whole-day values of the date and of 1 January of its year: 1 February gives 31 +
  // 1 = 32. The dereferences rely on p coming from SplitDate, so its parts form a real date.
  return static_cast<int>(*MakeDate(p.year, p.month, p.day) - *MakeDate(p.year, 1, 1)) + 1;
}

// Week 1 holds 1 January; weeks start on Sunday.
int WeekOfYear(const DateParts& p) {
  const int doy = DayOfYear(p);
  // Steps back (doy - 1) days modulo 7 from this day's weekday to get 1 January's weekday in 1..7;
  // the +7 keeps the operand of % non-negative.
  const int jan1_weekday = (p.weekday - 1 - (doy - 1) % 7 + 7) % 7 + 1;
  // Counts 1 January's offset into its week as extra days: with 1 January a Thursday (5), 4
  // January (doy 4, a Sunday) gives (3 + 4) / 7 + 1 = 2.
  return (doy - 1 + jan1_weekday - 1) / 7 + 1;
}

std::string RenderPattern(DateValue d, const DateParts& p, std::string_view pattern,
                          const RegionalSettings& rs) {
  const std::vector<Token> toks = Tokenize(pattern);
  bool twelve_hour = false;
  // Any AM/PM token anywhere in the pattern puts every h and hh on the 12-hour clock, even those
  // before it.
  for (const Token& t : toks) twelve_hour = twelve_hour || IsAmPmToken(t.kind);
  const int hour = twelve_hour ? Hour12(p.hour) : p.hour;
  // pm comes from the 24-hour hour, so it stays right after the printed hour has been cut to
  // 12-hour form.
  const bool pm = p.hour >= 12;
  std::string out;
  for (const Token& t : toks) {
    switch (t.kind) {
      case Tok::kLiteral: out += t.text; break;
      case Tok::kDateSep: out += rs.date_separator; break;
      case Tok::kTimeSep: out += rs.time_separator; break;
      case Tok::kDay: AppendNumber(&out, p.day, 1); break;
      case Tok::kDay2: AppendNumber(&out, p.day, 2); break;
      case Tok::kDayAbbrev: out += rs.day_abbrevs[p.weekday - 1]; break;
      case Tok::kDayName: out += rs.day_names[p.weekday - 1]; break;
      case Tok::kShortDate: out += RenderPicture(p, rs.short_date, rs); break;
      case Tok::kLongDate: out += RenderPicture(p, rs.long_date, rs); break;
      case Tok::kWeekday: AppendNumber(&out, p.weekday, 1); break;
      case Tok::kWeekOfYear: AppendNumber(&out, WeekOfYear(p), 1); break;
      case Tok::kMonth: AppendNumber(&out, p.month, 1); break;
      case Tok::kMonth2: AppendNumber(&out, p.month, 2); break;
      case Tok::kMonthAbbrev: out += rs.month_abbrevs[p.month - 1]; break;
      case Tok::kMonthName: out += rs.month_names[p.month - 1]; break;
      case Tok::kMinute: AppendNumber(&out, p.minute, 1); break;
      case Tok::kMinute2: AppendNumber(&out, p.minute, 2); break;
      case Tok::kQuarter: AppendNumber(&out, (p.month - 1) / 3 + 1, 1); break;
      case Tok::kDayOfYear: AppendNumber(&out, DayOfYear(p), 1); break;
      case Tok::kYear2: AppendNumber(&out, p.year % 100, 2); break;
      case Tok::kYear4: AppendNumber(&out, p.year, 1); break;
      case Tok::kHour: AppendNumber(&out, hour, 1); break;
      case Tok::kHour2: AppendNumber(&out, hour, 2); break;
      case Tok::kSecond: AppendNumber(&out, p.second, 1); break;
      case Tok::kSecond2: AppendNumber(&out, p.second, 2); break;
      case Tok::kLongTime: out += RenderPicture(p, rs.time_format, rs); break;
      // c writes the default text form of the whole value d, not only of the parts.
      case Tok::kGeneral: out += DateToText(d, rs); break;
      // These four forms write fixed letters; only AMPM (kAmPmSettings) uses the settings'
      // designators.
      case Tok::kAmPmUpper: out += pm ? "PM" : "AM"; break;
      case Tok::kAmPmLower: out += pm ? "pm" : "am"; break;
      case Tok::kApUpper: out += pm ? 'P' : 'A'; break;
      case Tok::kApLower: out += pm ? 'p' : 'a'; break;
      case Tok::kAmPmSettings: out += Designator(p, rs); break;
    }
  }
  return out;
}

}  // namespace

std::string DateToText(DateValue d, const RegionalSettings& rs) {
  const DateParts p = SplitDate(d);
  // The rounded day decides, so a time that rounds into the next day shows
  // that day and reads back as the rounded value.
  const bool day_zero = p.year == 1899 && p.month == 12 && p.day == 30;
  // Day zero is 30 December 1899 after rounding; such a value shows the long time alone.
  const std::string time = RenderPicture(p, rs.time_format, rs);
  if (day_zero) return time;
  // Only here is widen_year set, so a two-digit year outside 1950-2049 is written in full and
  // reads back as the same year.
  const std::string date = RenderPicture(p, rs.short_date, rs, /*widen_year=*/true);
  // The test uses the unrounded value, so a fraction that rounds to 00:00:00 still prints a time
  // after the date.
  if (d == DatePart(d)) return date;
  return date + " " + time;
}

std::string FormatDate(DateValue d, std::string_view pattern, const RegionalSettings& rs) {
  // The split comes first, so every pattern, named or not, goes through SplitDate's range check.
  const DateParts p = SplitDate(d);
  // Names are compared whole and without case: "short date" is the short date, while "Short Dates"
  // goes to the user-pattern reader.
  if (pattern.empty() || EqualsNoCase(pattern, "General Date")) return DateToText(d, rs);
  if (EqualsNoCase(pattern, "Long Date")) return RenderPicture(p, rs.long_date, rs);
  if (EqualsNoCase(pattern, "Short Date")) return RenderPicture(p, rs.short_date, rs);
  if (EqualsNoCase(pattern, "Long Time")) return RenderPicture(p, rs.time_format, rs);
  // A fixed Format pattern: padded day, the settings' abbreviated month and a two-digit year,
  // joined by hyphens.
  if (EqualsNoCase(pattern, "Medium Date")) return RenderPattern(d, p, "dd-mmm-yy", rs);
  // The AMPM token puts this on the 12-hour clock with the settings' designators; Short Time has
  // no such token, so its hh is a 24-hour hour.
  if (EqualsNoCase(pattern, "Medium Time")) return RenderPattern(d, p, "hh:mm AMPM", rs);
  if (EqualsNoCase(pattern, "Short Time")) return RenderPattern(d, p, "hh:mm", rs);
  return RenderPattern(d, p, pattern, rs);
}

std::string FormatDateText(std::string_view text, std::string_view pattern,
                           const RegionalSettings& rs, int current_year) {
  // The text is read with the settings' date order and current_year; text that does not read as a
  // date comes back as it was, with the pattern unused.
  const std::optional<DateValue> value = ParseDate(text, rs, current_year);
  if (!value) return std::string(text);
  return FormatDate(*value, pattern, rs);
}

}  // namespace qv
