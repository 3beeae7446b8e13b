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

// The first `max_chars` Unicode scalar values of valid UTF-8 `text`.
std::string_view first_chars(std::string_view text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == max_chars) return text.substr(0, i);
    ++chars;
  }
  return text;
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
  const std::string unified = unify_line_ends(message);
  const std::string_view text = text::trim_start(unified);
  std::string attachments;
  std::string_view source = text;
  if (text.starts_with(kAttachmentHeading)) {
    const std::string_view rest = text.substr(kAttachmentHeading.size());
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
  std::string joined;
  for (std::string_view piece : text::split_whitespace(source)) {
    if (!joined.empty()) joined.push_back(' ');
    joined += piece;
  }
  if (joined.empty()) return std::nullopt;
  return std::string(first_chars(joined, kMaxTitleChars));
}

}  // namespace zorvane::ingest
