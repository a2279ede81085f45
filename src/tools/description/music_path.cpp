/*
 * Re-expresses relative paths between folders using only lexical path operations, and resolves a
 * stored music path against its document's folder. relocate_relative_path first checks
 * is_relocatable, then normalizes both folders through folder_of. It returns the input unchanged
 * whenever any step cannot apply.
 */
#include "tools/description/music_path.h"

namespace Tools {

namespace {

namespace fs = std::filesystem;

// An absolute folder without a trailing separator; empty means here.
fs::path folder_of(const fs::path& folder) {
  std::error_code ec;
  fs::path absolute = fs::absolute(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return {};
  absolute = absolute.lexically_normal();
  // Drops the empty filename that a trailing separator leaves, but never reduces a root such as /
  // to nothing.
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute;
}

}  // namespace

bool is_relocatable(const std::string& path) {
  if (path.empty() || path.find('\\') != std::string::npos) return false;
  const fs::path written(path);
  if (written.is_absolute() || written.has_root_name() || written.has_root_directory()) return false;
  return written.lexically_normal().generic_string() == path;
}

std::string relocate_relative_path(const std::string& path, const fs::path& from_folder, const fs::path& to_folder) {
  if (!is_relocatable(path)) return path;
  const fs::path written(path);
  const fs::path from = folder_of(from_folder);
  const fs::path to = folder_of(to_folder);
  if (from.empty() || to.empty() || from == to) return path;
  // Example: music.ogg moved from /d/desc to /d/desc/out becomes ../music.ogg. An empty result,
  // where no relative path exists, keeps the input.
  const fs::path moved = (from / written).lexically_normal().lexically_relative(to);
  return moved.empty() ? path : moved.generic_string();
}

std::string stored_music_path(const std::string& stored, const std::string& document_path) {
  if (stored.empty()) return {};
  std::string slashed = stored;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  fs::path path(slashed);
  if (path.is_relative()) path = fs::path(document_path).parent_path() / path;
  return path.string();
}

}  // namespace Tools
