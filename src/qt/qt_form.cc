#include "qt/qt_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "qt/qt_controls.h"
#include "qt/qt_units.h"

namespace qv::qt {

using forms::ControlKind;
using forms::Property;
using forms::WindowState;

namespace {

std::unordered_map<const forms::Form*, QtForm*>& Registry() {
  static std::unordered_map<const forms::Form*, QtForm*> registry;
  return registry;
}

}  // namespace

struct QtForm::Impl {
  Impl(QtForm& rendering, forms::Form& model, bool is_modal)
      : self(rendering), form(model), modal(is_modal) {}
  ~Impl();

  void Build(QWidget* parent);
  ControlView* ViewFor(forms::Control* control);
  void ArrangeTabOrder();
  void SizeInitially();
  QSize FramePixels() const;

  void OnFormChanged(Property p);
  void ApplyGeometry();
  void ApplyWindowState();
  void ApplyFocus();
  void HandleUnload();
  WindowState StateOfWindow() const;

  // The keyboard: Tab and Shift+Tab, and the arrow keys in a group of
  // option buttons.
  ControlView* ViewOfWidget(const QWidget* widget) const;
  bool IsTabStop(const ControlView& v) const;
  std::vector<ControlView*> OptionGroup(const ControlView& v) const;
  bool MoveFocus(bool forward);
  bool MoveInOptionGroup(const QWidget* from, bool forward);

  // Window events.
  void OnActivation(bool active);
  void OnResized();
  void OnShown();
  void OnWindowStateChanged();
  bool OnCloseRequested();
  bool OnKey(QKeyEvent* e);
  void Report(bool force);

  QtForm& self;
  forms::Form& form;
  bool modal;
  SyncGuard guard;
  QWidget* window = nullptr;
  std::vector<std::unique_ptr<ControlView>> views;
  std::unordered_map<const forms::Control*, ControlView*> by_control;
  std::unordered_map<const QWidget*, forms::Control*> by_widget;
  std::vector<ControlView*> tab_order;
  QMetaObject::Connection focus_connection;
  bool in_close = false;
  bool unload_handled = false;
  int applied_left = 0, applied_top = 0;
  forms::SizeReports size_reports;
};

namespace {

// The window forwards its events to the renderer. No Q_OBJECT is needed:
// only virtual event handlers are overridden. The renderer raises the
// model's Resize and QueryUnload from these, so they call through CallModel.
template <class Base>
class FormWindow : public Base {
 public:
  FormWindow(QtForm::Impl& impl, QWidget* parent, Qt::WindowFlags flags)
      : Base(parent, flags), impl_(impl) {}

 protected:
  void resizeEvent(QResizeEvent* e) override {
    Base::resizeEvent(e);
    CallModel([&] { impl_.OnResized(); });
  }
  void showEvent(QShowEvent* e) override {
    Base::showEvent(e);
    if (!e->spontaneous()) CallModel([&] { impl_.OnShown(); });
  }
  void changeEvent(QEvent* e) override {
    Base::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) CallModel([&] { impl_.OnWindowStateChanged(); });
  }
  void closeEvent(QCloseEvent* e) override {
    bool closed = false;
    CallModel([&] { closed = impl_.OnCloseRequested(); });
    if (closed) e->accept();
    else e->ignore();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!impl_.OnKey(e)) Base::keyPressEvent(e);
  }
  bool event(QEvent* e) override {
    const bool handled = Base::event(e);
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) {
      const bool active = e->type() == QEvent::WindowActivate;
      CallModel([&] { impl_.OnActivation(active); });
    }
    return handled;
  }
  // Every child's Tab and Shift+Tab ends here (QWidget hands them up to its
  // window), so the renderer decides which controls are tab stops.
  bool focusNextPrevChild(bool next) override { return impl_.MoveFocus(next); }
  // The arrow keys of option buttons, which the window watches.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return Base::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
      return Base::eventFilter(watched, e);
    bool forward = true;
    switch (key->key()) {
      case Qt::Key_Up:
      case Qt::Key_Left:
        forward = false;
        break;
      case Qt::Key_Down:
      case Qt::Key_Right:
        break;
      default:
        return Base::eventFilter(watched, e);
    }
    bool moved = false;
    CallModel([&] { moved = impl_.MoveInOptionGroup(static_cast<QWidget*>(watched), forward); });
    return moved;
  }

  QtForm::Impl& impl_;
};

class DialogWindow final : public FormWindow<QDialog> {
 public:
  DialogWindow(QtForm::Impl& impl, QWidget* parent) : FormWindow(impl, parent, Qt::Dialog) {}
  // Whatever asks the dialog to go away asks the model through the close
  // box's path, which QueryUnload may refuse.
  void reject() override { close(); }
};

}  // namespace

QtForm::QtForm(forms::Form& form, bool modal, QWidget* parent)
    : impl_(std::make_unique<Impl>(*this, form, modal)) {
  impl_->Build(parent);
  Registry()[&form] = this;
}

QtForm::~QtForm() {
  auto it = Registry().find(&impl_->form);
  if (it != Registry().end() && it->second == this) Registry().erase(it);
}

forms::Form& QtForm::Model() const { return impl_->form; }
QWidget* QtForm::Window() const { return impl_->window; }

QWidget* QtForm::WidgetOf(const forms::Control& control) const {
  auto it = impl_->by_control.find(&control);
  return it == impl_->by_control.end() ? nullptr : it->second->Widget();
}

QTimer* QtForm::TimerOf(const forms::Control& control) const {
  auto it = impl_->by_control.find(&control);
  return it == impl_->by_control.end() ? nullptr : it->second->Timer();
}

QtForm* QtForm::Find(const forms::Form& form) {
  auto it = Registry().find(&form);
  return it == Registry().end() ? nullptr : it->second;
}

void QtForm::Show() {
  Impl& d = *impl_;
  d.form.RaiseLoad();
  if (d.form.Unloaded()) return;  // Load itself unloaded the form
  QWidget* parent = d.window->parentWidget();
  // A form that placed itself (centred on the screen, say) stays there.
  if (d.modal && parent && !d.form.Placed()) {
    // Centred over the window it belongs to, frame included.
    // Kept on the screen: a small owner near the screen's edge would push it off.
    const QSize outer = d.window->size() + d.FramePixels();
    const QPoint centre = parent->window()->frameGeometry().center();
    QPoint at = centre - QPoint(outer.width() / 2, outer.height() / 2);
    if (const QScreen* screen = parent->window()->screen()) {
      const QRect room = screen->availableGeometry();
      at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())));
      at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
    }
    d.window->move(at);
  }
  d.ApplyWindowState();
  d.window->show();
  // Every focused control shows its focus mark, also before the user first
  // presses Tab: Qt's styles draw it only after a keyboard focus change, and
  // showing a window forgets any.
  d.window->setAttribute(Qt::WA_KeyboardFocusChange);
  d.window->activateWindow();
  if (!d.form.ActiveControl()) {
    for (ControlView* v : d.tab_order) {
      if (d.IsTabStop(*v)) {
        d.form.SetActiveControl(&v->Model());
        break;
      }
    }
  }
  d.ApplyFocus();
}

// ---------------------------------------------------------------------------
// Building

void QtForm::Impl::Build(QWidget* parent) {
  guard.depth++;
  if (modal) {
    auto* dialog = new DialogWindow(*this, parent);
    dialog->setModal(true);
    window = dialog;
  } else {
    window = new FormWindow<QWidget>(*this, parent, Qt::Window);
  }
  window->setObjectName(ToQ(form.Name()));
  window->setFont(FormFont());
  window->setWindowTitle(ToQ(form.Caption()));
  for (forms::Control* c : form.Controls()) ViewFor(c);
  ArrangeTabOrder();
  SizeInitially();

  form.attached = true;
  form.OnChanged = [this](Property p) { OnFormChanged(p); };
  for (auto& view : views) {
    ControlView* v = view.get();
    v->Model().OnChanged = [v](Property p) { v->Apply(p); };
    if (v->Model().Kind() == ControlKind::kOptionButton) v->Widget()->installEventFilter(window);
  }
  focus_connection = QObject::connect(
      qApp, &QApplication::focusChanged, window, [this](QWidget*, QWidget* now) {
        if (guard.Active()) return;
        for (QWidget* w = now; w && w != window; w = w->parentWidget()) {
          auto it = by_widget.find(w);
          if (it == by_widget.end()) continue;
          form.SetActiveControl(it->second);
          return;
        }
      });
  guard.depth--;
}

ControlView* QtForm::Impl::ViewFor(forms::Control* control) {
  if (auto it = by_control.find(control); it != by_control.end()) return it->second;
  // A frame's controls are children of its group box, so the frame is built
  // first whatever the order the form declared them in.
  QWidget* parent = window;
  if (forms::Control* frame = control->Container()) {
    if (&frame->Owner() == &form && frame->Kind() == ControlKind::kFrame && frame != control)
      parent = ViewFor(frame)->Widget();
  }
  views.push_back(std::make_unique<ControlView>(*control, parent, guard));
  ControlView* v = views.back().get();
  by_control[control] = v;
  if (v->Widget()) by_widget[v->Widget()] = control;
  return v;
}

void QtForm::Impl::ArrangeTabOrder() {
  std::vector<ControlView*> ordered;
  for (forms::Control* c : form.TabOrder())
    if (ControlView* v = by_control.at(c); v->Widget()) ordered.push_back(v);
  for (auto it = ordered.begin(); it != ordered.end(); ++it) {
    if ((*it)->Model().Kind() != ControlKind::kLabel) continue;
    // A label's accelerator moves to the next control that can take focus.
    auto next = std::find_if(it + 1, ordered.end(), [](ControlView* v) { return v->TakesFocus(); });
    if (next != ordered.end()) (*it)->SetBuddy((*next)->Widget());
  }
  for (ControlView* v : ordered)
    if (v->TakesFocus()) tab_order.push_back(v);
  for (size_t i = 1; i < tab_order.size(); ++i)
    QWidget::setTabOrder(tab_order[i - 1]->Widget(), tab_order[i]->Widget());
}

QSize QtForm::Impl::FramePixels() const {
  const QSize frame = window->frameGeometry().size() - window->size();
  // Without a window manager (offscreen) there is no frame: the model's
  // own frame sizes stand in so outer and inner sizes still differ.
  if (frame.width() > 0 || frame.height() > 0) return frame;
  return {TwipsToPixels(form.frame_width), TwipsToPixels(form.frame_height)};
}

void QtForm::Impl::SizeInitially() {
  QSize client;
  if (!modal && form.Width() > 0 && form.Height() > 0)
    client = QSize(TwipsToPixels(form.Width()), TwipsToPixels(form.Height())) - FramePixels();
  else if (form.ScaleWidth() > 0 && form.ScaleHeight() > 0)
    client = QSize(TwipsToPixels(form.ScaleWidth()), TwipsToPixels(form.ScaleHeight()));
  else {
    const forms::Extent extent = form.ControlExtent();
    client = QSize(TwipsToPixels(extent.width), TwipsToPixels(extent.height));
  }
  if (modal) window->setFixedSize(client);
  else window->resize(client);
  applied_left = form.Left(), applied_top = form.Top();
  if (applied_left != 0 || applied_top != 0)
    window->move(TwipsToPixels(applied_left), TwipsToPixels(applied_top));
}

QtForm::Impl::~Impl() {
  // From here on nothing flows into the model, which outlives the widgets.
  guard.depth++;
  form.OnChanged = nullptr;
  for (auto& v : views) v->Model().OnChanged = nullptr;
  form.attached = false;
  QObject::disconnect(focus_connection);
  delete window;
}

// ---------------------------------------------------------------------------
// Model to window

void QtForm::Impl::OnFormChanged(Property p) {
  guard.depth++;
  switch (p) {
    case Property::kCaption:
      window->setWindowTitle(ToQ(form.Caption()));
      break;
    case Property::kGeometry:
      ApplyGeometry();
      break;
    case Property::kVisible:
      if (form.Unloaded()) HandleUnload();
      else ApplyWindowState();
      break;
    case Property::kFocus:
      ApplyFocus();
      break;
    default:
      break;
  }
  guard.depth--;
}

void QtForm::Impl::ApplyGeometry() {
  if (form.Left() != applied_left || form.Top() != applied_top) {
    applied_left = form.Left(), applied_top = form.Top();
    window->move(TwipsToPixels(applied_left), TwipsToPixels(applied_top));
  }
  // The model asks for an outer size; the client area gets what the frame
  // leaves, and the window reports the size it took.
  const QSize client =
      QSize(TwipsToPixels(form.Width()), TwipsToPixels(form.Height())) - FramePixels();
  const QSize before = window->size();
  if (modal) window->setFixedSize(client.expandedTo(QSize(1, 1)));
  else window->resize(client.expandedTo(QSize(1, 1)));
  // No resize event follows when nothing changed (or the window is hidden),
  // but the model took the requested size as its own: correct it.
  if (window->size() == before && window->isVisible()) Report(true);
}

WindowState QtForm::Impl::StateOfWindow() const {
  const Qt::WindowStates s = window->windowState();
  if (s & Qt::WindowMinimized) return WindowState::kMinimized;
  if (s & Qt::WindowMaximized) return WindowState::kMaximized;
  return WindowState::kNormal;
}

void QtForm::Impl::ApplyWindowState() {
  const WindowState wanted = form.GetWindowState();
  if (wanted == StateOfWindow()) return;
  Qt::WindowStates s = window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (wanted == WindowState::kMinimized) s |= Qt::WindowMinimized;
  if (wanted == WindowState::kMaximized) s |= Qt::WindowMaximized;
  window->setWindowState(s);
}

void QtForm::Impl::ApplyFocus() {
  forms::Control* active = form.ActiveControl();
  auto it = by_control.find(active);
  if (it == by_control.end() || !it->second->Widget()) return;
  it->second->Widget()->setFocus(Qt::OtherFocusReason);
}

void QtForm::Impl::HandleUnload() {
  if (unload_handled) return;
  unload_handled = true;
  for (auto& v : views) v->StopTimer();
  // Inside the close box's path Qt hides the window once the close is
  // accepted; hiding here would re-enter it.
  if (!in_close) window->hide();
  if (self.on_unloaded) {
    auto notify = self.on_unloaded;
    notify();
  }
}

// ---------------------------------------------------------------------------
// The keyboard

ControlView* QtForm::Impl::ViewOfWidget(const QWidget* widget) const {
  for (const QWidget* w = widget; w && w != window; w = w->parentWidget()) {
    auto it = by_widget.find(w);
    if (it != by_widget.end()) return by_control.at(it->second);
  }
  return nullptr;
}

// The model's group of an option button, in tab order; only the buttons
// the user can reach (enabled and shown) count.
std::vector<ControlView*> QtForm::Impl::OptionGroup(const ControlView& v) const {
  std::vector<ControlView*> group;
  if (v.Model().Kind() != ControlKind::kOptionButton) return group;
  for (forms::OptionButton* button : static_cast<const forms::OptionButton&>(v.Model()).Group())
    if (button->Reachable()) group.push_back(by_control.at(button));
  return group;
}

bool QtForm::Impl::IsTabStop(const ControlView& v) const {
  QWidget* w = v.Widget();
  if (!w || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(window))
    return false;
  // A control outside the client area (below it until the form grows) is
  // out of the user's reach.
  if (!window->rect().intersects(QRect(w->mapTo(window, QPoint(0, 0)), w->size()))) return false;
  if (v.Model().Kind() != ControlKind::kOptionButton) return true;
  // A group of option buttons is one stop.
  return static_cast<const forms::OptionButton&>(v.Model()).IsGroupStop();
}

bool QtForm::Impl::MoveFocus(bool forward) {
  const int count = static_cast<int>(tab_order.size());
  const ControlView* from = ViewOfWidget(window->focusWidget());
  const auto at = std::find(tab_order.begin(), tab_order.end(), from);
  const int start = at == tab_order.end() ? (forward ? -1 : count) : int(at - tab_order.begin());
  const std::vector<ControlView*> own_group =
      from ? OptionGroup(*from) : std::vector<ControlView*>{};
  for (int step = 1; step <= count; ++step) {
    const int i = ((start + (forward ? step : -step)) % count + count) % count;
    ControlView* v = tab_order[static_cast<size_t>(i)];
    if (v == from) break;
    // Tab leaves a group of option buttons, whichever of them has the focus.
    if (std::find(own_group.begin(), own_group.end(), v) != own_group.end()) continue;
    if (!IsTabStop(*v)) continue;
    v->Widget()->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return false;
}

bool QtForm::Impl::MoveInOptionGroup(const QWidget* from, bool forward) {
  ControlView* v = ViewOfWidget(from);
  if (!v || v->Widget() != from) return false;
  const std::vector<ControlView*> group = OptionGroup(*v);
  const auto at = std::find(group.begin(), group.end(), v);
  if (at == group.end()) return false;
  // As on the platform: the arrow keys move through the group, wrapping at
  // its ends, and select the button they reach.
  const int size = static_cast<int>(group.size());
  const int here = int(at - group.begin());
  const int i = ((here + (forward ? 1 : -1)) % size + size) % size;
  ControlView* next = group[static_cast<size_t>(i)];
  next->Widget()->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  static_cast<forms::OptionButton&>(next->Model()).SetValue(true);
  return true;
}

// ---------------------------------------------------------------------------
// Window to model

void QtForm::Impl::OnActivation(bool active) {
  if (!form.Loaded() || form.Unloaded() || !window->isVisible()) return;
  const forms::Handler& handler = active ? form.Activate : form.Deactivate;
  if (handler) handler();
}

void QtForm::Impl::Report(bool force) {
  const QSize client = window->size();
  const QSize outer = client + FramePixels();
  size_reports.Report(form, PixelsToTwips(outer.width()), PixelsToTwips(outer.height()),
                      PixelsToTwips(client.width()), PixelsToTwips(client.height()), force);
}

void QtForm::Impl::OnResized() {
  // A hidden window reports nothing; the first report comes with the first
  // show.
  if (window->isVisible()) Report(false);
}

void QtForm::Impl::OnShown() { Report(false); }

void QtForm::Impl::OnWindowStateChanged() {
  // The user minimised, maximised or restored the window: the model learns
  // the state (it only notifies while attached), then the resize as the
  // platform reports it.
  form.SetWindowState(StateOfWindow());
  if (window->isVisible()) Report(false);
}

bool QtForm::Impl::OnCloseRequested() {
  if (form.Unloaded()) return true;
  in_close = true;
  const bool closed = form.UserClose();
  in_close = false;
  return closed;
}

bool QtForm::Impl::OnKey(QKeyEvent* e) {
  if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  forms::CommandButton* target = nullptr;
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // A focused button takes Enter itself, as on the platform; otherwise
      // the default button does.
      auto it = by_widget.find(QApplication::focusWidget());
      if (it != by_widget.end() && it->second->Kind() == ControlKind::kCommandButton)
        target = static_cast<forms::CommandButton*>(it->second);
      else
        target = form.DefaultButton();
      break;
    }
    case Qt::Key_Escape:
      target = form.CancelButton();
      break;
    default:
      return false;
  }
  if (target) {
    if (auto* button = qobject_cast<QPushButton*>(self.WidgetOf(*target))) button->click();
  }
  return true;
}

}  // namespace qv::qt
