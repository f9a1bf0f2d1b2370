// What stands at the path of a file the system reads whole or appends to,
// on POSIX systems: whether it can be used, and whether a user other than
// ours or root can change it. The schedule holds the commands the scheduler
// runs as our user, and the error log takes our records: either one in
// another user's hands lets that user act as us.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qv::platform::posix {

// See Platform::CheckFile. Walks the way to the file: every symbolic link of
// its last part (each link, and the folders that hold it) and the file it
// leads to (the file, and every folder from its own up to the root). Another
// user's entry is open to that user; so is an entry another user may write
// (everyone's write bit, or the group's for a group that holds anyone but
// us) where that class can reach it. A sticky folder others may write keeps
// them from replacing an entry of ours or root's, so it is open only for
// their own entries.
FileCheck CheckFile(const std::string& path);

// Whether `owner` is us or root: the owners a file we write may have.
bool OursOrRoots(uid_t owner);

// See Platform::AppendToFile.
// `durable`: on the disk before it returns (Platform::AppendToFileDurably).
int AppendToFile(std::string_view path, std::string_view text, bool durable = false);

}  // namespace qv::platform::posix
