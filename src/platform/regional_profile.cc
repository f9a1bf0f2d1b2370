#include "platform/regional_profile.h"

#include <string>
#include <string_view>

namespace qv::platform {
namespace {

constexpr size_t kBuffer = 256;
// Stands for "key missing": no real setting holds a NUL character.
const std::string kMissing(1, '\0');

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// Whether `picture` is a date or time picture made of the letters in
// `allowed`, quoted text and punctuation, holding every letter of `needed`
// (a day counts as "d" or "dd" only: "ddd" and "dddd" name the weekday).
// Digits, other letters, control characters or an unclosed quote make
// dates print as nonsense and read back as nothing.
bool IsPicture(std::string_view picture, std::string_view allowed, std::string_view needed) {
  std::string found;
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {
      const size_t close = picture.find('\'', i + 1);
      if (close == std::string_view::npos) return false;
      i = close + 1;
      continue;
    }
    if (IsDigit(c) || IsControl(c)) return false;
    if (!IsLetter(c)) {
      ++i;
      continue;
    }
    if (allowed.find(c) == std::string_view::npos) return false;
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    if (!(c == 'd' && run > 2)) found += c;
    i += run;
  }
  for (char c : needed)
    if (found.find(c) == std::string::npos && !(c == 'h' && found.find('H') != std::string::npos))
      return false;
  return true;
}

// Text that stands between or beside numbers: no digits, no control
// characters, and for separators no letters, which a date's month names
// would be read into.
bool IsMark(std::string_view text, size_t least, size_t most, bool letters) {
  if (text.size() < least || text.size() > most) return false;
  for (char c : text)
    if (IsDigit(c) || IsControl(c) || (!letters && IsLetter(c))) return false;
  return true;
}

struct Reader {
  Platform& platform;
  std::vector<std::string>* problems;
  std::string file;

  // The value of `key` when present and `valid` says yes; a present value it
  // refuses is a problem, and the default stays.
  template <typename Valid>
  bool Read(const char* key, std::string* out, Valid valid, const char* what) {
    std::string v = platform.GetProfileString("intl", key, kMissing, kBuffer);
    if (v == kMissing) return false;
    if (!valid(v)) {
      if (problems)
        problems->push_back(file + " [intl] " + key + " \"" + v + "\" " + what + "; \"" + *out +
                            "\" is used");
      return false;
    }
    *out = v;
    return true;
  }
};

}  // namespace

RegionalSettings LoadRegionalSettings(Platform& platform, std::vector<std::string>* problems) {
  RegionalSettings rs = platform.UserRegionalSettings();
  Reader r{platform, problems, platform.WindowsDirectory() + kPathSeparator + "win.ini"};
  auto date = [](std::string_view v) { return IsPicture(v, "dMyg", "dMy"); };
  auto time = [](std::string_view v) { return IsPicture(v, "hHmst", "hm"); };
  auto designator = [](std::string_view v) { return IsMark(v, 0, 15, true); };
  auto separator = [](std::string_view v) { return IsMark(v, 1, 3, false); };
  const char* const kNotDate = "is not a date picture with a day, a month and a year";
  const char* const kNotMark = "is not one to three characters without digits or letters";
  r.Read("sShortDate", &rs.short_date, date, kNotDate);
  r.Read("sLongDate", &rs.long_date, date, kNotDate);
  r.Read("s1159", &rs.am, designator, "is not a text of at most 15 characters without digits");
  r.Read("s2359", &rs.pm, designator, "is not a text of at most 15 characters without digits");
  r.Read("sDate", &rs.date_separator, separator, kNotMark);
  r.Read("sTime", &rs.time_separator, separator, kNotMark);
  r.Read("sThousand", &rs.thousands_separator,
         [](std::string_view v) { return IsMark(v, 0, 3, false); },
         "is not at most three characters without digits or letters");
  r.Read("sDecimal", &rs.decimal_separator,
         [&](std::string_view v) { return IsMark(v, 1, 3, false) && v != rs.thousands_separator; },
         "is not one to three characters without digits or letters, other than sThousand");
  if (!r.Read("sTimeFormat", &rs.time_format, time, "is not a time picture with an hour and minutes")) {
    // Older profiles describe the time format by its parts.
    std::string i_time = "0", i_tlzero = "0";
    auto flag = [](std::string_view v) { return v == "0" || v == "1"; };
    bool has_time = r.Read("iTime", &i_time, flag, "is not 0 or 1");
    bool has_zero = r.Read("iTLZero", &i_tlzero, flag, "is not 0 or 1");
    if (has_time || has_zero) {
      bool h24 = i_time == "1";
      std::string hour = h24 ? "H" : "h";
      if (i_tlzero == "1") hour += hour;
      rs.time_format = hour + rs.time_separator + "mm" + rs.time_separator + "ss" + (h24 ? "" : " tt");
    }
  }
  return rs;
}

}  // namespace qv::platform
