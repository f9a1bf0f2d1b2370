// The folder browser: what the dialog is asked to show, what comes back, and
// the trace frame it runs in.
#include <string>
#include <vector>

#include "common/modBrowseForFolder.h"
#include "common/services.h"
#include "runtime/errors.h"
#include "scripted_ui.h"
#include "test_support.h"

namespace qv {
namespace {

// Notes the trace frame that is open while the dialog is up.
class FrameNotingUi : public qv::testing::ScriptedUi {
 public:
  // Browser's constructor sets this before any browse; BrowseForFolder below dereferences it
  // without a check.
  stayrix::Kit* kit = nullptr;
  std::string frame;
  bool fail = false;
  std::string BrowseForFolder(const std::string& default_folder, const std::string& prompt,
                              forms::Form* owner) override {
    // Records the innermost open trace frame while the dialog is up, so the tests can check the
    // labels and the argument text that BrowseForFolder pushed before it asked the UI.
    frame = kit->TraceStack(kit->TraceDepth());
    // The raise comes before the scripted answer is taken, so the error path returns without a
    // choice.
    if (fail) Raise(kErrOutOfMemory);
    return ScriptedUi::BrowseForFolder(default_folder, prompt, owner);
  }
};

// Each case gets a fresh set; services is declared after tp, clock and ui because members are
// built in declaration order and it binds to all three.
struct Browser {
  qv::testing::TestPlatform tp;
  qv::testing::FakeClock clock;
  FrameNotingUi ui;
  Services services{*tp.platform, clock, ui};
  std::vector<stayrix::ErrorReport> errors;
  Browser() {
    ui.kit = &services.kit;
    // Collects every error report, so a test can expect none, or exactly one with its number and
    // labels.
    services.kit.SetErrorSink([this](const stayrix::ErrorReport& e) {
      errors.push_back(e);
      return false;
    });
  }
};

class Owner : public forms::Form {
 public:
  // The tests expect two Owners to share one handle and a form of another name to get a different
  // one.
  Owner() : Form("frmScheduleEvent") {}
};

TEST(FolderBrowser, ShowsTheDefaultAndPromptAndReturnsTheChoice) {
  Owner owner;
  const std::string owner_handle = std::to_string(BrowseOwnerHandle(&owner));
  const std::string kPrompt = "Select the directory that contains your mission files:";
  const struct {
    const char* name;
    std::string default_folder;
    forms::Form* parent;
    std::string caption;
    std::vector<std::string> answers;  // none: a cancel
    std::string result;
    // The text expected inside the trace frame: the default follows "DefaultFolder-" with a dash,
    // while Parent and Caption use "=".
    std::string args;
  } cases[] = {
      {"chosen", "/data/Missions", &owner, kPrompt, {"/data/Missions/Weekly"},
       "/data/Missions/Weekly",
       "(DefaultFolder-/data/Missions, Parent=" + owner_handle + ", Caption=" + kPrompt + ")"},
      {"cancel", "/data/Missions", &owner, kPrompt, {}, "",
       "(DefaultFolder-/data/Missions, Parent=" + owner_handle + ", Caption=" + kPrompt + ")"},
      {"no owner, no prompt, no default", "", nullptr, "", {"/srv"}, "/srv",
       "(DefaultFolder-, Parent=0, Caption=)"},
      {"no separator added", "/", nullptr, "Pick", {"/"}, "/",
       "(DefaultFolder-/, Parent=0, Caption=Pick)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Browser b;
    // With no answers queued, the scripted dialog cancels and the expected result is "".
    for (const std::string& a : c.answers) b.ui.folder_answers.push_back(a);
    EXPECT_EQ(BrowseForFolder(b.services, c.default_folder, c.parent, c.caption), c.result);
    ASSERT_EQ(b.ui.browses.size(), 1u);
    EXPECT_EQ(b.ui.browses[0].default_folder, c.default_folder);
    EXPECT_EQ(b.ui.browses[0].prompt, c.caption);
    // The frame line starts with depth 1, so BrowseForFolder opened exactly one frame around the
    // dialog.
    EXPECT_EQ(b.ui.frame, " 1 : BrowseForFolder : Function BrowseForFolder : " + c.args);
    // The global still holds the default folder after the call has returned.
    EXPECT_EQ(BrowseDefaultFolder, c.default_folder);  // kept after the call
    // A depth of 0 shows that the frame was closed on return.
    EXPECT_EQ(b.services.kit.TraceDepth(), 0);
    EXPECT_TRUE(b.errors.empty());
  }
}

TEST(FolderBrowser, OwnerNumberIsStablePerFormAndZeroForNone) {
  Owner a, b;
  class Other : public forms::Form {
   public:
    Other() : Form("frmScheduleGrid") {}
  } other;
  EXPECT_EQ(BrowseOwnerHandle(nullptr), 0);
  EXPECT_GT(BrowseOwnerHandle(&a), 0);
  EXPECT_EQ(BrowseOwnerHandle(&a), BrowseOwnerHandle(&b));
  EXPECT_NE(BrowseOwnerHandle(&a), BrowseOwnerHandle(&other));
}

TEST(FolderBrowser, AnErrorIsReportedUnderItsLabelsAndAnswersNoChoice) {
  Browser b;
  b.ui.fail = true;
  b.ui.folder_answers.push_back("/data");
  // The queued "/data" is never returned: after the raise, the caller gets "" and the error goes
  // to the sink.
  EXPECT_EQ(BrowseForFolder(b.services, "/data", nullptr, "Pick"), "");
  ASSERT_EQ(b.errors.size(), 1u);
  EXPECT_EQ(b.errors[0].number, kErrOutOfMemory);
  EXPECT_EQ(b.errors[0].module, "BrowseForFolder");
  EXPECT_EQ(b.errors[0].procedure, "Function BrowseForFolder");
  EXPECT_EQ(b.services.kit.TraceDepth(), 0);
}

}  // namespace
}  // namespace qv
