/*
 * Drives the test X server's pointer and keyboard through XTest. Each free function opens its own
 * connection, sends a whole gesture as fake motion, button or key events, and closes the
 * connection again. PointerPress instead keeps its connection open from the press in its
 * constructor until release(), so the button stays down while test code runs. Pauses between
 * events give the receiving window time to see the pointer arrive before a press.
 */
#include "x_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace zorvane::testing {

namespace {

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The test's display with XTest, or null (closed again when XTest is missing).
Display* open_xtest_display() {
  // A null name opens the display named by the DISPLAY environment variable.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // Closing here means callers only ever hold a connection that can send fake events.
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return display;
}

}  // namespace

bool drag_pointer(int x, int y, int dx, int dy, std::chrono::milliseconds hold) {
  Display* display = open_xtest_display();
  if (display == nullptr) return false;
  // Screen -1 is the pointer's current screen, and delay 0 sends the event at once.
  XTestFakeMotionEvent(display, -1, x, y, 0);
  XFlush(display);
  pause(100);
  XTestFakeButtonEvent(display, 1, True, 0);
  XFlush(display);
  std::this_thread::sleep_for(hold);
  // The steps use integer division, so the last one lands exactly on (x+dx, y+dy). With dx 50 the
  // pointer goes x+5, x+10 … x+50. With dx -7, step 1 truncates to x.
  constexpr int kSteps = 10;
  for (int i = 1; i <= kSteps; ++i) {
    XTestFakeMotionEvent(display, -1, x + dx * i / kSteps, y + dy * i / kSteps, 0);
    XFlush(display);
    pause(30);
  }
  pause(100);
  XTestFakeButtonEvent(display, 1, False, 0);
  XFlush(display);
  // Waits until the server has handled the release before the connection closes.
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

PointerPress::PointerPress(int x, int y) : display_(open_xtest_display()) {
  if (display_ == nullptr) return;
  XTestFakeMotionEvent(display_, -1, x, y, 0);
  XFlush(display_);
  pause(100);
  XTestFakeButtonEvent(display_, 1, True, 0);
  // XSync, not XFlush, so the button is already down on the server when the constructor returns.
  XSync(display_, False);
}

PointerPress::~PointerPress() { release(); }

void PointerPress::release() {
  if (display_ == nullptr) return;
  XTestFakeButtonEvent(display_, 1, False, 0);
  XSync(display_, False);
  XCloseDisplay(display_);
  // Nulling makes later calls, including the destructor's, do nothing.
  display_ = nullptr;
}

bool click_pointer(int x, int y, unsigned button) {
  Display* display = open_xtest_display();
  if (display == nullptr) return false;
  XTestFakeMotionEvent(display, -1, x, y, 0);
  XFlush(display);
  pause(100);
  XTestFakeButtonEvent(display, button, True, 0);
  XFlush(display);
  pause(60);
  XTestFakeButtonEvent(display, button, False, 0);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool move_pointer(int x, int y) {
  Display* display = open_xtest_display();
  if (display == nullptr) return false;
  XTestFakeMotionEvent(display, -1, x, y, 0);
  XSync(display, False);
  XCloseDisplay(display);
  pause(100);
  return true;
}

bool press_key(unsigned long keysym) {
  Display* display = open_xtest_display();
  if (display == nullptr) return false;
  // A keysym that no key gives maps to 0. Then no event is sent and false is returned, but the
  // display is still closed.
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code != 0) {
    XTestFakeKeyEvent(display, code, True, 0);
    XFlush(display);
    pause(40);
    XTestFakeKeyEvent(display, code, False, 0);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return code != 0;
}

}  // namespace zorvane::testing
