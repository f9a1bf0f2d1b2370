// Wiring checks for the native front-end: one control of each kind, driven
// from the user's side with the messages the system sends (through the same
// dispatch as the message loop, so the dialog manager sees every key) and
// from the model's side with its calls. Runs under Wine without a display.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/services.h"
#include "forms/form.h"
#include "platform/platform.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/frmScheduleEvent.h"
#include "win32ui/win32_form.h"
#include "win32ui/win32_loop.h"
#include "win32ui/win32_ui.h"
#include "win32ui/win32_units.h"

namespace qv::win32ui {
namespace {

class TestForm : public forms::Form {
 public:
  // Builds a form with one control of each kind, placed in twips: the form is 4800 high, so
  // txtHidden at 9000 starts outside the client area. Each handler bumps its own counter, so a
  // test can tell one event from two.
  TestForm() : Form("frmTest") {
    SetCaption("Wiring test");
    SetSize(7200, 4800);
    lblName.SetCaption("&Name:");
    lblName.Move(120, 150, 1200, 255);
    txtName.Move(1440, 120, 2400, 315);
    chkActive.SetCaption("&Active");
    chkActive.Move(120, 600, 1800, 255);
    fraMode.SetCaption("Mode");
    fraMode.Move(120, 960, 2400, 1200);
    optDaily.SetContainer(&fraMode);
    optDaily.SetCaption("&Daily");
    optDaily.Move(120, 300, 1800, 255);
    // One option of the group starts selected, which Tab stops on and the arrow keys move away
    // from.
    optDaily.SetValue(true);
    optWeekly.SetContainer(&fraMode);
    optWeekly.SetCaption("&Weekly");
    optWeekly.Move(120, 660, 1800, 255);
    lstItems.Move(2760, 960, 2400, 1200);
    cmdOK.SetCaption("OK");
    cmdOK.Move(3960, 2400, 1215, 375);
    // Default ties Enter to cmdOK and Cancel ties Esc to cmdCancel, from whichever control has the
    // focus.
    cmdOK.Default = true;
    cmdCancel.SetCaption("Cancel");
    cmdCancel.Move(5280, 2400, 1215, 375);
    cmdCancel.Cancel = true;
    // Below the client area until the form grows: out of the user's reach.
    txtHidden.Move(120, 9000, 2400, 315);
    // The timer stays off until a test enables it, so no ticks arrive before then.
    tmrTick.SetEnabled(false);
    // Tab indexes follow this list from 0 to 9, labels and the frame included. The tab-order tests
    // expect lblName (0) and fraMode (3) to be skipped and optDaily (4) to follow chkActive (2).
    int tab = 0;
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &lblName, &txtName, &chkActive, &fraMode, &optDaily, &optWeekly, &lstItems, &cmdOK,
             &cmdCancel, &txtHidden})
      c->SetTabIndex(tab++);

    txtName.Change = [this] { ++changes; };
    chkActive.Click = [this] { ++check_clicks; };
    optDaily.Click = [this] { ++option_clicks; };
    optWeekly.Click = [this] { ++option_clicks; };
    lstItems.Click = [this] { ++list_clicks; };
    cmdOK.Click = [this] { ++ok_clicks; };
    cmdCancel.Click = [this] { ++cancel_clicks; };
    tmrTick.TimerEvent = [this] { ++ticks; };
    Resize = [this] { ++resizes; };
    Load = [this] { ++loads; };
    // QueryUnload returns refuse_close, and true keeps the form loaded when the close box is used.
    QueryUnload = [this] { return refuse_close; };
  }

  forms::Label lblName{*this, "lblName"};
  forms::TextBox txtName{*this, "txtName"};
  forms::CheckBox chkActive{*this, "chkActive"};
  forms::OptionButton optDaily{*this, "optDaily"};  // declared before its frame on purpose
  forms::Frame fraMode{*this, "fraMode"};
  forms::OptionButton optWeekly{*this, "optWeekly"};
  forms::ListBox lstItems{*this, "lstItems"};
  forms::CommandButton cmdOK{*this, "cmdOK"};
  forms::CommandButton cmdCancel{*this, "cmdCancel"};
  forms::TextBox txtHidden{*this, "txtHidden"};
  forms::Timer tmrTick{*this, "tmrTick"};

  // Counters read by the tests; each one changes only through the handler set above.
  int changes = 0, check_clicks = 0, option_clicks = 0, list_clicks = 0;
  int ok_clicks = 0, cancel_clicks = 0, ticks = 0, resizes = 0, loads = 0;
  bool refuse_close = false;
};

class Win32FormTest : public ::testing::Test {
 protected:
  // Every test gets a fresh form and a non-modal view that is already shown, with its startup
  // messages handled. That is why loads is already 1 when a test begins.
  void SetUp() override {
    view = std::make_unique<Win32Form>(form, /*modal=*/false);
    view->Show();
    Settle();
  }
  // Native handle of a model control; Focused skips controls for which this gives null.
  HWND H(const forms::Control& c) const { return view->HandleOf(c); }
  // Runs the pending messages, so a test checks what a message caused and not what is still
  // queued.
  static void Settle() { Win32Ui().DoEvents(); }
  // A key as the user presses it: to the focused control, through the loop's
  // dispatch, then what it caused.
  static void Press(UINT key, UINT message = WM_KEYDOWN) {
    // The lParam of 1 is a repeat count of one.
    MSG m{GetFocus(), message, key, 1, 0, {0, 0}};
    Dispatch(m);
    // Only a key-down gets a matching key-up (0xC0000001 sets the previous-state and transition
    // bits). The focus is read again because the key-down may have moved it. WM_SYSCHAR, used for
    // Alt, gets none.
    if (message == WM_KEYDOWN) {
      MSG up{GetFocus(), WM_KEYUP, key, LPARAM(0xC0000001), 0, {0, 0}};
      Dispatch(up);
    }
    Settle();
  }
  // An Alt+letter accelerator.
  static void Alt(wchar_t letter) { Press(letter, WM_SYSCHAR); }
  // Maps the native focus back to a control's name; "" when the focus is on no control of this
  // form.
  std::string Focused() const {
    for (forms::Control* c : form.Controls())
      if (H(*c) && H(*c) == GetFocus()) return c->Name();
    return "";
  }
  // Presses Tab `count` times and records where the focus lands after each press.
  std::vector<std::string> Tabs(int count) {
    std::vector<std::string> seen;
    for (int i = 0; i < count; ++i) {
      Press(VK_TAB);
      seen.push_back(Focused());
    }
    return seen;
  }
  static bool Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

  TestForm form;
  std::unique_ptr<Win32Form> view;
};

TEST_F(Win32FormTest, UserActionsReachTheModelOnce) {
  EXPECT_EQ(form.loads, 1);
  // Typing: the control's own change notification, one per edit.
  SetWindowTextW(H(form.txtName), L"Zoë");
  // The native text is UTF-16, and the model holds the same text as UTF-8.
  EXPECT_EQ(form.txtName.Text(), "Zo\xc3\xab");
  EXPECT_EQ(form.changes, 1);
  SendMessageW(H(form.chkActive), BM_CLICK, 0, 0);
  EXPECT_EQ(form.chkActive.Value(), 1);
  EXPECT_TRUE(Checked(H(form.chkActive)));
  EXPECT_EQ(form.check_clicks, 1);
  // Clicking optWeekly must clear optDaily in both the model and the native button, with a single
  // Click raised.
  SendMessageW(H(form.optWeekly), BM_CLICK, 0, 0);
  EXPECT_TRUE(form.optWeekly.Value());
  EXPECT_FALSE(form.optDaily.Value());
  EXPECT_FALSE(Checked(H(form.optDaily)));
  EXPECT_EQ(form.option_clicks, 1);
  form.lstItems.AddItem("one");
  form.lstItems.AddItem("two");
  // The list starts with no selection, so Down selects index 0 and raises one Click.
  SetFocus(H(form.lstItems));
  Press(VK_DOWN);
  EXPECT_EQ(form.lstItems.ListIndex(), 0);
  EXPECT_EQ(form.list_clicks, 1);
  EXPECT_EQ(form.ActiveControl(), &form.lstItems) << "the model follows the focus";
}

TEST_F(Win32FormTest, ModelChangesReachTheControlsWithoutEcho) {
  // Setting text from code raises the model's Change once. The control's own notification for the
  // same edit must not add a second.
  form.txtName.SetText("from code");
  EXPECT_EQ(Narrow(WindowText(H(form.txtName))), "from code");
  EXPECT_EQ(form.changes, 1) << "the model's own Change, and no second one from the control";
  // Value 2 is shown as the indeterminate check state.
  form.chkActive.SetValue(2);
  EXPECT_EQ(SendMessageW(H(form.chkActive), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  form.optWeekly.SetValue(true);
  EXPECT_TRUE(Checked(H(form.optWeekly)));
  EXPECT_FALSE(Checked(H(form.optDaily)));
  form.lstItems.AddItem("a\tb");
  // Setting the index from code raises one Click and selects the native item.
  form.lstItems.SetListIndex(0);
  EXPECT_EQ(SendMessageW(H(form.lstItems), LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(form.list_clicks, 1);
  form.cmdOK.SetCaption("&Go");
  EXPECT_EQ(Narrow(WindowText(H(form.cmdOK))), "&Go");
  // A frame takes its controls along.
  form.fraMode.SetVisible(false);
  EXPECT_FALSE(IsWindowVisible(H(form.optDaily)));
  form.fraMode.SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(H(form.optDaily)));
  form.fraMode.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(H(form.optWeekly)));
}

TEST_F(Win32FormTest, GeometryIsInTwipsAtTheDisplaysDpiAndSizesFlowBack) {
  RECT box;
  GetWindowRect(H(form.lstItems), &box);
  MapWindowPoints(nullptr, view->Window(), reinterpret_cast<POINT*>(&box), 2);
  // Expected pixel values go through the same twips conversion, so the check holds at any DPI.
  EXPECT_EQ(box.left, TwipsToPixels(2760));
  EXPECT_EQ(box.bottom - box.top, TwipsToPixels(1200));
  // A frame's control is placed inside it.
  GetWindowRect(H(form.optWeekly), &box);
  MapWindowPoints(nullptr, view->Window(), reinterpret_cast<POINT*>(&box), 2);
  // The option's top is the frame's top (960) plus its own 660, because it is placed in the
  // frame's coordinates.
  EXPECT_EQ(box.top, TwipsToPixels(960 + 660));
  const int resizes = form.resizes;
  form.SetSize(8000, 5000);
  EXPECT_GT(form.resizes, resizes);
  // Width goes through whole pixels and back, so it may be off by a few twips.
  EXPECT_NEAR(form.Width(), 8000, 15);
  RECT client;
  GetClientRect(view->Window(), &client);
  EXPECT_NEAR(form.ScaleHeight(), PixelsToTwips(client.bottom), 1);
  EXPECT_LT(form.ScaleHeight(), form.Height()) << "the client area leaves out the frame";
}

TEST_F(Win32FormTest, TabVisitsOneStopPerOptionGroupAndOnlyWhatTheUserCanReach) {
  form.txtName.SetFocus();
  // Starting from txtName, the focus skips the label and the frame and stops once in the group, on
  // the selected option. It skips txtHidden, which lies below 4800, and then wraps to txtName.
  EXPECT_EQ(Tabs(6), (std::vector<std::string>{"chkActive", "optDaily", "lstItems", "cmdOK",
                                               "cmdCancel", "txtName"}));
  form.optWeekly.SetValue(true);
  form.chkActive.SetEnabled(false);
  form.txtName.SetFocus();
  // The stop in the group follows the selection, and a disabled check box is skipped.
  EXPECT_EQ(Tabs(2), (std::vector<std::string>{"optWeekly", "lstItems"}));
  // Grown, the form brings the box below into reach.
  form.SetSize(7200, 11000);
  form.cmdCancel.SetFocus();
  EXPECT_EQ(Tabs(1), std::vector<std::string>{"txtHidden"});
}

TEST_F(Win32FormTest, ArrowKeysAndAcceleratorsAsInTheDialogs) {
  form.optDaily.SetFocus();
  Press(VK_DOWN);
  EXPECT_EQ(Focused(), "optWeekly");
  EXPECT_TRUE(form.optWeekly.Value()) << "the arrow keys select what they reach";
  Press(VK_DOWN);
  EXPECT_EQ(Focused(), "optDaily") << "and wrap round the group";
  EXPECT_TRUE(form.optDaily.Value());
  // Alt+W selects the option whose caption carries &W.
  Alt(L'w');
  EXPECT_TRUE(form.optWeekly.Value());
  // The label lblName has tab index 0, so its accelerator goes to txtName at index 1.
  Alt(L'n');
  EXPECT_EQ(Focused(), "txtName") << "a label's accelerator moves to the control after it";
  // Alt+A clicks the check box, turning it from 0 to 1.
  Alt(L'a');
  EXPECT_EQ(form.chkActive.Value(), 1);
}

TEST_F(Win32FormTest, EnterPressesTheDefaultButtonAndEscTheCancelButton) {
  form.txtName.SetFocus();
  Press(VK_RETURN);
  EXPECT_EQ(form.ok_clicks, 1);
  Press(VK_ESCAPE);
  EXPECT_EQ(form.cancel_clicks, 1);
  // A focused button takes Enter itself.
  form.cmdCancel.SetFocus();
  // The focused button takes Enter itself, so the default button is not clicked.
  Press(VK_RETURN);
  EXPECT_EQ(form.cancel_clicks, 2);
  EXPECT_EQ(form.ok_clicks, 1);
  form.cmdOK.SetEnabled(false);
  form.txtName.SetFocus();
  Press(VK_RETURN);
  EXPECT_EQ(form.ok_clicks, 1) << "a disabled default button is not pressed";
}

TEST_F(Win32FormTest, TheFocusMovesOnFromAControlTheUserCanNoLongerReach) {
  form.lstItems.SetFocus();
  // Disabling the focused list (tab index 6) sends the focus to the next reachable control, cmdOK
  // (7), in both the native focus and the model.
  form.lstItems.SetEnabled(false);
  EXPECT_EQ(Focused(), "cmdOK");
  EXPECT_EQ(form.ActiveControl(), &form.cmdOK);
  form.optDaily.SetFocus();
  form.fraMode.SetVisible(false);
  EXPECT_EQ(Focused(), "cmdOK") << "hiding a frame hides the focus with it";
}

TEST_F(Win32FormTest, TheCloseBoxAsksQueryUnloadAndUnloadHidesAndStopsTimers) {
  form.refuse_close = true;
  // With refuse_close true, WM_CLOSE is answered by QueryUnload and the window stays up.
  SendMessageW(view->Window(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form.Unloaded());
  EXPECT_TRUE(IsWindowVisible(view->Window()));
  form.tmrTick.SetInterval(20);
  form.tmrTick.SetEnabled(true);
  // Waits at most two seconds for two ticks at 20 ms, handling messages in between.
  const DWORD end = GetTickCount() + 2000;
  while (form.ticks < 2 && GetTickCount() < end) Win32Ui().WaitForEvents(50);
  EXPECT_GE(form.ticks, 2);
  form.refuse_close = false;
  bool notified = false;
  view->on_unloaded = [&] { notified = true; };
  // This time the close goes through: the form unloads, on_unloaded runs and the window hides.
  SendMessageW(view->Window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(form.Unloaded());
  EXPECT_TRUE(notified);
  EXPECT_FALSE(IsWindowVisible(view->Window()));
  const int ticks = form.ticks;
  // After 100 ms a running timer would have ticked; the count must not change.
  Sleep(100);
  Settle();
  EXPECT_EQ(form.ticks, ticks);
}

TEST_F(Win32FormTest, TheFocusSurvivesMinimiseRestoreAndAnotherProgram) {
  form.chkActive.SetFocus();
  Settle();
  ASSERT_EQ(Focused(), "chkActive");
  ShowWindow(view->Window(), SW_MINIMIZE);
  Settle();
  ShowWindow(view->Window(), SW_RESTORE);
  Settle();
  EXPECT_EQ(Focused(), "chkActive") << "after minimise and restore";

  form.lstItems.SetFocus();
  Settle();
  // A second top-level window takes the foreground and the focus, standing in for another program.
  HWND other = CreateWindowExW(WS_EX_APPWINDOW, L"EDIT", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               0, 0, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(other);
  SetFocus(other);
  Settle();
  ASSERT_EQ(GetFocus(), other);
  // Bringing the form back must put the focus on lstItems again, in both the native focus and the
  // model.
  SetForegroundWindow(view->Window());
  Settle();
  EXPECT_EQ(Focused(), "lstItems") << "after another program had the focus";
  EXPECT_EQ(form.ActiveControl(), &form.lstItems);
  DestroyWindow(other);
  Settle();
}

// The event editor's check boxes overlap (Close on Completion reaches into
// Run Program Minimized): a click lands on the check box whose box or mark
// is under the pointer, the later one on top, as the model stacks them.
TEST(Win32Stacking, EachCheckBoxOfTheEventEditorTakesTheClicksOnItsOwnPart) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "qv-stacking-test";
  fs::create_directories(dir / "windows");
  // The platform reads its files under a temporary folder, which is removed at the end of the
  // test.
  auto platform = platform::MakeSystemPlatform(
      platform::PlatformOptions{(dir / "windows").string(), (dir / "qvsched").string()});
  auto clock = platform::MakeSystemClock();
  Win32Ui ui;
  Services services(*platform, *clock, ui);
  ScheduleGlobal schedule(services);
  frmScheduleEvent editor(services, schedule);
  Win32Form view(editor, /*modal=*/false);
  ShowWindow(view.Window(), SW_SHOW);
  SetForegroundWindow(view.Window());
  ui.DoEvents();

  forms::CheckBox* boxes[] = {&editor.CloseCheck, &editor.MinimizedCheck, &editor.HangupCheck,
                              &editor.OverrideCheck};
  const auto values = [&] {
    std::vector<int> v;
    for (forms::CheckBox* b : boxes) v.push_back(b->Value());
    return v;
  };
  // For each box, finds the part that no control later in tab order covers, leaving out its own
  // container. Then it clicks twice: once on the check mark, half a check-box width from the left,
  // and once in the middle of that uncovered part.
  for (size_t i = 0; i < std::size(boxes); ++i) {
    RECT box;
    GetWindowRect(view.HandleOf(*boxes[i]), &box);
    // What later controls leave of it (they cover its right-hand end).
    RECT own = box;
    for (forms::Control* later : editor.TabOrder()) {
      if (later->TabIndex() <= boxes[i]->TabIndex() || later == boxes[i]->Container()) continue;
      HWND h = view.HandleOf(*later);
      RECT other, part;
      if (!h || !IsWindowVisible(h)) continue;
      GetWindowRect(h, &other);
      // Later controls cover the right-hand end, so the uncovered part ends where the first
      // overlapping one begins.
      if (IntersectRect(&part, &own, &other)) own.right = std::min(own.right, other.left);
    }
    ASSERT_LT(own.left, own.right) << boxes[i]->Name();
    const int middle_y = (box.top + box.bottom) / 2;
    const POINT points[] = {{box.left + GetSystemMetrics(SM_CXMENUCHECK) / 2, middle_y},
                            {(own.left + own.right) / 2, middle_y}};
    for (const POINT& at : points) {
      std::vector<int> expected = values();
      // Only the clicked box may change, from 0 to 1 or back.
      expected[i] = expected[i] ? 0 : 1;
      // Where the system delivers a click at that point.
      HWND hit = WindowFromPoint(at);
      POINT local = at;
      ScreenToClient(hit, &local);
      SendMessageW(hit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(local.x, local.y));
      SendMessageW(hit, WM_LBUTTONUP, 0, MAKELPARAM(local.x, local.y));
      ui.DoEvents();
      EXPECT_EQ(values(), expected) << "a click at (" << at.x - box.left << ", " << at.y - box.top
                                    << ") in " << boxes[i]->Name();
    }
  }
  fs::remove_all(dir);
}

TEST(Win32FormLifetime, DestroyingTheViewDetachesTheModel) {
  TestForm form;
  {
    Win32Form view(form, /*modal=*/false);
    // The model reports itself attached only while a view exists.
    EXPECT_TRUE(form.attached);
  }
  EXPECT_FALSE(form.attached);
  // With the view gone, model calls still work and the width is kept exactly, with no pixel
  // rounding.
  form.txtName.SetText("still works");
  form.SetSize(5000, 4000);
  EXPECT_EQ(form.Width(), 5000);
}

// A modal form over an owner: the owner takes no input while it is up and
// has its focus back after; a form that unloads in its Load shows nothing.
TEST(Win32UiShowModal, DisablesTheOwnerAndGivesItsFocusBack) {
  TestForm owner;
  Win32Form main(owner, /*modal=*/false);
  main.Show();
  owner.lstItems.SetFocus();
  Win32Ui ui;
  ui.DoEvents();

  TestForm dialog;
  bool owner_enabled_while_up = true;
  // Once the modal form is active, this records whether the owner is still enabled, then posts
  // Esc. Esc clicks cmdCancel (Cancel = true), whose handler unloads the form and lets ShowModal
  // return.
  dialog.Activate = [&] {
    owner_enabled_while_up = IsWindowEnabled(main.Window());
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
  };
  dialog.cmdCancel.Click = [&] { dialog.Unload(); };
  ui.ShowModal(dialog);
  EXPECT_TRUE(dialog.Unloaded());
  EXPECT_FALSE(owner_enabled_while_up);
  EXPECT_TRUE(IsWindowEnabled(main.Window()));
  ui.DoEvents();
  // The focus goes back to the owner's control that had it before the modal form opened.
  EXPECT_EQ(GetFocus(), main.HandleOf(owner.lstItems));

  TestForm gone;
  // A form that unloads during Load makes ShowModal return without leaving the owner disabled.
  gone.Load = [&] { gone.Unload(); };
  ui.ShowModal(gone);
  EXPECT_TRUE(gone.Unloaded());
  EXPECT_TRUE(IsWindowEnabled(main.Window()));
}

}  // namespace
}  // namespace qv::win32ui
