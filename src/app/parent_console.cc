// Why a window program that joins its parent's console, and not a console
// program beside it (a qvsched.com for the shell): one program file keeps
// the installer, the Run key, the Start menu, the schedule's name (taken
// from the program's name) and the single-instance lock the same for every
// way of starting it. The price: cmd.exe does not wait for a window program,
// so a headless run started by hand shares the console with the prompt that
// comes back (start /wait qvsched --headless keeps the console for it).
#include "app/parent_console.h"

#include <windows.h>

#include <cstdio>

namespace qv::app {
namespace {

// A handle the starter gave the program that leads somewhere other than a
// console: a file, a pipe, the NUL device.
bool LeadsElsewhere(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) return true;
  DWORD mode;
  return type == FILE_TYPE_CHAR && !GetConsoleMode(handle, &mode);
}

}  // namespace

void UseParentConsole() {
  // Started from the desktop there is no console to join, and nothing to do.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // Asked once joined: a console handle the starter passed down only works
  // as one from now on. The standard streams that were opened on nothing at
  // the program's start are opened again on the console, unbuffered so that
  // each line is there as it is written.
  if (!LeadsElsewhere(STD_INPUT_HANDLE)) std::freopen("CONIN$", "r", stdin);
  if (!LeadsElsewhere(STD_OUTPUT_HANDLE) && std::freopen("CONOUT$", "w", stdout))
    std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (!LeadsElsewhere(STD_ERROR_HANDLE) && std::freopen("CONOUT$", "w", stderr))
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace qv::app
