#pragma once
// Turns a demo description (a JSON text, format in docs/description-format.md)
// into a document: scene settings and markers, layers, effects created
// through the factory by class name with their gizmo parameters, folders and
// files imported through their importers, device drivers and the music path.
// Everything generic: a class the factory knows works without change here.
//
// Errors name the description file, the JSON path of the offending value
// (`layers[0].effects[3].Attributes/Opacity`) and what was expected. On
// failure the document is left partly filled and must be thrown away;
// build_to_file() therefore writes nothing unless the whole description was
// read.
//
// Cost: linear in the description; imported files are read once.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fileio/document.h"

namespace TivaSystem {
class DeviceInterfaceI;
}

namespace Tools {

// A device that asks for its data to be computed from music at build time
// (the audio spectrum device): the music file, resolved against the
// description's folder, and the number of bands wanted.
struct AnalyseRequestS {
  std::filesystem::path music;
  int bands = 8;
};
// Fills the device from the request; returns false with a message for the
// user. The build command supplies one that decodes music; without one a
// description asking for analysis fails.
using AnalyseHookF =
    std::function<bool(TivaSystem::DeviceInterfaceI& device, const AnalyseRequestS& request, std::string& error)>;

class DescriptionBuilderC {
public:
  // The document must be freshly constructed (empty) and outlive the builder.
  explicit DescriptionBuilderC(FileIO::DocumentC& document) : document_(document) {}

  void set_analyse_hook(AnalyseHookF hook) { analyse_ = std::move(hook); }

  // Reads and parses the file, then build(). Relative paths in it are
  // resolved against the file's folder.
  bool build_file(const std::filesystem::path& description);
  // The text of a description: checked for nesting, parsed, then build().
  bool build_text(const std::string& text, const std::filesystem::path& base_dir, const std::string& source);
  // `source` names the description in messages.
  bool build(const nlohmann::json& description, const std::filesystem::path& base_dir, const std::string& source);
  // "FILE: PATH: what was expected"; empty after success.
  const std::string& get_error() const { return error_; }
  // The files the last build read (pictures, stored data, music analysed),
  // which its output must never replace.
  const std::vector<std::string>& get_inputs() const { return inputs_; }

  // Builds the description into a new document made with `factory` and saves
  // it to `output` (through a temporary file and a rename). Nothing is written
  // when the description has an error, and never over the description, a
  // file it names, or anything but a regular file. Returns false with
  // `error` set.
  static bool build_to_file(PluginClass::FactoryC& factory, const std::filesystem::path& description,
                            const std::filesystem::path& output, const AnalyseHookF& analyse, std::string& error);

private:
  FileIO::DocumentC& document_;
  AnalyseHookF analyse_;
  std::string error_;
  std::vector<std::string> inputs_;
};

}  // namespace Tools
