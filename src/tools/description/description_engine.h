#pragma once
// Engine scene files in descriptions: the file entries {"engine": PATH, ...}
// (format in docs/description-format.md, "Engine scenes").
//
// A PATH ending in ".rmd" is an engine scene block as `export` writes it,
// taken back verbatim; its references to other files of the document are
// mapped through "references". Any other PATH is a 3D model that is
// converted (ModelImportC) and given the GLSL programs the entry names; its
// own pictures (files beside it, pictures inside it) become PNG picture
// files appended to the document's file list, unless "textures" maps them
// to files of the description. Then its gizmos are made as the player's
// first attach would make them. What the conversion had to leave out or
// change is written to standard error (problem_output) as notes naming the
// entry. In both cases members named GIZMO/PARAMETER set
// parameters of the scene's gizmos, as for effects.
//
// When the build compiles programs (an off-screen context is current), a
// model's mesh part gizmos get one parameter per active uniform of their
// program, seeded from the material as the player's first attach seeds
// them, so descriptions set, key and modulate them
// ("Ship_part_0/DiffuseColor"). Without a context no program can be
// linked: a part gizmo then holds only its program parameter
// (KorShaderProgramz), and the player adds the uniforms when it attaches
// the scene. Stored blocks keep the gizmos they hold.
//
// Errors are thrown as DescriptionErrorC, naming the JSON path.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/document.h"
#include "tools/description/description_node.h"

namespace Composition {
class AutoGizmoC;
class EffectI;
class ParamI;
}  // namespace Composition
namespace Import {
class FileHandleC;
class ImportableI;
}  // namespace Import
namespace EnginePlugin {
class RMDImportC;
}
namespace DemoEngine {
class Scene;
}

namespace Tools {

class ModelImportC;

class EngineFilesBuilderC {
public:
  using FileRefF = std::function<Import::FileHandleC*(const DescriptionNodeC&)>;
  using ParamReaderF = std::function<void(const DescriptionNodeC&, Composition::ParamI&)>;
  using InProgramsContextF = std::function<void(const std::function<void()>&)>;

  // The document and the JSON must outlive the builder.
  EngineFilesBuilderC(Document::DocumentC& document, std::filesystem::path base_dir);
  ~EngineFilesBuilderC();

  static bool is_entry(const DescriptionNodeC& entry) { return entry.is_object() && entry.has("engine"); }

  // First pass, in the order of the file list: checks the entry's fields and
  // reads the model or the stored block. Returns the importer, whose stored
  // name is set, for the caller to add to the file list (which then owns it).
  Import::ImportableI* read(const DescriptionNodeC& entry);
  // The model or block file of every entry read so far, in order.
  const std::vector<std::string>& read_paths() const { return read_paths_; }
  // The picture files beside the models that finish() took in.
  const std::vector<std::string>& picture_paths() const { return picture_paths_; }
  // Second pass, once every file of the description is listed: programs,
  // pictures and references become file handles, gizmos are made and the
  // GIZMO/PARAMETER members are set. With `in_programs_context`, every
  // program file has been built and the part gizmos get their uniforms'
  // parameters: it runs the work that asks programs for their uniforms
  // where they were built (play builds on a worker, its programs live on
  // the drawing thread), or throws the description error saying why not.
  void finish(const FileRefF& file_ref, const ParamReaderF& read_param, const InProgramsContextF& in_programs_context);

private:
  struct PendingS;
  void finish_model(PendingS& pending, const FileRefF& file_ref);
  void finish_block(PendingS& pending, const FileRefF& file_ref);
  void set_params(PendingS& pending, const ParamReaderF& read_param);
  // Attaches a model's scene as the player's first attach does: with the
  // built programs when there are any, so part gizmos follow their uniforms.
  void attach(PendingS& pending);
  // description_engine_pictures.cpp: the model's pictures that `textures`
  // does not map become PNG picture files at the end of the file list.
  void add_pictures(DemoEngine::Scene& scene, const ModelImportC& model, const std::string& written,
                    const std::set<std::int32_t>& mapped);

  Document::DocumentC& document_;
  std::filesystem::path base_;
  std::vector<std::unique_ptr<PendingS>> pending_;
  std::vector<std::string> read_paths_;
  std::vector<std::string> picture_paths_;
  InProgramsContextF in_programs_context_;
};

// The names a description may give the values of an engine effect's
// "Camera" once its "Model" is set: the model's cameras by number, and
// "No Camera" one past the last, as the player labels them when it shows
// the model. The stored labels stay as they are. No param and no names for
// other effects and for an engine effect without a model.
struct CameraNamesS {
  Composition::ParamI* param = nullptr;
  std::vector<std::pair<std::int32_t, std::string>> names;
};
CameraNamesS engine_camera_names(Composition::EffectI& effect);

// Every gizmo an engine scene holds, in the order the engine effect exposes
// them: the root's gizmos, then per node its transform gizmo and its
// object's gizmos (an object shared by several nodes once). Needs no
// attach and no context; the gizmos stay the scene's.
std::vector<Composition::AutoGizmoC*> engine_scene_gizmos(const DemoEngine::Scene& scene);

// The entry `export` writes for an engine scene file: the importer's stored
// block as a ".rmd" side file (through `add_side_file`, which returns the
// path it chose) and "references" mapping the document file numbers the
// block uses to `ids` (by file position; null for a number that names no
// file). Sets the file list's identifiers to the positions, as saving a
// document does.
using SideFileF =
    std::function<std::string(const std::string& stem, const std::string& extension, std::vector<std::uint8_t> bytes)>;
nlohmann::ordered_json export_engine_file(Document::DocumentC& document, Import::ImportableI& importable,
                                          const std::vector<std::string>& ids, const std::string& stem,
                                          const SideFileF& add_side_file);

}  // namespace Tools
