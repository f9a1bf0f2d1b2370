// The user-interface services that logic asks for: message boxes, modal
// forms, the mouse pointer and letting pending events run. The Qt front-end,
// the headless front-end and the tests' scripted Ui implement it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "forms/common_dialog.h"
#include "forms/form.h"

namespace qv::forms {

enum class MsgButtons { kOK, kOKCancel, kAbortRetryIgnore, kYesNoCancel, kYesNo, kRetryCancel };
enum class MsgIcon { kNone, kCritical, kQuestion, kExclamation, kInformation };
// The platform's answer numbers.
enum class MsgAnswer { kOK = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };
// The answer of a box's first button, which is the default: what a box
// answers where nobody can choose (headless, command-line tools).
MsgAnswer FirstButton(MsgButtons buttons);

enum class MousePointer { kDefault, kArrowHourglass, kHourglass };

// The printer as the printing code drives it: positions in twips, font sizes
// in points, one line per Print. Failures raise run-time error 482.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void SetFontSize(double points) = 0;
  // The printable width of the page, in twips.
  virtual double ScaleWidth() = 0;
  // The width of `text` in the current font, in twips.
  virtual double TextWidth(const std::string& text) = 0;
  // Where the next Print starts on its line, in twips.
  virtual void SetCurrentX(double twips) = 0;
  // Prints `text` (CR LF inside starts new lines) and ends the line.
  virtual void Print(const std::string& text) = 0;
  // Ends the document and sends it to the printer.
  virtual void EndDoc() = 0;
};

// The screen the forms are shown on.
struct ScreenInfo {
  int width = 0, height = 0;  // pixels
  int twips_per_pixel_x = 15, twips_per_pixel_y = 15;
  int64_t colours = 0;  // 2 to the power of the colour depth
};

class Ui {
 public:
  virtual ~Ui() = default;

  // Shows a modal message box and returns the button chosen.
  virtual MsgAnswer MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                           const std::string& title) = 0;
  // Shows `form` modally over the current window; returns when it unloads.
  virtual void ShowModal(Form& form) = 0;
  virtual void SetMousePointer(MousePointer pointer) = 0;
  // Lets pending window events (timers, clicks) run, then returns.
  virtual void DoEvents() = 0;
  // Lets pending events run, then blocks until more arrive or `max_ms`
  // milliseconds have passed, whichever is first. For loops that wait on
  // something only an event can change (the error dialog's answer): calling
  // DoEvents in such a loop keeps a processor core busy for as long as the
  // wait lasts. The default, for front-ends that cannot block on their
  // events, runs DoEvents and sleeps the whole bound.
  virtual void WaitForEvents(int max_ms);

  // The file-open dialog of `dialog` over `owner`: sets dialog.FileName when
  // the user confirms; a cancel keeps it (and raises 32755 with CancelError).
  // Where no dialog can be shown it behaves as a cancel.
  virtual void ShowOpen(CommonDialog& dialog, Form* owner);
  // The print dialog: true when the user confirms. Where none can be shown
  // it answers false.
  virtual bool ShowPrinter(CommonDialog& dialog, Form* owner);
  // The printer chosen last (or the default one). Where there is none every
  // operation raises 482.
  virtual Printer& GetPrinter();
  // The folder-browse dialog over `owner`, opening with `default_folder`
  // selected (when it exists) and showing `prompt` (none when empty). The
  // chosen folder's full path, or "" when the user cancels.
  virtual std::string BrowseForFolder(const std::string& default_folder, const std::string& prompt,
                                      Form* owner);
  // The clipboard. Where there is none, nothing happens.
  virtual void ClipboardClear();
  virtual void ClipboardSetText(const std::string& text);
  // Sends keystrokes (the platform's key-sequence notation) to the active window.
  virtual void SendKeys(const std::string& keys);
  // Disables every visible form of the program (false), or enables again
  // the forms it disabled (true): while the trace monitor holds the
  // program, the user cannot start anything in it. Where a front-end cannot,
  // nothing happens.
  virtual void EnableForms(bool enabled) { (void)enabled; }
  // The system's error sound. Where there is none, nothing happens.
  virtual void Beep() {}
  // The screen, or nothing where there is none.
  virtual std::optional<ScreenInfo> Screen() { return std::nullopt; }
  // Ends the program at once: no further procedure runs (the error dialog's
  // End Program). The front-ends end the process; the default returns, so
  // tests can watch the request.
  virtual void EndProgram() {}
};

}  // namespace qv::forms
