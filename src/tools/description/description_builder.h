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
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/document.h"

namespace Import {
class ImportableI;
}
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

// Compiling the GLSL programs of shader files while building. An effect
// fills its "Shader Params" from the linked program's active uniforms when
// a shader file is chosen, and that needs a graphics context. The build
// command supplies one that opens an off-screen device on first use (the
// device path render uses). Without one, programs are not compiled, "Shader
// Params" stay empty and a description cannot state them.
//
// The context must stay open until every document built with it is gone:
// the programs the importers hold are deleted in it.
class ProgramContextI {
public:
  virtual ~ProgramContextI() = default;
  // Makes a context current in which programs can be built. Called once per
  // build, before the first program is needed; false with the reason.
  virtual bool open(std::string& error) = 0;
  // Builds the program of an importable of the shader-program family; false
  // with a message for the user when it does not compile or link (the
  // driver's log, with line numbers of `file`, the file as the user finds
  // it; `file` may be empty for stored chunks).
  virtual bool check_program(Import::ImportableI& importable, const std::string& file, std::string& error) = 0;
  // Runs `work` where programs can be queried (choosing a shader file makes
  // an effect read its program's uniforms). An exception `work` throws is
  // thrown here. False with the reason, `work` not run, when that cannot
  // be done any more. The default runs it on the calling thread, for
  // contexts current there.
  virtual bool run_in_context(const std::function<void()>& work, std::string& error);
};

class DescriptionBuilderC {
public:
  // The document must be freshly constructed (empty) and outlive the builder.
  explicit DescriptionBuilderC(Document::DocumentC& document) : document_(document) {}

  void set_analyse_hook(AnalyseHookF hook) { analyse_ = std::move(hook); }
  // Not owned; null (the default) compiles no programs.
  void set_program_context(ProgramContextI* programs) { programs_ = programs; }
  // The folder the document will be saved in: the music path, written
  // relative to the description, is stored relative to that folder instead
  // (music_path.h). Unset, it is stored as written.
  void set_output_folder(const std::filesystem::path& folder) { output_folder_ = folder; }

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
  // What the last successful build would show little of, as
  // "PATH: what and how to fix it" (first_try_warnings.h); build_to_file
  // writes them to standard error.
  const std::vector<std::string>& get_warnings() const { return warnings_; }

  // Builds the description into a new document made with `factory` and saves
  // it to `output` (through a temporary file and a rename), its music path
  // relative to the output's folder. Nothing is written when the description
  // has an error, and never over the description, a file it names, or
  // anything but a regular file. Warnings go to standard error
  // (problem_output) as "DESCRIPTION: warning: PATH: ...". Returns false
  // with `error` set.
  static bool build_to_file(PluginClass::FactoryC& factory, const std::filesystem::path& description,
                            const std::filesystem::path& output, const AnalyseHookF& analyse, std::string& error,
                            ProgramContextI* programs = nullptr);

private:
  Document::DocumentC& document_;
  AnalyseHookF analyse_;
  ProgramContextI* programs_ = nullptr;
  std::optional<std::filesystem::path> output_folder_;
  std::string error_;
  std::vector<std::string> inputs_;
  std::vector<std::string> warnings_;
};

}  // namespace Tools
