/*
 * Implements message boxes, modal forms, the mouse pointer, form enabling and event pumping for
 * the native front-end, along with its shared message loop. Dispatch sends each message through
 * the dialog manager of the form that holds its window. DoEvents calls Dispatch directly, and
 * ShowModal and RunMainWindow reach it through PumpOne, so keyboard navigation behaves the same in
 * each of these loops. ShowModal and RunMainWindow pump until the model unloads or WM_QUIT
 * arrives, and WM_QUIT is posted again so enclosing loops stop as well. EnableForms(false) records
 * the windows it disables, and EnableForms(true) re-enables only those.
 */
#include "win32ui/win32_ui.h"

#include "win32ui/win32_units.h"

#include <optional>

#include "win32ui/win32_form.h"
#include "win32ui/win32_loop.h"

namespace qv::win32ui {

using forms::MsgAnswer;
using forms::MsgButtons;
using forms::MsgIcon;

namespace {

// kNone and any unlisted value add no icon flag, so the box shows no icon.
UINT IconFlag(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::kCritical: return MB_ICONHAND;
    case MsgIcon::kQuestion: return MB_ICONQUESTION;
    case MsgIcon::kExclamation: return MB_ICONEXCLAMATION;
    case MsgIcon::kInformation: return MB_ICONASTERISK;
    case MsgIcon::kNone: break;
  }
  return 0;
}

// What a box that could not be shown answers: what Esc would, so nothing
// goes ahead that nobody confirmed.
MsgAnswer Unanswered(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::kOK: return MsgAnswer::kOK;
    case MsgButtons::kYesNo: return MsgAnswer::kNo;
    case MsgButtons::kAbortRetryIgnore: return MsgAnswer::kAbort;
    default: return MsgAnswer::kCancel;
  }
}

}  // namespace

void Dispatch(MSG& message) {
  if (Win32Form* form = Win32Form::FromWindow(message.hwnd)) {
    if (IsDialogMessageW(form->Window(), &message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

bool PumpOne() {
  MSG message;
  const BOOL got = GetMessageW(&message, nullptr, 0, 0);
  // GetMessageW returns 0 for WM_QUIT and -1 on failure, and a failure quits with exit code 1.
  if (got == 0 || got == -1) {
    // The loops outside end too.
    PostQuitMessage(got == 0 ? int(message.wParam) : 1);
    return false;
  }
  Dispatch(message);
  return true;
}

MsgAnswer Win32Ui::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                          const std::string& title) {
  HWND owner = OwnerWindow();
  // The button sets and answer numbers of the model are the platform's own.
  UINT flags = UINT(buttons) | IconFlag(icon) | MB_SETFOREGROUND;
  // Without a window to own it, the box still keeps every form of the
  // program from taking input while it is up.
  if (!owner) flags |= MB_TASKMODAL;
  const int answer = MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), flags);
  // An answer outside the model's range, such as 0 when the box could not be created, falls back
  // to the answer Esc would give.
  if (answer < int(MsgAnswer::kOK) || answer > int(MsgAnswer::kNo)) return Unanswered(buttons);
  return MsgAnswer(answer);
}

void Win32Ui::ShowModal(forms::Form& form) {
  if (form.Unloaded()) return;
  // The rendering lives only for this loop, and its destructor enables the owner again.
  Win32Form rendered(form, /*modal=*/true, OwnerWindow());
  rendered.Show();
  while (!form.Unloaded())
    if (!PumpOne()) break;
}

void Win32Ui::SetMousePointer(forms::MousePointer pointer) {
  switch (pointer) {
    case forms::MousePointer::kDefault: SetPointerOverride(nullptr); break;
    case forms::MousePointer::kArrowHourglass:
      SetPointerOverride(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_APPSTARTING)));
      break;
    case forms::MousePointer::kHourglass:
      SetPointerOverride(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
      break;
  }
}

void Win32Ui::EnableForms(bool enabled) {
  if (enabled) {
    // Windows destroyed since they were disabled are skipped.
    for (void* window : disabled_)
      if (IsWindow(static_cast<HWND>(window))) EnableWindow(static_cast<HWND>(window), TRUE);
    disabled_.clear();
    return;
  }
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM list) -> BOOL {
        // Only windows that are visible and enabled are disabled and recorded, so windows that
        // were already disabled stay disabled when forms are enabled again.
        if (IsWindowVisible(window) && IsWindowEnabled(window)) {
          EnableWindow(window, FALSE);
          reinterpret_cast<std::vector<void*>*>(list)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&disabled_));
}

void Win32Ui::DoEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // The quit is posted again so the loop outside sees it, and nothing after it is dispatched
    // here.
    if (message.message == WM_QUIT) {
      PostQuitMessage(int(message.wParam));
      return;
    }
    Dispatch(message);
  }
}

void Win32Ui::WaitForEvents(int max_ms) {
  DoEvents();
  // Waits up to max_ms for input, and zero or a negative value does not block; MWMO_INPUTAVAILABLE
  // also returns at once for input already queued.
  MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(max_ms > 0 ? max_ms : 0), QS_ALLINPUT,
                              MWMO_INPUTAVAILABLE);
  DoEvents();
}

int RunMainWindow(forms::Form& form) {
  if (form.Unloaded()) return 0;
  Win32Form rendered(form, /*modal=*/false);
  rendered.Show();
  while (!form.Unloaded())
    if (!PumpOne()) break;
  return 0;
}

std::string ProgramName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A truncated path returns the full buffer size, so the buffer doubles until the path fits: n
    // == 260 with a size of 260 grows it to 520.
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // "C:\bin\app.exe" yields "app", and a name with no dot is kept whole.
  if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos) name.resize(dot);
  return Narrow(name);
}

}  // namespace qv::win32ui
