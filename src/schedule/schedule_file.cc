/*
 * Builds the messages the scheduler and qvschedctl print about the schedule file as a whole, each
 * from one platform::FileCheck of that file. Every function returns "" when its finding does not
 * apply, so callers can test the text and print it as it is. OpenScheduleText picks its wording in
 * three tiers: another owner of the file, folder or link; accounts named by an access list, with
 * an icacls fix; or else the permission mode, with a chmod fix.
 */
#include "schedule/schedule_file.h"

#include <cstdio>

namespace qv {
namespace {

// Wraps the text in double quotes as it is; quotes inside it are not escaped.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Four octal digits of the permission and special bits only, the file type bits cut away: a mode
// of 0100666 prints as "0666".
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
  const std::string& at = check.open_to_others;
  // " as USER" when the running user is known; it ends the sentence about whose rights the
  // commands would run with.
  const std::string as = check.user.empty() ? "" : " as " + check.user;
  // Through a link, the message names where it leads: the fix is made there.
  const std::string subject = "the schedule file " + Quoted(file) +
                              (check.target.empty() ? "" : " (a link to " + Quoted(check.target) + ")");
  std::string text;
  if (!check.other_owner.empty()) {
    const std::string who = check.other_owner;
    // open_part says which of the three the owner holds: the file itself, a folder on its path, or
    // a symbolic link on it.
    switch (check.open_part) {
      case platform::OpenPart::kFile:
        text = subject + " belongs to " + who + ", who can change the commands it runs" + as + ": " +
               (check.user.empty() ? "" : "chown " + check.user + " " + Quoted(at) + ", or ") +
               "copy it to a folder of your own and use the copy";
        break;
      case platform::OpenPart::kFolder:
        text = subject + " lies in the folder " + Quoted(at) + " of " + who +
               ", who can replace it and with it the commands it runs" + as +
               ": move it to a folder of your own";
        break;
      case platform::OpenPart::kLink:
        // When `at` is the file itself, the file is the link; otherwise the link lies somewhere on
        // its path.
        text = subject + (at == file ? " is a symbolic link" : " leads through the link " + Quoted(at)) +
               " of " + who + ", who can point it at another file and with it choose the commands it runs" +
               as + ": use a link or a file of your own";
        break;
    }
    // The subject starts with a lowercase "the" so it can sit mid-sentence elsewhere; here it
    // opens the message.
    text[0] = 'T';
    return text;
  }
  if (!check.open_to.empty()) {
    // Named by security identifier, the fix holds in every language of the
    // system; the accounts' inherited entries become the file's own first.
    std::string who, fix = "icacls " + Quoted(at) + " /inheritance:d /remove:g";
    for (const platform::FileCheck::Account& account : check.open_to) {
      who += (who.empty() ? "" : ", ") + account.name;
      // The leading "*" makes icacls read the value as a security identifier rather than an
      // account name.
      fix += " *" + account.sid;
    }
    if (check.open_part == platform::OpenPart::kFile)
      return "Other users (" + who + ") can change " + subject + ", and with it the commands it runs: " + fix;
    return "Other users (" + who + ") can replace " + subject + " through its folder " + Quoted(at) +
           ", and with it the commands it runs: " + fix;
  }
  const std::string fix = "chmod go-w " + Quoted(at);
  if (check.open_part == platform::OpenPart::kFile)
    text = "Other users can change " + subject + " (mode " + Mode(check.open_mode) +
           "), and with it the commands it runs: " + fix;
  else
    text = "Other users can replace " + subject + " through its folder " + Quoted(at) + " (mode " +
           Mode(check.open_mode) + "), and with it the commands it runs: " + fix;
  return text;
}

std::string UnwritableScheduleText(const std::string& file, const platform::FileCheck& check) {
  // A missing file is created on the first write, and an unusable one is already reported by
  // UnusableScheduleText, so only an existing, usable, read-only file gets this text.
  if (!check.exists || !check.unusable.empty() || check.writable) return "";
  // Through a link the chmod must reach the file the link leads to.
  const std::string at = check.target.empty() ? file : check.target;
  return "The schedule file " + Quoted(file) + " cannot be written" +
         (check.user.empty() ? "" : " by " + check.user) +
         ": no start of an event can be recorded (error 70 at the first): chmod u+w " + Quoted(at) +
         ", or move it to a folder of your own";
}

}  // namespace qv
