// The single-instance lock of a schedule file on POSIX systems.
//
// The schedule's identity is the file itself, never the name it was given
// nor the environment of the program asking: two schedulers on one file would
// start every due event twice, however each reached the file. Two locks,
// both flock()s, so that they conflict between any two open files, even two
// in one process, and end with the process however it ends:
//
//  - The lock file ".<name>.lock" beside the schedule, in its real folder
//    (symbolic links resolved, the name that the profile read finds in
//    another letter case taken, then folded to lower case). Every path that
//    reaches the folder, through links, bind mounts or letter case, opens
//    this one file. It holds the holder's process id for the refusal
//    message, and is made 0644 without following a link: the id is no
//    secret, and another user's scheduler must be able to open it to see
//    that the schedule is taken. It is left in place when the lock ends.
//  - A lock on the schedule file itself, taken through a read-only
//    descriptor: it catches a hard link in another folder (a file with more
//    than one link is always rewritten in place, so this lock stays on the
//    file that both names reach), and a user who cannot open our lock file.
//    A file with one link is replaced by every save: the lock then moves to
//    the new file (FollowLockedSchedules, after every write of ours), so a
//    hard link made to it later meets it too.
//
// The holder's id comes from the system's table of locks (/proc/locks)
// where there is one, since a holder that could only read the lock file
// cannot write its id there; else from the lock file. A lock file with a
// second name is left alone: it may be another user's hard link to a file of
// ours that we must neither write nor lock.
//
// Where the folder cannot be written (no lock file can be made) the lock on
// the schedule file alone keeps a second scheduler off, and the outcome's
// note says so. The user's runtime folder ($XDG_RUNTIME_DIR, or a private
// folder in $TMPDIR) plays no part: its place depends on the environment,
// and another user can take its name first.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qv::platform::posix {

// The lock file's path for the schedule `schedule` (see above), whether or
// not the schedule exists yet; "" when its folder cannot be found.
std::string LockFilePath(std::string_view schedule);

// Takes the lock. When locked, `*handle` names it until ReleaseSchedule
// ends it (the process's end does too).
LockOutcome LockSchedule(std::string_view schedule, int* handle);

// Moves the lock on each schedule file this process holds to the file its
// name reaches now, where a save replaced it or made it. Called after every
// profile write of the process, by any platform object: the window makes a
// platform of its own, yet saves the schedule its caller locked. Costs a
// stat per lock when nothing changed.
void FollowLockedSchedules();

void ReleaseSchedule(int handle);

// The edit lock (Platform::LockScheduleForEdit): an open file description
// lock on the same lock file, which does not conflict with the flock()s
// above, so a scheduler holding its schedule takes it like any other
// writer. Waits at most `wait_ms`; null without it.
std::unique_ptr<EditLock> LockScheduleForEdit(std::string_view schedule, int wait_ms);

}  // namespace qv::platform::posix
