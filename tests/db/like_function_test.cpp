/*
 * Checks the ledger's own LIKE against SQLite's built-in. like_matches is compared with the
 * built-in on random texts without a NUL, and with fixed cases for texts that hold NULs.
 * LikePattern, which reads a pattern once, is checked on the "%" text "%" shape and on other
 * shapes. install_like_function is checked on a real connection for patterns that change per row,
 * NULL answers, NULs inside values and the built-in's pattern length limit.
 */
#include "db/like_function_internal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>

namespace zorvane::db::internal {
namespace {

// SQLite's own LIKE on an in-memory connection, for texts without a NUL.
class BuiltInLike {
 public:
  BuiltInLike() {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    // The pattern is bound as ?1 and the text as ?2, in the text LIKE pattern order the operator
    // takes.
    EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT ?2 LIKE ?1", -1, &stmt_, nullptr), SQLITE_OK);
  }
  ~BuiltInLike() {
    sqlite3_finalize(stmt_);
    sqlite3_close(db_);
  }
  bool matches(const std::string& pattern, const std::string& text) {
    // Resetting the one prepared statement serves every comparison. SQLITE_STATIC is enough
    // because both strings outlive the step.
    sqlite3_reset(stmt_);
    sqlite3_bind_text(stmt_, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt_, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(stmt_), SQLITE_ROW);
    return sqlite3_column_int(stmt_, 0) == 1;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

TEST(LikeFunction, AnswersAsTheBuiltInOnTextsWithoutNul) {
  // Pieces that exercise the wildcards, ASCII case, multi-byte characters and malformed UTF-8
  // (a stray continuation byte, a lead byte without its continuation, a surrogate).
  const std::string pieces[] = {"a",
                                "A",
                                "b",
                                "%",
                                "_",
                                "é",
                                "É",
                                "日",
                                "\x80",
                                "\xc3",
                                "\xed\xa0\x80",
                                "-",
                                "%_",
                                "\xf0\x9f\x98\x80"};
  BuiltInLike built_in;
  // A fixed seed makes a failure come back with the same pattern and text.
  std::mt19937 random(11);
  auto random_text = [&](int max_pieces) {
    std::string out;
    // Draws between zero and max_pieces pieces, so empty patterns and empty texts occur too.
    for (int n = static_cast<int>(random() % (max_pieces + 1)); n > 0; --n) {
      out += pieces[random() % std::size(pieces)];
    }
    return out;
  };
  for (int i = 0; i < 20'000; ++i) {
    std::string pattern = random_text(5);
    std::string text = random_text(7);
    // ASSERT stops at the first disagreement and prints both strings with their bytes escaped.
    ASSERT_EQ(like_matches(pattern, text), built_in.matches(pattern, text))
        << "pattern " << ::testing::PrintToString(pattern) << " text "
        << ::testing::PrintToString(text);
  }
}

TEST(LikeFunction, NulIsACharacterOfItsOwn) {
  using namespace std::string_literals;
  struct Case {
    std::string pattern, text;
    bool matches;
  };
  // "%\0%" finds a NUL anywhere in the text. "a\0b" matches "A\0B" because ASCII case folds on
  // both sides of the NUL. "_" takes one NUL. "%\0" fails on "\0x" because the NUL is not last.
  const Case cases[] = {
      {"%\0%"s, "app", false}, {"%\0%"s, "a\0b"s, true}, {"\0"s, ""s, false},
      {"_"s, "\0"s, true},     {"a\0b"s, "A\0B"s, true}, {"a\0"s, "a"s, false},
      {"a"s, "a\0"s, false},   {"%"s, "\0\0"s, true},    {"\0%"s, "\0x"s, true},
      {"%\0"s, "\0x"s, false}, {""s, ""s, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(like_matches(c.pattern, c.text), c.matches)
        << ::testing::PrintToString(c.pattern) << " " << ::testing::PrintToString(c.text);
  }
}

// The search box's shape, "%" text "%", read once: its substring search answers as the
// built-in (and, with a NUL, as the pattern walk) on texts well-formed or not.
TEST(LikeFunction, SearchBoxPatternsAnswerAsTheBuiltIn) {
  using namespace std::string_literals;
  const std::string pieces[] = {"a",
                                "A",
                                "z",
                                "Z",
                                "-",
                                "é",
                                "É",
                                "日",
                                "\x80",
                                "\xc3",
                                "\xed\xa0\x80",
                                "\xef\xbf\xbf",
                                "\xef\xbf\xbd",
                                "\xc0\xaf",
                                "\xf4\x90\x80\x80",
                                "\xf0\x9f\x98\x80",
                                "\0"s};
  BuiltInLike built_in;
  std::mt19937 random(5);
  auto random_text = [&](int max_pieces, bool nul) {
    std::string out;
    for (int n = static_cast<int>(random() % (max_pieces + 1)); n > 0; --n) {
      // The NUL piece is last in the array, so leaving it out means drawing from every index but
      // the final one.
      out += pieces[random() % (std::size(pieces) - (nul ? 0 : 1))];
    }
    return out;
  };
  for (int i = 0; i < 40'000; ++i) {
    // One round in four may put NULs in; those rounds take their expected answer from
    // like_matches, since the built-in is only used for texts without a NUL.
    const bool nul = i % 4 == 0;
    std::string pattern = "%" + random_text(3, nul) + "%";
    std::string text = random_text(8, nul);
    const bool expected = nul ? like_matches(pattern, text) : built_in.matches(pattern, text);
    ASSERT_EQ(LikePattern(pattern).matches(text), expected)
        << "pattern " << ::testing::PrintToString(pattern) << " text "
        << ::testing::PrintToString(text);
  }
  // Other shapes take the walk.
  for (const char* pattern : {"%a_c%", "%%", "%", "a%", "%a", "%p%p%", "_%"}) {
    for (const char* text : {"", "abc", "xaYcx", "a", "pp", "ApP"}) {
      EXPECT_EQ(LikePattern(pattern).matches(text), built_in.matches(pattern, text))
          << pattern << " " << text;
    }
  }
}

// SQLite keeps the read pattern beside its argument: a pattern that changes from row to row is
// read anew on each.
TEST(LikeFunction, InstalledItReadsEachRowsPattern) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(install_like_function(db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE t(i INTEGER PRIMARY KEY, p TEXT, x TEXT);"
                         "INSERT INTO t(p, x) VALUES ('%app%', 'my-APP'), ('%app%', 'apq'),"
                         "('%zz%', 'azz'), ('%zz%', 'my-app'), ('%a_c%', 'abc'),"
                         "('%APP%', 'apple'), ('%app%', 'x');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto answers = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_bind_text(stmt, 1, "pp", -1, SQLITE_STATIC);
    std::string out;
    while (sqlite3_step(stmt) == SQLITE_ROW) out += std::to_string(sqlite3_column_int(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
  };
  // Patterns alternate from row to row, so a pattern kept over from the row before would answer
  // wrongly. For example, row four's "my-app" must not match, since its own pattern is %zz%. Row
  // one matches %app% with its case ignored.
  EXPECT_EQ(answers("SELECT x LIKE p FROM t ORDER BY i"), "1010110");
  // Built from the bound ?1, the pattern is %pp% on every row, so "my-APP", "my-app" and "apple"
  // match.
  EXPECT_EQ(answers("SELECT x LIKE '%' || ?1 || '%' FROM t ORDER BY i"), "1001010");
  sqlite3_close(db);
}

TEST(LikeFunction, InstalledItKeepsTheBuiltInsNullAndLengthLimit) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(install_like_function(db), SQLITE_OK);
  auto one = [&](const char* sql, std::string* error = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
    int code = sqlite3_step(stmt);
    std::string out = code == SQLITE_ROW ? (sqlite3_column_type(stmt, 0) == SQLITE_NULL
                                                ? "NULL"
                                                : std::to_string(sqlite3_column_int(stmt, 0)))
                                         : "error";
    if (error && code != SQLITE_ROW) *error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return out;
  };
  EXPECT_EQ(one("SELECT 'My-App' LIKE '%app%'"), "1");
  // NULL on either side answers NULL, as the built-in does, not 0.
  EXPECT_EQ(one("SELECT NULL LIKE '%'"), "NULL");
  EXPECT_EQ(one("SELECT 'x' LIKE NULL"), "NULL");
  // char(0) inside a concatenated value belongs to it, so a NUL pattern finds it in x\0y but not
  // in xy.
  EXPECT_EQ(one("SELECT 'x' || char(0) || 'y' LIKE '%' || char(0) || '%'"), "1");
  EXPECT_EQ(one("SELECT 'xy' LIKE '%' || char(0) || '%'"), "0");
  std::string error;
  // printf builds a pattern of 50001 characters, one over SQLite's default LIKE pattern limit of
  // 50000 bytes. The installed function must fail with the built-in's message.
  EXPECT_EQ(one("SELECT 'x' LIKE printf('%.*c', 50001, 'x')", &error), "error");
  EXPECT_EQ(error, "LIKE or GLOB pattern too complex");
  sqlite3_close(db);
}

}  // namespace
}  // namespace zorvane::db::internal
