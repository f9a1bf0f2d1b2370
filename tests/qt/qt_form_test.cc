// Wiring checks for the generic renderer: one control of each kind, driven
// from the user's side with QTest and from the model's side with its calls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <string>

#include "forms/form.h"
#include "qt/qt_form.h"
#include "qt/qt_ui.h"
#include "qt/qt_units.h"
#include "qt_test_support.h"
#include "runtime/errors.h"

namespace qv::qt {
namespace {

using forms::WindowState;

// A form with one control of each kind, sized and placed in twips. Every event handler bumps its
// own counter, so the tests can count exactly how many times the model raised each event,
// including any echo from the widget side.
class TestForm : public forms::Form {
 public:
  TestForm() : Form("frmTest") {
    SetCaption("Wiring test");
    // At 96 dpi, 7200 by 4800 twips is 480 by 320 pixels.
    SetSize(7200, 4800);
    // The '&' marks the mnemonic. The view makes the label's buddy the next control, txtName, as
    // ModelChangesReachTheWidgetsWithoutEcho checks.
    lblName.SetCaption("&Name:");
    lblName.Move(120, 150, 1200, 255);
    txtName.Move(1440, 120, 2400, 315);
    chkActive.SetCaption("&Active");
    chkActive.Move(120, 600, 1800, 255);
    fraMode.SetCaption("Mode");
    fraMode.Move(120, 960, 2400, 1200);
    // Once its container is set, the button's Move coordinates are relative to the frame.
    // GeometryIsInTwipsAtTheScreensDpi checks this against the group box.
    optDaily.SetContainer(&fraMode);
    optDaily.SetCaption("&Daily");
    optDaily.Move(120, 300, 1800, 255);
    // Daily starts selected. Together with optWeekly in the same frame it forms the exclusive
    // group.
    optDaily.SetValue(true);
    optWeekly.SetContainer(&fraMode);
    optWeekly.SetCaption("&Weekly");
    optWeekly.Move(120, 660, 1800, 255);
    lstItems.Move(2760, 960, 2400, 1200);
    cmdOK.SetCaption("OK");
    cmdOK.Move(3960, 2400, 1215, 375);
    // Default answers Enter and Cancel answers Esc, as ButtonsAnswerClicksEnterAndEsc checks.
    cmdOK.Default = true;
    cmdCancel.SetCaption("Cancel");
    cmdCancel.Move(5280, 2400, 1215, 375);
    cmdCancel.Cancel = true;
    // The timer starts disabled, so no tick arrives until a test enables it.
    tmrTick.SetEnabled(false);
    int tab = 0;
    // TabIndex runs from 0 in this order. The label and the frame get indexes too, but the tab
    // tests never stop on them.
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &lblName, &txtName, &chkActive, &fraMode, &optDaily, &optWeekly, &lstItems, &cmdOK,
             &cmdCancel})
      c->SetTabIndex(tab++);

    txtName.Change = [this] { ++changes; };
    chkActive.Click = [this] { ++check_clicks; };
    optDaily.Click = [this] { ++option_clicks; };
    optWeekly.Click = [this] { ++option_clicks; };
    lstItems.Click = [this] { ++list_clicks; };
    lstItems.DblClick = [this] { ++list_double_clicks; };
    cmdOK.Click = [this] { ++ok_clicks; };
    cmdCancel.Click = [this] { ++cancel_clicks; };
    tmrTick.TimerEvent = [this] { ++ticks; };
    // Resize is counted once on the first show and once for each later size change.
    Resize = [this] { ++resizes; };
    Load = [this] { ++loads; };
    // A true return keeps the form loaded when its close box is used. CloseBoxAsksQueryUnload
    // relies on this.
    QueryUnload = [this] { return refuse_close; };
  }

  forms::Label lblName{*this, "lblName"};
  forms::TextBox txtName{*this, "txtName"};
  forms::CheckBox chkActive{*this, "chkActive"};
  // The view therefore has to parent this button's widget to a group box belonging to a control
  // declared after it.
  forms::OptionButton optDaily{*this, "optDaily"};  // declared before its frame on purpose
  forms::Frame fraMode{*this, "fraMode"};
  forms::OptionButton optWeekly{*this, "optWeekly"};
  forms::ListBox lstItems{*this, "lstItems"};
  forms::CommandButton cmdOK{*this, "cmdOK"};
  forms::CommandButton cmdCancel{*this, "cmdCancel"};
  forms::Timer tmrTick{*this, "tmrTick"};

  // These are read directly by the tests. They are never reset, so each test starts from the
  // fixture's fresh form.
  int changes = 0, check_clicks = 0, option_clicks = 0, list_clicks = 0, list_double_clicks = 0;
  int ok_clicks = 0, cancel_clicks = 0, ticks = 0, resizes = 0, loads = 0;
  bool refuse_close = false;
};

// Each test gets a fresh TestForm and a non-modal view that is already shown and exposed. view is
// declared after form, so it is destroyed first, while the model it detaches from still exists.
class QtFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<QtForm>(form, /*modal=*/false);
    view->Show();
    // If the window is never exposed, the ASSERT in SetUp stops the test before its body runs.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->Window()));
  }
  template <class W>
  W* Widget(const forms::Control& c) {
    // This is null when the control has no widget or the widget is of another type. The failure
    // message names the control.
    auto* w = qobject_cast<W*>(view->WidgetOf(c));
    EXPECT_NE(w, nullptr) << c.Name();
    return w;
  }
  static int Px(int twips) {
    // This converts twips to pixels at 1440 twips per inch and the screen's logical dpi. At 96
    // dpi, 1440 gives 96, 315 gives 21 and 120 gives 8.
    return int(std::lround(twips * QApplication::primaryScreen()->logicalDotsPerInchY() / 1440));
  }
  // A key as the user presses it: to the focused widget.
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    // With nothing focused, the key goes to the window.
    QTest::keyClick(focus ? focus : view->Window(), Qt::Key(key), modifiers);
  }
  static QString Focused() {
    // The tests compare this against control names such as "chkActive", so focused widgets carry
    // their control's name.
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
  }
  // Presses the key count times and records the focused widget's name after each press.
  QStringList Tabs(int count, int key = Qt::Key_Tab) {
    QStringList seen;
    for (int i = 0; i < count; ++i) {
      Press(key);
      seen << Focused();
    }
    return seen;
  }

  TestForm form;
  std::unique_ptr<QtForm> view;
};

TEST_F(QtFormTest, ShowingLoadsOnceAndReportsTheFirstSize) {
  EXPECT_EQ(form.loads, 1);
  EXPECT_TRUE(form.attached);
  // The first show already counts as one Resize.
  EXPECT_EQ(form.resizes, 1);  // the first show
  EXPECT_EQ(form.ScaleWidth(), PixelsToTwips(view->Window()->width()));
  // Showing again must not raise Load a second time.
  view->Show();
  EXPECT_EQ(form.loads, 1);
}

TEST_F(QtFormTest, TypingSetsTheModelTextWithOneChangePerEdit) {
  auto* edit = Widget<QLineEdit>(form.txtName);
  // keyClicks sends one key per character, so "abc" gives three edits and three Change events.
  QTest::keyClicks(edit, "abc");
  EXPECT_EQ(form.txtName.Text(), "abc");
  EXPECT_EQ(form.changes, 3);
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(form.txtName.Text(), "ab");
  EXPECT_EQ(form.changes, 4);
  // From the model: the widget follows, and the one Change is the model's.
  form.txtName.SetText("Ünïcode");
  EXPECT_EQ(edit->text(), QString::fromUtf8("Ünïcode"));
  EXPECT_EQ(form.changes, 5);
}

TEST_F(QtFormTest, ButtonsAnswerClicksEnterAndEsc) {
  auto* ok = Widget<QPushButton>(form.cmdOK);
  auto* cancel = Widget<QPushButton>(form.cmdCancel);
  auto* edit = Widget<QLineEdit>(form.txtName);
  EXPECT_TRUE(ok->isDefault());
  // Neither button is autoDefault, so what Enter presses depends only on the model's Default and
  // on where the focus is.
  EXPECT_FALSE(cancel->isDefault() || cancel->autoDefault() || ok->autoDefault());

  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(form.ok_clicks, 1);
  edit->setFocus();
  // Return in the text box goes to the default button, OK.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(form.ok_clicks, 2);
  // Esc goes to the Cancel button, wherever the focus is.
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(form.cancel_clicks, 1);
  // A focused button takes Enter itself.
  cancel->setFocus();
  QTest::keyClick(cancel, Qt::Key_Return);
  EXPECT_EQ(form.cancel_clicks, 2);
  EXPECT_EQ(form.ok_clicks, 2);
  // A disabled default button is not pressed.
  form.cmdOK.SetEnabled(false);
  // This uses keypad Enter, with cmdOK disabled, so the count stays at 2.
  QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(form.ok_clicks, 2);
}

TEST_F(QtFormTest, ModelChangesReachTheWidgetsWithoutEcho) {
  auto* label = Widget<QLabel>(form.lblName);
  auto* check = Widget<QCheckBox>(form.chkActive);
  auto* list = Widget<QListWidget>(form.lstItems);
  auto* frame = Widget<QGroupBox>(form.fraMode);

  form.lblName.SetCaption("&Title:");
  EXPECT_EQ(label->text(), "&Title:");
  EXPECT_EQ(label->buddy(), view->WidgetOf(form.txtName));
  form.fraMode.SetCaption("Repeat");
  EXPECT_EQ(frame->title(), "Repeat");
  form.chkActive.SetEnabled(false);
  EXPECT_FALSE(check->isEnabled());
  // Value 2 shows as partially checked. The model's own SetValue raises Click once, and the
  // widget's state change adds none.
  form.chkActive.SetValue(2);
  EXPECT_EQ(check->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(form.check_clicks, 1);
  form.chkActive.SetVisible(false);
  // isHidden reflects the widget's own flag, which SetVisible sets.
  EXPECT_TRUE(check->isHidden());

  form.lstItems.AddItem("first");
  form.lstItems.AddItem("second");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), "second");
  // SetListIndex moves the widget's current row and selection and raises one Click.
  form.lstItems.SetListIndex(1);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_TRUE(list->item(1)->isSelected());
  EXPECT_EQ(form.list_clicks, 1);  // the model's own, not an echo
  // Removing the selected item drops the selection to -1 in both places without raising another
  // Click.
  form.lstItems.RemoveItem(1);
  EXPECT_EQ(list->count(), 1);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_EQ(form.lstItems.ListIndex(), -1);
  EXPECT_EQ(form.list_clicks, 1);
}

TEST_F(QtFormTest, UserListSelectionAndDoubleClick) {
  auto* list = Widget<QListWidget>(form.lstItems);
  for (const char* item : {"alpha", "beta", "gamma"}) form.lstItems.AddItem(item);
  // The centre of the second item, in viewport coordinates, because clicks go to the viewport.
  const QPoint second = list->visualItemRect(list->item(1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(form.lstItems.ListIndex(), 1);
  EXPECT_EQ(form.list_clicks, 1);
  // A keyboard move selects the next item and raises Click, the same as a mouse click.
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(form.lstItems.ListIndex(), 2);
  EXPECT_EQ(form.list_clicks, 2);
  // A click below the last item keeps the selection, as the model does.
  const QPoint below_items(5, list->viewport()->height() - 3);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below_items);
  EXPECT_EQ(form.lstItems.ListIndex(), 2);
  EXPECT_TRUE(list->item(2)->isSelected());
  // A double click arrives as press, release, double click.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
  // One DblClick is raised, and the selection ends on the double-clicked item.
  EXPECT_EQ(form.list_double_clicks, 1);
  EXPECT_EQ(form.lstItems.ListIndex(), 1);
}

TEST_F(QtFormTest, OptionButtonsFollowTheModelsExclusivity) {
  auto* daily = Widget<QRadioButton>(form.optDaily);
  auto* weekly = Widget<QRadioButton>(form.optWeekly);
  EXPECT_TRUE(daily->isChecked());
  // Both option handlers share one counter. A count of 1 shows that daily being turned off by
  // exclusivity raises no Click.
  QTest::mouseClick(weekly, Qt::LeftButton);
  EXPECT_TRUE(form.optWeekly.Value());
  EXPECT_FALSE(form.optDaily.Value());
  EXPECT_TRUE(weekly->isChecked());
  EXPECT_FALSE(daily->isChecked());
  EXPECT_EQ(form.option_clicks, 1);
  // Clicking the selected one leaves it selected; anywhere in the control's
  // box counts, not only on the caption.
  weekly->resize(weekly->width() * 2, weekly->height());
  QTest::mouseClick(weekly, Qt::LeftButton, {}, QPoint(weekly->width() - 2, 3));
  EXPECT_TRUE(weekly->isChecked());
  EXPECT_TRUE(form.optWeekly.Value());
  // The check box: a click ticks it and raises Click once.
  QTest::mouseClick(Widget<QCheckBox>(form.chkActive), Qt::LeftButton);
  // Value 1 means ticked.
  EXPECT_EQ(form.chkActive.Value(), 1);
  EXPECT_EQ(form.check_clicks, 1);
}

TEST_F(QtFormTest, TimerFiresWhileEnabledAndStopsWhenDisabled) {
  // The interval is in milliseconds, so 3 ticks need about 150 ms, well within the 2 s limit
  // below.
  form.tmrTick.SetInterval(50);
  EXPECT_EQ(form.ticks, 0);
  form.tmrTick.SetEnabled(true);
  QTimer* timer = view->TimerOf(form.tmrTick);
  ASSERT_NE(timer, nullptr);
  // The view is expected to create its QTimer as a precise timer.
  EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
  QTRY_VERIFY_WITH_TIMEOUT(form.ticks >= 3, 2000);
  form.tmrTick.SetEnabled(false);
  // Disabling stops the QTimer at once rather than only silencing the handler.
  EXPECT_FALSE(timer->isActive());
  const int ticks = form.ticks;
  // 150 ms is three intervals. Any tick in that time would change the count.
  QTest::qWait(150);
  EXPECT_EQ(form.ticks, ticks);
}

TEST_F(QtFormTest, GeometryIsInTwipsAtTheScreensDpi) {
  const double dpi = QApplication::primaryScreen()->logicalDotsPerInchY();
  // 1440 twips is one inch, so this equals the dpi rounded.
  EXPECT_EQ(TwipsToPixels(1440), int(std::lround(dpi)));
  if (dpi == 96) {
    EXPECT_EQ(view->WidgetOf(form.txtName)->x(), 96);
  }
  EXPECT_EQ(view->WidgetOf(form.txtName)->geometry(),
            QRect(Px(1440), Px(120), Px(2400), Px(315)));
  // Controls of a frame sit in its group box, relative to it.
  QWidget* daily = view->WidgetOf(form.optDaily);
  EXPECT_EQ(daily->parentWidget(), view->WidgetOf(form.fraMode));
  // The position is relative to the group box. At 96 dpi this is (8, 20).
  EXPECT_EQ(daily->pos(), QPoint(Px(120), Px(300)));
  form.txtName.SetLeft(2880);
  // SetLeft moves the widget immediately, without a later layout pass.
  EXPECT_EQ(view->WidgetOf(form.txtName)->x(), Px(2880));
}

TEST_F(QtFormTest, SizesFlowBothWays) {
  QWidget* window = view->Window();
  const int before = form.resizes;
  // A resize made by the user raises exactly one Resize. ScaleWidth becomes 520 px in twips, which
  // is 7800 at 96 dpi.
  window->resize(520, 400);
  EXPECT_EQ(form.resizes, before + 1);
  EXPECT_EQ(form.ScaleWidth(), PixelsToTwips(520));
  EXPECT_EQ(form.ScaleHeight(), PixelsToTwips(400));
  // Width and Height are outer sizes that include the frame, so they exceed the client size.
  EXPECT_GT(form.Width(), form.ScaleWidth());
  EXPECT_GT(form.Height(), form.ScaleHeight());

  // The model asks for an outer size; the window takes it and reports back.
  form.SetSize(9000, 6000);
  EXPECT_EQ(form.Width(), PixelsToTwips(Px(9000)));
  EXPECT_EQ(form.Height(), PixelsToTwips(Px(6000)));
  EXPECT_LT(window->width(), Px(9000));
  EXPECT_EQ(form.ScaleWidth(), PixelsToTwips(window->width()));
  EXPECT_EQ(form.resizes, before + 2);
}

TEST_F(QtFormTest, UserMinimisingUpdatesTheModelState) {
  QWidget* window = view->Window();
  const int before = form.resizes;
  // The state change reaches the model through window events, so QTRY polls for it.
  window->setWindowState(Qt::WindowMinimized);
  QTRY_COMPARE(form.GetWindowState(), WindowState::kMinimized);
  EXPECT_GT(form.resizes, before);
  // From the model.
  form.SetWindowState(WindowState::kNormal);
  QTRY_VERIFY(!(window->windowState() & Qt::WindowMinimized));
}

TEST_F(QtFormTest, CloseBoxAsksQueryUnload) {
  QWidget* window = view->Window();
  form.refuse_close = true;
  // close returns false while QueryUnload answers true. The form stays loaded and the window stays
  // visible.
  EXPECT_FALSE(window->close());
  EXPECT_FALSE(form.Unloaded());
  EXPECT_TRUE(window->isVisible());
  form.refuse_close = false;
  bool notified = false;
  // on_unloaded runs when a close succeeds and the form unloads.
  view->on_unloaded = [&] { notified = true; };
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(form.Unloaded());
  EXPECT_TRUE(notified);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(QtFormTest, ModelUnloadHidesTheWindowAndStopsTimers) {
  form.tmrTick.SetInterval(50);
  form.tmrTick.SetEnabled(true);
  // Unload hides the window and stops the QTimer, which TimerOf still returns.
  form.Unload();
  EXPECT_FALSE(view->Window()->isVisible());
  EXPECT_FALSE(view->TimerOf(form.tmrTick)->isActive());
}

TEST_F(QtFormTest, FocusAndTabOrderFollowTheModel) {
  // Tab order by TabIndex, across the frame's group box.
  std::vector<QWidget*> expected;
  // The label and the frame are left out because neither is a focus stop.
  for (const forms::Control* c : std::initializer_list<const forms::Control*>{
           &form.txtName, &form.chkActive, &form.optDaily, &form.optWeekly, &form.lstItems,
           &form.cmdOK, &form.cmdCancel})
    expected.push_back(view->WidgetOf(*c));
  for (size_t i = 1; i < expected.size(); ++i) {
    QWidget* next = expected[i - 1]->nextInFocusChain();
    while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    EXPECT_EQ(next, expected[i]) << "after " << i - 1;
  }
  ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
  // On activation the focus goes to the first control in tab order.
  EXPECT_EQ(form.ActiveControl(), &form.txtName);  // the first in tab order
  form.lstItems.SetFocus();
  EXPECT_TRUE(view->WidgetOf(form.lstItems)->hasFocus());
  // A focus change on the Qt side updates the model's ActiveControl.
  view->WidgetOf(form.chkActive)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(form.ActiveControl(), &form.chkActive);
}

TEST_F(QtFormTest, TabVisitsOneStopPerOptionGroupAndOnlyWhatTheUserCanReach) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
  // This attribute makes the focus mark paint before any key has been pressed.
  EXPECT_TRUE(view->Window()->testAttribute(Qt::WA_KeyboardFocusChange))
      << "the focused control shows its mark from the first show";
  form.txtName.SetFocus();
  // The group's stop is its selected button.
  EXPECT_EQ(Tabs(6), QStringList({"chkActive", "optDaily", "lstItems", "cmdOK", "cmdCancel", "txtName"}));
  form.optWeekly.SetValue(true);
  form.cmdOK.SetEnabled(false);
  // Below the client area: out of reach until the window grows.
  form.cmdCancel.SetTop(form.ScaleHeight() + 240);
  EXPECT_EQ(Tabs(4), QStringList({"chkActive", "optWeekly", "lstItems", "txtName"}));
  EXPECT_EQ(Tabs(3, Qt::Key_Backtab), QStringList({"lstItems", "optWeekly", "chkActive"}));
  // Growing the window by 960 twips covers Cancel's 240-twip offset plus its 375-twip height,
  // which totals 615.
  form.SetSize(form.Width(), form.Height() + 960);
  form.txtName.SetFocus();
  EXPECT_EQ(Tabs(4), QStringList({"chkActive", "optWeekly", "lstItems", "cmdCancel"}));
  // Tab leaves the group from whichever button has the focus.
  form.optDaily.SetFocus();
  EXPECT_EQ(Tabs(1), QStringList({"lstItems"}));
}

TEST_F(QtFormTest, ArrowKeysMoveThroughTheOptionGroupAndSelect) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
  form.optDaily.SetFocus();
  const struct {
    Qt::Key key;
    const char* lands_on;
  } steps[] = {{Qt::Key_Down, "optWeekly"}, {Qt::Key_Down, "optDaily"}, {Qt::Key_Up, "optWeekly"},
               {Qt::Key_Right, "optDaily"}, {Qt::Key_Left, "optWeekly"}};
  int clicks = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.lands_on);
    Press(step.key);
    EXPECT_EQ(Focused(), step.lands_on);
    EXPECT_EQ(form.optWeekly.Value(), std::string(step.lands_on) == "optWeekly");
    EXPECT_EQ(form.optDaily.Value(), !form.optWeekly.Value());
    EXPECT_EQ(form.option_clicks, ++clicks);
  }
  // A disabled button is passed over; alone in its group, the key does nothing.
  form.optDaily.SetEnabled(false);
  Press(Qt::Key_Down);
  EXPECT_EQ(Focused(), "optWeekly");
  EXPECT_EQ(form.option_clicks, clicks);
}

TEST_F(QtFormTest, AListGainingTheFocusSelectsNothingAndShowsItsMark) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
  auto* list = Widget<QListWidget>(form.lstItems);
  // Empty, the list still shows where the focus is.
  form.txtName.SetFocus();
  // The two grabs must differ, which proves the empty list paints a focus mark.
  const QImage unfocused = list->viewport()->grab().toImage();
  form.lstItems.SetFocus();
  EXPECT_NE(list->viewport()->grab().toImage(), unfocused);

  for (const char* item : {"alpha", "beta", "gamma"}) form.lstItems.AddItem(item);
  form.optWeekly.SetFocus();
  // Tab from the option group's stop reaches the list.
  Press(Qt::Key_Tab);
  ASSERT_EQ(Focused(), "lstItems");
  EXPECT_EQ(form.lstItems.ListIndex(), -1);
  EXPECT_EQ(form.list_clicks, 0);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  // The current row is 0 while nothing is selected, so ListIndex stays -1 and no Click is raised.
  EXPECT_EQ(list->currentRow(), 0) << "the mark on the first item";

  // A selection the model drops (the selected item deleted) leaves none.
  form.lstItems.SetListIndex(1);
  form.lstItems.RemoveItem(1);
  EXPECT_EQ(form.lstItems.ListIndex(), -1);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_EQ(form.list_clicks, 1);
}

TEST_F(QtFormTest, MovementKeysSelectWhereTheMarkLandsWhenNothingIsSelected) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(view->Window()));
  const struct {
    Qt::Key key;
    int selects;
  } cases[] = {{Qt::Key_Down, 1}, {Qt::Key_End, 2}, {Qt::Key_Home, 0}, {Qt::Key_Up, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The list is cleared and refilled so every case starts from the same three items.
    form.lstItems.Clear();
    for (const char* item : {"alpha", "beta", "gamma"}) form.lstItems.AddItem(item);
    form.txtName.SetFocus();
    form.lstItems.SetFocus();  // the mark on the first item, nothing selected
    const int clicks = form.list_clicks;
    Press(c.key);
    EXPECT_EQ(form.lstItems.ListIndex(), c.selects);
    EXPECT_EQ(form.list_clicks, clicks + 1);
  }
}

TEST_F(QtFormTest, ScreenshotIsAPng) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("form.png");
  // The fixture's view has rendered this form, so a shot can be taken.
  ASSERT_TRUE(SaveScreenshot(form, path));
  const QImage image(path);
  EXPECT_FALSE(image.isNull());
  // The image is in device pixels: the window's logical size times its device pixel ratio.
  EXPECT_EQ(image.size(), view->Window()->size() * view->Window()->devicePixelRatio());
  TestForm unrendered;
  // A form that no view has rendered yields false.
  EXPECT_FALSE(SaveScreenshot(unrendered, path));
}

// With DESIGNMODE nothing traps an error, and it reaches the point where Qt
// called the model. It must end there, with the runtime's message and status
// 1, instead of unwinding through Qt's event loop.
enum class Trigger { kClick, kTick, kCloseBox };

// Runs in the death test's child process. The box handler prints the title, the icon kind, the
// button names and the text to stderr, with each newline written as '|', so the parent can match
// it. It then presses the first button.
void FailUntrappedOnScreen(Trigger trigger) {
  testing::WhenShown<QMessageBox>([](QMessageBox* box) {
    QString text = box->text();
    text.replace(u'\n', u'|');
    QStringList buttons;
    for (QAbstractButton* b : box->buttons()) buttons << b->objectName();
    std::fprintf(stderr, "[%s] %s %s %s\n", qPrintable(box->windowTitle()),
                 box->icon() == QMessageBox::Critical ? "critical" : "other",
                 qPrintable(buttons.join(u',')), qPrintable(text));
    box->buttons().front()->click();
  });
  TestForm form;
  // One failing handler is shared by the click, the tick and the close box, so each trigger
  // reaches the same error.
  auto fail = [] { Raise(kErrTypeMismatch); };
  form.cmdOK.Click = fail;
  form.tmrTick.TimerEvent = fail;
  // The error is raised before QueryUnload can return its answer.
  form.QueryUnload = [fail] {
    fail();
    return false;
  };
  QtForm view(form, /*modal=*/false);
  view.Show();
  switch (trigger) {
    case Trigger::kClick:
      QTest::mouseClick(view.WidgetOf(form.cmdOK), Qt::LeftButton);
      break;
    case Trigger::kTick:
      form.tmrTick.SetInterval(10);
      form.tmrTick.SetEnabled(true);
      break;
    case Trigger::kCloseBox:
      view.Window()->close();
      break;
  }
  // The child is expected to exit within these 3 s.
  QTest::qWait(3000);  // the program ends in here
}

TEST(QtUntrappedErrorDeathTest, EndsWithTheRuntimesMessageWhereQtCalledTheModel) {
  // A fresh process per case: Qt must not be forked with its threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The brackets are escaped for the regex. "\\|\\|" matches the two newlines, written as '|',
  // that separate the error's number line from "Type mismatch".
  const std::string message = "\\[" + QCoreApplication::applicationName().toStdString() +
                              "\\] critical OK Run-time error '13':\\|\\|Type mismatch";
  for (auto [name, trigger] : {std::pair{"click", Trigger::kClick}, std::pair{"tick", Trigger::kTick},
                               std::pair{"close box", Trigger::kCloseBox}}) {
    SCOPED_TRACE(name);
    // Each trigger must end the child with exit code 1 and print the message above.
    EXPECT_EXIT(FailUntrappedOnScreen(trigger), ::testing::ExitedWithCode(1), message);
  }
}

TEST(QtFormLifetime, DestroyingTheViewDetachesTheModel) {
  TestForm form;
  {
    QtForm view(form, /*modal=*/false);
    view.Show();
  }
  // Leaving the scope destroys the view, which clears attached and the change callbacks on the
  // form and its controls.
  EXPECT_FALSE(form.attached);
  EXPECT_FALSE(form.OnChanged);
  EXPECT_FALSE(form.txtName.OnChanged);
  form.SetSize(6000, 3000);  // answered by the model alone now
  // With no view, the model computes the client width itself: the outer width minus frame_width.
  EXPECT_EQ(form.ScaleWidth(), 6000 - form.frame_width);
}

}  // namespace
}  // namespace qv::qt
