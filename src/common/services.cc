#include "common/services.h"

#include "platform/regional_profile.h"
#include "runtime/convert.h"
#include "runtime/errors.h"

namespace qv {

Services::Services(platform::Platform& p, platform::Clock& c, forms::Ui& u)
    : platform(p),
      clock(c),
      ui(u),
      regional(platform::LoadRegionalSettings(p)),
      common(p, kit),
      numbers(p) {
  kit.Attach(this);
}

std::string Services::FormatText(std::string_view text, std::string_view pattern) {
  return FormatDateText(text, pattern, regional, Year(Now()));
}

DateValue Services::CDate(std::string_view text, DateOrder order) {
  if (auto number = ParseNumber(text)) {
    if (!IsValidDate(*number)) Raise(kErrOverflow);
    return *number;
  }
  return qv::CDate(text, regional, Year(Now()), order);
}

}  // namespace qv
