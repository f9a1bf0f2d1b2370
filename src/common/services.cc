#include "common/services.h"

#include "common/PrintModule.h"
#include "platform/regional_profile.h"
#include "runtime/convert.h"
#include "stayrix/untrapped.h"
#include "runtime/errors.h"

namespace qv {

Services::Services(platform::Platform& p, platform::Clock& c, forms::Ui& u)
    : platform(p),
      clock(c),
      ui(u),
      regional(platform::LoadRegionalSettings(p, &regional_problems)),
      kit(stayrix::KitServices{p, c, u, regional,
                               [this](forms::CommonDialog& dialog, const std::string& text, const std::string& title) {
                                 PrintString(*this, dialog, text, title, "", "");
                               }}),
      common(p, kit) {}

void Services::Warning(const std::string& text) { kit.Warning(text); }

std::string Services::FormatText(std::string_view text, std::string_view pattern) {
  return FormatDateText(text, pattern, regional, Year(Now()));
}

DateValue Services::CDate(std::string_view text, DateOrder order, int current_year) {
  // A text the date conversion reads is a date ("10.30" is half past ten,
  // not the number 10.3); only what it refuses may still be a number, such
  // as the "0" that stands for never.
  if (auto date = ParseDate(text, regional, current_year, order)) return *date;
  auto number = ParseNumber(text);
  if (!number) Raise(kErrTypeMismatch);
  if (!IsValidDate(*number)) Raise(kErrOverflow);
  return *number;
}

}  // namespace qv

namespace qv::stayrix {

void UntrappedError(Services& services, const RuntimeError& error) {
  UntrappedError(services.ui, services.platform.ExeBaseName(), error);
}

}  // namespace qv::stayrix
