/*
 * Builds, writes and removes the XDG autostart entry that starts the running program at login.
 * AutostartEntry composes the text, passing each Exec argument through DesktopExecArgument and
 * then EscapeValue. SetAutostart writes that text through `platform` at AutostartFile's path, or
 * removes the file. AutostartIsOn only checks that something other than a folder stands there.
 */
#include "platform/posix/autostart.h"

#include "runtime/errors.h"

namespace qv::platform::posix {
namespace {

constexpr char kSep = kPathSeparator;

// The escapes of a desktop entry's string values: a backslash, and the
// control characters a value cannot hold as they are.
std::string EscapeValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string AutostartFile(Platform& platform) {
  return platform.ConfigDirectory() + kSep + "autostart" + kSep + "qvsched.desktop";
}

std::string DesktopExecArgument(std::string_view arg) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument is quoted too, so it still stays one argument ("").
  const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    // Inside quotes only these four characters take a backslash.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    // "%" starts a field code the launcher would replace.
    if (c == '%') out += '%';
  }
  if (quote) out += '"';
  // The quoting is escaped again for the key's value. Example: a b\c needs quotes for its blank,
  // so it becomes "a b\\c", and EscapeValue doubles each backslash into "a b\\\\c".
  return EscapeValue(out);
}

std::string AutostartEntry(std::string_view program, const std::optional<std::string>& schedule) {
  std::string exec = DesktopExecArgument(program);
  if (schedule) exec += " --schedule " + DesktopExecArgument(*schedule);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quorvex Scheduler\n"
         "Comment=Starts scheduled Quorvex Missions at their time\n"
         // A session skips the entry once the program is gone (uninstalled).
         "TryExec=" + EscapeValue(program) + "\n"
         "Exec=" + exec + "\n"
         "Icon=qvsched\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

AutostartOutcome SetAutostart(Platform& platform, bool on, const std::optional<std::string>& schedule) {
  const std::string file = AutostartFile(platform);
  // The autostart folder: everything before the last separator.
  const std::string folder = file.substr(0, file.find_last_of(kSep));
  if (!on) {
    const int error = platform.RemoveFile(file);
    // A missing entry already means off, so it counts as success.
    if (error == kErrFileNotFound) return {true, "Autostart was already off: there is no " + file + "."};
    if (error) return {false, "cannot remove " + file + ": " + ErrorDescription(error)};
    return {true, "Autostart is off: removed " + file + "."};
  }
  const std::string program = platform.ProgramPath();
  int error = platform.CreateFolder(folder);
  // The write runs only if the folder was created or already usable; the first error is the one
  // reported.
  if (!error) error = platform.ReplaceFile(file, AutostartEntry(program, schedule));
  if (error) return {false, "cannot write " + file + ": " + ErrorDescription(error)};
  return {true, "Autostart is on: " + file + " starts " + program +
                    (schedule ? " on " + *schedule : std::string()) + " when you log in."};
}

bool AutostartIsOn(Platform& platform) {
  const std::optional<FileStatus> entry = platform.StatFile(AutostartFile(platform));
  // A folder at the entry's path does not count as on.
  return entry && !entry->directory;
}

}  // namespace qv::platform::posix
