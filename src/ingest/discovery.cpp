#include "ingest/discovery.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>

namespace zorvane::ingest {
namespace {

enum class EntryType { kFolder, kFile, kOther };

EntryType entry_type(const std::filesystem::path& path, unsigned char d_type) {
  switch (d_type) {
    case DT_DIR:
      return EntryType::kFolder;
    case DT_REG:
      return EntryType::kFile;
    case DT_UNKNOWN:
      break;
    default:
      return EntryType::kOther;  // links, devices, sockets
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return EntryType::kOther;
  if (S_ISDIR(st.st_mode)) return EntryType::kFolder;
  if (S_ISREG(st.st_mode)) return EntryType::kFile;
  return EntryType::kOther;
}

// The entries of one folder in listing order; the folder is closed before its children are
// walked, so a deep tree never holds more than one folder open.
std::vector<std::pair<std::string, unsigned char>> list_folder(const std::filesystem::path& dir) {
  std::vector<std::pair<std::string, unsigned char>> entries;
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return entries;
  while (const dirent* entry = ::readdir(handle)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.emplace_back(entry->d_name, entry->d_type);
  }
  ::closedir(handle);
  return entries;
}

void walk(const std::filesystem::path& dir, std::vector<std::filesystem::path>& out) {
  for (const auto& [name, d_type] : list_folder(dir)) {
    std::filesystem::path path = dir / name;
    switch (entry_type(path, d_type)) {
      case EntryType::kFolder:
        walk(path, out);
        break;
      case EntryType::kFile:
        if (has_jsonl_extension(path)) out.push_back(std::move(path));
        break;
      case EntryType::kOther:
        break;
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

std::vector<std::filesystem::path> walk_jsonl_files(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> files;
  walk(root, files);
  return files;
}

std::vector<std::filesystem::path> list_session_log_files(const std::filesystem::path& codex_home) {
  std::vector<std::filesystem::path> files;
  // Each root is looked at only once the one before it is done.
  for (const std::filesystem::path& root : log_roots(codex_home)) {
    struct stat st;
    if (::stat(root.c_str(), &st) != 0) continue;
    std::vector<std::filesystem::path> found = walk_jsonl_files(root);
    files.insert(files.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
  }
  return files;
}

}  // namespace zorvane::ingest
