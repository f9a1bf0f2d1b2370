/*
 * Exercises CommonModule's INI reading and writing, item parsing, string replacement and file
 * search over a temporary test platform. Each helper is expected to push a labelled frame on the
 * kit's trace and pop it again. A FrameProbe sits between the module and the platform and records
 * the top frame whenever the platform is reached. The fixture installs an error sink that collects
 * reports instead of letting them stop the test, so the tests can check both the report and what
 * the helper returned afterwards.
 */
#include "common/CommonModule.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "stayrix/kit.h"
#include "test_support.h"

namespace qv {
namespace {

using qv::testing::ReadFile;
using qv::testing::TestPlatform;
using qv::testing::WriteFile;

// Records the frame on top of the trace whenever the platform is called, so
// tests see the labels each helper entered with.
class FrameProbe : public platform::ForwardingPlatform {
 public:
  // Forwards every call to `inner`, and for the three overridden ones first records the kit's
  // innermost frame.
  FrameProbe(platform::Platform& inner, stayrix::Kit& kit) : ForwardingPlatform(inner), kit_(kit) {}
  std::vector<std::string> frames;

  int WritePrivateProfileString(const Text& s, const Text& k, const Text& v, const Text& f) override {
    Record();
    return inner().WritePrivateProfileString(s, k, v, f);
  }
  std::vector<std::string> FindFiles(std::string_view p, int a) override {
    Record();
    return inner().FindFiles(p, a);
  }

 protected:
  std::string ReadProfileFile(const Text& s, const Text& k, const Text& d, size_t n,
                              std::string_view path) override {
    Record();
    return ForwardingPlatform::ReadProfileFile(s, k, d, n, path);
  }

 private:
  // TraceStack at the current depth returns the innermost frame's text, such as " 1 : COMMON :
  // FUNCTION READINI : (...)".
  void Record() { frames.push_back(kit_.TraceStack(kit_.TraceDepth())); }
  stayrix::Kit& kit_;
};

class CommonTest : public ::testing::Test {
 protected:
  TestPlatform tp;
  stayrix::Kit kit;
  // Declared after tp and kit and before common, because members are built in declaration order
  // and each takes references to the ones above it.
  FrameProbe probe{*tp.platform, kit};
  CommonModule common{probe, kit};
  std::vector<stayrix::ErrorReport> errors;
  std::string ini = tp.dir / "program/qvsched.ini";

  void SetUp() override {
    // Keeps every report so the tests can check its number, module and procedure. The tests expect
    // the helper to carry on after a report.
    kit.SetErrorSink([this](const stayrix::ErrorReport& e) {
      errors.push_back(e);
      return false;
    });
  }
};

TEST_F(CommonTest, ReadAndWriteINI) {
  // A file that does not exist yet returns the given default, and an empty default comes back
  // empty.
  EXPECT_EQ(common.ReadINI(ini, "Globals", "MaxEventID", "0"), "0");
  EXPECT_EQ(common.ReadINI(ini, "Globals", "MaxEventID", ""), "");
  common.WriteINI(ini, "Globals", "MaxEventID", "7");
  // WriteINI creates the file, writing the section header and then the entry, each ended by CRLF.
  EXPECT_EQ(ReadFile(ini), "[Globals]\r\nMaxEventID=7\r\n");
  // Section and entry names match without regard to case.
  EXPECT_EQ(common.ReadINI(ini, "GLOBALS", "maxeventid", "0"), "7");
  common.WriteINI(ini, "Event7", "RetryTimes", "");
  // An entry written with an empty value exists and reads as empty, not as the default.
  EXPECT_EQ(common.ReadINI(ini, "Event7", "RetryTimes", "3"), "");
  common.WriteINI(ini, "Event7", "Program", std::string(3000, 'p'));
  // Reading caps the value at 2045 characters, as the 3000-character write shows.
  EXPECT_EQ(common.ReadINI(ini, "Event7", "Program", ""), std::string(2045, 'p'));
  common.WriteINI(ini, "EventList", "Event7", "Daily at 10:30 PM run qv.exe ");
  // An absent value deletes the entry. An absent entry together with an absent value deletes the
  // whole section, which leaves [EventList] as an empty header.
  common.WriteINI(ini, "EventList", "Event7", Text::Absent());
  common.WriteINI(ini, "Event7", Text::Absent(), Text::Absent());
  EXPECT_EQ(ReadFile(ini), "[Globals]\r\nMaxEventID=7\r\n[EventList]\r\n");
  EXPECT_TRUE(errors.empty());
}

TEST_F(CommonTest, EntersFramesWithTheirLabels) {
  common.ReadINI(ini, "Globals", "MaxEventID", "0");
  common.WriteINI(ini, "S", Text::Absent(), Text::Absent());
  common.MyDir("");  // blank: no frame probe, the file system is not touched
  common.MyDir(tp.dir / "program/*.MIS", 16);
  // One frame per platform call that was reached: ReadINI, WriteINI and the second MyDir.
  ASSERT_EQ(probe.frames.size(), 3u);
  EXPECT_EQ(probe.frames[0], " 1 : COMMON : FUNCTION READINI : (INIFileName=" + ini +
                                 ", Section=Globals, Entry=MaxEventID, lDefault=0)");
  EXPECT_EQ(probe.frames[1], " 1 : COMMON : SUB WRITEINI : (INIFileName=" + ini +
                                 ", Section=S, Entry=, LineItem=)");
  EXPECT_EQ(probe.frames[2], " 1 : COMMON : FUNCTION MYDIR : (Filename=" + (tp.dir / "program/*.MIS") +
                                 ", FileAttributes=16)");
  EXPECT_EQ(kit.TraceDepth(), 0);
  // Eight events for four calls means the blank MyDir still entered and left its frame, even
  // though it never reached the platform.
  EXPECT_EQ(kit.EventCount(), 8);  // four pushes, four pops
}

TEST_F(CommonTest, AFailedWriteIsReportedAndTheCallerContinues) {
  WriteFile(ini, "[S]\r\nk=v\r\n");
  // A read-only file makes the write fail with permission denied.
  chmod(ini.c_str(), 0444);
  common.WriteINI(ini, "S", "k", "w");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, kErrPermissionDenied);
  EXPECT_EQ(errors[0].module, "COMMON");
  EXPECT_EQ(errors[0].procedure, "SUB WRITEINI");
  // The frame is popped on the error path too, and the old value survives the failed write.
  EXPECT_EQ(kit.TraceDepth(), 0);
  EXPECT_EQ(common.ReadINI(ini, "S", "k", ""), "v");
}

TEST_F(CommonTest, ParseItem) {
  struct Case {
    const char* name;
    const char* list;
    const char* delimiter;
    const char* enclosure;
    std::vector<std::pair<std::string, int32_t>> steps;  // item, Start after the call
  };
  // Start is 1-based and carried from call to call. -1 asks for the first item; after an item it
  // points just past the delimiter ("a,b," leaves 3 after "a" and 5 after "b"). 0 marks that the
  // last item was returned, and a call made at 0 returns the delimiter itself. Items after the
  // first lose leading blanks but keep trailing ones. With an enclosure the brackets are stripped
  // and any delimiter inside them is kept.
  const Case cases[] = {
      {"two Missions", "a.MIS, b.MIS", ",", "", {{"a.MIS", 7}, {"b.MIS", 0}, {",", 0}}},
      {"one item", "one", ",", "", {{"one", 0}, {",", 0}}},
      {"empty list", "", ",", "", {{",", -1}}},
      {"trailing delimiter", "a,b,", ",", "", {{"a", 3}, {"b", 5}, {"", 0}, {",", 0}}},
      {"first keeps blanks", "  a,  b  ,c", ",", "", {{"  a", 5}, {"b  ", 11}, {"c", 0}, {",", 0}}},
      {"two delimiters in a row", "a,,b", ",", "", {{"a", 3}, {"", 4}, {"b", 0}}},
      {"CR LF delimiter", "a\r\nb\r\nc", "\r\n", "", {{"a", 4}, {"b", 7}, {"c", 0}, {"\r\n", 0}}},
      {"blank delimiter", "a  b", " ", "", {{"a", 3}, {"", 4}, {"b", 0}}},
      {"enclosed item keeps its delimiter", "(a,b),c", ",", "()", {{"a,b", 7}, {"c", 0}}},
      {"short enclosed item", "(),x", ",", "()", {{"", 4}, {"x", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t start = -1;
    for (const auto& [item, after] : c.steps) {
      EXPECT_EQ(common.ParseItem(c.list, start, c.delimiter, c.enclosure), item);
      EXPECT_EQ(start, after);
    }
  }
  int32_t start = -7;  // not a position: the call is abandoned with what it had
  EXPECT_EQ(common.ParseItem("a,b", start, ",", ""), "");
  ASSERT_EQ(errors.size(), 1u);
  // The bad start is reported as Invalid procedure call under the function's frame label.
  EXPECT_EQ(errors[0].number, kErrInvalidCall);
  EXPECT_EQ(errors[0].procedure, "FUNCTION PARSEITEM");
}

TEST_F(CommonTest, ReplaceString) {
  // Matching runs left to right over the input only, so a replacement that contains the pattern is
  // not searched again. An empty pattern gives an empty result.
  const struct {
    const char* name;
    const char* in;
    const char* pattern;
    const char* replacement;
    bool case_sensitive;
    std::string expected;
  } cases[] = {
      {"replacement holding the pattern", "a-b-c", "-", "--", true, "a--b--c"},
      {"without regard to case", "Close CLOSE", "close", "", false, " "},
      {"with regard to case", "Close CLOSE", "close", "", true, "Close CLOSE"},
      {"empty pattern", "abc", "", "x", true, ""},
      {"option word to a blank", "START(A.MIS) CLOSE MINIMIZE", "close", " ", false,
       "START(A.MIS)   MINIMIZE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common.ReplaceString(c.in, c.pattern, c.replacement, c.case_sensitive), c.expected);
  }
  // NUL characters left by a fixed buffer are removed.
  EXPECT_EQ(common.ReplaceString(std::string("/usr/qv\0\0\0", 10), std::string(1, '\0'), "", true),
            "/usr/qv");
}

TEST_F(CommonTest, MyDir) {
  std::string folder = tp.dir / "program";
  // Two Missions whose extensions differ in case, a dot-named file and a subfolder.
  WriteFile(folder + "/Daily.MIS", "");
  WriteFile(folder + "/backup.mis", "");
  WriteFile(folder + "/.hidden.MIS", "");
  std::filesystem::create_directory(folder + "/Missions");
  EXPECT_EQ(common.MyDir(folder + "/*.MIS"), "backup.mis");  // any case, in name order
  EXPECT_EQ(common.MyDir(folder + "/DAILY.mis"), "Daily.MIS");
  EXPECT_EQ(common.MyDir(folder + "/nothing.MIS"), "");
  EXPECT_EQ(common.MyDir(folder + "/Missions"), "");  // a folder is no file
  // With the default attributes neither folders nor the dot-named file match. Attribute 16 lets
  // the folder match and 2 lets the dot-named file match.
  EXPECT_EQ(common.MyDir(folder + "/Missions", 16), "Missions");
  EXPECT_EQ(common.MyDir(folder + "/.hidden.MIS", 2), ".hidden.MIS");
  EXPECT_EQ(common.MyDir("   "), "");
  EXPECT_EQ(common.MyDir(Text::Absent()), "");
  EXPECT_EQ(common.MyDir(tp.dir / "no/such/folder/x"), "");
  // A name with an embedded NUL, a missing folder, a blank name and an absent name all give an
  // empty result without an error report.
  EXPECT_EQ(common.MyDir(std::string("bad\0name", 8)), "");
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(kit.TraceDepth(), 0);
}

}  // namespace
}  // namespace qv
