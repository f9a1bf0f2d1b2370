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
// Started with no console to join and no standard error of its own (from
// the Start menu, the Run key, a double click), what the program says on
// standard error is kept instead, for ShowWhatWentUnsaid.
void UseParentConsole();

// A program that ends with a failure `status` after it kept what it said
// (above) shows that in a message box: a refusal to start (another
// scheduler runs on the schedule, the schedule cannot be had) would
// otherwise end the program without a word.
void ShowWhatWentUnsaid(int status);

}  // namespace qv::app
