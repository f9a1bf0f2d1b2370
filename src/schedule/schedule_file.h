// What the scheduler and qvschedctl say about the schedule file as a whole,
// looked at once before a load: a file that cannot be used (the scheduler
// would run with no events), and a file other users may change (they would
// choose the commands the scheduler runs).
#pragma once

#include <string>

#include "platform/platform.h"

namespace qv {

// "The schedule file "F" is a folder" and the like; "" when the file can be
// read or does not exist.
std::string UnusableScheduleText(const std::string& file, const platform::FileCheck& check);

// "Other users can change the schedule file "F" (mode 0666) ...: chmod go-w
// "F"", naming the file or the folder at fault and the command that closes
// it; "" when nobody else may change it.
std::string OpenScheduleText(const std::string& file, const platform::FileCheck& check);

}  // namespace qv
