// The error dialog on screen, driven from the keyboard: Tab keeps to what the
// dialog shows and never types into the report, More is offered again each
// time the dialog is activated again, the dialog places itself on the screen
// and its call list shows every frame whole.
#include <gtest/gtest.h>

#include "qt_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "common/services.h"
#include "qt/qt_form.h"
#include "qt/qt_ui.h"
#include "qt/qt_units.h"
#include "../test_support.h"

namespace qv::qt {
namespace {

using testing::WhenShown;

class ErrorDialogOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QVSCHED_PRINT_FILE");
    s.kit.sxSTART();
  }
  // Raises an error three frames deep and runs `script` in its dialog.
  void OnError(std::function<void(QDialog*)> script) {
    bool ran = false;
    WhenShown<QDialog>([&](QDialog* dialog) {
      ran = true;
      script(dialog);
      if (dialog->isVisible()) dialog->findChild<QPushButton*>("nsCtrlContinue")->click();
    });
    s.kit.sxPUSH("frmScheduleGrid", "SUB FORM_LOAD", "()");
    s.kit.sxPUSH("frmScheduleGrid", "SUB SETUPEVENTLIST", "()");
    s.kit.sxPUSH("SCHEDU~1", "SUB FILLLISTWITHEVENTS", "(ThisList=<ListBox>)");
    EXPECT_FALSE(s.kit.sxERROR(13, 0, "Type mismatch"));
    s.kit.UnwindTo(0);
    EXPECT_TRUE(ran);
  }
  static QString Focused() {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
  }

  qv::testing::TestPlatform tp;
  qv::testing::FakeClock clock;
  QtUi ui;
  Services s{*tp.platform, clock, ui};
};

TEST_F(ErrorDialogOnScreen, TabKeepsToWhatIsShownAndNeverTypesIntoTheReport) {
  QStringList before_more, after_more;
  QString report_before_more, report, report_after_tabs;
  OnError([&](QDialog* dialog) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* args = dialog->findChild<QPlainTextEdit*>("nsCtrlArgs");
    // The report box lies below the dialog's first view: letters typed after
    // each Tab would land in it if Tab reached it.
    for (int i = 0; i < 12; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      before_more << Focused();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
    }
    report_before_more = args->toPlainText();
    dialog->findChild<QPushButton*>("sxMore")->click();
    report = args->toPlainText();
    for (int i = 0; i < 12; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      after_more << Focused();
    }
    report_after_tabs = args->toPlainText();
  });
  EXPECT_FALSE(before_more.contains("nsCtrlArgs")) << before_more.join(u' ').toStdString();
  EXPECT_TRUE(report_before_more.isEmpty());
  EXPECT_TRUE(after_more.contains("nsCtrlArgs")) << "in sight after More";
  EXPECT_TRUE(report.startsWith("Call Stack:"));
  EXPECT_EQ(report_after_tabs, report);
}

TEST_F(ErrorDialogOnScreen, ActivatedAgainAfterPrintMoreGrowsTheDialog) {
  bool more_at_first = false, more_after_build = true, more_after_print = false;
  int grown = 0;
  OnError([&](QDialog* dialog) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* more = dialog->findChild<QPushButton*>("sxMore");
    more_at_first = more->isEnabled();
    more->click();
    more_after_build = more->isEnabled();
    const int height = dialog->height();
    WhenShown<QPrintDialog>([](QPrintDialog* print) { print->reject(); });
    dialog->findChild<QPushButton*>("sxPrint")->click();  // returns when the print dialog has closed
    more_after_print = QTest::qWaitFor([&] { return more->isEnabled(); }, 2000);
    more->click();
    grown = dialog->height() - height;
  });
  EXPECT_TRUE(more_at_first) << "the platform layer supplies the report's facts";
  EXPECT_FALSE(more_after_build);
  EXPECT_TRUE(more_after_print);
  EXPECT_NEAR(grown, TwipsToPixels(550), 1);
}

TEST_F(ErrorDialogOnScreen, OpensCentredOnTheScreenNotOverTheActiveWindow) {
  // An active window in the screen's corner.
  forms::Form owner("frmOwner");
  owner.SetSize(3000, 2000);
  owner.Move(0, 0);
  QtForm view(owner, /*modal=*/false);
  view.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.Window()));
  QPoint centre;
  OnError([&](QDialog* dialog) { centre = dialog->frameGeometry().center(); });
  const QPoint screen = QApplication::primaryScreen()->geometry().center();
  // Without a window frame the dialog is a title bar's height shorter than
  // the height it centred itself with.
  EXPECT_NEAR(centre.x(), screen.x(), 20);
  EXPECT_NEAR(centre.y(), screen.y(), 20);
}

TEST_F(ErrorDialogOnScreen, TheCallListShowsDeepFramesWhole) {
  QStringList cut;
  OnError([&](QDialog* dialog) {
    auto* calls = dialog->findChild<QListWidget*>("nsCtrlCalls");
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls->textElideMode(), Qt::ElideNone);
    // Tabs stand at the platform's stops, eight average characters apart;
    // each line's item is as wide as its text drawn that way.
    const QFontMetrics metrics(calls->font());
    const int stop = 8 * ((metrics.horizontalAdvance(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2);
    for (int i = 0; i < calls->count(); ++i) {
      const QString text = calls->item(i)->text();
      const int needed = metrics.size(Qt::TextSingleLine | Qt::TextExpandTabs, text, stop).width();
      if (calls->visualItemRect(calls->item(i)).width() < needed) cut << text;
    }
    EXPECT_GE(calls->count(), 4);
  });
  EXPECT_TRUE(cut.isEmpty()) << cut.join(u'|').toStdString();
}

}  // namespace
}  // namespace qv::qt
