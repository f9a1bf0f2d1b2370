#include "schedule/schedule_file.h"

#include <cstdio>

namespace qv {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Mode(int mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode) & 07777u);
  return text;
}

}  // namespace

std::string UnusableScheduleText(const std::string& file, const platform::FileCheck& check) {
  if (check.unusable.empty()) return "";
  return "The schedule file " + Quoted(file) + " " + check.unusable;
}

std::string OpenScheduleText(const std::string& file, const platform::FileCheck& check) {
  if (check.open_to_others.empty()) return "";
  const std::string fix = "chmod go-w " + Quoted(check.open_to_others);
  if (check.open_to_others == file)
    return "Other users can change the schedule file " + Quoted(file) + " (mode " +
           Mode(check.open_mode) + "), and with it the commands it runs: " + fix;
  return "Other users can replace the schedule file " + Quoted(file) + " through its folder " +
         Quoted(check.open_to_others) + " (mode " + Mode(check.open_mode) +
         "), and with it the commands it runs: " + fix;
}

}  // namespace qv
