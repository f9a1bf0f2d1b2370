// Starting programs and documents on POSIX systems, as the Windows shell's
// "open" operation would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform::posix {

// Starts `file` detached: an executable file directly, with `parameters`
// split into its arguments and `directory` as its working directory; any
// other file through the desktop's associated application. A started
// program inherits no descriptor besides standard output and error (standard
// input is /dev/null), runs in its own session and is never left a zombie.
// A document's opener gets a moment (well under a second) to report that
// nothing opens the file; its failure is then the answer, not a start.
// What the opener writes on its standard output and error within that
// moment goes to `said` (when given), cut to a few kilobytes; what it, or
// the application it started, writes later is read and thrown away.
// Returns kShellStarted, else the shell's error code (see Platform::ShellExecute).
uint32_t ShellOpen(std::string_view file, std::string_view parameters, std::string_view directory,
                   std::string* said = nullptr);

}  // namespace qv::platform::posix
