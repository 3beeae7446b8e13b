// A window's pixels as its X server holds them (what a compositor or the screen shows), their
// comparison and a picture of them, for the tests that compare a window with a fresh render.
// Thread-safe: each call opens an X connection of its own.
#ifndef ZORVANE_TESTS_E2E_WINDOW_PICTURE_H_
#define ZORVANE_TESTS_E2E_WINDOW_PICTURE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace zorvane::testing {

// 0xAARRGGBB; alpha is opaque for a window without one.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// The pixels of the X window `xid`; empty when the display or the window is missing.
Picture window_pixels(uint64_t xid);

// How many pixels differ by more than a trace in any channel, alpha included; SIZE_MAX when the
// sizes differ.
size_t differing_pixels(const Picture& a, const Picture& b);

void write_png(const Picture& picture, const std::filesystem::path& path);

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_E2E_WINDOW_PICTURE_H_
