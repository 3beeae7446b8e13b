// The ledger connections' own like(): SQLite's LIKE without ESCAPE ("%" any run of characters,
// "_" one character, ASCII letters without regard to case), read over the whole text of both
// arguments. The built-in stops at the first NUL byte of either, so a pattern holding a NUL
// matched as if it ended there ("%\0%" matched every text). Here a NUL is a character like any
// other, and matches only a NUL. Everything else answers as the built-in does, its limit on the
// pattern's length and its error included. Private to the ledger store. like_matches and a
// built LikePattern are thread-safe (pure); the installed function runs on its connection's
// thread.
#ifndef ZORVANE_DB_LIKE_FUNCTION_INTERNAL_H_
#define ZORVANE_DB_LIKE_FUNCTION_INTERNAL_H_

#include <string>
#include <string_view>

struct sqlite3;

namespace zorvane::db::internal {

// Whether `text` matches `pattern` under the rules above.
bool like_matches(std::string_view pattern, std::string_view text);

// A pattern read once for many texts. The shape a search box makes, "%" text "%" with no
// wildcard inside and every character well-formed UTF-8, becomes a search for the folded text
// in each text's bytes: on well-formed texts a byte match is a character match (no character's
// bytes start inside another's, and the folded bytes are ASCII ones). Other patterns, and
// texts with a byte that is not well-formed UTF-8, take the pattern walk.
class LikePattern {
 public:
  explicit LikePattern(std::string_view pattern);

  bool matches(std::string_view text) const;

 private:
  std::string pattern_;
  bool substring_ = false;
  std::string folded_;  // the text between the two "%", ASCII letters in lower case
};

// Replaces like(pattern, text) on the connection (the operator `text LIKE pattern` calls it);
// answers SQLite's result code.
int install_like_function(sqlite3* db);

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_LIKE_FUNCTION_INTERNAL_H_
