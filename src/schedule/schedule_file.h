// What the scheduler and qvschedctl say about the schedule file as a whole,
// looked at once before a load: a file that cannot be used (the scheduler
// would run with no events), a file another user can change (that user
// would choose the commands the scheduler runs as us: the scheduler refuses
// it), and a file we cannot write (no start could be recorded).
#pragma once

#include <string>

#include "platform/platform.h"

namespace qv {

// "The schedule file "F" is a folder" and the like; "" when the file can be
// read or does not exist.
std::string UnusableScheduleText(const std::string& file, const platform::FileCheck& check);

// Why another user can change the schedule `file` and the fix, naming the
// file, folder or link at fault and its owner or mode: "The schedule file
// "F" belongs to nobody, who can change the commands it runs as root:
// chown root "F", or ...", "Other users can change the schedule file "F"
// (mode 0666), and with it the commands it runs: chmod go-w "F"". "" when
// nobody else can.
std::string OpenScheduleText(const std::string& file, const platform::FileCheck& check);

// "The schedule file "F" cannot be written by root: ...", with the fix; ""
// when it can, or does not exist.
std::string UnwritableScheduleText(const std::string& file, const platform::FileCheck& check);

}  // namespace qv
