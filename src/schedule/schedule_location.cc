#include "schedule/schedule_location.h"

#include <algorithm>

#include "runtime/errors.h"
#include "schedule/schedule_file.h"

namespace qv {
namespace {

constexpr char kSep = platform::kPathSeparator;

// The user's own folder for the schedule: the product's folder under the
// configuration folder.
std::string ConfigScheduleFolder(platform::Platform& platform) {
  return platform.ConfigDirectory() + kSep + "quorvex";
}

}  // namespace

std::string_view InstalledProgramFolder() { return QV_INSTALL_BINDIR; }

std::string DefaultScheduleFile(platform::Platform& platform, std::string_view scheduler) {
  const std::string name = std::string(scheduler) + ".ini";
  const std::string program = platform.ProgramDirectory();
  if (program == InstalledProgramFolder()) return ConfigScheduleFolder(platform) + kSep + name;
  // A schedule already beside the program is the one its user keeps there,
  // even where the folder takes no new files (a copy on a read-only share,
  // a folder of another user's): the configuration folder stands in only
  // where there is none to read and none could be made.
  const std::string beside = program + kSep + name;
  if (platform.CanCreateFiles(program) || platform.StampFile(beside).exists) return beside;
  return ConfigScheduleFolder(platform) + kSep + name;
}

std::string ScheduleFileFor(platform::Platform& platform, const std::optional<std::string>& given,
                            std::string_view scheduler) {
  if (!given) return DefaultScheduleFile(platform, scheduler);
  // Named with the system's own separator, so the folder, the lock and every
  // message name one file one way, however the user typed it.
  std::string file = *given;
  std::replace_if(file.begin(), file.end(), platform::IsPathSeparator, kSep);
  if (platform::IsFullPath(file)) return file;
  std::string here = platform.CurrentDirectory();
  if (here.empty() || !platform::IsPathSeparator(here.back())) here += kSep;
  return here + file;
}

std::string ScheduleFolderOf(std::string_view file) {
  const size_t slash = file.find_last_of(platform::kPathSeparators);
  if (slash == std::string_view::npos) return ".";
  std::string folder(file.substr(0, slash));
  while (folder.size() > 1 && platform::IsPathSeparator(folder.back())) folder.pop_back();
  if (folder.empty()) return std::string(1, file[slash]);
  // "C:" alone is the drive's current folder, not its root.
  if (folder.size() == 2 && folder[1] == ':' && platform::kPathSeparators.size() > 1)
    folder += file[slash];
  return folder;
}

ScheduleChoice ChooseSchedule(platform::Platform& platform, const std::optional<std::string>& given,
                              std::string_view scheduler) {
  ScheduleChoice choice;
  choice.file = ScheduleFileFor(platform, given, scheduler);
  const std::string folder = ScheduleFolderOf(choice.file);
  // A folder named by the user is used as it is: creating one from a typing
  // error would hide the mistake.
  if (!given) {
    if (const int error = platform.CreateFolder(folder)) {
      choice.error = "cannot create the folder " + folder + " for the schedule: " + ErrorDescription(error);
      return choice;
    }
  }
  if (const int error = platform.ChangeDirectory(folder)) {
    choice.error = "cannot use the folder " + folder + " of the schedule: " + ErrorDescription(error);
    return choice;
  }
  // Whoever can change the schedule chooses the commands we run, with our
  // rights: a schedule in another user's hands is not run at all.
  choice.error = OpenScheduleText(choice.file, platform.CheckFile(choice.file));
  return choice;
}

}  // namespace qv
