/*
 * Decodes and encodes UTF-8, trims Unicode white space, validates and repairs text, truncates by
 * bytes and fills "{}" patterns. decode_utf8 is the shared strict decoder, and its length of 0
 * marks bytes that do not start a valid sequence. trim_start, the backward scan in
 * white_space_before and to_lossy_utf8 all depend on that 0. is_valid_utf8 applies the same rules
 * on its own, with a 16-byte ASCII fast path. refused_value builds on utf8_prefix to quote long
 * values without splitting a character.
 */
#include "util/text.h"

#include <cstdint>
#include <cstring>

namespace zorvane::text {

namespace {

// Length of the white-space character ending just before `end`, or 0.
size_t white_space_before(std::string_view s, size_t end) {
  // Tries starts 1 to 4 bytes back and takes only a sequence whose decoded length is exactly n, so
  // it ends at end. For U+3000 (E3 80 80), the tries at n=1 and n=2 land on continuation bytes and
  // fail, and n=3 succeeds.
  for (size_t n = 1; n <= 4 && n <= end; ++n) {
    size_t length;
    char32_t cp = decode_utf8(s, end - n, length);
    if (length == n) return is_unicode_white_space(cp) ? n : 0;
  }
  return 0;
}

}  // namespace

char32_t decode_utf8(std::string_view s, size_t i, size_t& length) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    length = 1;
    return c;
  }
  size_t n;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, min = 0x10000;
  } else {
    length = 0;
    return 0;
  }
  length = 0;
  // Checked before any continuation byte is read, so a sequence cut off by the end of s fails
  // instead of reading past it.
  if (i + n > s.size()) return 0;
  // 0x7F >> n keeps the lead byte's payload bits: 5 bits for n=2, 4 for n=3 and 3 for n=4.
  char32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms (values below the minimum for their byte count), values above U+10FFFF
  // and UTF-16 surrogates; length stays 0 in these cases.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  length = n;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  // The byte count, from 1 to 4, is chosen by the code point's range alone.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t length;
    char32_t cp = decode_utf8(s, i, length);
    // The scan also stops at the first invalid byte, because invalid bytes are not white space.
    if (length == 0 || !is_unicode_white_space(cp)) break;
    i += length;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    size_t n = white_space_before(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::string to_lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t length;
    decode_utf8(s, i, length);
    if (length == 0) {
      // Each invalid byte becomes one U+FFFD and the scan resumes at the next byte. For example,
      // the cut-off sequence E3 80 at the end of the text yields two replacement characters.
      out += "\xEF\xBF\xBD";
      length = 1;
    } else {
      out.append(s.substr(i, length));
    }
    i += length;
  }
  return out;
}

bool is_valid_utf8(std::string_view s) {
  // Log lines are mostly ASCII: skip 16 bytes at a time while no byte has its high bit set.
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* const end = p + s.size();
  auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  while (p < end) {
    // memcpy avoids unaligned reads. If any of the 16 bytes has bit 7 set, the check falls through
    // to the byte-by-byte path at p.
    if (end - p >= 16) {
      uint64_t words[2];
      std::memcpy(words, p, sizeof words);
      if (((words[0] | words[1]) & kHighBits) == 0) {
        p += 16;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
    if (c < 0xC2) return false;
    if (c < 0xE0) {
      if (end - p < 2 || !continuation(p[1])) return false;
      p += 2;
    } else if (c < 0xF0) {
      if (end - p < 3 || !continuation(p[1]) || !continuation(p[2])) return false;
      // After E0 the second byte must be at least A0, or the form is overlong; after ED it must be
      // at most 9F, or it encodes a surrogate.
      if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F)) return false;
      p += 3;
    } else if (c < 0xF5) {
      if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) {
        return false;
      }
      // F0 followed by a byte below 90 is overlong, and F4 followed by a byte above 8F exceeds
      // U+10FFFF; leads from F5 upward are refused below.
      if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F)) return false;
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

// Only A to Z are folded, so bytes outside ASCII must match exactly.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  size_t i = 0;
  while (i < pattern.size()) {
    // Once the arguments run out, any further "{}" stays as written, and surplus arguments are
    // ignored. For example, format("{} and {}", {"a"}) gives "a and {}".
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && arg != args.end()) {
      out.append(*arg++);
      i += 2;
    } else {
      out.push_back(pattern[i++]);
    }
  }
  return out;
}

std::string_view utf8_prefix(std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  size_t cut = max_bytes;
  // Back to the first byte of the sequence the cut would split (a sequence has at most three
  // continuation bytes).
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80;
       ++back) {
    --cut;
  }
  // For example, "aé" (61 C3 A9) with max_bytes 2: s[2] is a continuation byte, so cut moves back
  // to 1 and the result is "a".
  return s.substr(0, cut);
}

RefusedValue refused_value(std::string_view value) {
  // For example, a 100-byte value gives its first 64 bytes, or fewer if a character would be
  // split, plus "… (100 bytes)".
  if (value.size() <= kRefusedHeadBytes) return {value, ""};
  return {utf8_prefix(value, kRefusedHeadBytes), "… (" + std::to_string(value.size()) + " bytes)"};
}

}  // namespace zorvane::text
