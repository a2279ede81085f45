/*
 * Decides whether a file holds a saved document or a JSON demo description, and turns either one
 * into a loaded document that uses the built-in classes. The kind is found from the document magic
 * at the start of the file, or else from the first character that is not white space. Each job it
 * returns starts its inputs with the file itself, so a watcher has that file even when the build
 * fails. Description jobs also add every existing file the description names. load_source_document
 * is the synchronous path: it builds a description, saves it to bytes and loads those bytes into
 * the caller's document, so both kinds end in the same loader. find_stored_music looks for the
 * music file in three places.
 */
#include "tools/play/play_source.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <system_error>

#include "fileio/file_read.h"
#include "fileio/io_result.h"
#include "fileio/save.h"
#include "foundation/message_box.h"
#include "plugins/builtin_classes.h"
#include "tools/description/description_builder.h"
#include "tools/music_analysis/music_analysis.h"
#include "tools/render/program_context.h"

namespace Tools {

namespace fs = std::filesystem;

namespace {

// The loader's caption, so a description's errors read like a document's.
constexpr const char* LOAD_ERROR = "Load Error";

// Paths in descriptions and documents may use either separator.
fs::path slashed(const std::string& text) {
  // Backslashes become forward slashes before the path is made, so "music\song.mp3" resolves on
  // platforms where only '/' separates folders.
  std::string s = text;
  std::replace(s.begin(), s.end(), '\\', '/');
  return fs::path(s);
}

// Visits every string in the value depth first, through arrays and object values alike. Strings
// that are empty or longer than 4096 characters are skipped without touching the disk. Relative
// names resolve against `base`. Only existing regular files are kept, normalised, once each, in
// the order they are first met. For example, "a/../b.png" and "b.png" both become base/b.png and
// enter the list once.
void collect_inputs(const nlohmann::json& value, const fs::path& base, std::vector<fs::path>& out) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || text.size() > 4096) return;
    const fs::path relative = slashed(text);
    const fs::path path = relative.is_absolute() ? relative : base / relative;
    std::error_code ec;
    // The error_code overload turns a failing status query into a plain "not a file". Strings that
    // name nothing, such as class names, drop out here.
    if (!fs::is_regular_file(path, ec)) return;
    const fs::path normal = path.lexically_normal();
    // A linear search keeps the list free of duplicates and in first-met order.
    if (std::find(out.begin(), out.end(), normal) == out.end()) out.push_back(normal);
    return;
  }
  if (value.is_array() || value.is_object())
    for (const auto& item : value) collect_inputs(item, base, out);
}

// Each call makes its own factory and a document that holds a raw pointer to it. The release sites
// below reset the document before that factory.
BuiltDocumentS fresh_document() {
  BuiltDocumentS built;
  built.factory = std::make_unique<PluginClass::FactoryC>();
  Plugins::register_builtin_classes(*built.factory);
  built.document = std::make_unique<Document::DocumentC>(built.factory.get());
  return built;
}

}  // namespace

// The checks run in a fixed order, so the error text is the most specific one: missing, not a
// regular file, unopenable, empty, then wrong format.
bool play_source_kind(const fs::path& path, PlaySourceE& kind, std::string& error) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    error = "'" + path.string() + "' does not exist";
    return false;
  }
  if (!fs::is_regular_file(path, ec)) {
    error = "'" + path.string() + "' is not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read '" + path.string() + "'";
    return false;
  }
  // Reads at most the size of the magic. The buffer is zeroed, so a short read leaves zeros after
  // the bytes that were read.
  char head[FileIO::DOCUMENT_MAGIC_SIZE] = {};
  in.read(head, sizeof head);
  if (in.gcount() == 0) {
    error = "'" + path.string() + "' is empty";
    return false;
  }
  // A file is a document only when the whole magic was read and matches. A file shorter than the
  // magic falls through to the description test.
  if (in.gcount() == static_cast<std::streamsize>(sizeof head) &&
      std::memcmp(head, FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE) == 0) {
    kind = PlaySourceE::DOCUMENT;
    return true;
  }
  // A description's first character is its object's brace (after a byte
  // order mark or white space, which JSON allows).
  const std::string start(head, static_cast<std::size_t>(in.gcount()));
  // Only the bytes actually read are searched. A head that starts with the UTF-8 byte order mark
  // moves the scan to offset 3.
  std::size_t at = start.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  // A short read has set eofbit and failbit. Without clear() the seekg and the reads after it
  // would fail.
  in.clear();
  in.seekg(static_cast<std::streamoff>(at));
  char c = 0;
  // Skips white space. The stream stays good only if a character that is not a space was read.
  while (in.get(c) && std::isspace(static_cast<unsigned char>(c))) {}
  // Example: a BOM, two spaces, a newline, then '{' gives DESCRIPTION. A file of only white space
  // leaves the stream failed and gets the format error.
  if (in && c == '{') {
    kind = PlaySourceE::DESCRIPTION;
    return true;
  }
  error = "'" + path.string() + "' is in wrong format: neither a document nor a description";
  return false;
}

// The job captures the path by value. Inputs are set before anything can fail, so a failed load
// still reports the file. The read is capped at MAX_DOCUMENT_BYTES, and an empty file counts as
// unreadable.
DocumentJobF document_job(const fs::path& path) {
  return [path](BuiltDocumentS& out, const std::function<void(float)>& progress, std::string& error) {
    out.inputs = {path};
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!FileIO::read_whole_file(path.string(), bytes, &why, Document::DocumentC::MAX_DOCUMENT_BYTES) ||
        bytes.empty()) {
      error = "cannot read the document '" + path.string() + "'" + (why.empty() ? "" : ": " + why);
      return false;
    }
    // The work happens in a fresh document. `out` is replaced only on success, so a failed load
    // keeps the previous document and gets only the new inputs.
    BuiltDocumentS built = fresh_document();
    built.inputs = out.inputs;
    built.document->set_progress_callback(progress);
    built.document->set_detailed_messages(true);
    // The loader has said why on the message channel; the text here is
    // what the player shows over the picture.
    if (built.document->load_from_bytes(std::move(bytes)) != 0) {
      error = "the document '" + path.string() + "' does not load";
      // Each loader message is appended after "; " to give one line for the player.
      for (const std::string& message : built.document->get_load_messages()) error += "; " + message;
      return false;
    }
    // The callback is cleared before the document moves into `out`, so the kept document no longer
    // reports to this job's progress.
    built.document->set_progress_callback({});
    progress(1.0f);
    out = std::move(built);
    return true;
  };
}

// Input gathering is best effort. A description that cannot be read or parsed still yields inputs
// {path}, and the build below reports the real error.
DocumentJobF description_job(const fs::path& path, const std::shared_ptr<ProgramContextI>& programs) {
  return [path, programs](BuiltDocumentS& out, const std::function<void(float)>& progress, std::string& error) {
    out.inputs = {path};
    fs::path base = path.parent_path();
    // A bare file name has an empty parent. "." makes its relative names resolve against the
    // current folder.
    if (base.empty()) base = ".";
    std::vector<std::uint8_t> bytes;
    if (FileIO::read_whole_file(path.string(), bytes)) {
      // Parsing with exceptions off returns a discarded value instead of throwing on malformed
      // JSON.
      const nlohmann::json parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
      if (!parsed.is_discarded()) {
        for (const fs::path& input : description_inputs(parsed, base))
          if (input != path.lexically_normal()) out.inputs.push_back(input);
      }
    }
    BuiltDocumentS built = fresh_document();
    built.inputs = out.inputs;
    DescriptionBuilderC builder(*built.document);
    builder.set_analyse_hook(analyse_music_hook);
    builder.set_program_context(programs.get());
    // Only the start and the end are reported, so a fixed 0.05 shows that the build has begun.
    progress(0.05f);
    if (!builder.build_file(path)) {
      error = builder.get_error();
      // With a context, the document and its factory are released inside it, so the programs
      // compiled there are deleted while it is current. Any error from that release is ignored.
      // Without a context, `built` simply dies when the lambda ends.
      if (programs) {
        // Programs compiled so far are deleted where they were made.
        std::string ignored;
        programs->run_in_context(
            [&] {
              built.document.reset();
              built.factory.reset();
            },
            ignored);
      }
      return false;
    }
    progress(1.0f);
    out = std::move(built);
    return true;
  };
}

DocumentJobF play_source_job(const fs::path& path, PlaySourceE kind, const std::shared_ptr<ProgramContextI>& programs) {
  // Any kind other than DOCUMENT gets the description job.
  return kind == PlaySourceE::DOCUMENT ? document_job(path) : description_job(path, programs);
}

int load_source_document(Document::DocumentC& document, const std::string& path) {
  PlaySourceE kind = PlaySourceE::DOCUMENT;
  std::string why;
  std::error_code ec;
  // Anything but a readable description (a missing file, a folder, a
  // document, neither) goes to the loader, which says why in its words.
  if (!fs::is_regular_file(path, ec) || !play_source_kind(path, kind, why) || kind == PlaySourceE::DOCUMENT)
    return document.load_from_file(path);

  // `bytes` lives outside the block, so it outlives the temporary document, factory and off-screen
  // context, which all end before the caller's document loads.
  std::vector<std::uint8_t> bytes;
  {
    // Declared first: the programs built in it go with the document, before it.
    OffscreenProgramContextC programs;
    BuiltDocumentS built = fresh_document();
    DescriptionBuilderC builder(*built.document);
    builder.set_analyse_hook(analyse_music_hook);
    builder.set_program_context(&programs);
    // The music path is stored relative to the description, which the
    // commands treat as the document's place.
    const fs::path folder = fs::path(path).parent_path();
    builder.set_output_folder(folder.empty() ? fs::path(".") : folder);
    if (!builder.build_file(path)) {
      Foundation::show_message_box(LOAD_ERROR, builder.get_error());
      // IO_ERROR is returned only after the message box has shown why.
      return FileIO::IO_ERROR;
    }
    // Saving to memory gives the exact bytes a build would write. take() moves them out of `save`.
    FileIO::SaveC save;
    if (built.document->save_document(&save) != FileIO::IO_OK) {
      Foundation::show_message_box(LOAD_ERROR, "the description '" + path + "' cannot be stored");
      return FileIO::IO_ERROR;
    }
    bytes = save.take();
    // The document is reset before the factory it points to, while the off-screen context still
    // exists.
    built.document.reset();
    built.factory.reset();
  }
  // The caller's document loads the built bytes through the same loader a document file uses.
  return document.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::vector<fs::path> description_inputs(const nlohmann::json& description, const fs::path& base_dir) {
  std::vector<fs::path> inputs;
  collect_inputs(description, base_dir, inputs);
  return inputs;
}

// Candidates are tried in order: the stored path relative to the source's folder (only when it is
// relative), the stored path as given, then its bare file name in the current folder. The first
// regular file wins. Example: "music\song.mp3" for "demos/x.json" tries demos/music/song.mp3, then
// music/song.mp3, then song.mp3.
std::string find_stored_music(const std::string& stored, const fs::path& source) {
  if (stored.empty()) return {};
  const fs::path p = slashed(stored);
  std::vector<fs::path> candidates;
  if (p.is_relative()) candidates.push_back(source.parent_path() / p);
  candidates.push_back(p);
  candidates.push_back(p.filename());
  for (const fs::path& c : candidates) {
    std::error_code ec;
    // A stored path ending in a separator has an empty filename(). That candidate is skipped
    // rather than tested.
    if (!c.empty() && fs::is_regular_file(c, ec)) return c.string();
  }
  return {};
}

}  // namespace Tools
