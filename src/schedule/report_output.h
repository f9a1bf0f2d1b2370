// How qvschedctl's reports show moments and write their machine-readable
// form: one date and time form for every column (the user's regional
// settings), the "in 3 h 12 min" of the next start, and the JSON that
// --json writes instead of a table.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/services.h"
#include "runtime/date.h"
#include "schedule/stored_event.h"

namespace qv {

// A stored event's start time, start date and last run as the tables show
// them: in the regional forms of the next start beside them. An event whose
// values do not convert shows them as stored.
std::string ShownStartTime(Services& s, const StoredEvent& row);
std::string ShownStartDate(Services& s, const StoredEvent& row);
std::string ShownLastRun(Services& s, const StoredEvent& row);

// How long from `now` until `then`, as people read timers: "in 45 s",
// "in 12 min", "in 3 h 12 min", "in 2 d 4 h"; "now" within a second, and
// "... ago" for a moment already past.
std::string RelativeText(DateValue now, DateValue then);

// `d` (a local date and time) in ISO 8601 with the local offset the system
// gives that moment: "1998-12-07T22:30:00-05:00".
std::string IsoLocalText(DateValue d);

// `text` as a JSON string, quotes included. Bytes that are not valid UTF-8
// (a schedule written in a legacy code page) are written as U+FFFD.
std::string JsonString(std::string_view text);

// How a report is written: the table for people (with or without its
// heading line) or one JSON document for scripts.
struct ReportForm {
  bool json = false;
  bool header = true;
};

// Builds one JSON document value by value. Values and members nested no
// deeper than `broken_depth` start on lines of their own (one event per
// line in the reports), deeper ones stay on their parent's line. The caller
// nests Begin and End calls properly and gives every member a Key first.
class JsonWriter {
 public:
  explicit JsonWriter(size_t broken_depth = 1) : broken_depth_(broken_depth) {}
  JsonWriter& BeginArray() { return Open('['); }
  JsonWriter& EndArray() { return Close(']'); }
  JsonWriter& BeginObject() { return Open('{'); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view text);
  JsonWriter& Int(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // A whole or decimal number written as text ("4711", "0.250"), or null
  // for a text that is no such number.
  JsonWriter& Decimal(std::string_view text);
  // IsoLocalText of the moment, or null.
  JsonWriter& Moment(std::optional<DateValue> moment);
  // The document, ending in a line end.
  std::string Text() const { return text_ + "\n"; }

 private:
  JsonWriter& Open(char bracket);
  JsonWriter& Close(char bracket);
  void BeforeValue();
  std::string text_;
  std::vector<bool> empty_;  // per open array or object: nothing written in it yet
  bool after_key_ = false;
  size_t broken_depth_;
};

}  // namespace qv
