// A real pointer and keyboard on the test's X server (XTest), for what only a user's hand does:
// pressing, dragging and typing. One owning thread.
#ifndef ZORVANE_TESTS_E2E_X_POINTER_H_
#define ZORVANE_TESTS_E2E_X_POINTER_H_

#include <chrono>

struct _XDisplay;  // Xlib's Display

namespace zorvane::testing {

// Presses the left button at screen pixel (x, y), waits `hold`, moves the pointer by (dx, dy)
// in small steps and releases. Answers false when the display or XTest is missing.
bool drag_pointer(int x, int y, int dx, int dy, std::chrono::milliseconds hold);

// The left button held down at screen pixel (x, y) from construction until release() or the
// end of the object, so a test can wait on the page while it is held. Not pressed when the
// display or XTest is missing.
class PointerPress {
 public:
  PointerPress(int x, int y);
  ~PointerPress();
  PointerPress(const PointerPress&) = delete;
  PointerPress& operator=(const PointerPress&) = delete;

  bool pressed() const { return display_ != nullptr; }
  void release();

 private:
  _XDisplay* display_ = nullptr;
};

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
