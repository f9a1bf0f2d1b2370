#include "qt/qt_ui.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <utility>
#include <vector>

#include "qt/qt_focus.h"
#include "qt/qt_form.h"
#include "qt/qt_units.h"

namespace qv::qt {

using forms::MsgAnswer;
using forms::MsgButtons;
using forms::MsgIcon;

namespace {

struct Choice {
  MsgAnswer answer;
  const char* name;     // the button's object name, for tests and tools
  const char* caption;  // with the platform's accelerators
};

// The buttons in the platform's order; the first is the default.
std::vector<Choice> ChoicesFor(MsgButtons buttons) {
  const Choice ok{MsgAnswer::kOK, "OK", "OK"}, cancel{MsgAnswer::kCancel, "Cancel", "Cancel"};
  const Choice abort{MsgAnswer::kAbort, "Abort", "&Abort"};
  const Choice retry{MsgAnswer::kRetry, "Retry", "&Retry"};
  const Choice ignore{MsgAnswer::kIgnore, "Ignore", "&Ignore"};
  const Choice yes{MsgAnswer::kYes, "Yes", "&Yes"}, no{MsgAnswer::kNo, "No", "&No"};
  switch (buttons) {
    case MsgButtons::kOK: return {ok};
    case MsgButtons::kOKCancel: return {ok, cancel};
    case MsgButtons::kAbortRetryIgnore: return {abort, retry, ignore};
    case MsgButtons::kYesNoCancel: return {yes, no, cancel};
    case MsgButtons::kYesNo: return {yes, no};
    case MsgButtons::kRetryCancel: return {retry, cancel};
  }
  return {ok};
}

// What Esc and the close box answer; none for Abort/Retry/Ignore, where the
// platform refuses both.
std::optional<MsgAnswer> EscapeAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::kOK: return MsgAnswer::kOK;
    case MsgButtons::kYesNo: return MsgAnswer::kNo;
    case MsgButtons::kAbortRetryIgnore: return std::nullopt;
    default: return MsgAnswer::kCancel;
  }
}

QMessageBox::Icon IconFor(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::kCritical: return QMessageBox::Critical;
    case MsgIcon::kQuestion: return QMessageBox::Question;
    case MsgIcon::kExclamation: return QMessageBox::Warning;
    case MsgIcon::kInformation: return QMessageBox::Information;
    case MsgIcon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QString NormaliseLineBreaks(const std::string& text) {
  QString s = ToQ(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(u'\r', u'\n');
  return s;
}

MsgAnswer QtUi::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                       const std::string& title) {
  FocusReturn focus_back;
  QMessageBox box(IconFor(icon), NormaliseLineBreaks(title), NormaliseLineBreaks(text),
                  QMessageBox::NoButton, ActiveWindow());
  box.setTextFormat(Qt::PlainText);
  // The forms' own face and size, not the desktop's.
  box.setFont(FormFont());
  // Qt groups buttons by role in the desktop's order (Abort would move to
  // the end); one role for all keeps the platform's order.
  const std::optional<MsgAnswer> escape = EscapeAnswer(buttons);
  std::vector<std::pair<QAbstractButton*, MsgAnswer>> added;
  for (const Choice& c : ChoicesFor(buttons)) {
    QPushButton* button = box.addButton(QString::fromLatin1(c.caption), QMessageBox::ActionRole);
    button->setObjectName(QString::fromLatin1(c.name));
    if (added.empty()) box.setDefaultButton(button);
    if (escape == c.answer) box.setEscapeButton(button);
    added.emplace_back(button, c.answer);
  }
  // With no escape button and several buttons of one role, Qt finds none
  // either: Esc and the close box do nothing.
  // Shown first so the focused button shows its focus mark, as in the forms
  // (showing forgets the keyboard's focus changes; exec shows no more).
  box.show();
  box.setAttribute(Qt::WA_KeyboardFocusChange);
  box.exec();
  for (const auto& [button, answer] : added)
    if (button == box.clickedButton()) return answer;
  // Only when the box went away without a button (the application quitting).
  return escape.value_or(MsgAnswer::kCancel);
}

void QtUi::ShowModal(forms::Form& form) {
  if (form.Unloaded()) return;
  FocusReturn focus_back;  // after the dialog's widgets are gone
  QtForm rendered(form, /*modal=*/true, ActiveWindow());
  QEventLoop loop;
  rendered.on_unloaded = [&loop] { loop.quit(); };
  rendered.Show();
  if (!form.Unloaded()) loop.exec();
}

void QtUi::SetMousePointer(forms::MousePointer pointer) {
  if (pointer == forms::MousePointer::kDefault) {
    if (overriding_cursor_) QApplication::restoreOverrideCursor();
    overriding_cursor_ = false;
    return;
  }
  const QCursor cursor(pointer == forms::MousePointer::kHourglass ? Qt::WaitCursor
                                                                  : Qt::BusyCursor);
  if (overriding_cursor_) QApplication::changeOverrideCursor(cursor);
  else QApplication::setOverrideCursor(cursor);
  overriding_cursor_ = true;
}

void QtUi::EnableForms(bool enabled) {
  if (enabled) {
    for (const QPointer<QWidget>& window : disabled_)
      if (window) window->setEnabled(true);
    disabled_.clear();
    return;
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || !window->isEnabled()) continue;
    window->setEnabled(false);
    disabled_.emplace_back(window);
  }
}

void QtUi::DoEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtUi::WaitForEvents(int max_ms) {
  // WaitForMoreEvents sleeps in the dispatcher until something arrives; the
  // guard timer's own event ends the wait by `max_ms` at the latest. (The
  // overload of processEvents with a time limit drops WaitForMoreEvents and
  // would poll.)
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(max_ms);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

int RunMainWindow(forms::Form& form) {
  if (form.Unloaded()) return 0;
  QtForm rendered(form, /*modal=*/false);
  QEventLoop loop;
  rendered.on_unloaded = [&loop] { loop.quit(); };
  rendered.Show();
  if (!form.Unloaded()) loop.exec();
  return 0;
}

bool SaveScreenshot(forms::Form& form, const QString& path) {
  QtForm* rendered = QtForm::Find(form);
  if (!rendered) return false;
  const QPixmap pixmap = rendered->Window()->grab();
  return !pixmap.isNull() && pixmap.save(path, "PNG");
}

}  // namespace qv::qt
