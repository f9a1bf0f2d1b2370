// The Qt implementation of the user-interface services, and the entry points
// the application and visual checks use to put form models on screen.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "forms/ui.h"

namespace qv::qt {

class QtUi final : public forms::Ui {
 public:
  // QMessageBox with exactly `title` and `text` (line breaks made "\n").
  // Esc or the close box answer OK for OK alone, Cancel where there is a
  // Cancel button and No for Yes/No; Abort/Retry/Ignore cannot be escaped.
  forms::MsgAnswer MsgBox(const std::string& text, forms::MsgButtons buttons, forms::MsgIcon icon,
                          const std::string& title) override;
  // Renders `form` as a modal dialog centred over the active window (unless
  // the form placed itself) and runs an event loop until it unloads; the
  // widgets are destroyed on return, and the window it opened over gets the
  // focus back. A form that is already unloaded returns at once.
  void ShowModal(forms::Form& form) override;
  void SetMousePointer(forms::MousePointer pointer) override;
  void DoEvents() override;
  // Blocks in Qt's event dispatcher until an event arrives, with a guard
  // timer that ends the wait after `max_ms`.
  void WaitForEvents(int max_ms) override;
  // Disables the visible top-level windows that are enabled, and enables
  // again those it disabled.
  void EnableForms(bool enabled) override;

  // Qt's file and folder dialogs (qt_dialogs.cc).
  void ShowOpen(forms::CommonDialog& dialog, forms::Form* owner) override;
  std::string BrowseForFolder(const std::string& default_folder, const std::string& prompt,
                              forms::Form* owner) override;
  // Qt's print dialog, printer and clipboard (qt_printer.cc).
  bool ShowPrinter(forms::CommonDialog& dialog, forms::Form* owner) override;
  forms::Printer& GetPrinter() override;
  void ClipboardClear() override;
  void ClipboardSetText(const std::string& text) override;
  // QApplication::beep, the primary screen, and the end of the process
  // (qt_printer.cc).
  void Beep() override;
  std::optional<forms::ScreenInfo> Screen() override;
  void EndProgram() override;

 private:
  bool overriding_cursor_ = false;
  std::vector<QPointer<QWidget>> disabled_;
};

// Shows `form` as the main, resizable window and runs the event loop until
// the form unloads. Returns 0.
int RunMainWindow(forms::Form& form);

// Saves the rendered window of `form` as a PNG. False when the form is not
// rendered or the file cannot be written.
bool SaveScreenshot(forms::Form& form, const QString& path);

// Converts "\r\n" and a lone "\r" to "\n".
QString NormaliseLineBreaks(const std::string& text);

}  // namespace qv::qt
