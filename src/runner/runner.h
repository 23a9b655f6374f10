#pragma once

namespace runner {

// The program: single instance, main window, event loop. Answers the exit
// code: 0 after a normal end and when another instance was running, 1 when
// the main window could not be made.
int run(int argc, char **argv);

} // namespace runner
