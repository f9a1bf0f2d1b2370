// Any form as plain text, for a front-end without a screen: what a reader of
// the window would see, row by row from the top, each row left to right.
#pragma once

#include <string>

#include "forms/form.h"

namespace qv::headless {

// The caption, then one line per row of visible controls that show text:
// labels, text boxes, check boxes ("[x] " or "[ ] " before the caption),
// option buttons ("(o) " or "( ) "), frames, and list boxes and multi-line
// text boxes with one line per item or line of text. Controls whose tops lie
// within a small distance share a row (a label beside its field); a blank
// joins them where neither has one at the seam. Buttons and timers show no
// text of their own, and "&" accelerator marks are left out. Every line ends
// with "\n".
std::string FormText(const forms::Form& form);

// `caption` without its accelerator marks: "&&" stands for "&".
std::string WithoutAccelerators(const std::string& caption);

}  // namespace qv::headless
