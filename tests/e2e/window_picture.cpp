/*
 * Reads an X window's pixels as 0xAARRGGBB words, counts how many pixels of two such pictures
 * differ beyond a small per-channel tolerance, and writes a picture as a PNG with cairo; each read
 * opens and closes its own display connection.
 */
#include "window_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdlib>

namespace zorvane::testing {

Picture window_pixels(uint64_t xid) {
  Picture out;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return out;
  XWindowAttributes a{};
  // A nonzero status means the attributes were read; otherwise the Picture stays empty with width
  // 0.
  if (XGetWindowAttributes(d, static_cast<::Window>(xid), &a) != 0) {
    XImage* image =
        XGetImage(d, static_cast<::Window>(xid), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (image != nullptr) {
      out.width = a.width;
      out.height = a.height;
      out.pixels.reserve(static_cast<size_t>(a.width) * a.height);
      for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
          uint32_t p = static_cast<uint32_t>(XGetPixel(image, x, y));
          // Without a 32-bit depth the pixel has no alpha bits, so it is forced opaque, e.g.
          // 0x336699 becomes 0xff336699.
          if (a.depth != 32) p |= 0xff000000u;
          out.pixels.push_back(p);
        }
      }
      XDestroyImage(image);
    }
  }
  XCloseDisplay(d);
  return out;
}

size_t differing_pixels(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return SIZE_MAX;
  size_t count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int pa = static_cast<int>((a.pixels[i] >> shift) & 0xff);
      const int pb = static_cast<int>((b.pixels[i] >> shift) & 0xff);
      // A channel counts only past 16, e.g. blue 0x30 against 0x41 (17) counts; break counts each
      // pixel once.
      if (std::abs(pa - pb) > 16) {
        ++count;
        break;
      }
    }
  }
  return count;
}

void write_png(const Picture& picture, const std::filesystem::path& path) {
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Rows are addressed through the stride, which may exceed width times four.
      reinterpret_cast<uint32_t*>(data + y * stride)[x] =
          picture.pixels[static_cast<size_t>(y) * picture.width + x];
    }
  }
  // Tells cairo its buffer was written directly before the PNG is encoded.
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

}  // namespace zorvane::testing
