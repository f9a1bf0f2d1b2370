// How qvschedctl's reports show moments and write their machine-readable
// form: one date and time form for every column (the user's regional
// settings), the "in 3 h 12 min" of the next start, and the JSON that
// --json writes instead of a table.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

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

}  // namespace qv
