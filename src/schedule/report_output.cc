/*
 * Turns stored moments into the text the reports print, and builds their JSON. The Shown functions
 * fall back to the stored text when a row has no converted record. RelativeText and IsoLocalText
 * format moments, and JsonString escapes text. JsonWriter appends into one string: BeforeValue
 * places commas, line breaks and indents from a stack of per-container "nothing written yet"
 * flags, which Open pushes and Close pops.
 */
#include "schedule/report_output.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "runtime/errors.h"

namespace qv {

std::string ShownStartTime(Services& s, const StoredEvent& row) {
  if (!row.record) return row.start_time;
  return s.Format(TimePart(row.record->StartTime), "Long Time");
}

std::string ShownStartDate(Services& s, const StoredEvent& row) {
  if (!row.record) return row.start_date;
  return s.DateText(DatePart(row.record->StartDate));
}

std::string ShownLastRun(Services& s, const StoredEvent& row) {
  if (row.NeverRan()) return "never";
  if (!row.record) return row.last_run;
  return s.DateText(row.record->LastRun);
}

std::string RelativeText(DateValue now, DateValue then) {
  int64_t seconds = DateDiffSeconds(now, then);
  if (seconds == 0) return "now";
  const bool past = seconds < 0;
  if (past) seconds = -seconds;
  // For 11520 seconds this gives 0 days, 3 hours and 12 minutes, so the text is "in 3 h 12 min".
  // The leftover seconds are dropped.
  const int64_t days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60;
  std::string text;
  auto part = [&text](int64_t n, const char* unit) {
    if (!text.empty()) text += ' ';
    text += std::to_string(n) + ' ' + unit;
  };
  // The two largest units people read; a minute rounds down.
  if (days > 0) {
    part(days, "d");
    if (hours > 0) part(hours, "h");
  } else if (hours > 0) {
    part(hours, "h");
    if (minutes > 0) part(minutes, "min");
  } else if (minutes > 0) {
    part(minutes, "min");
  } else {
    part(seconds, "s");
  }
  return past ? text + " ago" : "in " + text;
}

std::string IsoLocalText(DateValue d) {
  const DateParts p = SplitDate(d);
  // The offset in force at that local moment, as the system's time zone
  // rules give it (a moment skipped by a clock change takes the later one).
  std::tm local{};
  local.tm_year = p.year - 1900;
  local.tm_mon = p.month - 1;
  local.tm_mday = p.day;
  local.tm_hour = p.hour;
  local.tm_min = p.minute;
  local.tm_sec = p.second;
  // A negative tm_isdst lets mktime decide whether daylight saving applies at that moment.
  local.tm_isdst = -1;
  long offset_minutes = 0;
  // mktime normalises the struct it is given, so it works on a copy.
  std::tm copy = local;
  const std::time_t at = std::mktime(&copy);
  if (at != static_cast<std::time_t>(-1)) {
#ifdef _WIN32
    std::tm utc{};
    gmtime_s(&utc, &at);
    // Copying the local daylight flag makes mktime read the UTC fields under the same rule as the
    // local moment.
    utc.tm_isdst = copy.tm_isdst;
    // Both broken-down times read back through the same rules: their
    // difference is the offset.
    const std::time_t as_if_local = std::mktime(&utc);
    offset_minutes = static_cast<long>(std::difftime(at, as_if_local)) / 60;
#else
    // tm_gmtoff is in seconds east of UTC, so -18000 becomes -300 minutes and prints as -05:00.
    offset_minutes = copy.tm_gmtoff / 60;
#endif
  }
  char text[40];
  // When mktime fails, the offset stays 0 and prints as +00:00.
  const char sign = offset_minutes < 0 ? '-' : '+';
  const long magnitude = std::labs(offset_minutes);
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", p.year, p.month, p.day, p.hour,
                p.minute, p.second, sign, magnitude / 60, magnitude % 60);
  return text;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // A whole UTF-8 sequence is copied; anything else becomes U+FFFD.
      const size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      // A sequence cut off by the end of the text is invalid. A failure replaces only its first
      // byte, and the scan resumes at the next byte.
      bool valid = length > 0 && i + length <= text.size();
      for (size_t k = 1; valid && k < length; ++k)
        valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      if (valid) {
        out.append(text.substr(i, length));
        i += length;
      } else {
        out += "\xEF\xBF\xBD";
        ++i;
      }
    }
  }
  return out + "\"";
}

void JsonWriter::BeforeValue() {
  // A value that follows a Key stays on the key's line, with no separator.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) text_ += ',';
  empty_.back() = false;
  // Example with broken_depth 1 and an array of objects: each object starts on its own line,
  // indented two spaces, while its members stay on that line, separated by ", ".
  if (empty_.size() <= broken_depth_) {
    text_ += '\n';
    text_.append(2 * empty_.size(), ' ');
  } else if (text_.back() == ',') {
    text_ += ' ';
  }
}

JsonWriter& JsonWriter::Open(char bracket) {
  BeforeValue();
  text_ += bracket;
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
  // An empty container closes right after its opening bracket. A non-empty one whose members were
  // broken onto lines closes on a line of its own at the parent's indent.
  const bool was_empty = empty_.back();
  empty_.pop_back();
  if (!was_empty && empty_.size() < broken_depth_) {
    text_ += '\n';
    text_.append(2 * empty_.size(), ' ');
  }
  text_ += bracket;
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  text_ += JsonString(name);
  text_ += ": ";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  text_ += JsonString(text);
  return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

JsonWriter& JsonWriter::Decimal(std::string_view text) {
  const size_t point = text.find('.');
  auto digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const std::string_view whole = text.substr(0, point);
  // JSON writes no leading zero before a whole part.
  const bool number = digits(whole) && (whole.size() == 1 || whole[0] != '0') &&
                      (point == std::string_view::npos || digits(text.substr(point + 1)));
  if (!number) return Null();
  BeforeValue();
  text_ += text;
  return *this;
}

JsonWriter& JsonWriter::Moment(std::optional<DateValue> moment) {
  return moment ? String(IsoLocalText(*moment)) : Null();
}

}  // namespace qv
