#include "ingest/title.h"

#include "util/text.h"

namespace zorvane::ingest {
namespace {

constexpr std::string_view kAttachmentHeading = "# Files mentioned by the user:";
constexpr std::string_view kRequestHeading = "## My request for Codex:";
constexpr std::string_view kSectionMark = "## ";

std::string unify_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

// The pieces of `text` between runs of white space joined by one space, cut after `max_chars`
// Unicode scalar values. Reads no further than the cut, however long the text.
std::string collapse_white_space(std::string_view text, size_t max_chars) {
  std::string out;
  size_t chars = 0;
  bool in_piece = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t length;
    const char32_t cp = text::decode_utf8(text, i, length);
    const bool space = length != 0 && text::is_unicode_white_space(cp);
    if (length == 0) length = 1;
    if (space) {
      in_piece = false;
    } else {
      if (!in_piece && !out.empty()) {
        if (chars == max_chars) return out;
        out.push_back(' ');
        ++chars;
      }
      in_piece = true;
      for (size_t k = i; k < i + length; ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        if ((byte & 0xC0) != 0x80) {  // not a continuation byte: a character starts
          if (chars == max_chars) return out;
          ++chars;
        }
        out.push_back(text[k]);
      }
    }
    i += length;
  }
  return out;
}

}  // namespace

std::optional<std::string_view> next_attachment_name(std::string_view& section) {
  while (!section.empty()) {
    const size_t end = section.find('\n');
    std::string_view line = section.substr(0, end);
    section = end == std::string_view::npos ? std::string_view() : section.substr(end + 1);
    line = text::trim(line);  // a carriage return is white space too
    if (!line.starts_with(kSectionMark)) continue;
    line.remove_prefix(kSectionMark.size());
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos) continue;
    const std::string_view name = text::trim(line.substr(0, colon));
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

std::string format_attachments(std::string_view section) {
  std::string out;
  while (std::optional<std::string_view> name = next_attachment_name(section)) {
    out += out.empty() ? "附件：" : "、";
    out += *name;
  }
  return out;
}

std::optional<std::string> normalize_title(std::string_view message) {
  // A carriage return is white space like the line feed it stands for, so line ends matter only
  // to the attachment form, which is read line by line.
  const std::string_view text = text::trim_start(message);
  std::string unified;
  std::string attachments;
  std::string_view source = text;
  if (text.starts_with(kAttachmentHeading)) {
    unified = unify_line_ends(text);
    const std::string_view rest = std::string_view(unified).substr(kAttachmentHeading.size());
    const size_t heading = rest.find(kRequestHeading);
    if (heading == std::string_view::npos) {
      attachments = format_attachments(rest);
      source = attachments;
    } else {
      const std::string_view request = text::trim(rest.substr(heading + kRequestHeading.size()));
      if (!request.empty()) {
        source = request;
      } else {
        attachments = format_attachments(rest.substr(0, heading));
        source = attachments;
      }
    }
  }
  std::string title = collapse_white_space(source, kMaxTitleChars);
  if (title.empty()) return std::nullopt;
  return title;
}

}  // namespace zorvane::ingest
