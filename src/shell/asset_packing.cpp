/*
 * Brotli-compresses one buffer at maximum quality into space sized by the encoder's worst-case
 * bound, then trims it to the bytes actually written.
 */
#include "shell/asset_packing.h"

#include <brotli/encode.h>

#include <cstdint>

namespace zorvane::shell {

Result<std::string> brotli_compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  // When the bound comes back as zero, a 16-byte buffer still leaves the encoder room to write.
  if (out.empty()) out.resize(16);
  size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()),
                             &out_size, reinterpret_cast<uint8_t*>(out.data()))) {
    return make_error("brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

}  // namespace zorvane::shell
