// Starting programs and documents on POSIX systems, as the Windows shell's
// "open" operation would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace qv::platform::posix {

// Starts `file`: an executable file directly, with `parameters` split into
// its arguments and `directory` as its working directory; any other file
// through the desktop's associated application, detached (`started` -1).
// Given `started`, an executable becomes our child without a copy of us
// (posix_spawn), its process id goes there and the caller reaps it with
// ReapProgram; without, it is started detached (a double fork) and nobody
// need reap it. A started program inherits no descriptor besides standard
// output and error (standard input is /dev/null), no blocked or ignored
// signal, and runs in its own session, so it outlives us. `mark`, with
// `started`: a file the new process creates just before the program takes
// it over (Platform::MarkNextStart).
// A document's opener gets a moment (well under a second) to report that
// nothing opens the file; its failure is then the answer, not a start.
// What the opener writes on its standard output and error within that
// moment goes to `said` (when given), cut to a few kilobytes; what it, or
// the application it started, writes later is read and thrown away.
// Returns kShellStarted, else the shell's error code (see Platform::ShellExecute).
uint32_t ShellOpen(std::string_view file, std::string_view parameters, std::string_view directory,
                   std::string* said = nullptr, pid_t* started = nullptr, const char* mark = nullptr);

// How the program `pid`, started at LaunchClockMs() `started_ms`, ended;
// nothing while it runs. Never waits. After an answer the pid is gone.
std::optional<ProgramEnd> ReapProgram(pid_t pid, int64_t started_ms);
// The monotonic clock of ReapProgram's run times, in milliseconds.
int64_t LaunchClockMs();

}  // namespace qv::platform::posix
