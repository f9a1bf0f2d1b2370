// Fuzzes the number conversions. For any text: CInt and CLng either raise
// (Type mismatch exactly when the text is no number, Overflow when the
// rounded value leaves the range) or return the number rounded half to even;
// Val of a text that is wholly a number is that number; and the plain form
// Str writes reads back, through Val and the whole-text conversion alike.
// The first eight bytes are also taken as a raw double, so infinities, NaNs
// and subnormals reach the rounding and the printing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/convert.h"
#include "runtime/errors.h"

namespace {

// What a conversion did: the value, or the error it raised.
struct Outcome {
  std::optional<int64_t> value;
  int error = 0;
};

template <typename F>
Outcome Try(F convert) {
  try {
    return {static_cast<int64_t>(convert()), 0};
  } catch (const qv::RuntimeError& e) {
    return {std::nullopt, e.number()};
  }
}

// The rounding contract of CInt and CLng for a value `v` and a range.
void CheckRounding(double v, const Outcome& got, double lo, double hi) {
  if (!got.value) {
    if (got.error != qv::kErrOverflow) __builtin_trap();
    // Overflow only for what cannot round into the range.
    if (std::isfinite(v) && v > lo - 0.5 && v < hi + 0.5) __builtin_trap();
    return;
  }
  const double r = static_cast<double>(*got.value);
  if (r < lo || r > hi || !std::isfinite(v)) __builtin_trap();
  const double off = std::fabs(r - v);
  if (off > 0.5) __builtin_trap();
  if (off == 0.5 && std::fmod(r, 2.0) != 0) __builtin_trap();  // halves go to the even neighbour
}

void CheckNumber(double v) {
  CheckRounding(v, Try([&] { return qv::CInt(v); }), -32768.0, 32767.0);
  CheckRounding(v, Try([&] { return qv::CLng(v); }), -2147483648.0, 2147483647.0);
  if (std::isnan(v)) return;

  // The plain form: a leading blank for values >= 0, a minus sign otherwise,
  // never a zero in front of the decimal point.
  const std::string shown = qv::Str(v);
  if (shown.empty() || (shown[0] == ' ') != (v >= 0) || (v < 0 && shown[0] != '-')) __builtin_trap();
  if (shown.compare(1, 2, "0.") == 0) __builtin_trap();
  if (!std::isfinite(v)) return;
  // The largest doubles print (15 digits) above the largest double; what
  // reads back from them is no number. Everything else reads back to 15
  // significant digits, and prints the same again.
  if (std::fabs(v) >= 1.79769313486231e308) return;
  const double read = qv::Val(shown);
  const std::optional<double> whole = qv::ParseNumber(shown);
  if (!whole || *whole != read) __builtin_trap();
  if (std::fabs(read - v) > std::fabs(v) * 1e-14) __builtin_trap();
  if (qv::Str(read) != shown) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<double> number = qv::ParseNumber(text);

  const Outcome i16 = Try([&] { return qv::CInt(text); });
  const Outcome i32 = Try([&] { return qv::CLng(text); });
  if (!number) {
    if (i16.error != qv::kErrTypeMismatch || i32.error != qv::kErrTypeMismatch) __builtin_trap();
  } else {
    CheckRounding(*number, i16, -32768.0, 32767.0);
    CheckRounding(*number, i32, -2147483648.0, 2147483647.0);
  }

  // Val skips blanks, tabs and line feeds anywhere and reads the leading
  // number; a text that is wholly a number therefore reads as that number.
  const double val = qv::Val(text);
  if (!std::isfinite(val)) __builtin_trap();
  if (number && std::isfinite(*number) && val != *number) __builtin_trap();
  CheckNumber(val);

  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    CheckNumber(raw);
  }
  return 0;
}
