#include "win32ui/win32_form.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "win32ui/win32_controls.h"
#include "win32ui/win32_units.h"

namespace qv::win32ui {

using forms::ControlKind;
using forms::Property;
using forms::WindowState;

namespace {

constexpr wchar_t kFormClass[] = L"qvschedForm";
// Command identifiers of the controls start above the dialog manager's own
// (IDOK, IDCANCEL, ...), which Enter and Esc send.
constexpr int kFirstControlId = 100;

std::unordered_map<const forms::Form*, Win32Form*>& ByForm() {
  static std::unordered_map<const forms::Form*, Win32Form*> registry;
  return registry;
}

std::unordered_map<HWND, Win32Form*>& ByWindow() {
  static std::unordered_map<HWND, Win32Form*> registry;
  return registry;
}

HCURSOR& PointerOverride() {
  static HCURSOR cursor = nullptr;
  return cursor;
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM w, LPARAM l);
LRESULT CALLBACK ControlSubclass(HWND control, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                 DWORD_PTR data);

// The platform's dialog class behaviour (DefDlgProc: the default button,
// focus kept across activations, WM_NEXTDLGCTL) for windows that are not
// built from a dialog template: a class with the dialog's extra bytes.
void RegisterFormClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FormProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

SIZE Extent(const RECT& r) { return {r.right - r.left, r.bottom - r.top}; }

}  // namespace

struct Win32Form::Impl {
  Impl(Win32Form& rendering, forms::Form& model, bool is_modal, HWND owner_window)
      : self(rendering), form(model), modal(is_modal), owner(owner_window) {}
  ~Impl();

  void Build();
  void CreateControls();
  void SizeInitially();
  SIZE FramePixels() const;
  ControlView* ById(int id) const;
  ControlView* ByHandle(HWND handle) const;

  // Which controls the dialog manager's Tab visits: a group of option
  // buttons is one stop (its selected button, or the first while none is),
  // and a control outside the client area is out of the user's reach.
  bool IsTabStop(const ControlView& v) const;
  void RefreshTabStops();
  // Overlapping controls as the model stacks them: the later in tab order
  // on top, except over the frame that holds it (see ApplyStacking).
  void ApplyStacking();

  // Model to window.
  void OnFormChanged(Property p);
  void OnControlChanged(ControlView& v, Property p);
  void ApplyGeometry();
  void ApplyWindowState();
  void ApplyFocus();
  void FocusControl(HWND control);
  void HandleUnload();
  void PlaceOverOwner();

  // Window to model.
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void OnActivation(bool active);
  // Gives the focus back to the control the model gave it while the window
  // was inactive, else to the one that had it last. False where neither
  // can take it (the dialog manager then chooses).
  bool RestoreFocus();
  void OnSized(WPARAM kind);
  void OnCommand(int id, int code);
  void Report(bool force);

  Win32Form& self;
  forms::Form& form;
  bool modal;
  HWND owner;
  bool owner_disabled = false;
  SyncGuard guard;
  HWND window = nullptr;
  DWORD style = 0, ex_style = 0;
  std::vector<std::unique_ptr<ControlView>> views;  // in tab order
  std::unordered_map<int, ControlView*> by_id;
  std::unordered_map<const forms::Control*, ControlView*> by_control;
  bool unload_handled = false;
  // Focus the model gave while the window was not the active one; the
  // window takes it when it is activated.
  HWND pending_focus = nullptr;
  // The control that last had the focus: it has it again when the window
  // comes back from another program or from the taskbar.
  HWND last_focus = nullptr;
  // The part of each control that later controls cover, as last applied.
  std::unordered_map<HWND, std::vector<RECT>> covered;
  int applied_left = 0, applied_top = 0;
  forms::SizeReports size_reports;
};

namespace {

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<Win32Form::Impl*>(create->lpCreateParams)->window = window;
  }
  auto* impl = reinterpret_cast<Win32Form::Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!impl) return DefDlgProcW(window, message, w, l);
  return impl->Handle(message, w, l);
}

// Each control tells its form when it gains the focus, whoever moved it
// there (the mouse, Tab, an accelerator, the dialog manager on activation).
LRESULT CALLBACK ControlSubclass(HWND control, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                 DWORD_PTR data) {
  if (message == WM_SETFOCUS) {
    auto* impl = reinterpret_cast<Win32Form::Impl*>(data);
    impl->last_focus = control;
    if (!impl->guard.Active()) {
      if (ControlView* v = impl->ByHandle(control))
        CallModel([&] { impl->form.SetActiveControl(&v->Model()); });
    }
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(control, ControlSubclass, 0);
  }
  return DefSubclassProc(control, message, w, l);
}

}  // namespace

Win32Form::Win32Form(forms::Form& form, bool modal, HWND owner)
    : impl_(std::make_unique<Impl>(*this, form, modal, owner)) {
  impl_->Build();
  ByForm()[&form] = this;
  ByWindow()[impl_->window] = this;
}

Win32Form::~Win32Form() {
  auto it = ByForm().find(&impl_->form);
  if (it != ByForm().end() && it->second == this) ByForm().erase(it);
  ByWindow().erase(impl_->window);
}

forms::Form& Win32Form::Model() const { return impl_->form; }
HWND Win32Form::Window() const { return impl_->window; }

HWND Win32Form::HandleOf(const forms::Control& control) const {
  auto it = impl_->by_control.find(&control);
  return it == impl_->by_control.end() ? nullptr : it->second->Handle();
}

Win32Form* Win32Form::Find(const forms::Form& form) {
  auto it = ByForm().find(&form);
  return it == ByForm().end() ? nullptr : it->second;
}

Win32Form* Win32Form::FromWindow(HWND window) {
  if (!window) return nullptr;
  auto it = ByWindow().find(GetAncestor(window, GA_ROOT));
  return it == ByWindow().end() ? nullptr : it->second;
}

HWND OwnerWindow() {
  if (HWND active = GetActiveWindow()) return active;
  for (const auto& [window, rendered] : ByWindow())
    if (IsWindowVisible(window) && IsWindowEnabled(window)) return window;
  return nullptr;
}

void SetPointerOverride(HCURSOR cursor) {
  PointerOverride() = cursor;
  POINT at;
  GetCursorPos(&at);
  // The cursor changes at once, not at the mouse's next move.
  if (cursor) SetCursor(cursor);
  else SetCursorPos(at.x, at.y);
}

void Win32Form::Show() {
  Impl& d = *impl_;
  d.form.RaiseLoad();
  if (d.form.Unloaded()) return;  // Load itself unloaded the form
  if (d.modal && d.owner) {
    // The owner takes no input until this form unloads.
    d.owner_disabled = IsWindowEnabled(d.owner);
    EnableWindow(d.owner, FALSE);
    if (!d.form.Placed()) d.PlaceOverOwner();
  }
  d.RefreshTabStops();
  if (!d.form.ActiveControl()) {
    for (auto& v : d.views) {
      if (d.IsTabStop(*v)) {
        d.form.SetActiveControl(&v->Model());
        break;
      }
    }
  }
  // The window is activated while it is shown, and the focus goes to its
  // control before Activate runs.
  d.ApplyFocus();
  switch (d.form.GetWindowState()) {
    case WindowState::kMinimized: ShowWindow(d.window, SW_SHOWMINIMIZED); break;
    case WindowState::kMaximized: ShowWindow(d.window, SW_SHOWMAXIMIZED); break;
    case WindowState::kNormal: ShowWindow(d.window, SW_SHOW); break;
  }
  SetForegroundWindow(d.window);
  CallModel([&] { d.Report(false); });
  d.ApplyFocus();
}

// ---------------------------------------------------------------------------
// Building

void Win32Form::Impl::Build() {
  RegisterFormClass();
  guard.depth++;
  if (modal) {
    style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // Without an owner it is a window of its own on the taskbar.
    ex_style = WS_EX_DLGMODALFRAME | (owner ? 0 : WS_EX_APPWINDOW);
  } else {
    style = WS_OVERLAPPEDWINDOW;
    ex_style = WS_EX_APPWINDOW;
  }
  CreateWindowExW(ex_style, kFormClass, Wide(form.Caption()).c_str(), style, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                  GetModuleHandleW(nullptr), this);
  if (!window) {
    guard.depth--;
    return;
  }
  CreateControls();
  SizeInitially();
  ApplyStacking();

  form.attached = true;
  form.OnChanged = [this](Property p) { OnFormChanged(p); };
  for (auto& view : views) {
    ControlView* v = view.get();
    v->Model().OnChanged = [this, v](Property p) { OnControlChanged(*v, p); };
  }
  guard.depth--;
}

void Win32Form::Impl::CreateControls() {
  // Created in tab order: the dialog manager's Tab follows the order of the
  // windows, and a label's accelerator moves to the control after it.
  const forms::Control* previous = nullptr;
  for (forms::Control* c : form.TabOrder()) {
    if (c->Kind() == ControlKind::kTimer) continue;
    // The dialog manager's arrow keys stay inside a run of windows that
    // starts with WS_GROUP. An option button that follows another of its
    // group continues that run; every other control starts one of its own,
    // so the arrow keys move only between option buttons. A group whose
    // buttons follow one another in tab order (as in every form of the
    // program) is thus the model's group.
    const bool continues = c->Kind() == ControlKind::kOptionButton && previous &&
                           static_cast<const forms::OptionButton*>(c)->SameGroup(*previous);
    previous = c;
    const auto index = std::find(form.Controls().begin(), form.Controls().end(), c) -
                       form.Controls().begin();
    views.push_back(
        std::make_unique<ControlView>(*c, window, kFirstControlId + int(index), !continues, guard));
  }
  for (forms::Control* c : form.Controls()) {
    if (c->Kind() != ControlKind::kTimer) continue;
    const auto index = std::find(form.Controls().begin(), form.Controls().end(), c) -
                       form.Controls().begin();
    views.push_back(std::make_unique<ControlView>(*c, window, kFirstControlId + int(index), false, guard));
  }
  for (auto& v : views) {
    by_id[v->Id()] = v.get();
    by_control[&v->Model()] = v.get();
    if (v->Handle() && v->TakesFocus())
      SetWindowSubclass(v->Handle(), ControlSubclass, 0, reinterpret_cast<DWORD_PTR>(this));
  }
  if (forms::CommandButton* button = form.DefaultButton())
    if (ControlView* v = by_control[button]) SendMessageW(window, DM_SETDEFID, WPARAM(v->Id()), 0);
}

SIZE Win32Form::Impl::FramePixels() const {
  RECT r{0, 0, 0, 0};
  AdjustWindowRectEx(&r, style, FALSE, ex_style);
  return Extent(r);
}

void Win32Form::Impl::SizeInitially() {
  const SIZE frame = FramePixels();
  SIZE outer;
  if (!modal && form.Width() > 0 && form.Height() > 0) {
    outer = {TwipsToPixels(form.Width()), TwipsToPixels(form.Height())};
  } else {
    const forms::Extent inner = (form.ScaleWidth() > 0 && form.ScaleHeight() > 0)
                                    ? forms::Extent{form.ScaleWidth(), form.ScaleHeight()}
                                    : form.ControlExtent();
    const SIZE client{TwipsToPixels(inner.width), TwipsToPixels(inner.height)};
    outer = {client.cx + frame.cx, client.cy + frame.cy};
  }
  SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  applied_left = form.Left(), applied_top = form.Top();
  if (applied_left != 0 || applied_top != 0)
    SetWindowPos(window, nullptr, TwipsToPixels(applied_left), TwipsToPixels(applied_top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

ControlView* Win32Form::Impl::ById(int id) const {
  auto it = by_id.find(id);
  return it == by_id.end() ? nullptr : it->second;
}

ControlView* Win32Form::Impl::ByHandle(HWND handle) const {
  return handle ? ById(GetDlgCtrlID(handle)) : nullptr;
}

Win32Form::Impl::~Impl() {
  // From here on nothing flows into the model, which outlives the window.
  guard.depth++;
  form.OnChanged = nullptr;
  for (auto& v : views) {
    v->Model().OnChanged = nullptr;
    v->StopTimer();
  }
  form.attached = false;
  if (owner_disabled) EnableWindow(owner, TRUE);
  if (window) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
}

// ---------------------------------------------------------------------------
// Tab stops

bool Win32Form::Impl::IsTabStop(const ControlView& v) const {
  if (!v.Handle() || !v.TakesFocus() || !v.Model().Reachable()) return false;
  RECT client, box;
  GetClientRect(window, &client);
  GetWindowRect(v.Handle(), &box);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
  RECT overlap;
  if (!IntersectRect(&overlap, &client, &box)) return false;
  if (v.Model().Kind() != ControlKind::kOptionButton) return true;
  return static_cast<const forms::OptionButton&>(v.Model()).IsGroupStop();
}

void Win32Form::Impl::RefreshTabStops() {
  for (auto& v : views) {
    if (!v->Handle() || !v->TakesFocus()) continue;
    const LONG_PTR old = GetWindowLongPtrW(v->Handle(), GWL_STYLE);
    const LONG_PTR now = IsTabStop(*v) ? (old | WS_TABSTOP) : (old & ~LONG_PTR(WS_TABSTOP));
    if (now != old) SetWindowLongPtrW(v->Handle(), GWL_STYLE, now);
  }
}

// ---------------------------------------------------------------------------
// Stacking

// The dialog manager's Tab, arrow keys and accelerators follow the order of
// the windows, so the controls stay in tab order, where the earlier one is
// on top. The model stacks the later one on top (a caption running into the
// next check box belongs under it): each control's window region leaves out
// what later controls cover, so the click and the painting there go to the
// later control. A frame never covers the controls it holds.
void Win32Form::Impl::ApplyStacking() {
  auto box_of = [&](HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  for (size_t i = 0; i < views.size(); ++i) {
    HWND mine = views[i]->Handle();
    if (!mine) continue;
    const RECT box = box_of(mine);
    std::vector<RECT> cover;
    for (size_t j = i + 1; j < views.size(); ++j) {
      HWND later = views[j]->Handle();
      // Its own visibility: the form itself may not be shown yet.
      if (!later || !(GetWindowLongPtrW(later, GWL_STYLE) & WS_VISIBLE)) continue;
      bool holds_mine = false;
      for (const forms::Control* c = views[i]->Model().Container(); c; c = c->Container())
        holds_mine = holds_mine || c == &views[j]->Model();
      RECT part;
      const RECT other = box_of(later);
      if (!holds_mine && IntersectRect(&part, &box, &other)) {
        OffsetRect(&part, -box.left, -box.top);
        cover.push_back(part);
      }
    }
    auto same = [](const std::vector<RECT>& a, const std::vector<RECT>& b) {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const RECT& x, const RECT& y) {
               return EqualRect(&x, &y);
             });
    };
    auto it = covered.find(mine);
    if (it == covered.end() ? cover.empty() : same(it->second, cover)) continue;
    HRGN region = nullptr;
    if (!cover.empty()) {
      region = CreateRectRgn(0, 0, box.right - box.left, box.bottom - box.top);
      for (const RECT& r : cover) {
        HRGN part = CreateRectRgnIndirect(&r);
        CombineRgn(region, region, part, RGN_DIFF);
        DeleteObject(part);
      }
    }
    // The window owns the region from here on.
    SetWindowRgn(mine, region, TRUE);
    if (cover.empty()) covered.erase(mine);
    else covered[mine] = std::move(cover);
  }
}

// ---------------------------------------------------------------------------
// Model to window

void Win32Form::Impl::OnFormChanged(Property p) {
  Mirroring m(guard);
  switch (p) {
    case Property::kCaption: SetWindowTextW(window, Wide(form.Caption()).c_str()); break;
    case Property::kGeometry: ApplyGeometry(); break;
    case Property::kVisible:
      if (form.Unloaded()) HandleUnload();
      else ApplyWindowState();
      break;
    case Property::kFocus: ApplyFocus(); break;
    default: break;
  }
}

void Win32Form::Impl::OnControlChanged(ControlView& v, Property p) {
  // The focus does not stay on a control the user can no longer reach (a
  // button that disables itself when pressed): it moves on to the next tab
  // stop, as in the platform's forms.
  if ((p == Property::kEnabled || p == Property::kVisible) && !v.Model().Reachable()) {
    if (ControlView* focused = ByHandle(GetFocus())) {
      for (const forms::Control* c = &focused->Model(); c; c = c->Container())
        if (c == &v.Model()) {
          SendMessageW(window, WM_NEXTDLGCTL, 0, FALSE);
          break;
        }
    }
  }
  v.Apply(p);
  // A frame's controls follow it: they move, show and hide with it.
  if (v.Model().Kind() == ControlKind::kFrame &&
      (p == Property::kGeometry || p == Property::kVisible || p == Property::kEnabled)) {
    for (auto& other : views)
      for (const forms::Control* c = other->Model().Container(); c; c = c->Container())
        if (c == &v.Model()) other->Apply(p);
  }
  if (p == Property::kValue || p == Property::kGeometry || p == Property::kVisible ||
      p == Property::kEnabled)
    RefreshTabStops();
  if (p == Property::kGeometry || p == Property::kVisible || p == Property::kCaption) ApplyStacking();
}

void Win32Form::Impl::ApplyGeometry() {
  if (form.Left() != applied_left || form.Top() != applied_top) {
    applied_left = form.Left(), applied_top = form.Top();
    SetWindowPos(window, nullptr, TwipsToPixels(applied_left), TwipsToPixels(applied_top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The model asks for an outer size; the window reports the size it took.
  RECT before;
  GetWindowRect(window, &before);
  const int width = std::max(1, TwipsToPixels(form.Width()));
  const int height = std::max(1, TwipsToPixels(form.Height()));
  SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // No WM_SIZE follows when nothing changed, but the model took the
  // requested size as its own: correct it.
  const SIZE was = Extent(before);
  if (was.cx == width && was.cy == height && IsWindowVisible(window)) Report(true);
}

void Win32Form::Impl::ApplyWindowState() {
  const WindowState wanted = form.GetWindowState();
  const WindowState now = IsIconic(window)   ? WindowState::kMinimized
                          : IsZoomed(window) ? WindowState::kMaximized
                                             : WindowState::kNormal;
  if (wanted == now || !IsWindowVisible(window)) return;
  ShowWindow(window, wanted == WindowState::kMinimized   ? SW_MINIMIZE
                     : wanted == WindowState::kMaximized ? SW_MAXIMIZE
                                                         : SW_RESTORE);
}

void Win32Form::Impl::ApplyFocus() {
  auto it = by_control.find(form.ActiveControl());
  if (it == by_control.end() || !it->second->Handle()) return;
  HWND control = it->second->Handle();
  // Focus set in an inactive window would activate it; it waits for the
  // window's activation instead.
  if (GetActiveWindow() == window) FocusControl(control);
  else pending_focus = control;
}

void Win32Form::Impl::FocusControl(HWND control) {
  // Through the dialog manager, which makes a focused push button the one
  // Enter presses (and the default button again when the focus leaves it).
  // It also selects a text box's whole text, as Tab does; focus moved by the
  // program keeps the selection the box had.
  const ControlView* view = ByHandle(control);
  const bool text = view && view->Model().Kind() == ControlKind::kTextBox;
  DWORD from = 0, to = 0;
  if (text) SendMessageW(control, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  if (text) SendMessageW(control, EM_SETSEL, from, to);
}

void Win32Form::Impl::PlaceOverOwner() {
  RECT owner_box, box;
  GetWindowRect(owner, &owner_box);
  GetWindowRect(window, &box);
  const SIZE size = Extent(box);
  int x = (owner_box.left + owner_box.right) / 2 - size.cx / 2;
  int y = (owner_box.top + owner_box.bottom) / 2 - size.cy / 2;
  // Kept on the screen: a small owner near the screen's edge would push it off.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& room = monitor.rcWork;
    x = std::clamp(x, int(room.left), std::max(int(room.left), int(room.right) - int(size.cx)));
    y = std::clamp(y, int(room.top), std::max(int(room.top), int(room.bottom) - int(size.cy)));
  }
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::Impl::HandleUnload() {
  if (unload_handled) return;
  unload_handled = true;
  for (auto& v : views) v->StopTimer();
  // The owner is enabled before this window goes, so that the system
  // activates it, and with it the control that had its focus.
  if (owner_disabled) {
    EnableWindow(owner, TRUE);
    owner_disabled = false;
  }
  const bool was_active = GetActiveWindow() == window;
  ShowWindow(window, SW_HIDE);
  if (was_active && owner && IsWindowVisible(owner) && !IsIconic(owner)) SetForegroundWindow(owner);
  if (self.on_unloaded) {
    auto notify = self.on_unloaded;
    notify();
  }
}

// ---------------------------------------------------------------------------
// Window to model

LRESULT Win32Form::Impl::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(w), HIWORD(w));
      return 0;
    case WM_TIMER:
      if (ControlView* v = ById(int(w))) v->OnTimer();
      return 0;
    case WM_CLOSE:
      // The close box and the system menu ask the model, whose QueryUnload
      // may refuse; the dialog manager would send IDCANCEL instead.
      if (!guard.Active()) CallModel([&] { form.UserClose(); });
      return 0;
    case WM_ACTIVATE: {
      // The dialog manager restores the focused control first.
      const LRESULT result = DefDlgProcW(window, message, w, l);
      const bool active = LOWORD(w) != WA_INACTIVE;
      // Activated while minimised, the window gets its control back when it
      // is restored.
      if (active && !HIWORD(w)) RestoreFocus();
      OnActivation(active);
      return result;
    }
    case WM_SETFOCUS:
      // The system gives the window itself the focus when it is restored or
      // clicked: it goes on to the control that had it.
      if (!IsIconic(window) && RestoreFocus()) return 0;
      break;
    case WM_SIZE:
      OnSized(w);
      if (w != SIZE_MINIMIZED && GetActiveWindow() == window &&
          (GetFocus() == window || !GetFocus()))
        RestoreFocus();
      break;
    case WM_SETCURSOR:
      if (PointerOverride()) {
        SetCursor(PointerOverride());
        return TRUE;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // A text box the user cannot change keeps the window colours, as in
      // the platform's forms, instead of the grey of a read-only box.
      if (ControlView* v = ByHandle(reinterpret_cast<HWND>(l));
          v && v->Model().Kind() == ControlKind::kTextBox && IsWindowEnabled(v->Handle())) {
        HDC dc = reinterpret_cast<HDC>(w);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    default:
      break;
  }
  return DefDlgProcW(window, message, w, l);
}

void Win32Form::Impl::OnCommand(int id, int code) {
  if (ControlView* v = ById(id)) {
    v->OnCommand(code);
    return;
  }
  if (guard.Active()) return;
  // Enter without a default button sends IDOK; Esc sends IDCANCEL.
  forms::CommandButton* target = id == IDOK       ? form.DefaultButton()
                                 : id == IDCANCEL ? form.CancelButton()
                                                  : nullptr;
  if (target) CallModel([&] { target->UserClick(); });
}

bool Win32Form::Impl::RestoreFocus() {
  HWND focus = pending_focus ? pending_focus : last_focus;
  pending_focus = nullptr;
  if (!focus || !IsWindow(focus) || !IsWindowEnabled(focus) || !IsWindowVisible(focus)) return false;
  if (GetFocus() != focus) FocusControl(focus);
  return true;
}

void Win32Form::Impl::OnActivation(bool active) {
  if (guard.Active() || !form.Loaded() || form.Unloaded() || !IsWindowVisible(window)) return;
  const forms::Handler& handler = active ? form.Activate : form.Deactivate;
  if (handler) CallModel(handler);
}

void Win32Form::Impl::OnSized(WPARAM kind) {
  if (guard.Active() && !IsWindowVisible(window)) return;
  const WindowState state = kind == SIZE_MINIMIZED   ? WindowState::kMinimized
                            : kind == SIZE_MAXIMIZED ? WindowState::kMaximized
                                                     : WindowState::kNormal;
  // The user minimised, maximised or restored the window: the model learns
  // the state, then the resize as the platform reports it.
  if (state != form.GetWindowState()) CallModel([&] { form.SetWindowState(state); });
  if (IsWindowVisible(window)) CallModel([&] { Report(false); });
  RefreshTabStops();
}

void Win32Form::Impl::Report(bool force) {
  RECT outer, client;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  const SIZE o = Extent(outer), c = Extent(client);
  size_reports.Report(form, PixelsToTwips(o.cx), PixelsToTwips(o.cy), PixelsToTwips(c.cx),
                      PixelsToTwips(c.cy), force);
}

}  // namespace qv::win32ui
