#include "ingest/discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/watch/folder_listing.h"
#include "util/text.h"

namespace zorvane::ingest {
namespace {

// Entries in byte order of their names, so that what an import reads first (and so which of
// two copies of a turn wins) never depends on how the disk happens to list a folder.
void walk(const std::filesystem::path& dir, SessionLogListing& out) {
  std::string error;
  std::vector<platform::FolderEntry> entries = platform::list_folder(dir, &error);
  if (!error.empty()) {
    out.unreadable_folders.push_back(text::format("无法读取 {}：{}", {dir.string(), error}));
  }
  std::sort(entries.begin(), entries.end(),
            [](const platform::FolderEntry& a, const platform::FolderEntry& b) {
              return a.name < b.name;
            });
  for (const platform::FolderEntry& entry : entries) {
    std::filesystem::path path = dir / entry.name;
    if (entry.kind == platform::FolderEntry::Kind::kFolder) {
      walk(path, out);
    } else if (entry.kind == platform::FolderEntry::Kind::kFile && has_jsonl_extension(path)) {
      out.files.push_back(std::move(path));
    }
  }
}

}  // namespace

std::vector<std::filesystem::path> log_roots(const std::filesystem::path& codex_home) {
  return {codex_home / kSessionsFolder, codex_home / kArchivedSessionsFolder};
}

std::vector<std::filesystem::path> existing_log_roots(const std::filesystem::path& codex_home) {
  std::vector<std::filesystem::path> roots;
  for (std::filesystem::path& root : log_roots(codex_home)) {
    struct stat st;
    if (::stat(root.c_str(), &st) == 0) roots.push_back(std::move(root));
  }
  return roots;
}

bool has_jsonl_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return name.compare(dot + 1, std::string::npos, "jsonl") == 0;
}

SessionLogListing list_session_logs(const std::filesystem::path& codex_home) {
  SessionLogListing listing;
  // Each root is looked at only once the one before it is done; a missing one lists nothing.
  for (const std::filesystem::path& root : log_roots(codex_home)) walk(root, listing);
  return listing;
}

std::vector<std::filesystem::path> list_session_log_files(const std::filesystem::path& codex_home) {
  return list_session_logs(codex_home).files;
}

}  // namespace zorvane::ingest
