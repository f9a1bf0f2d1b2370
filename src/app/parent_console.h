// qvsched.exe on Windows is a window program, so that no console window
// comes up with it from the Start menu, the Run key or a double click. Text
// it has to say (--help, --version, a refusal, a headless run's starts and
// messages) goes to the console of the shell that started it, if any.
#pragma once

namespace qv::app {

// Joins the console of the process that started this one, where there is
// one and the program's standard handles do not already lead elsewhere (a
// pipe or a file the starter gave stays where it is). Standard input,
// output and error that had nowhere to go then read and write that console,
// and the console's Ctrl+C and Ctrl+Break reach the program.
void UseParentConsole();

}  // namespace qv::app
