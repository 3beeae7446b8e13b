// A real pointer and keyboard on the test's X server (XTest), for what only a user's hand does:
// pressing, dragging and typing. One owning thread.
#ifndef ZORVANE_TESTS_E2E_X_POINTER_H_
#define ZORVANE_TESTS_E2E_X_POINTER_H_

#include <chrono>

namespace zorvane::testing {

// Presses the left button at screen pixel (x, y), waits `hold`, moves the pointer by (dx, dy)
// in small steps and releases. Answers false when the display or XTest is missing.
bool drag_pointer(int x, int y, int dx, int dy, std::chrono::milliseconds hold);

// Clicks `button` (1 left, 3 right) at screen pixel (x, y). Answers false when the display or
// XTest is missing.
bool click_pointer(int x, int y, unsigned button);

// Moves the pointer to screen pixel (x, y) without pressing. Answers false when the display or
// XTest is missing.
bool move_pointer(int x, int y);

// Presses and releases the key of `keysym` (an X keysym, such as XK_Down) where the keyboard
// focus is. Answers false when the display or XTest is missing or no key gives the keysym.
bool press_key(unsigned long keysym);

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_E2E_X_POINTER_H_
