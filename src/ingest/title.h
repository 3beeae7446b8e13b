// Receipt titles: the user's request of a turn made into one line of at most 60 characters.
// Pure functions; thread-safe.
#ifndef ZORVANE_INGEST_TITLE_H_
#define ZORVANE_INGEST_TITLE_H_

#include <optional>
#include <string>
#include <string_view>

namespace zorvane::ingest {

inline constexpr size_t kMaxTitleChars = 60;

// The title of a user message, or none when nothing but white space would remain.
// REQUIRES: `message` is valid UTF-8.
std::optional<std::string> normalize_title(std::string_view message);

// The next attachment name of a file-attachment prompt's section: the name of the next line
// of the form "## name: ..."; `section` is advanced past that line. None when no such line is
// left (then `section` is empty).
std::optional<std::string_view> next_attachment_name(std::string_view& section);
// "附件：a.txt、b.png" for the section's attachments, or "" when it has none.
std::string format_attachments(std::string_view section);

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_TITLE_H_
