// Text that may be absent as well as empty.
//
// The system's procedures distinguish a missing text (a null pointer at the
// platform's C interfaces) from the empty text "": a profile write with an
// absent key removes a whole section, one with an empty value keeps the key.
// Text is bytes in the system's narrow encoding and is never transcoded.
//
// A Text refers to characters owned by the caller, like std::string_view: it
// is for parameters (a temporary string lives as long as the call) and must
// never be stored.
#pragma once

#include <string>
#include <string_view>

namespace qv {

class Text {
 public:
  // The empty text "".
  constexpr Text() = default;
  Text(const std::string& s) : value_(s) {}                    // NOLINT: implicit on purpose
  constexpr Text(std::string_view s) : value_(s) {}            // NOLINT
  constexpr Text(const char* s) : value_(s ? s : ""), present_(s != nullptr) {}  // NOLINT

  // The absent text; reads as "" wherever a value is needed.
  static constexpr Text Absent() {
    Text t;
    t.present_ = false;
    return t;
  }

  constexpr bool absent() const { return !present_; }
  constexpr std::string_view view() const { return value_; }
  std::string str() const { return std::string(value_); }

  constexpr bool operator==(const Text& o) const {
    return present_ == o.present_ && value_ == o.value_;
  }

 private:
  std::string_view value_;
  bool present_ = true;
};

}  // namespace qv
