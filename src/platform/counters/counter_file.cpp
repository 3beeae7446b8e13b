/*
 * Shared helpers for the counter readers. They read a whole kernel file, either directly or
 * through a CounterFiles cache, trim it to an attribute value and parse whole decimal numbers.
 * They also split text into lines and words as views, taking each piece off the front of the text
 * they are given.
 */
#include "platform/counters/counter_file_internal.h"

#include <charconv>

#include "util/file_io.h"
#include "util/text.h"

namespace zorvane::platform::counters {

Result<std::string> read_counter_file(const std::filesystem::path& path, int* error_number,
                                      CounterFiles* files) {
  if (files != nullptr) return files->read(path, error_number);
  // SIZE_MAX sets no size limit.
  return read_file(path, SIZE_MAX, error_number);
}

std::optional<std::string> read_attribute(const std::filesystem::path& path, CounterFiles* files) {
  // The failure's cause is dropped; any read error means no value.
  Result<std::string> text = read_counter_file(path, nullptr, files);
  if (!text.ok()) return std::nullopt;
  return std::string(text::trim_end(*text));
}

Error unrecognised_layout(const std::filesystem::path& path) {
  return make_error(path.string() + " 的内容无法识别");
}

std::optional<uint64_t> parse_u64(std::string_view text) {
  uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "12 " and "12kB" are refused, and a value above 2^64−1 fails as
  // out of range.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool next_line(std::string_view& rest, std::string_view& line) {
  if (rest.empty()) return false;
  size_t end = rest.find('\n');
  line = rest.substr(0, end);
  // A final newline yields no empty last line: "a\n" gives "a" and then false, while "a\n\nb"
  // gives "a", "", "b".
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return true;
}

std::string_view next_word(std::string_view& rest) {
  constexpr std::string_view kBlanks = " \t\v\f\r";
  size_t start = rest.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  size_t end = rest.find_first_of(kBlanks, start);
  std::string_view word = rest.substr(start, end - start);
  // The blank after the word stays at the front of `rest`, to be skipped by the next call.
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return word;
}

}  // namespace zorvane::platform::counters
