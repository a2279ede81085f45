#pragma once
// What `kelvanto play` plays from: a document file or a demo description,
// told apart by the document's magic at the file's start; the jobs that
// make a document from either (for DocumentReloaderC); the files a
// description names (to watch them); and where the music is.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/description/description_builder.h"
#include "tools/play/document_reloader.h"

namespace Tools {

enum class PlaySourceE { DOCUMENT, DESCRIPTION };

// DOCUMENT when the file starts with the document magic, DESCRIPTION when
// its first character after white space opens a JSON object. False with
// `error` when the file cannot be read, is empty or is neither.
bool play_source_kind(const std::filesystem::path& path, PlaySourceE& kind, std::string& error);

// Loads the document file with the built-in classes; progress follows the
// loader. Inputs: the file itself.
DocumentJobF document_job(const std::filesystem::path& path);
// Builds the description in memory with the built-in classes (music
// analysis included, as `build` does). Inputs: the description and every
// file it names. With `programs`, shader programs are compiled through it
// as `build` compiles them, so "Shader Params" can be stated and a shader
// that does not compile fails the build with the file's own lines; a
// failed build's document is released through it too (its programs live
// in that context). Without, programs are left for the player.
DocumentJobF description_job(const std::filesystem::path& path,
                             const std::shared_ptr<ProgramContextI>& programs = nullptr);
// The job for whichever kind the file is.
DocumentJobF play_source_job(const std::filesystem::path& path, PlaySourceE kind,
                             const std::shared_ptr<ProgramContextI>& programs = nullptr);

// Loads what the commands that take a document are given: a document file
// as the loader reads it, or a description built in memory with the
// built-in classes as `build` builds it (programs compiled off-screen when
// it has shaders, music analysed) and then loaded from the bytes `build`
// would have written, so both play the same. The document must be fresh
// and made with a factory holding the built-in classes. Returns 0, or
// non-zero after saying why ("Load Error: ..." through the message box).
int load_source_document(Document::DocumentC& document, const std::string& path);

// Every existing file a description's strings name, resolved against its
// folder as the builder resolves paths (either separator), once each, in
// the order first met. Names that are no file (class names, labels) drop
// out on their own, so new fields that name files need no change here.
std::vector<std::filesystem::path> description_inputs(const nlohmann::json& description,
                                                      const std::filesystem::path& base_dir);

// The music a document names: as stored (written with either separator),
// relative to the folder of `source` (the document or description), then
// its bare name in the current folder, where demos moved away from their
// authoring machine keep it. Empty when none of these is a file.
std::string find_stored_music(const std::string& stored, const std::filesystem::path& source);

}  // namespace Tools
