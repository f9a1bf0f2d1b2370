#include "common/PrintModule.h"

#include <cmath>

#include "common/services.h"
#include "runtime/errors.h"
#include "stayrix/traced.h"

namespace qv {
namespace {

constexpr const char* kModule = "PRINT";
constexpr const char* kCRLF = "\r\n";

std::string_view OrMissing(const Text& t) { return t.absent() ? "<Missing>" : t.view(); }

}  // namespace

std::string IndentLines(CommonModule& common, const std::string& text, int16_t n) {
  std::string result;
  const std::string blanks(n > 0 ? static_cast<size_t>(n) : 0, ' ');
  int32_t start = -1;
  for (std::string item = common.ParseItem(text, start, kCRLF, "");
       item != kCRLF; item = common.ParseItem(text, start, kCRLF, ""))
    result.append(blanks).append(item).append(kCRLF);
  return result;
}

void PrintString(Services& s, forms::CommonDialog& CMDialog, std::string InString,
                 const Text& Title, const Text& Header, const Text& Footer) {
  const std::string args = stayrix::ArgText({{"CMDialog", "<CommonDialog>"},
                                             {"InString", InString},
                                             {"Title", OrMissing(Title)},
                                             {"Header", OrMissing(Header)},
                                             {"Footer", OrMissing(Footer)}});
  stayrix::Traced(s.kit, kModule, "SUB PRINTSTRING", args, [&] {
    // The printer's own handler, armed even while the kit is disabled (a
    // print from the error dialog): every failure ends in one message and
    // never reaches the kit.
    try {
      InString = IndentLines(s.common, InString, 5);
      CMDialog.CancelError = true;
      // A cancel is the user's choice, not a printer fault: nothing is
      // printed and nothing is reported.
      if (!s.ui.ShowPrinter(CMDialog, nullptr)) return;
      forms::Printer& printer = s.ui.GetPrinter();
      if (!Title.absent()) {
        const std::string title = Title.str();
        printer.SetFontSize(14);
        printer.SetCurrentX((std::round(printer.ScaleWidth()) - printer.TextWidth(title)) / 2);
        printer.Print(title);
      }
      if (!Header.absent()) {
        printer.SetFontSize(14);
        printer.SetCurrentX(0);
        printer.Print(Header.str());
      }
      printer.SetFontSize(12);
      printer.Print(InString);  // its last CR LF leaves one empty line
      if (!Footer.absent()) {
        printer.SetFontSize(12);
        printer.SetCurrentX(0);
        printer.Print(Footer.str());
      }
      printer.EndDoc();
    } catch (const RuntimeError& e) {
      s.ui.MsgBox(
          "There was an error attempting to print to your printer.  Some possible causes are the "
          "printer is:  1) off-line 2) out of paper 3) not plugged in or there's no printer "
          "hooked to computer.  You might also try resetting printer.  Error Number: " +
              std::to_string(e.number()),
          forms::MsgButtons::kOK, forms::MsgIcon::kExclamation, "Printer Error");
    }
  });
}

}  // namespace qv
