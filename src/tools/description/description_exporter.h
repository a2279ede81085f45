#pragma once
// Writes a loaded document back out as a description (docs/description-format.md)
// plus the files it holds: what each importer gives back through
// export_file (PNG bytes, shader sources), or else the importable's stored
// chunks, and the stored chunks of device drivers that have data.
//
// Parameters are written only where they differ from a fresh instance of
// their effect class, so the description stays as short as the author's
// would be; building it again gives the same objects. After writing, the
// directory's description is built again in memory and compared with the
// document byte for byte (verify()).
//
// Cost: the document's data is copied once into memory, plus one fresh
// effect per exported effect for the defaults.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/document.h"
#include "tools/description/description_builder.h"

namespace Tools {

// Whether a device's stored data is exactly what analysing `music` gives
// (then `request` says how: the music and the band count). Supplied by the
// export command (music_analysis.h); false for devices that analyse nothing.
using AnalysisMatchF = std::function<bool(TivaSystem::DeviceInterfaceI& device, const std::filesystem::path& music,
                                          AnalyseRequestS& request)>;

class DescriptionExporterC {
public:
  // The document must stay alive and unchanged while the exporter is used.
  explicit DescriptionExporterC(Document::DocumentC& document) : document_(document) {}

  // What keeps the author's intent where the document allows it; all
  // optional, set before make() or export_to():
  //  - a program context: effects whose shader file reshapes their gizmos
  //    ("Shader Params") are compared with a fresh effect given the same
  //    program, so only what the author changed is written. Without one,
  //    such parameters cannot be exported. Not owned; it must outlive the
  //    document and this exporter.
  //  - analysis: a device whose data equals a fresh analysis of the music
  //    is written as "analyse" instead of its data; `analyse` rebuilds it in
  //    verify().
  //  - the document's path: its music path (relative to the document) is
  //    written relative to the export directory, and the music is found for
  //    the analysis.
  void set_program_context(ProgramContextI* programs) { programs_ = programs; }
  void set_analysis(AnalysisMatchF match, AnalyseHookF analyse) {
    match_ = std::move(match);
    analyse_ = std::move(analyse);
  }
  void set_document_path(const std::filesystem::path& document);

  // The description (members in the order a person reads them) and, by path relative to it ('/' separators), the
  // contents of the side files it names. Fails (false, get_error) only for a
  // document the format cannot state, for example an effect class the
  // factory does not list.
  bool make(nlohmann::ordered_json& description, std::map<std::string, std::vector<std::uint8_t>>& side_files);
  // make(), then writes description.json and the side files into the
  // directory (created when missing). All or nothing: the files are written
  // into a staging folder and moved into place only when every one was
  // written, the description last. Only regular files are replaced, and
  // never one of `inputs` (the document being exported).
  bool export_to(const std::filesystem::path& directory, const std::vector<std::string>& inputs = {});
  // Builds `directory`/description.json with the document's factory and
  // compares the result with the document: empty when byte-identical,
  // otherwise what differs.
  std::string verify(const std::filesystem::path& directory);

  const std::string& get_error() const { return error_; }

  // A float as the JSON number that reads back as exactly this float: the
  // shortest decimal that does, so 0.1f is written 0.1. NaN and the
  // infinities, which JSON lacks, become "nan", "inf" and "-inf".
  static nlohmann::ordered_json exact_float(float value);

private:
  Document::DocumentC& document_;
  ProgramContextI* programs_ = nullptr;
  AnalysisMatchF match_;
  AnalyseHookF analyse_;
  std::optional<std::filesystem::path> document_folder_;
  std::string error_;
};

}  // namespace Tools
