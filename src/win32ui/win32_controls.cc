#include "win32ui/win32_controls.h"

#include <algorithm>
#include <string>

#include "win32ui/win32_form.h"
#include "win32ui/win32_ui.h"
#include "win32ui/win32_units.h"

namespace qv::win32ui {

using forms::ControlKind;
using forms::Property;

namespace {

template <class M>
M& As(forms::Control& c) {
  return static_cast<M&>(c);
}

// The window class and styles of each kind of control, as the platform's
// dialogs give them.
struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD ex_style;
};

ControlClass ClassFor(const forms::Control& model) {
  switch (model.Kind()) {
    case ControlKind::kLabel:
      // Captions wrap at word boundaries inside the label's box; "&" marks
      // the accelerator that moves the focus to the next control.
      return {L"STATIC", SS_LEFT, 0};
    case ControlKind::kTextBox: {
      const auto& box = static_cast<const forms::TextBox&>(model);
      DWORD style = WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
      if (box.MultiLine) style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL;
      if (box.Locked) style |= ES_READONLY;
      return {L"EDIT", style, WS_EX_CLIENTEDGE};
    }
    case ControlKind::kCheckBox:
      // Not an automatic check box: the model decides the value (a handler
      // may refuse a click), and only three states can show its grayed one.
      return {L"BUTTON", WS_TABSTOP | BS_3STATE, 0};
    case ControlKind::kOptionButton:
      // Automatic, so the dialog manager's arrow keys select the button they
      // reach, and the checked button of a group is its one tab stop.
      return {L"BUTTON", BS_AUTORADIOBUTTON, 0};
    case ControlKind::kListBox:
      // No integral height: the list keeps the box the form gave it. The
      // tab stops are the platform's default, every 32 dialog units.
      return {L"LISTBOX",
              WS_TABSTOP | LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
                  WS_HSCROLL,
              WS_EX_CLIENTEDGE};
    case ControlKind::kCommandButton:
      return {L"BUTTON",
              WS_TABSTOP | DWORD(static_cast<const forms::CommandButton&>(model).Default
                                     ? BS_DEFPUSHBUTTON
                                     : BS_PUSHBUTTON),
              0};
    case ControlKind::kFrame:
      return {L"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::kTimer:
      break;
  }
  return {nullptr, 0, 0};
}

// The model's position in the form's client area: a frame's controls are
// placed relative to it.
POINT FormPosition(const forms::Control& model) {
  POINT at{model.Left(), model.Top()};
  for (const forms::Control* frame = model.Container(); frame; frame = frame->Container()) {
    at.x += frame->Left();
    at.y += frame->Top();
  }
  return at;
}

// The widest item in the list's font, tabs expanded at the list's stops, so
// the list scrolls sideways to show it whole.
int WidestItem(HWND list, const forms::ListBox& model) {
  HDC dc = GetDC(list);
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (int i = 0; i < model.ListCount(); ++i) {
    const std::wstring item = Wide(model.List(i));
    const DWORD extent = GetTabbedTextExtentW(dc, item.c_str(), int(item.size()), 0, nullptr);
    widest = std::max(widest, int(LOWORD(extent)));
  }
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  return widest;
}

}  // namespace

void UntrappedError(const RuntimeError& error) {
  // The hourglass of the handler that failed must not stay over the message.
  SetPointerOverride(nullptr);
  // Win32Ui keeps no state that matters here: any instance shows the box
  // over the active window.
  Win32Ui ui;
  stayrix::UntrappedError(ui, ProgramName(), error);
}

ControlView::ControlView(forms::Control& model, HWND form, int id, bool starts_group,
                         SyncGuard& guard)
    : model_(model), form_(form), id_(id), guard_(guard) {
  Create(starts_group);
  ApplyAll();
}

void ControlView::Create(bool starts_group) {
  const ControlClass c = ClassFor(model_);
  if (!c.name) return;  // a timer has no window
  // Clipped by the controls above it, so what overlaps is painted once
  // (see Win32Form's stacking).
  const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | c.style | (starts_group ? WS_GROUP : 0);
  handle_ = CreateWindowExW(c.ex_style, c.name, L"", style, 0, 0, 0, 0, form_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                            GetModuleHandleW(nullptr), nullptr);
  if (!handle_) return;
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont()), FALSE);
  // A report runs to more than the 32K characters a box holds by default.
  if (model_.Kind() == ControlKind::kTextBox) SendMessageW(handle_, EM_SETLIMITTEXT, 0, 0);
}

bool ControlView::TakesFocus() const { return forms::TakesFocus(model_.Kind()); }

void ControlView::ApplyAll() {
  for (Property p : forms::kRenderedProperties) Apply(p);
}

void ControlView::Apply(Property p) {
  Mirroring m(guard_);
  if (!handle_) {
    if (model_.Kind() == ControlKind::kTimer && (p == Property::kTimer || p == Property::kEnabled))
      ApplyTimer();
    return;
  }
  switch (p) {
    case Property::kGeometry: ApplyGeometry(); break;
    case Property::kCaption:
      ApplyCaption();
      ApplyGeometry();
      break;
    case Property::kText: ApplyText(); break;
    case Property::kValue: ApplyValue(); break;
    case Property::kEnabled: {
      bool enabled = true;
      for (const forms::Control* c = &model_; c; c = c->Container()) enabled = enabled && c->Enabled();
      EnableWindow(handle_, enabled);
      break;
    }
    case Property::kVisible: {
      bool visible = true;
      for (const forms::Control* c = &model_; c; c = c->Container()) visible = visible && c->Visible();
      ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
      break;
    }
    case Property::kItems: ApplyItems(); break;
    case Property::kSelection: ApplySelection(); break;
    case Property::kTimer:
    case Property::kFocus: break;
  }
}

void ControlView::ApplyCaption() {
  if (model_.Kind() == ControlKind::kTextBox || model_.Kind() == ControlKind::kListBox) return;
  SetWindowTextW(handle_, Wide(model_.Caption()).c_str());
}

void ControlView::ApplyGeometry() {
  const POINT at = FormPosition(model_);
  int width = TwipsToPixels(model_.Width());
  int height = TwipsToPixels(model_.Height());
  const ControlKind kind = model_.Kind();
  if (kind == ControlKind::kCheckBox || kind == ControlKind::kOptionButton) {
    // The box and the whole caption: a caption a few pixels wider than the
    // box the form gives would be clipped. The control grows to the right
    // and downward, so it stays where the form put it.
    const SIZE caption = CaptionExtent(FormFont(), Wide(model_.Caption()));
    const int mark = GetSystemMetrics(SM_CXMENUCHECK);
    width = std::max(width, mark + 6 + int(caption.cx));
    height = std::max(height, std::max(mark, int(caption.cy)) + 2);
  }
  SetWindowPos(handle_, nullptr, TwipsToPixels(at.x), TwipsToPixels(at.y), width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void ControlView::ApplyText() {
  if (model_.Kind() != ControlKind::kTextBox) return;
  const std::wstring text = Wide(As<forms::TextBox>(model_).Text());
  // Equal text is left alone so typing keeps its caret where it is.
  if (WindowText(handle_) != text) SetWindowTextW(handle_, text.c_str());
}

void ControlView::ApplyValue() {
  if (model_.Kind() == ControlKind::kCheckBox) {
    const int v = As<forms::CheckBox>(model_).Value();
    SendMessageW(handle_, BM_SETCHECK, v == 1 ? BST_CHECKED : v == 2 ? BST_INDETERMINATE : BST_UNCHECKED, 0);
  } else if (model_.Kind() == ControlKind::kOptionButton) {
    SendMessageW(handle_, BM_SETCHECK, As<forms::OptionButton>(model_).Value() ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void ControlView::ApplyItems() {
  if (model_.Kind() != ControlKind::kListBox) return;
  const auto& model = As<forms::ListBox>(model_);
  SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(handle_, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < model.ListCount(); ++i)
    SendMessageW(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(model.List(i)).c_str()));
  SendMessageW(handle_, LB_SETHORIZONTALEXTENT, WPARAM(WidestItem(handle_, model) + 4), 0);
  SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(handle_, nullptr, TRUE);
  ApplySelection();
}

void ControlView::ApplySelection() {
  if (model_.Kind() != ControlKind::kListBox) return;
  const int index = As<forms::ListBox>(model_).ListIndex();
  // -1 clears the selection; the focus mark stays where it was.
  if (SendMessageW(handle_, LB_GETCURSEL, 0, 0) != index)
    SendMessageW(handle_, LB_SETCURSEL, WPARAM(index), 0);
}

void ControlView::ApplyTimer() {
  const auto& model = As<forms::Timer>(model_);
  // Any change restarts the count, as the platform's timer does.
  if (model.TimerEnabled() && model.Interval() > 0)
    SetTimer(form_, UINT_PTR(id_), UINT(model.Interval()), nullptr);
  else
    KillTimer(form_, UINT_PTR(id_));
}

void ControlView::StopTimer() {
  if (model_.Kind() == ControlKind::kTimer) KillTimer(form_, UINT_PTR(id_));
}

void ControlView::Resync(Property p) {
  Mirroring m(guard_);
  Apply(p);
}

void ControlView::OnTimer() {
  if (guard_.Active()) return;
  CallModel([&] { As<forms::Timer>(model_).Fire(); });
}

void ControlView::OnCommand(int code) {
  if (guard_.Active()) return;
  switch (model_.Kind()) {
    case ControlKind::kTextBox:
      if (code != EN_CHANGE) return;
      // Multi-line boxes keep the platform's CR LF line ends, as the model does.
      CallModel([&] { As<forms::TextBox>(model_).SetText(Narrow(WindowText(handle_))); });
      Resync(Property::kText);
      return;
    case ControlKind::kCheckBox:
      if (code != BN_CLICKED) return;
      CallModel([&] { As<forms::CheckBox>(model_).UserClick(); });
      Resync(Property::kValue);
      return;
    case ControlKind::kOptionButton:
      if (code != BN_CLICKED) return;
      // The button checked itself and cleared the others of its group; the
      // model clears those of its container and raises Click.
      CallModel([&] { As<forms::OptionButton>(model_).SetValue(true); });
      Resync(Property::kValue);
      return;
    case ControlKind::kListBox: {
      auto& model = As<forms::ListBox>(model_);
      if (code == LBN_SELCHANGE) {
        const int row = int(SendMessageW(handle_, LB_GETCURSEL, 0, 0));
        if (row >= 0 && row != model.ListIndex() && row < model.ListCount())
          CallModel([&] { model.SetListIndex(row); });
        Resync(Property::kSelection);
      } else if (code == LBN_DBLCLK && model.DblClick) {
        CallModel(model.DblClick);
      }
      return;
    }
    case ControlKind::kCommandButton:
      if (code == BN_CLICKED) CallModel([&] { As<forms::CommandButton>(model_).UserClick(); });
      return;
    default:
      return;
  }
}

}  // namespace qv::win32ui
