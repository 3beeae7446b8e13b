// Internal to the counters library: reading one small kernel-provided text file. Thread-safe.
#ifndef ZORVANE_PLATFORM_COUNTERS_COUNTER_FILE_INTERNAL_H_
#define ZORVANE_PLATFORM_COUNTERS_COUNTER_FILE_INTERNAL_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/counters/counter_files.h"
#include "util/result.h"

namespace zorvane::platform::counters {

// The whole file. /proc files report size 0, so it reads until the end. Error: the system's
// text ("No such file or directory (os error 2)"); `error_number` (may be null) gets errno.
// Through `files` when not null, which keeps kernel files open for the next read.
Result<std::string> read_counter_file(const std::filesystem::path& path,
                                      int* error_number = nullptr, CounterFiles* files = nullptr);
// The file's text without trailing white space, or nothing when it cannot be read.
std::optional<std::string> read_attribute(const std::filesystem::path& path,
                                          CounterFiles* files = nullptr);
// "{path} 的内容无法识别": a counter file whose layout this reader does not know.
Error unrecognised_layout(const std::filesystem::path& path);
// A decimal unsigned number making up all of `text`.
std::optional<uint64_t> parse_u64(std::string_view text);

// The next line of `rest` (without its newline), taken off the front; false once `rest` is
// empty. The readers parse views into the file's text: the sampler reads these files every
// second, and stream parsing cost it more than the kernel's making of them.
bool next_line(std::string_view& rest, std::string_view& line);
// The next word of `rest` (blanks and tabs between words), taken off the front; empty when
// there is none.
std::string_view next_word(std::string_view& rest);

}  // namespace zorvane::platform::counters

#endif  // ZORVANE_PLATFORM_COUNTERS_COUNTER_FILE_INTERNAL_H_
