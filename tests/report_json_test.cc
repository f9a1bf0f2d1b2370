// qvschedctl for scripts: the JSON documents of list, next, due, check and
// history, read back with a strict parser; tables without their heading
// line; and the bash completion, run in bash.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "schedule/report_output.h"
#include "schedule/schedule_report.h"
#include "schedule/start_history.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::At;
using qv::testing::Scheduler;

// A JSON value, as a strict reading of RFC 8259 finds it.
struct Json {
  // kind says which of the other fields holds the value; the remaining fields keep their defaults.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  // The member `name`; a failure and null when the object has none.
  const Json& operator[](const std::string& name) const {
    // Returned by reference when the member is missing, so a failed lookup still yields a null
    // value. Chained lookups such as summer["last_outcome"]["outcome"] can then go on, while
    // ADD_FAILURE marks the test failed without stopping it.
    static const Json absent;
    const auto found = members.find(name);
    if (found != members.end()) return found->second;
    ADD_FAILURE() << "no member \"" << name << "\"";
    return absent;
  }
  bool IsNull() const { return kind == kNull; }
};

// A recursive descent reader: t_ is the text and at_ the cursor. Every private method advances at_
// past what it accepts and returns false at the first thing outside the grammar, and a false
// anywhere leaves Document empty. t_ is a view, so the text must outlive the reader.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : t_(text) {}
  // The document, or an empty optional at the first thing JSON does not allow.
  std::optional<Json> Document() {
    Json value;
    if (!Value(value)) return std::nullopt;
    Blanks();
    // Anything after the value other than blanks is refused, which is how [1] [2] fails.
    if (at_ != t_.size()) return std::nullopt;
    return value;
  }

 private:
  // Only JSON's four whitespace characters count; anything else is left for the caller to refuse.
  void Blanks() {
    while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r')) ++at_;
  }
  bool Take(std::string_view word) {
    // substr stops at the end of the text, so a shorter remainder compares unequal instead of
    // reading past the end. This is how "nul" fails to take "null".
    if (t_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool Value(Json& v) {
    Blanks();
    // An empty text, or one that ends where a value is due, fails here; this is how the empty
    // document is refused.
    if (at_ >= t_.size()) return false;
    const char c = t_[at_];
    if (c == '{') return Object(v);
    if (c == '[') return Array(v);
    // The comma operators set the kind (and the boolean) before yielding the result to return.
    if (c == '"') return v.kind = Json::kString, String(v.text);
    if (Take("null")) return v.kind = Json::kNull, true;
    if (Take("true")) return v.kind = Json::kBool, v.boolean = true, true;
    if (Take("false")) return v.kind = Json::kBool, v.boolean = false, true;
    // Anything else must be a number; a word such as "nul" falls through to Number and fails for
    // lack of digits.
    return Number(v);
  }
  // Checks the number grammar first, then converts the checked slice with strtod. For -2.5e3 it
  // takes the minus, the digit 2, the fraction 5 and the exponent 3, and strtod gives -2500.
  bool Number(Json& v) {
    const size_t start = at_;
    auto digits = [this] {
      const size_t from = at_;
      while (at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '9') ++at_;
      return at_ - from;
    };
    Take("-");
    const size_t whole_start = at_;
    const size_t whole = digits();
    // Leading zeros are refused: in 01 the whole part is two digits starting with 0, while 0 alone
    // is one digit and passes.
    if (whole == 0 || (whole > 1 && t_[whole_start] == '0')) return false;
    if (Take(".") && digits() == 0) return false;
    if (at_ < t_.size() && (t_[at_] == 'e' || t_[at_] == 'E')) {
      ++at_;
      // The exponent's sign is optional, and only one of + or - is taken.
      if (!Take("+")) Take("-");
      if (digits() == 0) return false;
    }
    v.kind = Json::kNumber;
    v.number = std::strtod(std::string(t_.substr(start, at_ - start)).c_str(), nullptr);
    return true;
  }
  bool String(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < t_.size()) {
      const char c = t_[at_++];
      if (c == '"') return true;
      // Unescaped control characters are refused, which is what the case with a literal tab inside
      // a string tests.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= t_.size()) return false;
      const char e = t_[at_++];
      // The two strings are parallel: an escape letter found at index k in simple becomes the
      // character at index k in meant.
      const std::string_view simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
      if (const size_t k = simple.find(e); k != std::string_view::npos) {
        out += meant[k];
      } else if (e == 'u' && at_ + 4 <= t_.size()) {
        const std::string hex(t_.substr(at_, 4));
        if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        const unsigned long code = std::strtoul(hex.c_str(), nullptr, 16);
        if (code >= 0x80) return false;  // the reports escape only control characters
        out += static_cast<char>(code);
        at_ += 4;
      } else {
        return false;
      }
    }
    // Reaching the end without a closing quote means the string is unterminated.
    return false;
  }
  bool Array(Json& v) {
    v.kind = Json::kArray;
    ++at_;
    Blanks();
    if (Take("]")) return true;
    for (;;) {
      // The item is added before it is parsed into, so nested values are built in place. After a
      // comma a value is required, which refuses [1,].
      if (!Value(v.items.emplace_back())) return false;
      Blanks();
      if (Take("]")) return true;
      if (!Take(",")) return false;
    }
  }
  bool Object(Json& v) {
    v.kind = Json::kObject;
    ++at_;
    Blanks();
    if (Take("}")) return true;
    for (;;) {
      Blanks();
      std::string name;
      if (at_ >= t_.size() || t_[at_] != '"' || !String(name)) return false;
      Blanks();
      if (!Take(":")) return false;
      // count runs before members[name], because members[name] would insert the key. A repeated
      // name, such as a in {"a":1,"a":2}, is therefore refused rather than overwritten.
      if (v.members.count(name) || !Value(v.members[name])) return false;
      Blanks();
      if (Take("}")) return true;
      if (!Take(",")) return false;
    }
  }
  std::string_view t_;
  size_t at_ = 0;
};

TEST(JsonReader, RefusesWhatJsonDoesNotAllow) {
  for (const char* bad : {"", "[1,]", "{\"a\":1,}", "[01]", "\"tab\there\"", "{\"a\" 1}", "[1] [2]", "nul",
                          "{\"a\":1,\"a\":2}", "[\"\\x\"]"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(JsonReader(bad).Document());
  }
  // Blanks around the document, an escaped newline in a member name and a u escape must all be
  // accepted.
  const std::optional<Json> good = JsonReader(" {\"a\": [1, -2.5e3, null, true], \"b\\n\": \"\\u0009\"} ").Document();
  ASSERT_TRUE(good);
  EXPECT_EQ(good->members.at("a").items.at(1).number, -2500);
  EXPECT_EQ(good->members.at("b\n").text, "\t");
}

// The time zone of every moment the reports write: New York's rules, given
// as a rule text so no zone database is needed. Restored afterwards.
class NewYorkTime {
 public:
  // Setting TZ alone is not enough: tzset makes the C library read it again, so local times use
  // the new zone.
  NewYorkTime() {
#ifdef _WIN32
    // The Windows branch uses the shorter form, which has no transition dates.
    env_->Set("TZ", "EST5EDT");
#else
    // The rule text gives daylight time from the second Sunday of March to the first Sunday of
    // November.
    env_->Set("TZ", "EST5EDT,M3.2.0,M11.1.0");
#endif
    ReadZone();
  }
  // The saved environment is put back first and only then reread, so later tests see their own
  // zone.
  ~NewYorkTime() {
    env_.reset();
    ReadZone();
  }

 private:
  static void ReadZone() {
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
  }
  // Held in an optional built in place, so the destructor can end it, restoring TZ, before calling
  // ReadZone.
  std::optional<qv::testing::EnvironmentGuard> env_{std::in_place};
};

// A daily event that ran this morning, a one-time event next summer whose
// program is missing, and an event that does not load. Now is Monday
// 12/7/1998 22:30.
struct JsonCtl {
  // Declared first so the zone is in force before the scheduler and every run are built.
  NewYorkTime zone;
  Scheduler s;
  const std::string program = s.program_dir + qv::testing::kSep + "qv.exe";
  // gone.exe is never written, so event 2's program is missing while program exists.
  const std::string gone = s.program_dir + qv::testing::kSep + "gone.exe";
  std::string out, err;

  JsonCtl() {
    qv::testing::WriteFile(program, "");
    // Event 1's description holds quotes and a backslash to test escaping. Event 1 has no
    // Frequency key and is reported DAILY. Event 3's empty StartTime keeps it from loading.
    s.Write("[Globals]\r\nMaxEventID=3\r\n"
            "[EventList]\r\nEvent1=nightly \"copy\" \\ backup\r\nEvent2=fourth of july\r\nEvent3=broken\r\n"
            "[Event1]\r\nProgram=" + program + "\r\nCommandLine=START(A.MIS)\r\nStartTime=8:00 AM\r\n"
            "StartDate=12/1/1998\r\nLastRun=12/07/1998 08:00:01\r\n"
            "[Event2]\r\nProgram=" + gone + "\r\nFrequency=ONETIME\r\nStartTime=10:00 AM\r\nStartDate=7/4/1999\r\n"
            "[Event3]\r\nProgram=" + program + "\r\nStartTime=\r\n");
    // Event 1's start this morning ended with status 3; event 2 once failed.
    EXPECT_EQ(s.platform.CreateFolder(HistoryFolder(s.platform)), 0);
    HistoryRecord ended;
    ended.kind = HistoryKind::kEnded;
    ended.when = At(1998, 12, 7, 8, 0, 5);
    ended.event = 1;
    ended.program = program;
    ended.process_id = "4711";
    ended.code = 3;
    // Kept as text here; list reports it as run_time_seconds 4.25.
    ended.text = "4.250";
    HistoryRecord failed;
    failed.kind = HistoryKind::kFailed;
    failed.when = At(1998, 12, 7, 9, 0, 0);
    failed.event = 2;
    failed.program = gone;
    failed.code = 2;
    failed.text = "File was not found.";
    for (const HistoryRecord& r : {ended, failed})
      EXPECT_EQ(AppendHistoryRecord(s.platform, HistoryFileFor(s.platform, s.ini), r), 0);
  }
  // Every run names the test's schedule first and captures both streams, so a case can check each
  // stream on its own.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--schedule", s.ini});
    std::ostringstream o, e;
    const int status = RunScheduleCtl(s.services, args, "9.9.9", o, e);
    out = o.str();
    err = e.str();
    return status;
  }
};

TEST(ReportJson, EachVerbWritesOneDocumentOfItsFields) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::function<void(const Json&, const JsonCtl&)> check;
  } cases[] = {
      {"list", {"list", "--json"}, 0,
       [](const Json& j, const JsonCtl& c) {
         ASSERT_EQ(j.kind, Json::kArray);
         ASSERT_EQ(j.items.size(), 3u);
         const Json& daily = j.items[0];
         EXPECT_EQ(daily["event"].number, 1);
         EXPECT_EQ(daily["description"].text, "nightly \"copy\" \\ backup");
         EXPECT_EQ(daily["frequency"].text, "DAILY");
         EXPECT_EQ(daily["program"].text, c.program);
         EXPECT_EQ(daily["command_line"].text, "START(A.MIS)");
         EXPECT_EQ(daily["start_time"].text, "08:00:00");
         EXPECT_EQ(daily["start_date"].text, "1998-12-01");
         // December is standard time, hence -05:00; the summer start below carries -04:00 from the
         // TZ rule.
         EXPECT_EQ(daily["last_run"].text, "1998-12-07T08:00:01-05:00");
         EXPECT_TRUE(daily["loaded"].boolean);
         EXPECT_EQ(daily["next_start"].text, "1998-12-08T07:59:58-05:00");
         // The last outcome is the history's record, in the history's form.
         const Json& outcome = daily["last_outcome"];
         EXPECT_EQ(outcome["outcome"].text, "ended");
         EXPECT_EQ(outcome["when"].text, "1998-12-07T08:00:05-05:00");
         EXPECT_EQ(outcome["code"].number, 3);
         EXPECT_EQ(outcome["run_time_seconds"].number, 4.25);
         EXPECT_EQ(outcome["process_id"].number, 4711);
         // Next summer's start carries the summer offset.
         const Json& summer = j.items[1];
         EXPECT_EQ(summer["next_start"].text, "1999-07-04T09:59:58-04:00");
         EXPECT_TRUE(summer["last_run"].IsNull());
         EXPECT_EQ(summer["last_outcome"]["outcome"].text, "failed");
         EXPECT_EQ(summer["last_outcome"]["message"].text, "File was not found.");
         const Json& broken = j.items[2];
         EXPECT_FALSE(broken["loaded"].boolean);
         EXPECT_TRUE(broken["start_time"].IsNull());
         EXPECT_TRUE(broken["next_start"].IsNull());
         EXPECT_TRUE(broken["last_outcome"].IsNull());
       }},
      {"next", {"next", "--json"}, 0,
       [](const Json& j, const JsonCtl&) {
         ASSERT_EQ(j.items.size(), 3u);
         EXPECT_EQ(j.items[0]["event"].number, 1);
         // From now, 12/7/1998 22:30:00, to 12/8 07:59:58 is 9 h 29 min 58 s, which is 34198
         // seconds.
         EXPECT_EQ(j.items[0]["seconds_until"].number, 9 * 3600 + 29 * 60 + 58);
         EXPECT_EQ(j.items[1]["next_start"].text, "1999-07-04T09:59:58-04:00");
         EXPECT_EQ(j.items[2]["event"].number, 3);
         EXPECT_FALSE(j.items[2]["loaded"].boolean);
         // An event that does not load has no time until its start: the value is null, not zero.
         EXPECT_TRUE(j.items[2]["seconds_until"].IsNull());
       }},
      {"next N", {"next", "2", "--json"}, 0,
       [](const Json& j, const JsonCtl&) {
         // The 2 picks event 2 alone, as the single item shows.
         ASSERT_EQ(j.items.size(), 1u);
         EXPECT_EQ(j.items[0]["event"].number, 2);
       }},
      {"due", {"due", "--at", "07/04/1999 10:00:00", "--json"}, 0,
       [](const Json& j, const JsonCtl& c) {
         // At 7/4/1999 10:00 only the one-time event is due. program_found is false because
         // gone.exe was never written.
         ASSERT_EQ(j.items.size(), 1u);
         EXPECT_EQ(j.items[0]["event"].number, 2);
         EXPECT_EQ(j.items[0]["program"].text, c.gone);
         EXPECT_FALSE(j.items[0]["program_found"].boolean);
       }},
      {"due, nothing", {"--json", "due", "--at", "07/05/1999 10:00:00"}, 0,
       [](const Json& j, const JsonCtl&) {
         EXPECT_EQ(j.kind, Json::kArray);
         EXPECT_TRUE(j.items.empty());
       }},
      {"check", {"check", "--json"}, 1,
       [](const Json& j, const JsonCtl& c) {
         EXPECT_EQ(j["file"].text, c.s.ini);
         EXPECT_TRUE(j["problems_found"].boolean);
         // The load stops at event 3, the event with the empty StartTime.
         EXPECT_EQ(j["load_stops_at"].number, 3);
         const std::vector<Json>& events = j["events"].items;
         ASSERT_EQ(events.size(), 3u);
         EXPECT_TRUE(events[0]["problems"].items.empty());
         ASSERT_EQ(events[1]["problems"].items.size(), 1u);
         EXPECT_EQ(events[1]["problems"].items[0]["key"].text, "Program");
         EXPECT_EQ(events[1]["problems"].items[0]["value"].text, c.gone);
         // A missing program carries no error text, while the unreadable start time below does.
         EXPECT_TRUE(events[1]["problems"].items[0]["error"].IsNull());
         ASSERT_FALSE(events[2]["problems"].items.empty());
         EXPECT_EQ(events[2]["problems"].items[0]["key"].text, "StartTime");
         EXPECT_EQ(events[2]["problems"].items[0]["value"].text, "");
         EXPECT_FALSE(events[2]["problems"].items[0]["error"].IsNull());
         EXPECT_FALSE(events[2]["loaded"].boolean);
       }},
      {"history", {"history", "--json"}, 0,
       [](const Json& j, const JsonCtl&) {
         ASSERT_EQ(j.items.size(), 2u);
         const Json& ended = j.items[0];
         EXPECT_EQ(ended["outcome"].text, "ended");
         EXPECT_EQ(ended["event"].number, 1);
         EXPECT_TRUE(ended["signal"].IsNull());
         EXPECT_TRUE(ended["message"].IsNull());
         EXPECT_TRUE(ended["recorded"].boolean);
         const Json& failed = j.items[1];
         EXPECT_EQ(failed["when"].text, "1998-12-07T09:00:00-05:00");
         EXPECT_EQ(failed["code"].number, 2);
         EXPECT_TRUE(failed["process_id"].IsNull());
         EXPECT_TRUE(failed["run_time_seconds"].IsNull());
         EXPECT_TRUE(failed["command_line"].IsNull());
       }},
      {"history, --json before the verb", {"--json", "history", "--event", "2"}, 0,
       [](const Json& j, const JsonCtl&) {
         ASSERT_EQ(j.items.size(), 1u);
         EXPECT_EQ(j.items[0]["outcome"].text, "failed");
       }},
  };
  JsonCtl c;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(c.Run(k.args), k.status) << c.err;
    const std::optional<Json> document = JsonReader(c.out).Document();
    ASSERT_TRUE(document) << "not one JSON document:\n" << c.out;
    k.check(*document, c);
  }
}

TEST(ReportJson, MessagesStayOnStandardErrorAndEmptyAnswersAreEmptyArrays) {
  JsonCtl c;
  // The note on the event that stops the load goes beside the document.
  EXPECT_EQ(c.Run({"list", "--json"}), 0);
  // The note goes to standard error, so standard output still parses as a single document.
  EXPECT_NE(c.err.find("Event 3 does not load"), std::string::npos) << c.err;
  EXPECT_TRUE(JsonReader(c.out).Document()) << c.out;

  // A description in a legacy code page comes out as valid text.
  c.s.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=caf\xE9\r\n[Event1]\r\nProgram=" + c.program +
            "\r\nStartTime=8:00 AM\r\n");
  // With a single event that loads, check finds nothing and exits with 0.
  EXPECT_EQ(c.Run({"check", "--json"}), 0) << c.out;
  const std::optional<Json> check = JsonReader(c.out).Document();
  ASSERT_TRUE(check) << c.out;
  EXPECT_EQ((*check)["events"].items.at(0)["description"].text, "caf\xEF\xBF\xBD");
  EXPECT_FALSE((*check)["problems_found"].boolean);

  c.s.Write("[Globals]\r\nMaxEventID=0\r\n[EventList]\r\n");
  for (const char* verb : {"list", "next"}) {
    SCOPED_TRACE(verb);
    EXPECT_EQ(c.Run({verb, "--json"}), 0);
    // An empty answer is an empty array followed by a newline, not empty output.
    EXPECT_EQ(c.out, "[]\n");
  }
  EXPECT_EQ(c.Run({"history", "--json", "--event", "9"}), 0);
  EXPECT_EQ(c.out, "[]\n");

  // A missing schedule: the same status and message as without --json, and
  // nothing on standard output.
  std::filesystem::remove(c.s.ini);
  // list --json writes nothing on standard output and fails with status 1, while check --json
  // still reports the missing file inside its document.
  EXPECT_EQ(c.Run({"list", "--json"}), 1);
  EXPECT_EQ(c.out, "");
  EXPECT_NE(c.err.find("no schedule at"), std::string::npos) << c.err;
  EXPECT_EQ(c.Run({"check", "--json"}), 1);
  const std::optional<Json> missing = JsonReader(c.out).Document();
  ASSERT_TRUE(missing) << c.out;
  ASSERT_EQ((*missing)["schedule_problems"].items.size(), 1u);
  EXPECT_NE((*missing)["schedule_problems"].items[0].text.find("does not exist"), std::string::npos);
}

// A start missed while the scheduler was stopped is named before any
// record holds it: marked as not recorded, in list and history alike.
TEST(ReportJson, AMissedStartNotYetRecordedIsMarked) {
  // The scheduler ran from 12/6 7:00 to 12/7 7:00, and the event last ran at 12/6 8:00:01. So the
  // 12/7 8:00 start fell while the scheduler was stopped, and it is reported as missed at 08:00:00
  // with recorded false.
  JsonCtl c;
  HistoryRecord started, stopped;
  started.kind = HistoryKind::kSchedulerStarted;
  started.when = At(1998, 12, 6, 7, 0, 0);
  stopped.kind = HistoryKind::kSchedulerStopped;
  stopped.when = At(1998, 12, 7, 7, 0, 0);
  for (const HistoryRecord& r : {started, stopped})
    ASSERT_EQ(AppendHistoryRecord(c.s.platform, HistoryFileFor(c.s.platform, c.s.ini), r), 0);
  c.s.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=daily\r\n[Event1]\r\nProgram=" + c.program +
            "\r\nStartTime=8:00 AM\r\nLastRun=12/06/1998 08:00:01\r\n");
  ASSERT_EQ(c.Run({"list", "--json"}), 0);
  std::optional<Json> j = JsonReader(c.out).Document();
  ASSERT_TRUE(j) << c.out;
  const Json& outcome = j->items.at(0)["last_outcome"];
  EXPECT_EQ(outcome["outcome"].text, "missed");
  EXPECT_EQ(outcome["when"].text, "1998-12-07T08:00:00-05:00");
  EXPECT_FALSE(outcome["recorded"].boolean);

  ASSERT_EQ(c.Run({"history", "--json"}), 0);
  j = JsonReader(c.out).Document();
  ASSERT_TRUE(j) << c.out;
  // The missed start is listed after every record on file.
  EXPECT_EQ(j->items.back()["outcome"].text, "missed");
  EXPECT_FALSE(j->items.back()["recorded"].boolean);
  EXPECT_TRUE(j->items.front()["recorded"].boolean);
  // Index 2 is the scheduler_started record appended in this test, after the two from JsonCtl,
  // even though it is earlier in time. History keeps the order in which records were written, and
  // a scheduler record carries no event.
  EXPECT_EQ(j->items[2]["outcome"].text, "scheduler_started");
  EXPECT_TRUE(j->items[2]["event"].IsNull());
}

TEST(ReportJson, TablesWithoutTheirHeadingLine) {
  JsonCtl c;
  ASSERT_EQ(c.Run({"list"}), 0);
  const std::string with = c.out;
  ASSERT_EQ(c.Run({"list", "--no-header"}), 0);
  // The same rows (their columns may narrow without the headings).
  EXPECT_EQ(c.out.rfind("1  ", 0), 0u) << c.out;
  EXPECT_EQ(c.out.find("Event"), std::string::npos) << c.out;
  // Exactly one line fewer, because only the heading is gone.
  EXPECT_EQ(std::count(c.out.begin(), c.out.end(), '\n'), std::count(with.begin(), with.end(), '\n') - 1);

  ASSERT_EQ(c.Run({"history", "--no-header"}), 0);
  // The first row is the ended record at 8:00:05 AM under United States settings, followed by its
  // event number.
  EXPECT_EQ(c.out.rfind("12/7/1998 8:00:05 AM  1  ", 0), 0u) << c.out;
  EXPECT_EQ(std::count(c.out.begin(), c.out.end(), '\n'), 2);

  // next has no heading; --no-header leaves out the words for no events.
  ASSERT_EQ(c.Run({"next"}), 0);
  const std::string next = c.out;
  ASSERT_EQ(c.Run({"--no-header", "next"}), 0);
  EXPECT_EQ(c.out, next);
  c.s.Write("[Globals]\r\nMaxEventID=0\r\n[EventList]\r\n");
  for (const char* verb : {"list", "next"}) {
    SCOPED_TRACE(verb);
    EXPECT_EQ(c.Run({verb, "--no-header"}), 0);
    // With no events, --no-header prints nothing, not even the words for an empty list.
    EXPECT_EQ(c.out, "");
  }
  EXPECT_EQ(c.Run({"history", "--no-header", "--event", "9"}), 0);
  EXPECT_EQ(c.out, "");
}

TEST(ReportJson, TheOptionsAreRefusedWhereTheyDoNotApply) {
  const struct {
    std::vector<std::string> args;
    const char* in_err;
  } cases[] = {
      {{"check", "--no-header"}, "--no-header belongs to list, next and history"},
      {{"due", "--at", "12/8/1998 8:00:00", "--no-header"}, "--no-header belongs to"},
      {{"--json", "why", "1"}, "--json does not apply to why"},
      {{"--no-header", "remove", "1"}, "--no-header does not apply to remove"},
      {{"add", "--json"}, "--json"},
  };
  JsonCtl c;
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    // Status 2 marks a misused option, and nothing goes to standard output.
    EXPECT_EQ(c.Run(k.args), 2);
    EXPECT_EQ(c.out, "");
    EXPECT_NE(c.err.find(k.in_err), std::string::npos) << c.err;
  }
}

#ifndef _WIN32
// The completion script in a plain bash, without bash-completion's helpers:
// what it offers for the word at the end of `words`.
std::string Completions(const JsonCtl& c, const std::string& words) {
  // The script sources the completion file and sets COMP_WORDS to the given words and COMP_CWORD
  // to the last one, the word being completed. It then calls _qvschedctl and prints each reply
  // followed by a space, or nothing when there is none.
  const std::string script = c.s.tp.dir / "complete.sh";
  qv::testing::WriteFile(script, "source '" QV_SOURCE_DIR "/packaging/qvschedctl.bash-completion'\n"
                                 "COMP_WORDS=(" + words + ")\n"
                                 "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                 "_qvschedctl \"${COMP_WORDS[0]}\"\n"
                                 "[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s ' \"${COMPREPLY[@]}\"\n");
  // The Windows directory of the run holds no win.ini: United States settings.
  const std::string command =
      "WINDIR='" + (c.s.tp.dir / "windows") + "' bash --norc --noprofile '" + script + "'";
  return qv::testing::CommandOutput(command);
}

TEST(ReportJson, BashCompletesCommandsOptionsAndEventNumbers) {
  JsonCtl c;
  const std::string tool = "'" QVSCHEDCTL_PATH "' --schedule '" + c.s.ini + "' ";
  // The empty quoted word '' stands for starting a new argument. Event numbers come from the
  // schedule, so a schedule that does not exist offers none.
  const struct {
    std::string words;
    std::string offered;
  } cases[] = {
      {tool + "h", "history "},
      {tool + "''", "list next due why check history add modify remove run "},
      {tool + "list --", "--json --no-header --help "},
      {tool + "history --", "--event --since --limit --json --no-header --help "},
      {tool + "run ''", "1 2 3 "},
      {tool + "modify 1 --fr", "--frequency "},
      {tool + "modify 1 --frequency w", "weekly "},
      {tool + "history --event ''", "1 2 3 "},
      {tool + "next 1 ''", "--json --no-header --help "},
      {"'" QVSCHEDCTL_PATH "' --schedule='" + c.s.ini + "' remove ''", "1 2 3 "},
      {"'" QVSCHEDCTL_PATH "' --schedule '" + c.s.ini + ".none' run ''", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.words);
    EXPECT_EQ(Completions(c, k.words), k.offered);
  }
}
#endif

}  // namespace
}  // namespace qv
