// PrintModule: prints a block of text with an optional title, header and
// footer on the printer the user picks.
#pragma once

#include <cstdint>
#include <string>

#include "common/CommonModule.h"
#include "forms/common_dialog.h"
#include "runtime/text.h"

namespace qv {

class Services;

// Every line of `text` (lines end with CR LF) preceded by `n` blanks and
// ended with CR LF, the last one included. Lines after the first lose their
// own leading blanks first; "" gives "". No trace frame of its own.
std::string IndentLines(CommonModule& common, const std::string& text, int16_t n);

// Shows the print dialog of `CMDialog`, then prints `Title` centred at 14
// points, `Header` at 14 points, `InString` indented by five blanks at 12
// points followed by an empty line, and `Footer` at 12 points; an absent
// title, header or footer prints nothing, not even an empty line. A cancel
// in the dialog prints nothing. Any failure shows the "Printer Error" message
// with the error number and returns normally: no error reaches the caller or
// the error kit.
void PrintString(Services& s, forms::CommonDialog& CMDialog, std::string InString,
                 const Text& Title = Text::Absent(), const Text& Header = Text::Absent(),
                 const Text& Footer = Text::Absent());

}  // namespace qv
