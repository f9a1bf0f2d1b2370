// The services every module of one run shares: the platform, the clock, the
// user interface, the regional settings, the error kit and the common
// helpers. Tests build one per case, so no state leaks from one to the next.
// The kit is given what it uses of these when it is made; it never reaches
// back here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/CommonModule.h"
#include "forms/ui.h"
#include "platform/platform.h"
#include "runtime/date.h"
#include "runtime/errors.h"
#include "runtime/regional.h"
#include "stayrix/kit.h"

namespace qv {

class Services {
 public:
  // Reads the regional settings from the Windows profile.
  Services(platform::Platform& platform, platform::Clock& clock, forms::Ui& ui);
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  platform::Platform& platform;
  platform::Clock& clock;
  forms::Ui& ui;
  // The [intl] values of the Windows profile that could not be used, each
  // replaced by its default (see platform::LoadRegionalSettings).
  std::vector<std::string> regional_problems;
  RegionalSettings regional;
  stayrix::Kit kit;
  CommonModule common;

  // Tells the user something that needs no answer: something we cannot use,
  // or something used as the file does not quite say. A box titled with the
  // program's name (headless: one line on standard error).
  void Warning(const std::string& text);

  DateValue Now() { return clock.Now(); }
  // The default text form of a date value (short date and long time).
  std::string DateText(DateValue d) const { return DateToText(d, regional); }
  // A date value formatted with a named format or pattern.
  std::string Format(DateValue d, std::string_view pattern) const {
    return FormatDate(d, pattern, regional);
  }
  // Format applied to a stored text: the text unchanged when it is no date.
  std::string FormatText(std::string_view text, std::string_view pattern);
  // A stored text converted to a date value as the language converts text
  // to dates: the general conversion first, and a text it refuses that is a
  // plain number is the date value itself ("0" is never). Raises 13 when
  // the text is neither.
  DateValue CDate(std::string_view text, DateOrder order = DateOrder::kSettings) {
    return CDate(text, order, Year(Now()));
  }
  // The same with the year a date without one takes, for callers that
  // convert many values at one moment.
  DateValue CDate(std::string_view text, DateOrder order, int current_year);
};

}  // namespace qv

namespace qv::stayrix {

// The program's last resort (see stayrix/untrapped.h) through the run's Ui,
// titled with the executable's name.
[[noreturn]] void UntrappedError(Services& services, const RuntimeError& error);

}  // namespace qv::stayrix
