// What every platform must do, case by case (see platform_contract.h), and
// the in-memory fake held to it.
#include "platform_contract.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/monitor_channel.h"
#include "runtime/errors.h"
#include "test_support.h"

namespace qv::testing {
namespace {

using platform::kAttrDirectory;
using platform::kAttrNormal;
using platform::LockResult;

// ---- Profile files --------------------------------------------------------------

TEST_P(PlatformContract, ProfileReadsFollowTheProfileRules) {
  // A single NUL character held in a std::string, so that expected name lists can be built by
  // concatenation; a NUL inside a plain char literal would end it at that point.
  const std::string nul(1, '\0');
  // One read: the file's whole content, or nullopt for no file; the section, key and default as
  // passed; the buffer size in characters; and the exact answer expected.
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no file
    Text section, key, default_value;
    size_t size;
    std::string expected;
  };
  // An absent section or key asks for a list of names instead of a value, as the last three cases
  // do.
  const Text absent = Text::Absent();
  // Worked example for the cut: with buffer 3 and value "abcdef", room is left for a terminator,
  // so two characters "ab" come back. With buffer 0 nothing comes back, not even the default.
  const Case cases[] = {
      {"trimmed and unquoted", "[S]\r\nk = \"a b\" \r\n", "S", "k", "d", 256, "a b"},
      {"names without regard to case", "[s]\nK=v\n", " S ", "k", "d", 256, "v"},
      {"a present empty value is no default", "[S]\nk=\n", "S", "k", "d", 256, ""},
      {"the first of two keys", "[S]\nk=1\nk=2\n", "S", "k", "d", 256, "1"},
      {"missing key: the default, trailing blanks and quotes gone", "[S]\n", "S", "k", "'d e'  ", 256, "d e"},
      {"missing file: the default", std::nullopt, "S", "k", "d", 256, "d"},
      {"cut to the buffer less one", "[S]\nk=abcdef\n", "S", "k", "d", 3, "ab"},
      {"no buffer, nothing", "[S]\nk=abcdef\n", "S", "k", "d", 0, ""},
      {"section names, each with a NUL", "[A]\nk=1\n[B]\n", absent, "k", "d", 256, "A" + nul + "B" + nul},
      {"key names, each with a NUL", "[S]\nk=1\nj=2\n", "S", absent, "d", 256, "k" + nul + "j" + nul},
      {"key names of a missing section: the default", "[S]\nk=1\n", "T", absent, "d", 256, "d"},
  };
  // Every case reuses one path, so each must start from its own content.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = At("p.ini");
    // The result is ignored: on the first case, and after the missing-file case, there is nothing
    // to remove.
    platform().RemoveFile(file);
    if (c.file) {
      // ASSERT ends the whole test, since later reads would only repeat a failure to set up.
      ASSERT_EQ(platform().ReplaceFile(file, *c.file), 0);
    }
    EXPECT_EQ(platform().GetPrivateProfileString(c.section, c.key, c.default_value, c.size, file), c.expected);
  }
}

// Lists name every header and every key line, a repeated name as often as it
// occurs (the keys of the first section of a name only, the one a read
// finds), and are cut buffer size by buffer size as the platform's own
// functions cut them: these are their answers. A key list that shows no
// first name, because the section has none, its first key has no name or
// the buffer is too small, answers the default.
TEST_P(PlatformContract, RepeatedNamesAreListedAndCutAsThePlatformDoes) {
  using namespace std::string_literals;
  // Section S holds a named key, a commented line, a nameless key "=4" and "AB", a repeat of "ab"
  // in other case. T is empty, s repeats S with a key of its own, and U starts with a nameless
  // key.
  const std::string file = At("p.ini");
  ASSERT_EQ(platform().ReplaceFile(file, "[S]\r\nab=1\r\n;c=2\r\nc=3\r\n=4\r\nAB=5\r\n[T]\r\n[s]\r\nx=1\r\n"
                                         "[U]\r\n=1\r\nk=2\r\n"),
            0);
  // Each list is read once per buffer size; by_size[n] is the whole answer for a buffer of n
  // characters.
  const struct {
    const char* name;
    Text section;
    std::vector<std::string> by_size;  // the answer for a buffer of 0, 1, 2, ... characters
  } lists[] = {
      {"sections, S twice", Text::Absent(),
       {""s, ""s, ""s, "S"s, "S\0"s, "S\0T"s, "S\0T\0"s, "S\0T\0s"s, "S\0T\0s\0"s, "S\0T\0s\0U"s,
        "S\0T\0s\0U\0"s, "S\0T\0s\0U\0"s, "S\0T\0s\0U\0"s}},
      {"keys, ab twice and one without a name", "S",
       {""s, ""s, "d"s, "a"s, "ab"s, "ab\0"s, "ab\0c"s, "ab\0c\0"s, "ab\0c\0\0"s, "ab\0c\0\0A"s,
        "ab\0c\0\0AB"s, "ab\0c\0\0AB\0"s, "ab\0c\0\0AB\0"s}},
      {"keys of a section whose later namesake has some", "t",
       {""s, ""s, "d"s, "df"s, "df"s, "dfl"s, "dfl"s, "dfl"s, "dfl"s, "dfl"s, "dfl"s, "dfl"s, "dfl"s}},
      {"keys, the first without a name", "U",
       {""s, ""s, "d"s, "df"s, "df"s, "dfl"s, "dfl"s, "dfl"s, "dfl"s, "dfl"s, "dfl"s, "dfl"s, "dfl"s}},
  };
  // Worked example, sections list: buffer 5 answers "S\0T", buffer 10 reaches the full
  // "S\0T\0s\0U\0", and larger buffers change nothing.
  for (const auto& list : lists) {
    for (size_t size = 0; size < list.by_size.size(); ++size) {
      SCOPED_TRACE(std::string(list.name) + ", buffer " + std::to_string(size));
      // The default is quoted, so an answered default reads "dfl" without its quotes, cut like any
      // answer. A buffer of 2 gives "d" where the list itself would show no name.
      EXPECT_EQ(platform().GetPrivateProfileString(list.section, Text::Absent(), "\"dfl\"", size, file),
                list.by_size[size]);
    }
  }
  // The default of a list is taken as given, trailing blanks and all.
  EXPECT_EQ(platform().GetPrivateProfileString("T", Text::Absent(), " 'd' ", 256, file), " 'd' ");
  // The contrast with the line above: "'d'" loses its quotes, while " 'd' " came back unchanged.
  EXPECT_EQ(platform().GetPrivateProfileString("T", Text::Absent(), "'d'", 256, file), "d");
  // A read by name finds the first of each.
  EXPECT_EQ(platform().GetPrivateProfileString("S", "AB", "d", 256, file), "1");
  // "s" finds the first section named S, which has no x. The later [s] that holds x=1 is never
  // searched, so the default comes back.
  EXPECT_EQ(platform().GetPrivateProfileString("s", "x", "d", 256, file), "d");
}

// The file is created under one case of its name and read under another; this only passes where
// the lookup ignores case.
TEST_P(PlatformContract, AProfileFileIsFoundWhateverTheCaseOfItsName) {
  ASSERT_EQ(platform().ReplaceFile(At("Win.INI"), "[intl]\nsDate=-\n"), 0);
  // A buffer of 8 is ample for "-"; the point is finding the file.
  EXPECT_EQ(platform().GetPrivateProfileString("intl", "sDate", "/", 8, At("win.ini")), "-");
  // The empty name is no file at all: the default, as the platform answers.
  EXPECT_EQ(platform().GetPrivateProfileString("intl", "sDate", "/", 8, ""), "/");
}

// Each case starts from its own file, or none, and compares the whole file afterwards, byte for
// byte.
TEST_P(PlatformContract, ProfileWritesEditInPlaceAndTouchNothingElse) {
  const Text absent = Text::Absent();
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nothing: no file
    Text section, key, value;
    std::optional<std::string> after;
  };
  // A created file gets "\r\n" endings, while an edit keeps the "\n" endings already in the file.
  // A replaced value keeps the blanks around "=" but loses the trailing "; x".
  const Case cases[] = {
      {"a missing file is created", std::nullopt, "S", "k", "v", "[S]\r\nk=v\r\n"},
      {"a new section goes at the end", "; c\n[A]\nx=1\n", "S", "k", "v", "; c\n[A]\nx=1\n[S]\nk=v\n"},
      {"a new key after its section's last line", "[S]\na=1\n\n[T]\n", "s", "k", "v", "[S]\na=1\nk=v\n\n[T]\n"},
      {"a value is replaced in place, the name keeps its case", "[S]\nKey = old ; x\n", "s", "key", "new",
       "[S]\nKey = new\n"},
      {"leading blanks of a value are not stored", std::nullopt, "S", "k", "  v", "[S]\r\nk=v\r\n"},
      {"an absent value removes the key", "[S]\na=1\nk=2\n", "S", "k", absent, "[S]\na=1\n"},
      {"an absent key removes the section", "[S]\nk=1\n[T]\nj=2\n", "S", absent, absent, "[T]\nj=2\n"},
      {"deleting what is not there creates no file", std::nullopt, "S", "k", absent, std::nullopt},
  };
  // All cases share one path and start from a removed file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = At("p.ini");
    platform().RemoveFile(file);
    if (c.before) {
      ASSERT_EQ(platform().ReplaceFile(file, *c.before), 0);
    }
    // Deleting a key, a section, or something that is missing still answers 0.
    EXPECT_EQ(platform().WritePrivateProfileString(c.section, c.key, c.value, file), 0);
    // An optional compare: nullopt for "after" demands that no file exists at all.
    EXPECT_EQ(subject().Contents(file), c.after);
    // Every write is seen by the next read.
    if (c.after && !c.value.absent()) {
      // Worked example: "  v" has its first non-blank at 2, so the read must answer "v". The read
      // uses the case's own spelling, for instance "s"/"key" against "[S]"/"Key".
      const std::string_view value = c.value.view();
      EXPECT_EQ(platform().GetPrivateProfileString(c.section, c.key, "", 64, file),
                value.substr(value.find_first_not_of(' ')));
    }
  }
}

// A file saved as UTF-16, in either byte order, reads as the same text in
// UTF-8; a write keeps the file UTF-16 in its order and every other line as
// it was, unit for unit. Without its byte-order mark it is no UTF-16 file.
TEST_P(PlatformContract, ProfileFilesSavedAsUtf16AreReadAndWrittenSo) {
  using namespace std::string_literals;
  // The text mixes CRLF lines, accented letters, a euro sign, a character outside the 16-bit range
  // (a surrogate pair in UTF-16) and a quoted value with blanks. It covers every way a line can be
  // cut or decoded wrongly.
  const std::u16string text =
      u"; \u00e9t\u00e9\r\n[S]\r\nk=v\u00e9 \u20ac\r\nj = \"q\" \r\nf=\U0001F600\r\n[T]\r\nx=1\r\n";
  const std::string file = At("p.ini");
  // Both byte orders rewrite the same file from scratch, so the second pass starts clean.
  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big endian" : "little endian");
    // Utf16File gives the bytes as saved, byte-order mark first; the substr(2) at the end of the
    // test drops just those two bytes.
    const auto utf16 = [&](std::u16string_view t) { return Utf16File(t, big_endian); };
    ASSERT_EQ(platform().ReplaceFile(file, utf16(text)), 0);
    // Expected answers are UTF-8 bytes. "s"/"J" shows that lookup ignores case, and that blanks
    // and quotes are stripped after decoding.
    const struct {
      Text section, key;
      std::string expected;
    } reads[] = {
        {"S", "k", "v\xC3\xA9 \xE2\x82\xAC"},
        {"s", "J", "q"},
        {"S", "f", "\xF0\x9F\x98\x80"},
        {"T", "x", "1"},
        {Text::Absent(), Text::Absent(), "S\0T\0"s},
        {"S", Text::Absent(), "k\0j\0f\0"s},
    };
    // On failure, the section and key are printed so the failing read is named.
    for (const auto& r : reads)
      EXPECT_EQ(platform().GetPrivateProfileString(r.section, r.key, "d", 64, file), r.expected)
          << r.section.view() << " " << r.key.view();

    // Each write changes one line of the file before it.
    const std::u16string head = u"; \u00e9t\u00e9\r\n[S]\r\n", tail = u"f=\U0001F600\r\n[T]\r\n";
    // The writes run in order on one file, so each "after" carries every earlier write: x=2 stays
    // in all later rows. Values arrive as UTF-8 and must be stored as UTF-16 in the file's own
    // order.
    const struct {
      Text section, key, value;
      std::u16string after;
    } writes[] = {
        {"T", "x", "2", head + u"k=v\u00e9 \u20ac\r\nj = \"q\" \r\n" + tail + u"x=2\r\n"},
        {"S", "k", "\xE2\x82\xAC", head + u"k=\u20ac\r\nj = \"q\" \r\n" + tail + u"x=2\r\n"},
        {"N", "n", "\xC3\xA9", head + u"k=\u20ac\r\nj = \"q\" \r\n" + tail + u"x=2\r\n[N]\r\nn=\u00e9\r\n"},
        {"S", "j", Text::Absent(), head + u"k=\u20ac\r\n" + tail + u"x=2\r\n[N]\r\nn=\u00e9\r\n"},
    };
    // Each write is checked at once, both against the exact file units and by a read-back.
    for (const auto& w : writes) {
      SCOPED_TRACE(std::string(w.section.view()) + " " + std::string(w.key.view()));
      EXPECT_EQ(platform().WritePrivateProfileString(w.section, w.key, w.value, file), 0);
      EXPECT_EQ(subject().Contents(file), utf16(w.after));
      // The last row deletes j; there is no value to read back.
      if (!w.value.absent()) {
        EXPECT_EQ(platform().GetPrivateProfileString(w.section, w.key, "d", 64, file), w.value.view());
      }
    }
  }
  // The same units without the mark: lines the NULs end at their first
  // character, so nothing is found.
  std::string unmarked = Utf16File(u"[S]\r\nk=v\r\n", false).substr(2);
  ASSERT_EQ(platform().ReplaceFile(file, unmarked), 0);
  // Read as single bytes, the first NUL ends each line, so neither section S nor key k is found.
  EXPECT_EQ(platform().GetPrivateProfileString("S", "k", "d", 64, file), "d");
}

// A folder is named like a profile file, so a write can meet a folder in the file's place.
TEST_P(PlatformContract, ProfileWritesThatCannotBeStoredFailWithTheirErrorNumber) {
  ASSERT_EQ(platform().CreateFolder(At("folder.ini")), 0);
  struct Case {
    const char* name;
    Text section, key, value;
    std::string file;
    int error;
  };
  // Bad line breaks, "=" in a key, an absent section and an empty name are refused before any file
  // is touched. The last two cases fail on the file system.
  const Case cases[] = {
      {"a value with a line break", "S", "k", "a\r\nb", At("p.ini"), kErrInvalidCall},
      {"a key with \"=\"", "S", "k=j", "v", At("p.ini"), kErrInvalidCall},
      {"an absent section", Text::Absent(), "k", "v", At("p.ini"), kErrInvalidCall},
      {"no file name", "S", "k", "v", "", kErrInvalidCall},
      {"a missing folder", "S", "k", "v", At("missing") + platform::kPathSeparator + "p.ini", kErrPathNotFound},
      {"a folder in the file's place", "S", "k", "v", At("folder.ini"), kErrPathFileAccess},
  };
  // Each refused write must answer its own number, not just fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform().WritePrivateProfileString(c.section, c.key, c.value, c.file), c.error);
  }
  // The first three cases aimed at p.ini; none may have left a file behind.
  EXPECT_FALSE(subject().Contents(At("p.ini"))) << "a refused write creates nothing";
}

// The file has content before it is made read-only, so "nothing changed" can be checked.
TEST_P(PlatformContract, AReadOnlyProfileFileIsNotWritten) {
  const std::string file = At("p.ini");
  ASSERT_EQ(platform().ReplaceFile(file, "[S]\nk=1\n"), 0);
  // MakeReadOnly answers false where the system ignores such bits; the case skips rather than
  // fail.
  if (!subject().MakeReadOnly(file)) GTEST_SKIP() << "permissions do not bind here";
  // The profile write reports the denial, and the file keeps its old bytes.
  EXPECT_EQ(platform().WritePrivateProfileString("S", "k", "2", file), kErrPermissionDenied);
  EXPECT_EQ(subject().Contents(file), "[S]\nk=1\n");
  // A plain append to the same file is refused with the same number.
  EXPECT_EQ(platform().AppendToFile(file, "x"), kErrPermissionDenied);
}

// Two holds are nested on one file: a write made inside them, and a replacement made after them,
// must both be seen.
TEST_P(PlatformContract, AProfileHoldNeverHidesAWriteAndEndsWithItsLastRelease) {
  const std::string file = At("held.ini");
  // The key is read with a default of "none", so a lost file shows up as "none" rather than an old
  // value.
  auto read = [&] { return platform().GetPrivateProfileString("S", "k", "none", 64, file); };
  ASSERT_EQ(platform().ReplaceFile(file, "[S]\nk=1\n"), 0);
  {
    // Outer hold: it outlives the inner one, so a release of the inner alone must not end the
    // hold.
    platform::ProfileHold outer(platform(), file);
    {
      platform::ProfileHold inner(platform(), file);
      EXPECT_EQ(read(), "1");
      // This write happens while both holds are active; the next read must not answer a held,
      // older copy.
      ASSERT_EQ(platform().WritePrivateProfileString("S", "k", "2", file), 0);
      EXPECT_EQ(read(), "2") << "a write is seen inside the hold";
    }
    // Only the inner hold has ended here; the outer still holds, and still sees 2.
    EXPECT_EQ(read(), "2");
  }
  // Released: reads compare with the disk again, and see a file replaced
  // without the profile functions.
  ASSERT_EQ(platform().ReplaceFile(file, "[S]\nk=three\n"), 0);
  // ReplaceFile goes round the profile functions; with every hold gone, the read must notice the
  // new content.
  EXPECT_EQ(read(), "three");
}

// ---- Folders and files ----------------------------------------------------------

TEST_P(PlatformContract, FindFilesMatchesPatternsAndAttributesInNameOrder) {
  // Names in mixed case, one without a dot, plus a folder, so patterns, case and attributes each
  // change what is found.
  for (const char* name : {"c", "B.TXT", "a.txt", "a.log"}) ASSERT_EQ(platform().ReplaceFile(At(name), ""), 0);
  ASSERT_EQ(platform().CreateFolder(At("sub")), 0);
  using Names = std::vector<std::string>;
  struct Case {
    std::string pattern;
    int attributes;
    Names expected;
  };
  // Order ignores case: a.txt comes before B.TXT, where byte order would put 'B' before 'a'. "*.*"
  // still matches "c", which has no dot. "s*" finds nothing because sub is a folder, and folders
  // need kAttrDirectory.
  const Case cases[] = {
      {"*", kAttrNormal, {"a.log", "a.txt", "B.TXT", "c"}},
      {"*.txt", kAttrNormal, {"a.txt", "B.TXT"}},
      {"A.*", kAttrNormal, {"a.log", "a.txt"}},
      {"*.*", kAttrNormal, {"a.log", "a.txt", "B.TXT", "c"}},
      {"?", kAttrNormal, {"c"}},
      {"?.t?t", kAttrNormal, {"a.txt", "B.TXT"}},
      {"*", kAttrDirectory, {"a.log", "a.txt", "B.TXT", "c", "sub"}},
      {"s*", kAttrNormal, {}},
      {"", kAttrNormal, {"a.log", "a.txt", "B.TXT", "c"}},
      {"c", kAttrNormal, {"c"}},
      {"d", kAttrNormal, {}},
      {"missing" + std::string(1, platform::kPathSeparator) + "*", kAttrDirectory, {}},
  };
  // Each pattern is searched in the case's folder, through At.
  for (const Case& c : cases) {
    SCOPED_TRACE("pattern \"" + c.pattern + "\", attributes " + std::to_string(c.attributes));
    // The empty pattern makes At give the folder with a trailing separator, which lists like "*".
    EXPECT_EQ(platform().FindFiles(At(c.pattern), c.attributes), c.expected);
  }
}

// The operations are listed in one table and checked afterwards, together with the state they
// leave.
TEST_P(PlatformContract, FileOperationsAnswerWithTheirErrorNumbers) {
  const std::string file = At("f.log"), folder = At("sub");
  // A file inside a folder that does not exist, for the path-not-found answers.
  const std::string lost = At("missing") + platform::kPathSeparator + "f.log";
  ASSERT_EQ(platform().CreateFolder(folder), 0);
  // Shared buffer for the ReadWholeFile calls in the table.
  std::string read;
  struct Case {
    const char* name;
    int result;
    int expected;
  };
  // The elements of a braced initializer are evaluated in order, so the operations run top to
  // bottom. "append adds" follows "append creates", and each rename acts on what the replaces and
  // the earlier rename left.
  const Case cases[] = {
      {"append creates", platform().AppendToFile(file, "a"), 0},
      {"append adds", platform().AppendToFile(file, "b"), 0},
      {"append in a missing folder", platform().AppendToFile(lost, "a"), kErrPathNotFound},
      {"append to a folder", platform().AppendToFile(folder, "a"), kErrPathFileAccess},
      {"append without a name", platform().AppendToFile("", "a"), kErrBadFileName},
      {"replace creates", platform().ReplaceFile(At("r.txt"), "old"), 0},
      {"replace replaces", platform().ReplaceFile(At("r.txt"), "new"), 0},
      {"replace in a missing folder", platform().ReplaceFile(lost, "a"), kErrPathNotFound},
      {"replace without a name", platform().ReplaceFile("", "a"), kErrBadFileName},
      {"remove a missing file", platform().RemoveFile(At("none")), kErrFileNotFound},
      {"remove without a name", platform().RemoveFile(""), kErrBadFileName},
      {"create folders on the way", platform().CreateFolder(At("x") + platform::kPathSeparator + "y"), 0},
      {"create a folder that exists", platform().CreateFolder(folder), 0},
      {"create a folder below a file", platform().CreateFolder(file + platform::kPathSeparator + "y"),
       kErrPathNotFound},
      {"enter a missing folder", platform().ChangeDirectory(At("none")), kErrPathNotFound},
      {"rename", platform().RenameFile(At("r.txt"), At("moved.txt")), 0},
      {"rename over a file", platform().RenameFile(At("moved.txt"), At("r.txt")), 0},
      {"rename a missing file", platform().RenameFile(At("none"), At("r.txt")), kErrFileNotFound},
      {"read a missing file", platform().ReadWholeFile(At("none"), &read), kErrFileNotFound},
      {"read a folder", platform().ReadWholeFile(folder, &read), kErrPathFileAccess},
      {"read without a name", platform().ReadWholeFile("", &read), kErrBadFileName},
  };
  // Results are checked only after all operations ran; each failure is labeled by its case name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, c.expected);
  }
  // "a" then "b" appended gives "ab". r.txt went to moved.txt and back, holding "new", and
  // moved.txt is gone.
  EXPECT_EQ(subject().Contents(file), "ab");
  EXPECT_EQ(subject().Contents(At("r.txt")), "new");
  EXPECT_FALSE(subject().Contents(At("moved.txt")));
  EXPECT_EQ(platform().ReadWholeFile(file, &read), 0);
  EXPECT_EQ(read, "ab");
  // Removing a file that exists answers 0, and it is then missing on disk.
  EXPECT_EQ(platform().RemoveFile(At("r.txt")), 0);
  EXPECT_FALSE(subject().Contents(At("r.txt")));
  // The folder x/y was made by the "create folders on the way" case.
  EXPECT_TRUE(platform().CanCreateFiles(At("x") + platform::kPathSeparator + "y"));
  // false: the folder "none" was never created.
  EXPECT_FALSE(platform().CanCreateFiles(At("none")));
}

// Missing names, files and folders must each be told apart by both StatFile and CheckFile.
TEST_P(PlatformContract, StatAndCheckTellFilesFromFoldersAndMissingNames) {
  ASSERT_EQ(platform().ReplaceFile(At("f"), "four"), 0);
  ASSERT_EQ(platform().CreateFolder(At("sub")), 0);

  // StatFile answers nothing for a missing name, not an empty status.
  EXPECT_FALSE(platform().StatFile(At("none")));
  const auto file = platform().StatFile(At("f"));
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->directory);
  // "four" is four bytes long.
  EXPECT_EQ(file->length, 4);
  const auto folder = platform().StatFile(At("sub"));
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->directory);

  struct Case {
    const char* name;
    std::string path;
    bool exists;
    bool usable;
    int error;
  };
  // A missing file counts as usable, since it can be created. A folder exists but is unusable. An
  // empty name reports exists with kErrBadFileName.
  const Case cases[] = {
      {"missing", At("none"), false, true, 0},
      {"a file", At("f"), true, true, 0},
      {"a folder", At("sub"), true, false, kErrPathFileAccess},
      {"no name", "", true, false, kErrBadFileName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::FileCheck check = platform().CheckFile(c.path);
    EXPECT_EQ(check.exists, c.exists);
    // unusable is text; empty means usable, and the text is printed on failure.
    EXPECT_EQ(check.unusable.empty(), c.usable) << check.unusable;
    EXPECT_EQ(check.error, c.error);
  }
}

// Three files: one left closed, one opened itself, one inside an opened folder. A fourth name
// shows that a file not made yet is judged by its folder.
TEST_P(PlatformContract, AFileOrFolderEveryoneMayWriteIsOpenToOthers) {
  ASSERT_EQ(platform().CreateFolder(At("mine")), 0);
  ASSERT_EQ(platform().CreateFolder(At("shared")), 0);
  const std::string sep(1, platform::kPathSeparator);
  const std::string closed = At("mine") + sep + "closed.ini", open = At("mine") + sep + "open.ini",
                    inside = At("shared") + sep + "s.ini";
  for (const std::string& file : {closed, open, inside}) ASSERT_EQ(platform().ReplaceFile(file, "[Globals]\r\n"), 0);
  // Checked before anything is opened, so a closed file must report no open place.
  EXPECT_EQ(platform().CheckFile(closed).open_to_others, "");
  // Both the file and the folder must be opened; either failing skips the whole case.
  if (!subject().OpenToEveryone(open) || !subject().OpenToEveryone(At("shared")))
    GTEST_SKIP() << "this system cannot open a file to everyone, or does not keep it";

  struct Case {
    const char* name;
    std::string path;
    std::string open_at;
    platform::OpenPart part;
  } cases[] = {
      {"a file of ours", closed, "", platform::OpenPart::kFile},
      {"the file", open, open, platform::OpenPart::kFile},
      {"its folder", inside, At("shared"), platform::OpenPart::kFolder},
      {"not there yet, in that folder", At("shared") + sep + "new.ini", At("shared"), platform::OpenPart::kFolder},
  };
  // open_at is the path reported as open: the file itself, or its folder with kFolder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::FileCheck check = platform().CheckFile(c.path);
    EXPECT_EQ(check.open_to_others, c.open_at);
    if (!c.open_at.empty()) {
      EXPECT_EQ(check.open_part, c.part);
      // The files were all made by this process, so no other owner may be named.
      EXPECT_TRUE(check.other_owner.empty()) << "nobody else owns it";
    }
    // Being open to others is reported but does not make a file unusable.
    EXPECT_TRUE(check.unusable.empty()) << "open to others, and still usable";
  }
}

TEST_P(PlatformContract, TheCurrentDirectoryIsTheFolderEntered) {
  // Saved so the case can go back to the folder it started in.
  const std::string before = platform().CurrentDirectory();
  ASSERT_EQ(platform().CreateFolder(At("sub")), 0);
  ASSERT_EQ(platform().ChangeDirectory(At("sub")), 0);
  EXPECT_EQ(platform().CurrentDirectory(), At("sub"));
  // A relative name must land in the folder just entered.
  ASSERT_EQ(platform().ReplaceFile("here.txt", "h"), 0);
  EXPECT_EQ(subject().Contents(At("sub") + platform::kPathSeparator + "here.txt"), "h");
  // Restores the starting folder, so later cases do not run inside this one's.
  EXPECT_EQ(platform().ChangeDirectory(before), 0);
}

// Every folder the platform names must end in a name, not a separator.
TEST_P(PlatformContract, FoldersHaveNoTrailingSeparator) {
  for (const std::string& folder :
       {platform().WindowsDirectory(), platform().ProgramDirectory(), platform().ConfigDirectory(),
        platform().StateDirectory()}) {
    SCOPED_TRACE(folder);
    // ASSERT, since calling back() on an empty string would be undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), platform::kPathSeparator);
  }
}

TEST_P(PlatformContract, RemovingStaleTemporariesLeavesEveryOtherFileAlone) {
  const std::string file = At("p.ini");
  // The file is written through the profile functions, which is how a save with temporaries
  // happens.
  ASSERT_EQ(platform().WritePrivateProfileString("S", "k", "v", file), 0);
  // Names close to those of a save's temporary files, none of them one.
  const char* const others[] = {"p.ini.bak", ".p.ini.bak", ".p.ini.1234567", "p.ini.abcdef", ".q.ini.abcdef"};
  // Each file holds its own name as content, so a changed or lost file is caught.
  for (const char* name : others) ASSERT_EQ(platform().ReplaceFile(At(name), name), 0);

  // The cleanup must leave the real file and every near-miss name intact.
  EXPECT_EQ(platform().RemoveStaleTemporaries(file), 0);
  EXPECT_EQ(platform().GetPrivateProfileString("S", "k", "", 8, file), "v");
  for (const char* name : others) EXPECT_EQ(subject().Contents(At(name)), name);
  // A missing file and an empty name both answer 0, as if there were nothing to clean.
  EXPECT_EQ(platform().RemoveStaleTemporaries(At("missing.ini")), 0);
  EXPECT_EQ(platform().RemoveStaleTemporaries(""), 0);
}

// The path is checked from another process first, then the parts are checked in this one.
TEST_P(PlatformContract, TheProgramPathNamesTheRunningExecutable) {
  // As every process finds it without being told: a file that exists.
  std::unique_ptr<platform::Platform> other = subject().AnotherProcess();
  // ProgramPath must be a full path to an existing regular file.
  const std::string running = other->ProgramPath();
  EXPECT_TRUE(platform::IsFullPath(running)) << running;
  const auto status = other->StatFile(running);
  ASSERT_TRUE(status) << running;
  EXPECT_FALSE(status->directory);
  // Its folder and base name are its parts.
  const std::string path = platform().ProgramPath();
  const std::string folder = platform().ProgramDirectory();
  // The folder must be a strict prefix of the path.
  ASSERT_LT(folder.size(), path.size());
  EXPECT_EQ(path.substr(0, folder.size()), folder);
  // The character just after the folder prefix must be one of kPathSeparators, so the folder ends
  // on a name boundary.
  EXPECT_NE(platform::kPathSeparators.find(path[folder.size()]), std::string_view::npos) << path;
  // The base name has no folder and no extension.
  EXPECT_EQ(platform().ExeBaseName(), "qvsched");
}

// ---- Program starts ---------------------------------------------------------------

TEST_P(PlatformContract, AStartOfWhatIsMissingAnswersTheShellsCode) {
  // Each start names something missing and expects the shell's numeric code back, not the
  // runtime's error numbers.
  struct Case {
    const char* name;
    std::string file;
    uint32_t code;
  };
  const Case cases[] = {
      {"no file name", "", platform::kShellFileNotFound},
      {"no such file", At("none.exe"), platform::kShellFileNotFound},
      {"no such folder", At("none") + platform::kPathSeparator + "x.exe", platform::kShellPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Arguments and the case's folder are passed as a real start would pass them; only the file
    // decides the code.
    EXPECT_EQ(platform().ShellExecute(c.file, "a b", subject().Folder()), c.code);
    // Nothing was opened, so no opener said anything.
    EXPECT_EQ(platform().TakeOpenerMessages(), "");
  }
}

// ---- Regional settings, the system report, memory, the debugger ---------------------

TEST_P(PlatformContract, TheUsersRegionalSettingsAreCompleteEnoughToFormatWith) {
  // Only what any locale must hold is checked: formats contain the letters a formatter needs,
  // separators are not empty.
  const RegionalSettings r = platform().UserRegionalSettings();
  // d, M and y are the day, month and year letters of the short date format.
  EXPECT_NE(r.short_date.find_first_of("d"), std::string::npos) << r.short_date;
  EXPECT_NE(r.short_date.find_first_of("M"), std::string::npos) << r.short_date;
  EXPECT_NE(r.short_date.find_first_of("y"), std::string::npos) << r.short_date;
  EXPECT_NE(r.long_date.find_first_of("y"), std::string::npos) << r.long_date;
  // h or H, for either clock, and m for minutes.
  EXPECT_NE(r.time_format.find_first_of("hH"), std::string::npos) << r.time_format;
  EXPECT_NE(r.time_format.find_first_of("m"), std::string::npos) << r.time_format;
  for (const std::string* separator : {&r.date_separator, &r.time_separator, &r.decimal_separator})
    EXPECT_FALSE(separator->empty());
  // Equal separators would make a formatted number ambiguous.
  EXPECT_NE(r.thousands_separator, r.decimal_separator);
  // Twelve months and seven days, each with a name of its own.
  for (const auto& names : {std::set<std::string>(r.month_names.begin(), r.month_names.end()),
                            std::set<std::string>(r.month_abbrevs.begin(), r.month_abbrevs.end())})
    EXPECT_EQ(names.size(), 12u);
  for (const auto& names : {std::set<std::string>(r.day_names.begin(), r.day_names.end()),
                            std::set<std::string>(r.day_abbrevs.begin(), r.day_abbrevs.end())})
    EXPECT_EQ(names.size(), 7u);
  // A set could hold one empty string among twelve distinct names; the first entry is checked for
  // real text.
  EXPECT_FALSE(r.month_names[0].empty());
  EXPECT_FALSE(r.day_names[0].empty());
}

// The figures are the machine's: only what holds on every machine is checked.
TEST_P(PlatformContract, TheReportFactsAndTheMemoryStatusAreConsistent) {
  // Every fact is optional; each check runs only where the fact is given.
  const std::unique_ptr<platform::ReportFacts> facts = platform().MakeReportFacts();
  ASSERT_NE(facts, nullptr);
  const std::optional<platform::MemoryFacts> memory = facts->Memory();
  if (memory) {
    EXPECT_LE(memory->available_physical, memory->total_physical);
    EXPECT_GE(memory->load_percent, 0);
    EXPECT_LE(memory->load_percent, 100);
  }
  if (const auto count = facts->ProcessorCount()) {
    EXPECT_GE(*count, 1);
  }
  if (const auto type = facts->ProcessorType()) {
    // Only these processor type values are accepted.
    EXPECT_TRUE(*type == 0 || *type == 386 || *type == 486 || *type == 586) << *type;
  }
  const std::string drives = facts->LogicalDriveStrings();
  // The drive string is a run of names, each ending in a NUL, and no two NULs stand side by side.
  EXPECT_TRUE(drives.empty() || drives.back() == '\0');
  EXPECT_EQ(drives.find(std::string(2, '\0')), std::string::npos) << "no empty drive name";
  EXPECT_GE(facts->WaveOutDevices(), 0);
  // A missing file must answer nothing, not an empty version.
  EXPECT_FALSE(facts->FileVersion(At("none.exe"))) << "a missing file has no version";
  // Mount points stand in for drive letters only where there are none; each
  // is a folder the drive queries know.
  const std::vector<std::string> mounts = facts->MountedFileSystems();
  // Mount points are expected only where the drive string is empty.
  if (!drives.empty()) {
    EXPECT_TRUE(mounts.empty());
  }
  for (const std::string& mount : mounts) {
    SCOPED_TRACE(mount);
    const std::optional<platform::FileStatus> status = platform().StatFile(mount);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->directory);
    // Each mount point must be a folder the drive-type query recognizes.
    EXPECT_NE(facts->GetDriveType(mount), platform::kDriveUnknown);
  }
  const std::string display = facts->DisplayDriverVersion();
  // Digits and dots only; an empty version passes too.
  EXPECT_EQ(display.find_first_not_of("0123456789."), std::string::npos) << display;

  // Asked at every trace line: cheap, and within what the report's facts say.
  const auto begin = std::chrono::steady_clock::now();
  // 100 calls must take under a second together, about 10 ms each at most.
  platform::MemoryStatus status;
  for (int i = 0; i < 100; ++i) status = platform().GetMemoryStatus();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
  EXPECT_GE(status.load, 0);
  EXPECT_LE(status.load, 100);
  if (memory) {
    // Available memory cannot exceed the total physical memory the report gives.
    EXPECT_LE(status.available_bytes, memory->total_physical);
  }
}

// The error sound must not hold up the error dialog: a file that is no
// sound, or missing, comes back at once whatever the player makes of it.
TEST_P(PlatformContract, ASoundFileIsPlayedWithoutWaitingAndAMissingWindowIsNotActivated) {
  EXPECT_GE(platform().SoundDevices(), 0);
  // The bytes open like a wave file but are none.
  ASSERT_EQ(platform().ReplaceFile(At("noise.wav"), "RIFF....WAVEnot really"), 0);
  const auto begin = std::chrono::steady_clock::now();
  platform().PlaySoundFile(At("noise.wav"));
  platform().PlaySoundFile(At("missing.wav"));
  // One bound of 500 ms covers both calls together.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
  // Window handle 0 names no window, so it cannot be activated.
  EXPECT_FALSE(platform().ActivateWindow(0));
}

// Calling the break for real is safe: every backend checks for a debugger
// first, and the test runner runs without one.
TEST_P(PlatformContract, OutsideADebuggerABreakDoesNothing) {
  // The second check shows the break did not start a debugger or end the process.
  EXPECT_FALSE(platform().RunningUnderDebugger());
  platform().BreakIntoDebugger();
  EXPECT_FALSE(platform().RunningUnderDebugger());
}

// ---- The lock, the clock, the monitor -----------------------------------------------

TEST_P(PlatformContract, OneScheduleIsLockedByOneProcessAtATime) {
  // One schedule path and a second process competing for it.
  const std::string schedule = At("qvsched.ini");
  std::unique_ptr<platform::Platform> other = subject().AnotherProcess();
  const platform::LockOutcome first = platform().LockSchedule(schedule);
  // The reason is printed only when locking failed.
  EXPECT_EQ(first.result, LockResult::kLocked) << first.reason;
  EXPECT_FALSE(first.lock_file.empty());
  // The second process sees the lock as held by another, not as failed.
  EXPECT_EQ(other->LockSchedule(schedule).result, LockResult::kHeldByOther);
  // Locks are per schedule: another path is free.
  EXPECT_EQ(other->LockSchedule(At("other.ini")).result, LockResult::kLocked);
  EXPECT_EQ(platform().LockSchedule("").result, LockResult::kFailed);
  // The lock ends with the process that held it.
  other = subject().AnotherProcess();
  std::unique_ptr<platform::Platform> third = subject().AnotherProcess();
  // A third process can now take other.ini; this process still holds qvsched.ini.
  EXPECT_EQ(third->LockSchedule(At("other.ini")).result, LockResult::kLocked);
}

// The schedule lock and the edit lock are separate: holding one does not block taking the other.
TEST_P(PlatformContract, TheEditLockIsHeldByOneWriterAtATimeBesideTheSchedulersLock) {
  const std::string schedule = At("qvsched.ini");
  std::unique_ptr<platform::Platform> other = subject().AnotherProcess();
  // The scheduler holds its schedule, and still edits it like any writer.
  ASSERT_EQ(platform().LockSchedule(schedule).result, LockResult::kLocked);
  // 50 is the longest wait the call may spend.
  std::unique_ptr<platform::EditLock> mine = platform().LockScheduleForEditWithin(schedule, 50);
  ASSERT_NE(mine, nullptr);
  // The other process times out and gets nullptr while this one holds the edit lock.
  EXPECT_EQ(other->LockScheduleForEditWithin(schedule, 50), nullptr);
  EXPECT_NE(other->LockScheduleForEditWithin(At("other.ini"), 50), nullptr);
  // Destroying the EditLock releases it.
  mine.reset();
  // Once released, the other process gets the lock within the same wait.
  EXPECT_NE(other->LockScheduleForEditWithin(schedule, 50), nullptr);
}

TEST_P(PlatformContract, AFileStampChangesWithEveryVersionOfTheFile) {
  const std::string file = At("qvsched.ini");
  // A missing file has no stamp.
  EXPECT_FALSE(platform().StampFile(file).exists);
  ASSERT_EQ(platform().WritePrivateProfileString("Event1", "StartTime", "10:30 PM", file), 0);
  const platform::FileStamp first = platform().StampFile(file);
  EXPECT_TRUE(first.exists);
  EXPECT_EQ(platform().GetPrivateProfileString("Event1", "StartTime", "", 64, file), "10:30 PM");
  // Reading must not change the stamp, so a stamp can show whether anyone else wrote.
  EXPECT_EQ(platform().StampFile(file), first) << "a read changes nothing";
  // The name in other case finds the same file, as profile reads do, and gives the same stamp.
  EXPECT_EQ(platform().StampFile(At("QVSCHED.INI")), first) << "found as a profile read finds it";
  // The same size, a moment later: still another version.
  ASSERT_EQ(platform().WritePrivateProfileString("Event1", "StartTime", "11:30 PM", file), 0);
  const platform::FileStamp second = platform().StampFile(file);
  EXPECT_NE(second, first);
  EXPECT_EQ(platform().RemoveFile(file), 0);
  EXPECT_FALSE(platform().StampFile(file).exists);
  // The case's folder exists, but a folder reports no stamp.
  EXPECT_FALSE(platform().StampFile(subject().Folder()).exists) << "a folder is no file";
}

// A wait that is not stopped must return true only when the clock has moved on.
TEST_P(PlatformContract, TheClockWaitsForTheNextSecondUnlessStopped) {
  platform::Clock& clock = subject().clock();
  std::atomic<bool> stop{false};
  const DateValue before = clock.Now();
  EXPECT_TRUE(clock.WaitForNextSecond(stop));
  // Measured in the clock's own time, which may differ from real time for the fake.
  EXPECT_GE(DateDiffSeconds(before, clock.Now()), 1);

  // The flag is set before the call, so the wait must notice it at once.
  stop = true;
  const auto started = std::chrono::steady_clock::now();
  const DateValue stopped_at = clock.Now();
  EXPECT_FALSE(clock.WaitForNextSecond(stop));
  // Prompt return in real time: under 500 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  // At most one second of clock time may pass during a stopped wait.
  EXPECT_LE(DateDiffSeconds(stopped_at, clock.Now()), 1);
}

TEST_P(PlatformContract, NoMonitorIsFoundWhereNobodyListens) {
  // An empty address and an address where nobody listens both answer nullptr.
  EXPECT_EQ(platform().ConnectMonitor(""), nullptr);
  EXPECT_EQ(platform().ConnectMonitor(At("SXIPC")), nullptr);
}

TEST_P(PlatformContract, EveryProcessOfTheUserLooksForTheMonitorInOnePlace) {
  const std::string address = platform().MonitorAddress();
  // The address is fixed: the same on every call and in every process.
  EXPECT_EQ(platform().MonitorAddress(), address);
  EXPECT_EQ(subject().AnotherProcess()->MonitorAddress(), address);
  // Looking there never holds the program up, whether a monitor listens or not.
  const auto begin = std::chrono::steady_clock::now();
  platform().ConnectMonitor(address);
  // The bound is four answer timeouts, so a connect may not wait much longer than one exchange
  // would.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(4 * platform::kAnswerTimeoutMs));
  // What the monitor's help calls such an address: one word in capitals.
  const std::string_view kind = platform().MonitorAddressKind();
  EXPECT_FALSE(kind.empty());
  // Only A to Z are allowed: no digits, blanks or lower case.
  EXPECT_EQ(kind.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string_view::npos) << kind;
}

// A monitor that answers CLOCK with 7, everything else with 0 and a line
// with 1, keeping the lines.
class RecordingMonitor : public platform::MonitorHandler {
 public:
  // Every line received through a kLine request, in arrival order.
  std::vector<std::string> lines;

  // Serves each whole request in input, removing what it used. It returns true when only part of a
  // request is left, to wait for more, and false to refuse; the test then expects the client
  // dropped.
  bool Serve(std::string& input, std::string* answers) override {
    using platform::MonitorRequest;
    for (;;) {
      const MonitorRequest request = platform::ParseMonitorRequest(input);
      if (request.status == MonitorRequest::Status::kIncomplete) return true;
      if (request.status == MonitorRequest::Status::kRefused) return false;
      // Any request kind other than CLOCK or a line answers 0, like HOLD in the test.
      int64_t answer = 0;
      if (request.kind == MonitorRequest::Kind::kClock) answer = 7;
      if (request.kind == MonitorRequest::Kind::kLine) {
        lines.emplace_back(request.line);
        answer = 1;
      }
      answers->append(platform::FormatMonitorAnswer(answer));
      // Drops the parsed request so the next turn of the loop reads the one after it.
      input.erase(0, request.used);
    }
  }
  // Keys are accepted; the test runs the listener with keyboard off.
  bool Key(std::string_view) override { return true; }
};

// Sends `request` and reads one answer line, patiently (a loaded machine);
// "<closed>" when the connection failed.
std::string Ask(platform::MonitorConnection& connection, std::string_view request) {
  // One deadline, 10 seconds out, covers both the send and the reading.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  if (!connection.Send(request, deadline)) return "<closed>";
  std::string answer;
  // Receive appends data; the loop repeats until a newline has arrived, or fails with "<closed>".
  while (answer.find('\n') == std::string::npos)
    if (!connection.Receive(&answer, deadline)) return "<closed>";
  // Only the first line, without its newline; any later text is discarded.
  return answer.substr(0, answer.find('\n'));
}

// The kit's connection, asked again while the listener's next instance is
// being made (each try is short by design).
std::unique_ptr<platform::MonitorConnection> Connect(platform::Platform& platform, const std::string& address) {
  // Up to 20 short tries; nullptr when none connects.
  for (int i = 0; i < 20; ++i)
    if (auto connection = platform.ConnectMonitor(address)) return connection;
  return nullptr;
}

TEST_P(PlatformContract, AMonitorListenerServesEveryClientUntilStopped) {
  // A fresh address that no other test uses, not the user's monitor address.
  const std::string address = subject().MonitorPlace();
  std::string error;
  std::unique_ptr<platform::MonitorListener> listener = platform().ListenForMonitor(address, &error);
  ASSERT_NE(listener, nullptr) << error;
  std::unique_ptr<platform::Platform> other = subject().AnotherProcess();
  std::string refused;
  // A second listener on a taken address is refused, and its error text names that address.
  EXPECT_EQ(other->ListenForMonitor(address, &refused), nullptr) << "one monitor per address";
  EXPECT_NE(refused.find(address), std::string::npos) << refused;

  RecordingMonitor monitor;
  // Run blocks until Stop, so it gets a thread of its own.
  std::thread run([&] { listener->Run(monitor, /*keyboard=*/false); });
  // Clients from two processes, to show one listener serves them both.
  std::unique_ptr<platform::MonitorConnection> first = Connect(platform(), address);
  std::unique_ptr<platform::MonitorConnection> second = Connect(*other, address);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Ask(*first, "CLOCK\n"), "7");
  // The request text is built by the library, so the CRLF inside the line survives the encoding.
  EXPECT_EQ(Ask(*second, platform::MonitorRequestText(platform::MonitorRequest::Kind::kLine, "x\r\n")), "1");
  // A client that sends what is no request is dropped; the others stay.
  EXPECT_EQ(Ask(*second, "HELLO\n"), "<closed>");
  // The first client still gets answers after the other was dropped.
  EXPECT_EQ(Ask(*first, "HOLD\n"), "0");
  // Stop makes Run return; join waits for it before monitor.lines is read.
  listener->Stop();
  run.join();
  // Exactly one line was recorded, byte for byte, CRLF included.
  EXPECT_EQ(monitor.lines, std::vector<std::string>{"x\r\n"});

  // Ended, the listener frees its address for the next monitor.
  first.reset();
  second.reset();
  listener.reset();
  // Nobody listens any more, so connecting must fail.
  EXPECT_EQ(platform().ConnectMonitor(address), nullptr);
  // The freed address can be taken by another process.
  EXPECT_NE(other->ListenForMonitor(address, &error), nullptr) << error;
}

// ---- The program's session ---------------------------------------------------------

TEST_P(PlatformContract, AutostartTurnsOnWithItsScheduleAndOffAgain) {
  // Without a separate place, changing autostart would touch the user's real session; the case
  // skips instead.
  if (!subject().KeepAutostartApart()) GTEST_SKIP() << "the start at login cannot be kept apart here";
  const std::string schedule = At("my schedule.ini");
  // Starts from off whatever state was left before, so the first check is known.
  ASSERT_TRUE(platform().SetAutostart(false, std::nullopt).done);
  EXPECT_FALSE(platform().AutostartIsOn());

  // The schedule path contains a blank, to check that the entry carries such a path whole.
  platform::AutostartOutcome on = platform().SetAutostart(true, schedule);
  EXPECT_TRUE(on.done) << on.said;
  EXPECT_TRUE(platform().AutostartIsOn());
  // The message must name both the program and its schedule.
  EXPECT_NE(on.said.find(platform().ProgramPath()), std::string::npos) << on.said;
  EXPECT_NE(on.said.find(schedule), std::string::npos) << on.said;
  // Turned on again without a schedule: the one entry is replaced.
  on = platform().SetAutostart(true, std::nullopt);
  EXPECT_TRUE(on.done) << on.said;
  EXPECT_EQ(on.said.find(schedule), std::string::npos) << on.said;
  EXPECT_TRUE(platform().AutostartIsOn());

  const platform::AutostartOutcome off = platform().SetAutostart(false, std::nullopt);
  EXPECT_TRUE(off.done) << off.said;
  EXPECT_FALSE(platform().AutostartIsOn());
  // Already off is no failure, but it is told apart.
  const platform::AutostartOutcome again = platform().SetAutostart(false, std::nullopt);
  EXPECT_TRUE(again.done) << again.said;
  // Already off still succeeds, but its message must differ from a real turning off.
  EXPECT_NE(again.said, off.said);
  // Every message is one non-empty line.
  for (const std::string& said : {on.said, off.said, again.said})
    EXPECT_TRUE(!said.empty() && said.find('\n') == std::string::npos) << said;
}

TEST_P(PlatformContract, AStopRequestSetsTheFlagInsteadOfEndingTheProcess) {
  // Static, because the system's handler may set it after this case has returned.
  static std::atomic<bool> stop{false};  // the system's handler may outlive the case
  // Reset, since a static keeps its value across repeated runs of the case.
  stop = false;
  // The handler must be installed first, and installing it must not set the flag.
  platform().StopOnRequest(stop);
  EXPECT_FALSE(stop);
  if (!subject().RequestStop()) GTEST_SKIP() << "a stop request would reach other processes here";
  // A handler may run on a thread of its own.
  for (int i = 0; i < 100 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(stop);
}

TEST_P(PlatformContract, AWindowFrontEndThatCannotBeHadIsSaidSo) {
  // With the front-end hidden, loading must fail and say so.
  subject().HideWindowFrontEnd();
  const platform::WindowFrontEnd front_end = platform().LoadWindowFrontEnd();
  EXPECT_EQ(front_end.entry, nullptr);
  // The message must start with a fixed phrase and contain " cannot be loaded: " before the
  // reason.
  EXPECT_TRUE(front_end.error.starts_with("the window front-end ")) << front_end.error;
  EXPECT_NE(front_end.error.find(" cannot be loaded: "), std::string::npos) << front_end.error;
}

// ---- The fake -----------------------------------------------------------------------

class FakeSubject : public ContractSubject {
 public:
  // SetUp makes a new subject, and with it a new fake, for every case, so no state carries over
  // between cases.
  FakeSubject() {
    // Creates the empty folder that Folder names, as the contract requires.
    fake_.CreateFolder(Folder());
    // The running program exists, and so does a place for the user's monitor.
    fake_.SetFile(fake_.program_path, "");
    // The user's monitor address lies under "run", apart from the case's folder that MonitorPlace
    // uses.
    fake_.monitor_address = platform::FakePlatform::Path({"run", "SXIPC"});
  }
  platform::Platform& platform() override { return fake_; }
  platform::Clock& clock() override { return fake_.clock; }
  // Always the same path; it is fresh because each case gets a new fake.
  std::string Folder() override { return platform::FakePlatform::Path({"case"}); }
  std::unique_ptr<platform::Platform> AnotherProcess() override { return fake_.AnotherProcess(); }
  // The fake's own record of the file, nullopt when missing.
  std::optional<std::string> Contents(const std::string& path) override { return fake_.File(path); }
  // The fake always honours read-only, so this case never skips here.
  bool MakeReadOnly(const std::string& path) override {
    fake_.SetReadOnly(path);
    return true;
  }
  // Inside the case's folder, so nobody listens there at the start of a case.
  std::string MonitorPlace() override { return platform::FakePlatform::Path({"case", "SXIPC"}); }

  bool KeepAutostartApart() override { return true; }  // it lives in memory
  // The fake delivers the request itself, so no other process can be reached.
  bool RequestStop() override {
    fake_.RequestStop();
    return true;
  }

 private:
  platform::FakePlatform fake_;
};

// Runs every case against the fake; each test's name ends in the backend's name, "fake".
INSTANTIATE_TEST_SUITE_P(Fake, PlatformContract,
                         ::testing::Values(Backend{"fake", [] { return std::make_unique<FakeSubject>(); }}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qv::testing
