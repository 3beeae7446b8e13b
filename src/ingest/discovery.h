// Finding the Codex session logs: every regular file with the extension `jsonl` at any depth
// below `sessions` and `archived_sessions` of the Codex home. Nothing here opens a log.
// Thread-safe (reads the file system only).
#ifndef ZORVANE_INGEST_DISCOVERY_H_
#define ZORVANE_INGEST_DISCOVERY_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::ingest {

inline constexpr const char* kSessionsFolder = "sessions";
inline constexpr const char* kArchivedSessionsFolder = "archived_sessions";

// The roots below `codex_home`, in order, whether they exist or not.
std::vector<std::filesystem::path> log_roots(const std::filesystem::path& codex_home);
// The roots whose metadata can be read (links followed), in order.
std::vector<std::filesystem::path> existing_log_roots(const std::filesystem::path& codex_home);

// Whether the file name's extension (after its last '.', not a leading one) is exactly "jsonl".
bool has_jsonl_extension(const std::filesystem::path& path);
// The same for a bare file name.
bool has_jsonl_name(std::string_view name);

struct SessionLogListing {
  // The logs' paths as text: a filesystem::path keeps each of its components as a path of its
  // own, which for years of logs costs more memory than the rest of an import.
  std::vector<std::string> files;
  // "无法读取 {folder}：{system's text}" for each folder that exists but could not be read: its
  // logs are missing from `files`, and the user must be told.
  std::vector<std::string> unreadable_folders;
};

// "无法读取 {folder}：{cause}": a folder of logs that could not be read, as the import and the
// live watcher both report it.
std::string unreadable_folder_message(std::string_view folder, std::string_view cause);

// Every log below `sessions`, then every log below `archived_sessions`: each tree depth first,
// each folder's entries in byte order of their names. Links inside a tree are not followed;
// folders that cannot be read are passed over and named in `unreadable_folders`.
SessionLogListing list_session_logs(const std::filesystem::path& codex_home);
// The files of list_session_logs alone.
std::vector<std::filesystem::path> list_session_log_files(const std::filesystem::path& codex_home);

// What list_session_logs makes of `path`, a path below one of the roots of `codex_home` (as the
// watcher is told of a change), so that a log is read live only where an import reads it too.
enum class TreeEntry {
  kLog,        // a regular file reached from its root through folders that are no links
  kNotAFile,   // the entry is there but no regular file: a link, a FIFO, a device
  kNotInTree,  // gone, below no root, or reached through a link inside the tree
};
TreeEntry tree_entry(const std::filesystem::path& codex_home, const std::filesystem::path& path);

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_DISCOVERY_H_
