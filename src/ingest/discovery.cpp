#include "ingest/discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "platform/watch/folder_listing.h"
#include "util/text.h"

namespace zorvane::ingest {
namespace {

// Entries in byte order of their names, so that what an import reads first (and so which of
// two copies of a turn wins) never depends on how the disk happens to list a folder.
void walk(const std::string& dir, SessionLogListing& out) {
  std::string error;
  std::vector<platform::FolderEntry> entries = platform::list_folder(dir, &error);
  if (!error.empty()) {
    out.unreadable_folders.push_back(unreadable_folder_message(dir, error));
  }
  std::sort(entries.begin(), entries.end(),
            [](const platform::FolderEntry& a, const platform::FolderEntry& b) {
              return a.name < b.name;
            });
  for (const platform::FolderEntry& entry : entries) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += entry.name;
    if (entry.kind == platform::FolderEntry::Kind::kFolder) {
      walk(path, out);
    } else if (entry.kind == platform::FolderEntry::Kind::kFile && has_jsonl_name(entry.name)) {
      out.files.push_back(std::move(path));
    }
  }
}

}  // namespace

std::string unreadable_folder_message(std::string_view folder, std::string_view cause) {
  return text::format("无法读取 {}：{}", {folder, cause});
}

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

bool has_jsonl_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == "jsonl";
}

bool has_jsonl_extension(const std::filesystem::path& path) {
  return has_jsonl_name(path.filename().native());
}

SessionLogListing list_session_logs(const std::filesystem::path& codex_home) {
  SessionLogListing listing;
  // Each root is looked at only once the one before it is done; a missing one lists nothing.
  for (const std::filesystem::path& root : log_roots(codex_home)) walk(root.native(), listing);
  listing.files.shrink_to_fit();
  return listing;
}

std::vector<std::filesystem::path> list_session_log_files(const std::filesystem::path& codex_home) {
  std::vector<std::string> files = list_session_logs(codex_home).files;
  return std::vector<std::filesystem::path>(files.begin(), files.end());
}

// Each folder between the root and the entry is looked at as the walk meets it, its own type
// and not what a link names; the root itself is walked through a link.
TreeEntry tree_entry(const std::filesystem::path& codex_home, const std::filesystem::path& path) {
  for (const std::filesystem::path& root : log_roots(codex_home)) {
    const auto [in_root, in_path] =
        std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    if (in_root != root.end() || in_path == path.end()) continue;
    std::filesystem::path at = root;
    struct stat st;
    for (auto name = in_path; name != path.end(); ++name) {
      at /= *name;
      if (::lstat(at.c_str(), &st) != 0) return TreeEntry::kNotInTree;
      if (std::next(name) != path.end() && !S_ISDIR(st.st_mode)) return TreeEntry::kNotInTree;
    }
    return S_ISREG(st.st_mode) ? TreeEntry::kLog : TreeEntry::kNotAFile;
  }
  return TreeEntry::kNotInTree;
}

}  // namespace zorvane::ingest
