// The desktop program's ways out, apart from main.cpp so that the X headers stay out of the
// application's: every one of them ends the children the program started. Main loop thread only.
#ifndef ZORVANE_APP_PROGRAM_EXIT_H_
#define ZORVANE_APP_PROGRAM_EXIT_H_

namespace zorvane::app {

// When the X server goes away the toolkit ends the process at once, past every other way out:
// from then on the children of the program end first. Once the toolkit has opened its display.
void end_children_when_display_is_lost();

}  // namespace zorvane::app

#endif  // ZORVANE_APP_PROGRAM_EXIT_H_
