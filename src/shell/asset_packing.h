// Packing a page file for the asset table (Brotli, quality 11). Only the build's packer and the
// tests link this: the program itself only decodes (shell/assets.h). Thread-safe.
#ifndef ZORVANE_SHELL_ASSET_PACKING_H_
#define ZORVANE_SHELL_ASSET_PACKING_H_

#include <string>
#include <string_view>

#include "util/result.h"

namespace zorvane::shell {

Result<std::string> brotli_compress(std::string_view bytes);

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_ASSET_PACKING_H_
