#pragma once
// Where a document's stored music path points from the tools that work
// beside the document file (render, timeline): a relative path is taken
// from the document's folder, and either separator is accepted, as the
// documents of other systems write backslashes.
#include <string>

namespace Tools {

// Empty for an empty stored path. Nothing is checked on disk.
std::string stored_music_path(const std::string& stored, const std::string& document_path);

}  // namespace Tools
