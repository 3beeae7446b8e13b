// The desktop program's ways out, apart from main.cpp so that the X and GTK headers stay out of
// the application's: every one of them ends the children the program started, and a start that
// fails says why where its user looks. Main loop thread only.
#ifndef ZORVANE_APP_PROGRAM_EXIT_H_
#define ZORVANE_APP_PROGRAM_EXIT_H_

#include <string>

namespace zorvane::app {

// When the X server goes away the toolkit ends the process at once, past every other way out:
// from then on the children of the program end first. Once the toolkit has opened its display.
void end_children_when_display_is_lost();

// Shows "Zorvane failed to start: " and `reason` in a message window and waits until the user
// closes it (its button, Escape or the window's close). Does nothing without a display.
void show_start_failure(const std::string& reason);

}  // namespace zorvane::app

#endif  // ZORVANE_APP_PROGRAM_EXIT_H_
