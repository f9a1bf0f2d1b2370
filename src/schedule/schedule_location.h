// Where the schedule file is. One rule serves qvsched and qvschedctl, so the
// two always read the same file: beside the program where the program's
// folder takes new files or holds the schedule already (the build tree, a
// portable copy), and in the user's configuration folder where it does
// neither (an installed package).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qv {

// The scheduler's own name: its schedule is this name with ".ini", and
// qvschedctl, which cannot know what a copy of the scheduler was renamed to,
// looks for the scheduler of this name.
inline constexpr std::string_view kSchedulerName = "qvsched";

// The folder the build installs its programs to (/usr/bin for the package).
// A program started from there is installed even when the user may write
// the folder, as root may: the schedule must not land among system files.
std::string_view InstalledProgramFolder();

// The schedule file used when none is named: the scheduler's name with
// ".ini" (qvsched.ini; a renamed copy keeps a schedule of its own name)
// beside the program (always with a separator after its folder, also after
// the root folder) where the folder takes new files or holds that schedule
// already (found in any letter case, as a profile read finds it; it is used
// even when it cannot be written), or in <config>/quorvex/ for a program
// whose folder neither takes new files nor holds one, and always for one
// that runs from InstalledProgramFolder(). The configuration folder is the
// one the product files use when WINDIR is unset.
std::string DefaultScheduleFile(platform::Platform& platform,
                                std::string_view scheduler = kSchedulerName);

// The file named on the command line, with the system's own separator
// between its folders and made absolute against the current directory, or
// DefaultScheduleFile() when none was named.
std::string ScheduleFileFor(platform::Platform& platform, const std::optional<std::string>& given,
                            std::string_view scheduler = kSchedulerName);

// The folder that holds `file`, without a trailing separator ("." for a
// bare name). It stands for the program's folder: started programs run in
// it, relative program and Mission paths are found from it, and the editors
// open on it.
std::string ScheduleFolderOf(std::string_view file);

struct ScheduleChoice {
  std::string file;
  std::string error;  // empty on success; otherwise what failed, for the user
};

// The scheduler's choice at start, made once: ScheduleFileFor(given). The
// default folder is created (open to the user alone) when missing, and the
// schedule's folder becomes the current directory, so that relative paths
// in the schedule mean the same wherever the scheduler was started from.
// A schedule another user can change is refused (see OpenScheduleText):
// the error names what is at fault and the fix.
ScheduleChoice ChooseSchedule(platform::Platform& platform, const std::optional<std::string>& given,
                              std::string_view scheduler = kSchedulerName);

}  // namespace qv
