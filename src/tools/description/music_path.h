#pragma once
// A document names its music relative to the document's own folder (render
// and play look for it there); a description names it relative to the
// description's folder. Building into another folder, or exporting into
// one, re-expresses the path from one folder to the other so that it keeps
// naming the same file.
//
// Pure path arithmetic on the texts (no file is opened, links are not
// followed).
#include <filesystem>
#include <string>

namespace Tools {

// `path` as seen from `to_folder` when it was written relative to
// `from_folder`. Returned unchanged when it is empty, absolute, written with
// '\' (a path from another system), not in normal form ("./a", "a//b"), or
// when both folders are the same: a document's bytes then stay exactly what
// was written.
std::string relocate_relative_path(const std::string& path, const std::filesystem::path& from_folder,
                                   const std::filesystem::path& to_folder);
// Whether relocate_relative_path re-expresses `path` (a relative path in
// normal form with '/' separators) rather than keeping it as written.
bool is_relocatable(const std::string& path);

// Where the stored music path of the document at `document_path` points,
// as render and timeline look for it: a relative path from the document's
// folder, with either separator. Empty for an empty stored path; nothing is
// checked on disk.
std::string stored_music_path(const std::string& stored, const std::string& document_path);

}  // namespace Tools
