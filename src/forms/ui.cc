/*
 * Supplies the default Ui services for front-ends that lack one. The open dialog acts as a cancel
 * and the print dialog declines. The printer raises kErrPrinter on every call, folder browsing
 * returns "", and the clipboard and SendKeys do nothing. FirstButton gives the default answer of
 * each button set.
 */
#include "forms/ui.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "runtime/errors.h"

namespace qv::forms {
namespace {

// Where there is no printer: every operation fails as a missing printer does.
class NoPrinter : public Printer {
 public:
  void SetFontSize(double) override { Raise(kErrPrinter); }
  double ScaleWidth() override { Raise(kErrPrinter); }
  double TextWidth(const std::string&) override { Raise(kErrPrinter); }
  void SetCurrentX(double) override { Raise(kErrPrinter); }
  void Print(const std::string&) override { Raise(kErrPrinter); }
  void EndDoc() override { Raise(kErrPrinter); }
};

}  // namespace

// For example, kYesNoCancel answers kYes; kOK and kOKCancel fall through to kOK.
MsgAnswer FirstButton(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::kAbortRetryIgnore: return MsgAnswer::kAbort;
    case MsgButtons::kYesNo:
    case MsgButtons::kYesNoCancel: return MsgAnswer::kYes;
    case MsgButtons::kRetryCancel: return MsgAnswer::kRetry;
    default: return MsgAnswer::kOK;
  }
}

void Ui::ShowOpen(CommonDialog& dialog, Form*) {
  // No dialog is shown, so FileName is left as it was; without CancelError the call returns
  // quietly.
  if (dialog.CancelError) throw RuntimeError(kErrCancelSelected, "Cancel was selected.");
}

void Ui::WaitForEvents(int max_ms) {
  DoEvents();
  // A negative bound is clamped to 0, so only DoEvents runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::max(max_ms, 0)));
}

bool Ui::ShowPrinter(CommonDialog&, Form*) { return false; }

Printer& Ui::GetPrinter() {
  // One function-local instance serves every caller and is created on the first call.
  static NoPrinter none;
  return none;
}

std::string Ui::BrowseForFolder(const std::string&, const std::string&, Form*) { return ""; }
void Ui::ClipboardClear() {}
void Ui::ClipboardSetText(const std::string&) {}
void Ui::SendKeys(const std::string&) {}

}  // namespace qv::forms
