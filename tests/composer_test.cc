// The command-line composer: each list, check box and retry change rewrites
// one word of the command line and leaves the rest as the user typed it.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "schedule/frmScheduleEvent.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::Scheduler;
using qv::testing::WriteFile;

// The platform's folder separator as a one-character string, used to build the full X.MIS path
// expected on the command line.
const std::string kSep(1, platform::kPathSeparator);

// A scheduler whose own folder is the product directory and holds A.MIS and
// B.MIS; the folder "Other" beside it holds X.MIS.
class ComposerTest : public ::testing::Test {
 protected:
  Scheduler s;
  // Built from s after s is constructed, since s is declared first.
  std::string other = s.tp.dir / "Other";
  void SetUp() override {
    // The INI's Path entry names program_dir. qv.exe and both Missions are created there before
    // Start, so they exist when the editor opens.
    WriteFile(s.tp.dir / "windows/quorvx.ini", "[Application]\r\nPath=" + s.program_dir + "\r\n");
    for (const char* name : {"qv.exe", "A.MIS", "B.MIS"}) WriteFile(s.program_dir + "/" + name, "");
    std::filesystem::create_directories(other);
    WriteFile(other + "/X.MIS", "");
    s.Start();
  }
  // Opens a new event in a fresh editor and runs `script` inside it.
  void Edit(const std::function<void(frmScheduleEvent&)>& script) {
    // The test UI passes the form Init shows modally to on_modal, so `script` runs while the
    // editor is open. The reference capture stays valid because Init returns before Edit does.
    s.ui.on_modal = [&](forms::Form& f) { script(dynamic_cast<frmScheduleEvent&>(f)); };
    frmScheduleEvent editor(s.services, s.schedule);
    editor.Init(1);
  }
};

void Select(forms::ListBox& list, const std::string& entry) {
  for (int i = 0; i < list.ListCount(); ++i)
    if (list.List(i) == entry) return list.SetListIndex(i);
  FAIL() << "no entry " << entry;
}

void Add(frmScheduleEvent& e, const std::string& name) {
  Select(e.AllMissionList, name);
  // The click puts the selected Mission on the command line, as the START words expected below
  // show.
  e.ToRunButton.UserClick();
}

void Remove(frmScheduleEvent& e, const std::string& entry) {
  Select(e.RunMissionList, entry);
  e.NotToRunButton.UserClick();
}

TEST_F(ComposerTest, WorkedExample) {
  const std::string x = other + kSep + "X.MIS";
  // Each row acts once and then checks the whole line. A rewritten word is taken out and appended
  // at the end, so adding B.MIS moves START behind CLOSE. Checking OverrideCheck writes nothing
  // until both retry fields hold a value. Clearing OverrideCheck takes the RETRY word away.
  const struct {
    const char* action;
    std::function<void(frmScheduleEvent&)> act;
    std::string expected;
  } rows[] = {
      {"add A.MIS", [](auto& e) { Add(e, "A.MIS"); }, "START(A.MIS)"},
      {"check CloseCheck", [](auto& e) { e.CloseCheck.UserClick(); }, "START(A.MIS) CLOSE"},
      {"add B.MIS", [](auto& e) { Add(e, "B.MIS"); }, "CLOSE START(A.MIS,B.MIS)"},
      {"check OverrideCheck", [](auto& e) { e.OverrideCheck.UserClick(); }, "CLOSE START(A.MIS,B.MIS)"},
      {"type 3 into the times field", [](auto& e) { e.RetryTimesText.SetText("3"); },
       "CLOSE START(A.MIS,B.MIS)"},
      {"type 60 into the wait field",
       [](auto& e) {
         // Two changes, as from two keystrokes. Each rewrites the single RETRY word, and only the
         // last value remains.
         e.RetryWaitText.SetText("6");
         e.RetryWaitText.SetText("60");
       },
       "CLOSE START(A.MIS,B.MIS) RETRY(3,60)"},
      {"check HangupCheck", [](auto& e) { e.HangupCheck.UserClick(); },
       "CLOSE START(A.MIS,B.MIS) RETRY(3,60) HANGUP"},
      {"browse to Other, add X.MIS",
       [&](auto& e) {
         // The folder dialog answers with `other`, so X.MIS becomes available to add. Because it
         // is outside the program folder, it goes on the line with its full path.
         s.ui.folder_answers = {other};
         e.BrowseMissionsButton.UserClick();
         Add(e, "X.MIS");
       },
       "CLOSE RETRY(3,60) HANGUP START(A.MIS,B.MIS," + x + ")"},
      {"clear CloseCheck", [](auto& e) { e.CloseCheck.UserClick(); },
       "RETRY(3,60) HANGUP START(A.MIS,B.MIS," + x + ")"},
      {"clear OverrideCheck", [](auto& e) { e.OverrideCheck.UserClick(); },
       "HANGUP START(A.MIS,B.MIS," + x + ")"},
      {"remove A.MIS", [](auto& e) { Remove(e, "A.MIS"); }, "HANGUP START(B.MIS," + x + ")"},
      {"remove B.MIS", [](auto& e) { Remove(e, "B.MIS"); }, "HANGUP START(" + x + ")"},
      {"remove X.MIS", [&](auto& e) { Remove(e, x); }, "HANGUP"},
  };
  Edit([&](frmScheduleEvent& e) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.action);
      row.act(e);
      EXPECT_EQ(e.CommandLineText.Text(), row.expected);
    }
    // Once every Mission is removed, the remove button is disabled.
    EXPECT_FALSE(e.NotToRunButton.Enabled());
  });
  // No error reached the scheduler's sink during the whole script.
  EXPECT_TRUE(s.errors.empty());
}

TEST_F(ComposerTest, RewritesKeepWhatTheUserTyped) {
  // Replaces the run list with B.MIS alone and rewrites the START word from it.
  auto only_b = [](frmScheduleEvent& e) {
    e.RunMissionList.Clear();
    e.AddToRunMissionList("B.MIS");
    e.PutMissionOnCommandLine();
  };
  // Removing a word deletes only its own characters, so the blanks on both sides remain. Replacing
  // a word also drops one neighbouring blank and appends the new word at the end. A word is
  // recognised only at the start of the line or after a blank, in any case. An unclosed bracket
  // ends the word at the next blank, and a name with brackets of its own is removed whole. Setting
  // a box to 1 adds nothing when its word is already there, while setting it to 0 removes every
  // copy.
  const struct {
    const char* name;
    const char* typed;
    std::function<void(frmScheduleEvent&)> act;
    const char* expected;
  } cases[] = {
      {"RETRY removed from the middle leaves two blanks", "HANGUP RETRY(3,60) CLOSE",
       [](auto& e) { e.RetryTimesText_Change(); }, "HANGUP  CLOSE"},
      {"START removed from the middle leaves two blanks", "HANGUP START(A.MIS) CLOSE",
       [](auto& e) { e.PutMissionOnCommandLine(); }, "HANGUP  CLOSE"},
      {"a replaced word closes the gap", "HANGUP START(A.MIS) CLOSE", only_b, "HANGUP CLOSE START(B.MIS)"},
      {"a word at the start in lower case", "start(a.mis) hangup", only_b, "hangup START(B.MIS)"},
      {"a glued word is not recognised", "XSTART(A)", only_b, "XSTART(A) START(B.MIS)"},
      {"an unclosed word ends at the next blank", "START(A.MIS CLOSE", only_b, "CLOSE START(B.MIS)"},
      {"an unclosed word at the end", "HANGUP START(A.MIS", only_b, "HANGUP START(B.MIS)"},
      {"a typed lower-case word counts as present", "close",
       [](auto& e) { e.CloseCheck.SetValue(1); }, "close"},
      {"clearing removes the lower-case word", "close",
       [](auto& e) {
         e.CloseCheck.SetValue(1);
         e.CloseCheck.SetValue(0);
       },
       ""},
      {"a cleared box takes every copy of its word", "CLOSE CLOSE x close",
       [](auto& e) {
         e.CloseCheck.SetValue(1);
         e.CloseCheck.SetValue(0);
       },
       "x"},
      {"a Mission name with brackets of its own", "X START(Backup (2).MIS) CLOSE", only_b,
       "X CLOSE START(B.MIS)"},
      {"options are appended in the order checked", "free text",
       [](auto& e) {
         e.MinimizedCheck.SetValue(1);
         e.HangupCheck.SetValue(1);
       },
       "free text MINIMIZE HANGUP"},
      {"a blank wait field writes no RETRY word", "",
       [](auto& e) {
         e.OverrideCheck.SetValue(1);
         e.RetryTimesText.SetText("3");
         e.RetryWaitText.SetText(" ");
       },
       ""},
      {"retry texts are trimmed and not checked", "",
       [](auto& e) {
         e.OverrideCheck.SetValue(1);
         e.RetryTimesText.SetText(" x ");
         e.RetryWaitText.SetText("60 ");
       },
       "RETRY(x,60)"},
      {"an empty line stays empty", "",
       [](auto& e) {
         // With no Mission, no box checked and no retry values, each handler leaves the empty line
         // unchanged.
         e.PutMissionOnCommandLine();
         e.RetryTimesText_Change();
         e.CloseCheck_Click();
         e.HangupCheck_Click();
         e.MinimizedCheck_Click();
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh editor per case, built without Init, so the test calls its handlers directly.
    frmScheduleEvent e(s.services, s.schedule);
    // The typed text goes in first, so each rewrite starts from what the user typed.
    e.CommandLineText.SetText(c.typed);
    c.act(e);
    EXPECT_EQ(e.CommandLineText.Text(), c.expected);
  }
  EXPECT_TRUE(s.errors.empty());
}

}  // namespace
}  // namespace qv
