// The single-instance lock of a schedule file on POSIX systems.
//
// The lock file lives in the user's runtime folder ($XDG_RUNTIME_DIR), or
// where there is none in a private folder "qvsched-<uid>" of the temporary
// folder ($TMPDIR, else /tmp), made with mode 0700 and used only while it
// belongs to the user and stays closed to everyone else. Its name is
// "qvsched-" and a hash of the schedule's canonical path: two names of one
// schedule share the lock, and a schedule that does not exist yet has one.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qv::platform::posix {

// Opens the user's private runtime folder: $XDG_RUNTIME_DIR as it is, or
// else "qvsched-<uid>" in the temporary folder, created with mode 0700 and
// used only while it is a folder (not a link) that belongs to the user and
// that nobody else may enter. Everything of ours that other users must not
// take or see first lives there: the schedule locks, the trace monitor's
// socket. Returns the open folder and its path in `*folder`, or -1 with
// `*reason` saying which folder failed and why.
int OpenRuntimeFolder(std::string* folder, std::string* reason);

// The schedule's lock file name (without folder).
std::string LockFileName(std::string_view schedule);

// Takes the lock with flock() on a lock file created with mode 0600. When
// locked, `*fd` holds the open lock file; closing it ends the lock.
LockOutcome LockSchedule(std::string_view schedule, int* fd);

}  // namespace qv::platform::posix
