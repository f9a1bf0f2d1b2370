// The native Windows implementation of the user-interface services, and the
// entry point that puts the main window on screen. Includes no Windows
// header, so the program's main can use it like any other front-end.
#pragma once

#include <string>
#include <vector>

#include "forms/ui.h"

namespace qv::win32ui {

class Win32Ui : public forms::Ui {
 public:
  // The platform's message box over the active window. Its answer numbers
  // are the model's.
  forms::MsgAnswer MsgBox(const std::string& text, forms::MsgButtons buttons, forms::MsgIcon icon,
                          const std::string& title) override;
  // Renders `form` as a modal dialog over the active window (its owner,
  // disabled meanwhile), runs a message loop until it unloads and destroys
  // the window; the owner gets the focus back. A form that is already
  // unloaded returns at once.
  void ShowModal(forms::Form& form) override;
  // The hourglass over every form while set.
  void SetMousePointer(forms::MousePointer pointer) override;
  void DoEvents() override;
  // Sleeps in MsgWaitForMultipleObjects until a message arrives or
  // `max_ms` has passed.
  void WaitForEvents(int max_ms) override;

  // The platform's open-file and folder dialogs (win32_dialogs.cc).
  void ShowOpen(forms::CommonDialog& dialog, forms::Form* owner) override;
  std::string BrowseForFolder(const std::string& default_folder, const std::string& prompt,
                              forms::Form* owner) override;
  // The print dialog, the printer, the clipboard, the error sound, the
  // screen and the end of the process (win32_printer.cc). ShowPrinter is
  // false when the user cancels and raises 482 when the dialog fails (no
  // printer installed, a printer it cannot use).
  bool ShowPrinter(forms::CommonDialog& dialog, forms::Form* owner) override;
  forms::Printer& GetPrinter() override;
  void ClipboardClear() override;
  void ClipboardSetText(const std::string& text) override;
  void Beep() override;
  std::optional<forms::ScreenInfo> Screen() override;
  void EndProgram() override;
  // Disables the visible, enabled top-level windows of this thread, and
  // enables again only those.
  void EnableForms(bool enabled) override;

 private:
  std::vector<void*> disabled_;  // the windows it disabled (HWND)
};

// Shows `form` as the main, resizable window and runs the message loop
// until the form unloads or the program is asked to quit. Returns 0.
int RunMainWindow(forms::Form& form);

// The executable's name without folder and extension, the title of the
// runtime's own messages.
std::string ProgramName();

}  // namespace qv::win32ui
