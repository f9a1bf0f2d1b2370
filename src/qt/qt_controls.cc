#include "qt/qt_controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

#include "qt/qt_ui.h"
#include "qt/qt_units.h"

namespace qv::qt {

using forms::ControlKind;
using forms::Property;

namespace {

// Check boxes and option buttons answer a click anywhere in their box, as on
// the platform; Qt's own only answer on the indicator and the caption.
template <class Button>
class WholeBoxButton final : public Button {
 public:
  using Button::Button;

 protected:
  bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

// The platform's list and text boxes expand a tab to the next stop of their
// default spacing, 32 dialog units: eight average character widths of the
// font. (Qt's stops are 80 pixels apart, which pushes indented lines out of
// sight.)
int PlatformTabStop(const QFontMetrics& metrics) {
  const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int average = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
  return 8 * average;
}

// Draws items as the platform's list box does: tabs at its stops, and the
// whole text, never elided; the box scrolls sideways instead.
class ListItemDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    if (!item.text.contains(u'\t')) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const QString text = item.text;
    item.text.clear();  // the style draws the background, selection and focus mark
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
    layout.setWrapMode(QTextOption::NoWrap);
    layout.setTabStopDistance(PlatformTabStop(item.fontMetrics));
    const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (item.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(group, (item.state & QStyle::State_Selected)
                                                  ? QPalette::HighlightedText
                                                  : QPalette::Text));
    painter->drawText(QRectF(item.rect.adjusted(margin, 0, -margin, 0)), text, layout);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    if (!item.text.contains(u'\t')) return size;
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int width = item.fontMetrics
                          .size(Qt::TextSingleLine | Qt::TextExpandTabs, item.text,
                                PlatformTabStop(item.fontMetrics))
                          .width();
    size.setWidth(width + 2 * margin);
    return size;
  }
};

// A list box with the platform's focus rules. Gaining the focus selects
// nothing: Qt makes the first item current on focus, and here the current
// item is only where the focus mark stands (the model follows the selection,
// never the current item). With nothing selected, a movement key selects
// where the mark lands, also when it cannot move (Home on the first item,
// Down on the last).
class ListBoxWidget final : public QListWidget {
 public:
  explicit ListBoxWidget(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideNone);
    setItemDelegate(new ListItemDelegate(this));
  }

 protected:
  void focusInEvent(QFocusEvent* e) override {
    QListWidget::focusInEvent(e);
    if (!currentIndex().isValid() && count() > 0)
      selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    viewport()->update();
  }

  void focusOutEvent(QFocusEvent* e) override {
    QListWidget::focusOutEvent(e);
    viewport()->update();
  }

  void keyPressEvent(QKeyEvent* e) override {
    const bool had_selection = selectionModel()->hasSelection();
    QListWidget::keyPressEvent(e);
    switch (e->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        if (!had_selection && !selectionModel()->hasSelection() && currentIndex().isValid())
          selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
        break;
      default:
        break;
    }
  }

  void paintEvent(QPaintEvent* e) override {
    QListWidget::paintEvent(e);
    if (!hasFocus()) return;
    // The platform's focus mark, a dotted frame around the current item (or
    // where the first item would be): the style's own is too faint to see on
    // a selected item, and an empty list has no item to draw it on.
    const QModelIndex current = currentIndex();
    QRect mark =
        current.isValid() ? visualRect(current) : QRect(0, 0, 1, fontMetrics().height() + 2);
    mark.setLeft(0);
    mark.setRight(viewport()->width() - 1);
    const bool selected = current.isValid() && selectionModel()->isSelected(current);
    QPen pen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    pen.setStyle(Qt::DotLine);
    QPainter painter(viewport());
    painter.setPen(pen);
    painter.drawRect(mark.adjusted(0, 0, -1, -1));
  }
};

template <class M>
M& As(forms::Control& c) {
  return static_cast<M&>(c);
}

}  // namespace

void UntrappedError(const RuntimeError& error) {
  // The hourglass of the handler that failed must not stay over the message.
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  // QtUi keeps no state that matters here: any instance shows the box over
  // the active window.
  QtUi ui;
  stayrix::UntrappedError(ui, FromQ(QCoreApplication::applicationName()), error);
}

ControlView::ControlView(forms::Control& model, QWidget* parent, SyncGuard& guard)
    : model_(model), guard_(guard) {
  Build(parent);
  ApplyAll();
  Wire();
}

bool ControlView::TakesFocus() const { return forms::TakesFocus(model_.Kind()); }

void ControlView::Build(QWidget* parent) {
  switch (model_.Kind()) {
    case ControlKind::kLabel: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      // Captions wrap at word boundaries inside the label's box, top-left.
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      widget_ = label;
      break;
    }
    case ControlKind::kTextBox: {
      const auto& box = As<forms::TextBox>(model_);
      if (box.MultiLine) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Tab moves the focus on, as from every other control of a dialog;
        // typed into the box it would end up in whatever the text is for.
        edit->setTabChangesFocus(true);
        edit->setTabStopDistance(PlatformTabStop(QFontMetrics(FormFont())));
        edit->setReadOnly(box.Locked);
        widget_ = edit;
      } else {
        auto* edit = new QLineEdit(parent);
        edit->setReadOnly(box.Locked);
        widget_ = edit;
      }
      break;
    }
    case ControlKind::kCheckBox:
      widget_ = new WholeBoxButton<QCheckBox>(parent);
      break;
    case ControlKind::kOptionButton: {
      auto* radio = new WholeBoxButton<QRadioButton>(parent);
      // The model clears the other buttons of the container; Qt must not
      // decide on its own which one is selected.
      radio->setAutoExclusive(false);
      widget_ = radio;
      break;
    }
    case ControlKind::kListBox:
      widget_ = new ListBoxWidget(parent);
      break;
    case ControlKind::kCommandButton: {
      auto* button = new QPushButton(parent);
      // Only the model's default button answers Enter; a focused button
      // takes Enter through the window's key handling.
      button->setAutoDefault(false);
      button->setDefault(As<forms::CommandButton>(model_).Default);
      widget_ = button;
      break;
    }
    case ControlKind::kFrame:
      widget_ = new QGroupBox(parent);
      break;
    case ControlKind::kTimer:
      timer_ = new QTimer(parent);
      timer_->setTimerType(Qt::PreciseTimer);
      break;
  }
  if (widget_) widget_->setObjectName(ToQ(model_.Name()));
  if (timer_) timer_->setObjectName(ToQ(model_.Name()));
}

void ControlView::Wire() {
  switch (model_.Kind()) {
    case ControlKind::kTextBox: {
      if (auto* multi = qobject_cast<QPlainTextEdit*>(widget_)) {
        // The model keeps the platform's CR LF line ends.
        QObject::connect(multi, &QPlainTextEdit::textChanged, multi, [this, multi] {
          if (guard_.Active()) return;
          QString text = multi->toPlainText();
          text.replace(u'\n', QStringLiteral("\r\n"));
          CallModel([&] { As<forms::TextBox>(model_).SetText(FromQ(text)); });
        });
        break;
      }
      auto* edit = static_cast<QLineEdit*>(widget_);
      // textEdited comes from the user only, once per edit.
      QObject::connect(edit, &QLineEdit::textEdited, edit, [this](const QString& text) {
        if (guard_.Active()) return;
        CallModel([&] { As<forms::TextBox>(model_).SetText(FromQ(text)); });
        Resync(Property::kText);
      });
      break;
    }
    case ControlKind::kCheckBox: {
      auto* box = static_cast<QCheckBox*>(widget_);
      QObject::connect(box, &QCheckBox::clicked, box, [this] {
        if (guard_.Active()) return;
        CallModel([&] { As<forms::CheckBox>(model_).UserClick(); });
        Resync(Property::kValue);
      });
      break;
    }
    case ControlKind::kOptionButton: {
      auto* radio = static_cast<QRadioButton*>(widget_);
      QObject::connect(radio, &QRadioButton::clicked, radio, [this] {
        if (guard_.Active()) return;
        CallModel([&] { As<forms::OptionButton>(model_).SetValue(true); });
        Resync(Property::kValue);
      });
      break;
    }
    case ControlKind::kListBox: {
      auto* list = static_cast<QListWidget*>(widget_);
      // The selection, not the current item: Qt moves the current item
      // without selecting (the focus mark when the list gains the focus).
      QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this, list] {
        if (guard_.Active()) return;
        auto& model = As<forms::ListBox>(model_);
        const QList<QListWidgetItem*> selected = list->selectedItems();
        const int row = selected.isEmpty() ? -1 : list->row(selected.front());
        // Qt may drop the selection (a click below the last item); the
        // platform keeps it, and the user cannot clear it either.
        if (row >= 0 && row != model.ListIndex() && row < model.ListCount())
          CallModel([&] { model.SetListIndex(row); });
        Resync(Property::kSelection);
      });
      QObject::connect(list, &QListWidget::itemDoubleClicked, list, [this] {
        if (guard_.Active()) return;
        const auto& handler = As<forms::ListBox>(model_).DblClick;
        if (handler) CallModel(handler);
      });
      break;
    }
    case ControlKind::kCommandButton: {
      auto* button = static_cast<QPushButton*>(widget_);
      QObject::connect(button, &QPushButton::clicked, button, [this] {
        if (guard_.Active()) return;
        CallModel([&] { As<forms::CommandButton>(model_).UserClick(); });
      });
      break;
    }
    case ControlKind::kTimer:
      QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
        if (guard_.Active()) return;
        CallModel([&] { As<forms::Timer>(model_).Fire(); });
      });
      break;
    case ControlKind::kLabel:
    case ControlKind::kFrame:
      break;
  }
}

void ControlView::Resync(Property p) {
  Mirroring m(guard_);
  Apply(p);
}

void ControlView::ApplyAll() {
  for (Property p : forms::kRenderedProperties) Apply(p);
}

void ControlView::Apply(Property p) {
  Mirroring m(guard_);
  if (timer_) {
    if (p == Property::kTimer || p == Property::kEnabled) ApplyTimer();
    return;
  }
  switch (p) {
    case Property::kGeometry:
      ApplyGeometry();
      break;
    case Property::kCaption:
      ApplyCaption();
      ApplyGeometry();
      break;
    case Property::kText:
      if (auto* multi = qobject_cast<QPlainTextEdit*>(widget_)) {
        QString text = ToQ(As<forms::TextBox>(model_).Text());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (multi->toPlainText() != text) multi->setPlainText(text);
      } else if (model_.Kind() == ControlKind::kTextBox) {
        auto* edit = static_cast<QLineEdit*>(widget_);
        const QString text = ToQ(As<forms::TextBox>(model_).Text());
        // Equal text is left alone so typing keeps its cursor position.
        if (edit->text() != text) edit->setText(text);
      }
      break;
    case Property::kValue:
      if (model_.Kind() == ControlKind::kCheckBox) {
        const int v = As<forms::CheckBox>(model_).Value();
        static_cast<QCheckBox*>(widget_)->setCheckState(
            v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
      } else if (model_.Kind() == ControlKind::kOptionButton) {
        static_cast<QRadioButton*>(widget_)->setChecked(As<forms::OptionButton>(model_).Value());
      }
      break;
    case Property::kEnabled:
      widget_->setEnabled(model_.Enabled());
      break;
    case Property::kVisible:
      widget_->setHidden(!model_.Visible());
      break;
    case Property::kItems:
      ApplyItems();
      break;
    case Property::kSelection:
      ApplySelection();
      break;
    case Property::kTimer:
    case Property::kFocus:
      break;
  }
}

void ControlView::ApplyCaption() {
  const QString caption = ToQ(model_.Caption());
  switch (model_.Kind()) {
    case ControlKind::kLabel:
      static_cast<QLabel*>(widget_)->setText(has_buddy_ ? caption : StripMnemonic(caption));
      break;
    case ControlKind::kCheckBox:
    case ControlKind::kOptionButton:
    case ControlKind::kCommandButton:
      static_cast<QAbstractButton*>(widget_)->setText(caption);
      break;
    case ControlKind::kFrame:
      static_cast<QGroupBox*>(widget_)->setTitle(caption);
      break;
    default:
      break;
  }
}

void ControlView::ApplyGeometry() {
  QRect box(TwipsToPixels(model_.Left()), TwipsToPixels(model_.Top()),
            TwipsToPixels(model_.Width()), TwipsToPixels(model_.Height()));
  const ControlKind kind = model_.Kind();
  if (kind == ControlKind::kCheckBox || kind == ControlKind::kOptionButton) {
    // The box and the caption in the form's font, whole: the layouts were
    // drawn for a dialog font of other metrics, and a box of a smaller
    // height (192 twips) or a caption a few pixels wider than its box would
    // be clipped. The control grows to the right and downward, so it stays
    // where the form put it.
    auto* button = static_cast<QAbstractButton*>(widget_);
    button->setFont(FormFont());
    const bool check = kind == ControlKind::kCheckBox;
    QStyle* style = button->style();
    const int indicator =
        style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                           nullptr, button) +
        style->pixelMetric(
            check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr,
            button);
    // Room for the focus mark around the caption, too.
    const int caption =
        QFontMetrics(button->font()).horizontalAdvance(StripMnemonic(button->text())) + 4;
    box.setWidth(std::max(box.width(), indicator + caption));
    box.setHeight(std::max(box.height(), button->sizeHint().height()));
  }
  widget_->setGeometry(box);
  if (kind == ControlKind::kLabel) FitCaption();
}

void ControlView::FitCaption() {
  // A one-line caption that the form font makes wider than its box (the
  // layouts were drawn for a narrower dialog font) gets a slightly smaller
  // size, so it shows whole instead of wrapping out of sight.
  QFont font = FormFont();
  const QString text = StripMnemonic(ToQ(model_.Caption()));
  const int room = widget_->width();
  // A box of several lines is meant to wrap; a one-line box never does.
  const bool lines = widget_->height() >= 2 * QFontMetrics(font).lineSpacing();
  static_cast<QLabel*>(widget_)->setWordWrap(lines);
  if (lines) return;
  for (double size = font.pointSizeF(); size > 6.0; size -= 0.5) {
    if (QFontMetrics(font).horizontalAdvance(text) <= room) break;
    font.setPointSizeF(size - 0.5);
  }
  widget_->setFont(font);
}

void ControlView::ApplyItems() {
  if (model_.Kind() != ControlKind::kListBox) return;
  auto& model = As<forms::ListBox>(model_);
  auto* list = static_cast<QListWidget*>(widget_);
  QStringList items;
  for (int i = 0; i < model.ListCount(); ++i) items << ToQ(model.List(i));
  list->clear();
  list->addItems(items);
  ApplySelection();
}

void ControlView::ApplySelection() {
  if (model_.Kind() != ControlKind::kListBox) return;
  auto* list = static_cast<QListWidget*>(widget_);
  const int index = As<forms::ListBox>(model_).ListIndex();
  if (index < 0) {
    // The focus mark stays where it was.
    list->clearSelection();
  } else if (index < list->count()) {
    list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  }
}

void ControlView::ApplyTimer() {
  const auto& model = As<forms::Timer>(model_);
  // Any change restarts the count, as the platform's timer does.
  if (model.TimerEnabled() && model.Interval() > 0) timer_->start(model.Interval());
  else timer_->stop();
}

void ControlView::StopTimer() {
  if (timer_) timer_->stop();
}

void ControlView::SetBuddy(QWidget* buddy) {
  if (model_.Kind() != ControlKind::kLabel) return;
  static_cast<QLabel*>(widget_)->setBuddy(buddy);
  has_buddy_ = buddy != nullptr;
  Mirroring m(guard_);
  ApplyCaption();
}

}  // namespace qv::qt
