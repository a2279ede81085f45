/*
 * Turns a stored music path into one usable here: backslashes become slashes, and a relative
 * result is joined to the document's folder.
 */
#include "tools/render/music_path.h"

#include <filesystem>

namespace Tools {

std::string stored_music_path(const std::string& stored, const std::string& document_path) {
  if (stored.empty()) return {};
  std::string slashed = stored;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  std::filesystem::path path(slashed);
  if (path.is_relative()) path = std::filesystem::path(document_path).parent_path() / path;
  return path.string();
}

}  // namespace Tools
