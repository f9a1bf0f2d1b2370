// Files and folders on Windows for the matching Platform functions (see
// platform.h for what each returns), and the schedule's single-instance lock.
#pragma once

#include "platform/win32/win32_support.h"

#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qv::platform::win32 {

// The user's roaming application-data folder (%APPDATA%).
std::string ConfigDirectory();
// The user's local application-data folder (%LOCALAPPDATA%).
std::string StateDirectory();
bool CanCreateFiles(std::string_view folder);
int CreateFolder(std::string_view folder);
int ChangeDirectory(std::string_view folder);
// A temporary file beside `path`, flushed and renamed over it.
int ReplaceWholeFile(std::string_view path, std::string_view text);
int RemoveFile(std::string_view path);
// `durable`: flushed to the disk before it returns (Platform::AppendToFileDurably).
int AppendToFile(std::string_view path, std::string_view text, bool durable = false);
int ReadWholeFile(std::string_view path, std::string* text);
// MoveFileEx, replacing the target.
int RenameFile(std::string_view from, std::string_view to);
// Who may change a file is in its access list and its folder's: an account
// other than ours, the owner's, the Administrators', SYSTEM's and
// TrustedInstaller's that may write the file (or change its access list),
// or put files into its folder or take them out, makes the file or folder
// open_to_others, with those accounts in `open_to`. An access list that
// cannot be read, or a volume that keeps none, reports nothing.
FileCheck CheckFile(std::string_view path);
std::optional<FileStatus> StatFile(std::string_view path);

// The lock is a named mutex of the session, "Local\qvsched-" and a hash of
// the schedule's canonical path (full, final, in upper case, since file
// names match without regard to case): every name of one schedule file
// shares it, and it ends with the process that holds it, however that
// ends. When locked, `*mutex` holds it; closing it ends the lock. It is
// weaker than the POSIX lock: a hard link is another name to it, another
// session's scheduler has a mutex of its own, and the holder's process id
// stays unknown.
LockOutcome LockSchedule(std::string_view schedule, HANDLE* mutex);

// Platform::StampFile: the volume, the file index, the size, the last write
// and the change time.
FileStamp StampFile(std::string_view path);

// Platform::LockScheduleForEdit: a semaphore of the session named after the
// schedule's full path, as the scheduler's own lock is.
std::unique_ptr<EditLock> LockScheduleForEdit(std::string_view schedule, int wait_ms);

}  // namespace qv::platform::win32
