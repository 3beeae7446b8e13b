// zorvane-make-icons DIR: writes the bundle icons (32x32.png, 128x128.png, 128x128@2x.png)
// drawn by app/app_icon.h into DIR. resources/icons/ holds its output.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_icon.h"
#include "shell/png.h"

namespace {

bool write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

std::string png_of(int size) {
  return zorvane::shell::encode_png(zorvane::app::draw_icon(size), size, size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvane-make-icons DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const bool ok = write(dir / "32x32.png", png_of(32)) && write(dir / "128x128.png", png_of(128)) &&
                  write(dir / "128x128@2x.png", png_of(256));
  if (!ok) {
    std::fprintf(stderr, "cannot write the icons into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
