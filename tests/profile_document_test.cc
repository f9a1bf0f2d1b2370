/*
 * Checks a profile text parser and editor against tables of cases: reads by section and key under
 * the platform's rules for case, blanks, quotes and line ends, lists of names, and edits that give
 * back the whole new text, or nothing when the text would not change. After each edit the result
 * goes through ApplyEdit, and ExpectReadsAlike compares that updated document with one parsed
 * afresh, so the bookkeeping kept across an edit must match a fresh parse in content, names and
 * values. Later tests move lines in large files and search sections with thousands of keys. The
 * last test checks that a stored value reads back as given.
 */
#include "platform/profile_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {
namespace {
using namespace std::string_literals;

// One lookup; an expected nullopt means Get must find no key at all, which differs from a present
// key with an empty value.
struct ReadCase {
  const char* name;
  std::string content;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

// Every section, key and value of `a` as in `b`, and in the same order.
void ExpectReadsAlike(const ProfileDocument& a, const ProfileDocument& b) {
  // ASSERT stops at the first list that differs, so the loops below never compare keys of sections
  // that did not match.
  ASSERT_EQ(a.content(), b.content());
  ASSERT_EQ(a.SectionNames(), b.SectionNames());
  // The empty name is added because lines before the first header belong to the section "", which
  // SectionNames does not list but KeyNames("") does.
  std::vector<std::string_view> sections = b.SectionNames();
  sections.push_back("");
  for (std::string_view section : sections) {
    ASSERT_EQ(a.KeyNames(section), b.KeyNames(section)) << section;
    // Keys are listed from b; Get finds the first of duplicate names, so a repeated key compares
    // the same value twice.
    for (std::string_view key : b.KeyNames(section)) EXPECT_EQ(a.Get(section, key), b.Get(section, key)) << key;
  }
}

TEST(ProfileDocument, ReadsByThePlatformsRules) {
  // Contents holding a NUL use the s suffix so the std::string keeps the bytes after it; a plain
  // literal would end at the NUL. Some rules take two cases, such as a broken header that keeps
  // the previous section and makes no new one.
  const ReadCase cases[] = {
      {"plain", "[S]\nk=v\n", "S", "k", "v"},
      {"names ignore case and blanks", "[ Globals ]\n  MaxEventID = 5\n", "globals", "MAXEVENTID", "5"},
      {"blank around argument names", "[S]\nk=v\n", " S ", " k ", "v"},
      {"blanks inside a name must match", "[S]\nx y=1\n", "S", "x  y", std::nullopt},
      {"value trimmed of blanks and tabs", "[S]\nk= \t v w \t\n", "S", "k", "v w"},
      {"one pair of double quotes dropped", "[S]\nk=\"\"a\"\"\n", "S", "k", "\"a\""},
      {"single quotes too", "[S]\nk='a b'\n", "S", "k", "a b"},
      {"inner quotes stay", "[S]\nk=\"a\" b \"c\"\n", "S", "k", "a\" b \"c"},
      {"mismatched quotes stay", "[S]\nk=\"abc'\n", "S", "k", "\"abc'"},
      {"lone quote stays", "[S]\nk=\"\n", "S", "k", "\""},
      {"present empty value", "[S]\nk=\n", "S", "k", ""},
      {"missing key", "[S]\nk=v\n", "S", "x", std::nullopt},
      {"missing section", "[S]\nk=v\n", "T", "k", std::nullopt},
      {"splits at the first =", "[S]\nk=a=b\n", "S", "k", "a=b"},
      {"no inline comments", "[S]\nk=a ; b\n", "S", "k", "a ; b"},
      {"a ; line with = is a key", "[S]\n;c=d\n", "S", ";c", "d"},
      {"line without = is no key", "[S]\nk\n", "S", "k", std::nullopt},
      {"empty key name", "[S]\n=e\n", "S", "", "e"},
      {"header text after ] ignored", "[S] junk\nk=v\n", "S", "k", "v"},
      {"header runs to the last ]", "[a]b]\nk=v\n", "a]b", "k", "v"},
      {"broken header keeps previous section", "[S]\n[T\nk=v\n", "S", "k", "v"},
      {"broken header is no section", "[S]\n[T\nk=v\n", "T", "k", std::nullopt},
      {"lines before the first header", "k=v\n[S]\n", "", "k", "v"},
      {"first of duplicate sections", "[S]\nk=1\n[S]\nk=2\nj=3\n", "S", "k", "1"},
      {"later duplicate section unread", "[S]\nk=1\n[S]\nj=3\n", "S", "j", std::nullopt},
      {"first of duplicate keys", "[S]\nk=1\nK=2\n", "S", "k", "1"},
      {"CR line ends", "[S]\rk=v\rj=w", "S", "j", "w"},
      {"CR LF line ends", "[S]\r\nk=v\r\n", "S", "k", "v"},
      {"last line without line end", "[S]\nk=v", "S", "k", "v"},
      {"NUL ends its line", "[S]\nk=v\0w\nj=2\n"s, "S", "k", "v"},
      {"line after a NUL reads", "[S]\nk=v\0w\nj=2\n"s, "S", "j", "2"},
      {"byte-order mark skipped", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
      {"UTF-8 passes unchanged", "[S]\nk=Zo\xC3\xAB\n", "S", "k", "Zo\xC3\xAB"},
      {"case folds ASCII only", "[S]\n\xC3\x89=1\n", "S", "\xC3\xA9", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileDocument doc(c.content);
    auto got = doc.Get(c.section, c.key);
    // Checked with ASSERT first, so *got is read only when a value was expected.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(std::string(*got), *c.expected);
    }
  }
}

// Every header and every key line of the first section of a name, as the
// platform lists them; the reads still find the first of each.
TEST(ProfileDocument, ListsEveryOccurrence) {
  // x=0 comes before any header and so lands in section ""; "[ a ]" is a second section whose
  // name, trimmed and folded, matches A; " A =3" is a third key of the first.
  ProfileDocument doc("x=0\n[A]\na=1\nb=2\n A =3\n[B]\n[ a ]\nc=4\n");
  using Names = std::vector<std::string_view>;
  EXPECT_EQ(doc.SectionNames(), (Names{"A", "B", "a"}));
  // Only the first [A] is listed, with " A " trimmed but its case kept; the later "[ a ]"
  // section's c is neither listed nor read.
  EXPECT_EQ(doc.KeyNames("a"), (Names{"a", "b", "A"}));
  EXPECT_EQ(doc.KeyNames(""), (Names{"x"}));
  EXPECT_EQ(doc.Get("a", "a"), "1");
  EXPECT_EQ(doc.Get("a", "c"), std::nullopt);
}

// op chooses Set, DeleteKey or DeleteSection; key and value are null where the op takes none.
struct EditCase {
  const char* name;
  std::string before;
  enum { kSet, kDeleteKey, kDeleteSection } op;
  const char* section;
  const char* key;
  const char* value;
  std::optional<std::string> after;  // nothing: the document is unchanged
};

TEST(ProfileDocument, EditsKeepEveryOtherLine) {
  // The expected texts show which line end an edit writes: CR LF for a new file, otherwise the one
  // the text already uses, and a last line without an end gets one before anything is added after
  // it.
  const EditCase cases[] = {
      {"new file", "", EditCase::kSet, "S", "k", "v", "[S]\r\nk=v\r\n"},
      {"new section at the end", "[A]\na=1\n", EditCase::kSet, "B", "b", "2", "[A]\na=1\n[B]\nb=2\n"},
      {"new section after a last line without end", "[A]\na=1", EditCase::kSet, "B", "b", "2",
       "[A]\na=1\n[B]\nb=2\n"},
      {"new key after the last non-blank line", "[A]\r\na=1\r\n;note\r\n\r\n[B]\r\n", EditCase::kSet,
       "a", "n", "v", "[A]\r\na=1\r\n;note\r\nn=v\r\n\r\n[B]\r\n"},
      {"new key in an empty section", "[A]\n[B]\nb=1\n", EditCase::kSet, "A", "k", "v",
       "[A]\nk=v\n[B]\nb=1\n"},
      {"new key after a last line without end", "[A]\na=1", EditCase::kSet, "A", "b", "2",
       "[A]\na=1\nb=2\n"},
      {"replace in place keeping case and layout", "; c\n[A]\n  Key = old  \nz=1\n", EditCase::kSet,
       "a", "KEY", "new", "; c\n[A]\n  Key = new\nz=1\n"},
      {"written value loses leading blanks", "[A]\n", EditCase::kSet, "A", "k", " \t v  ",
       "[A]\nk=v  \n"},
      {"empty value keeps the key", "[A]\nk=v\n", EditCase::kSet, "A", "k", "", "[A]\nk=\n"},
      {"same value leaves it untouched", "[A]\nk= v\n", EditCase::kSet, "A", "k", "v", std::nullopt},
      {"other case is a change", "[A]\nk=v\n", EditCase::kSet, "A", "k", "V", "[A]\nk=V\n"},
      {"first duplicate key is written", "[A]\nk=1\nk=2\n", EditCase::kSet, "A", "k", "3",
       "[A]\nk=3\nk=2\n"},
      {"value after a NUL line", "[A]\nk=1\0x\n"s, EditCase::kSet, "A", "k", "2",
       "[A]\nk=2\n"},
      {"keeps the byte-order mark", "\xEF\xBB\xBFk=1\n[A]\n", EditCase::kSet, "", "j", "2",
       "\xEF\xBB\xBFk=1\nj=2\n[A]\n"},
      {"delete key", "[A]\na=1\nb=2\n", EditCase::kDeleteKey, "A", "a", nullptr, "[A]\nb=2\n"},
      {"delete last key leaves the header", "[A]\na=1\n[B]\n", EditCase::kDeleteKey, "A", "a",
       nullptr, "[A]\n[B]\n"},
      {"delete missing key", "[A]\na=1\n", EditCase::kDeleteKey, "A", "x", nullptr, std::nullopt},
      {"delete key of missing section", "[A]\n", EditCase::kDeleteKey, "B", "x", nullptr,
       std::nullopt},
      {"delete section with its lines", "[A]\na=1\n;c\n[B]\nb=2\n", EditCase::kDeleteSection, "a",
       nullptr, nullptr, "[B]\nb=2\n"},
      {"delete last section", "[A]\na=1\n[B]\nb=2", EditCase::kDeleteSection, "B", nullptr, nullptr,
       "[A]\na=1\n"},
      {"delete missing section", "[A]\n", EditCase::kDeleteSection, "B", nullptr, nullptr,
       std::nullopt},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileDocument doc(c.before);
    std::optional<std::string> got;
    switch (c.op) {
      // Each call gives the whole new text, or nullopt when nothing would change, as the after
      // column says.
      case EditCase::kSet: got = doc.Set(c.section, c.key, c.value); break;
      case EditCase::kDeleteKey: got = doc.DeleteKey(c.section, c.key); break;
      case EditCase::kDeleteSection: got = doc.DeleteSection(c.section); break;
    }
    ASSERT_EQ(got.has_value(), c.after.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.after);
      // The document brought up to date reads exactly as the new file parsed afresh.
      doc.ApplyEdit(*got);
      ExpectReadsAlike(doc, ProfileDocument(*got));
    }
  }
}

TEST(ProfileDocument, AValueReplacedInItsLineShiftsEverythingAfterIt) {
  // The mark, CR LF ends and forty event sections put many lines after each edited one, so a value
  // whose length changes must move the position of every later line.
  std::string content = "\xEF\xBB\xBF[Globals]\r\nMax=3\r\n[EventList]\r\n";
  for (int i = 1; i <= 40; ++i) content += "Event" + std::to_string(i) + "=d" + std::to_string(i) + "\r\n";
  for (int i = 1; i <= 40; ++i) content += "[Event" + std::to_string(i) + "]\r\nLastRun=0\r\nk=v\r\n";
  ProfileDocument doc(content);
  // Longer, shorter, empty, and back: each later read still finds its line.
  for (const char* value : {"12/07/1998 22:30:00", "1", "", "a much longer description than before"}) {
    SCOPED_TRACE(value);
    for (const char* section : {"Event7", "EventList", "Globals"}) {
      // Event20 sits in EventList and Max in Globals; the event sections hold LastRun. The order
      // Event7, EventList, Globals edits a later part of the file before earlier ones.
      const char* key = std::string_view(section) == "EventList" ? "Event20" : std::string_view(section) == "Globals" ? "Max" : "LastRun";
      std::optional<std::string> edited = doc.Set(section, key, value);
      // An edit that would change nothing gives no text, and there is nothing to apply.
      if (!edited) continue;
      doc.ApplyEdit(*edited);
      ExpectReadsAlike(doc, ProfileDocument(*edited));
      // Even the empty value reads back as present, not as nullopt.
      EXPECT_EQ(doc.Get(section, key), value);
    }
  }
  // The last key of the last section, found after every shift, with names given in another case.
  EXPECT_EQ(doc.Get("event40", "K"), "v");
}

TEST(ProfileDocument, FindsKeysInLargeSections) {
  std::string content = "[EventList]\n";
  // Five thousand keys in one section: the first, one near the end and one past the last must each
  // come out right.
  for (int i = 1; i <= 5000; ++i) content += "Event" + std::to_string(i) + "=d" + std::to_string(i) + "\n";
  ProfileDocument doc(content);
  EXPECT_EQ(doc.Get("eventlist", "EVENT1"), "d1");
  EXPECT_EQ(doc.Get("EventList", "Event4999"), "d4999");
  EXPECT_EQ(doc.Get("EventList", "Event5001"), std::nullopt);
}

// Reads in file order find the next section and the next key without the
// index, but never a later one of the same name, which no read finds.
TEST(ProfileDocument, ReadsInFileOrderFindTheFirstOfEachName) {
  // [b] follows A and matches B once case is folded, but Get("B") must still return b1 from the
  // earlier [B].
  std::string content = "[B]\nk=b1\n[A]\nk=a\n[b]\nk=b2\n[C]\n";
  // Keys K0 to K14 each appear twice: i from 1 to 15 writes K1 to K14 and then K0, and i from 16
  // to 30 writes them again.
  for (int i = 1; i <= 30; ++i) content += "K" + std::to_string(i % 15) + "=" + std::to_string(i) + "\n";
  ProfileDocument doc(content);
  EXPECT_EQ(doc.Get("A", "k"), "a");
  EXPECT_EQ(doc.Get("B", "k"), "b1") << "the section after A is named b, but a B came first";
  // K5, for example, is written at i=5 and again at i=20; both lookups expect 5, the value of the
  // first line with that name.
  for (int i = 1; i <= 30; ++i)
    EXPECT_EQ(doc.Get("C", "K" + std::to_string(i % 15)), std::to_string(i <= 15 ? i : i - 15)) << i;
}

TEST(ProfileValueToStore, ReadsBackUnchanged) {
  // Values with quotes or blanks at either end, the ones a read would trim or unquote, must come
  // back unchanged once ProfileValueToStore has prepared them.
  for (const char* v : {"", "a", "\"", "'", " ", "\"a\"", "'a'", "\"a'", "a \"b\"", " a", "a\t",
                        "\"\"", "\" ", "'\"x\"'"}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(ProfileValueAsRead(ProfileValueToStore(v)), v);
  }
  EXPECT_EQ(ProfileValueToStore("START(A.MIS) CLOSE"), "START(A.MIS) CLOSE");  // most values stay plain
}

}  // namespace
}  // namespace qv::platform
