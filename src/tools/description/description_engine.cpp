/*
 * Builds engine scenes for a description in two stages. First, read() turns each "engine" entry
 * into a scene importer that the factory creates. A path ending in .rmd is a stored block that is
 * loaded from its bytes. Any other path is a model that ModelImportC converts into a Scene. Each
 * entry is kept as a PendingS, so that finish() can later resolve file ids, set GLSL programs and
 * textures or fill the block's file slots, and then read the gizmo parameters. All of read() must
 * therefore come before finish(). export_engine_file goes the other way: it saves an importable as
 * a side file together with the "references" that finish_block reads back.
 */
#include "tools/description/description_engine.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "composition/gizmo.h"
#include "composition/import/file_handle.h"
#include "composition/import/importable.h"
#include "composition/param_visit.h"
#include "engine/camera.h"
#include "engine/light.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/shader_program_resolver.h"
#include "engine/texture.h"
#include "fileio/file_read.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/diagnostics.h"
#include "plugins/engine/engine_effect.h"
#include "plugins/engine/rmd_import.h"
#include "tools/model_import/model_import.h"

namespace Tools {

namespace {

namespace fs = std::filesystem;
using DemoEngine::Scene;

// Members allowed in an entry for a model scene. read() reports any other member unless its key
// holds a '/'.
const std::initializer_list<const char*> MODEL_FIELDS = {
    "engine",         "name", "id", "in", "program", "programs", "textures", "animation", "camera", "frames_per_second",
    "ticks_per_frame"};
// Members allowed in an entry for a stored .rmd scene. The file references of such a scene are
// given through "references" instead of programs and textures.
const std::initializer_list<const char*> BLOCK_FIELDS = {"engine", "name", "id", "in", "references"};

// A model's time base may be anything whose ticks per second fit the int32
// key times sensibly.
constexpr std::int32_t MAX_TIME_BASE = 1000000;

// Deleter that hands a data block back through Edit::release instead of delete. It guards the
// importer until read() passes it on, and the scratch copy in export_engine_file.
struct ReleaseDataBlock {
  void operator()(Edit::DataBlockI* object) const { Edit::release(object); }
};

// Turns backslashes into slashes so that a path written Windows-style means the same on every
// platform, e.g. "models\\ship.obj" becomes "models/ship.obj".
fs::path relative_path(const std::string& text) {
  std::string s = text;
  std::replace(s.begin(), s.end(), '\\', '/');
  return fs::path(s);
}

// The extension is compared in lower case, so "Scene.RMD" is a stored block too. Every other
// extension is read as a model.
bool is_block_path(const std::string& path) {
  std::string extension = relative_path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".rmd";
}

// Formats names for messages, e.g. {"idle", "run"} becomes "\"idle\", \"run\"". An empty list
// becomes "none".
std::string quoted_list(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "\"" : ", \"") + n + "\"";
  return list.empty() ? "none" : list;
}

// True when a part of any mesh object in the scene uses the material index. Objects that are not
// meshes are skipped.
bool material_is_drawn(const Scene& scene, std::int32_t material) {
  for (int i = 0; i < scene.get_object_count(); ++i) {
    DemoEngine::Object* object = scene.get_object(i);
    if (object->get_type() != DemoEngine::OBJECT_MESH) continue;
    auto* mesh = static_cast<DemoEngine::Mesh*>(object);
    for (int p = 0; p < mesh->get_part_count(); ++p)
      if (mesh->get_part(p)->get_material_index() == material) return true;
  }
  return false;
}

// A missing field gives the fallback. A present field must be a whole number from 1 to
// MAX_TIME_BASE, so 0 or 2000000 are reported at the member's own path.
std::int32_t time_base_value(const DescriptionNodeC& entry, const char* field, std::int32_t fallback) {
  if (!entry.has(field)) return fallback;
  const DescriptionNodeC n = entry.at(field);
  const std::int32_t v = n.as_int32();
  if (v < 1 || v > MAX_TIME_BASE) n.fail("expected a whole number from 1 to " + std::to_string(MAX_TIME_BASE));
  return v;
}

}  // namespace

// One pending file per read(), kept until finish(). The importer pointer is not owned here,
// because read() hands the importer to its caller.
struct EngineFilesBuilderC::PendingS {
  explicit PendingS(const DescriptionNodeC& e) : entry(e) {}

  // A copy of the entry, so that finish() can look up its members and name their paths in errors.
  DescriptionNodeC entry;
  EnginePlugin::RMDImportC* importer = nullptr;
  // Set only for models, and finish() uses that to choose finish_model over finish_block. It stays
  // alive for its material names, texture paths and pictures.
  std::unique_ptr<ModelImportC> model;
  // File references of a stored block, as its load registered them.
  std::vector<std::pair<Import::FileHandleC**, int>> patches;
};

EngineFilesBuilderC::EngineFilesBuilderC(Document::DocumentC& document, std::filesystem::path base_dir)
    : document_(document), base_(std::move(base_dir)) {}

EngineFilesBuilderC::~EngineFilesBuilderC() = default;

// Checks the entry's member names, resolves and records the file, and creates an importer. It then
// either loads the stored block or converts the model with the entry's time base, animation and
// camera. The caller gets the importer; its raw pointer stays in pending_ for finish().
Import::ImportableI* EngineFilesBuilderC::read(const DescriptionNodeC& entry) {
  const DescriptionNodeC where = entry.at("engine");
  const std::string written = where.as_string();
  const bool block = is_block_path(written);
  // Parameters of the scene's gizmos are the members named GIZMO/PARAMETER.
  const auto fields = block ? BLOCK_FIELDS : MODEL_FIELDS;
  if (!entry.is_object()) entry.fail("expected an object describing a file");
  for (auto it = entry.json().begin(); it != entry.json().end(); ++it) {
    // Keys holding a '/' are gizmo parameters, and set_params checks them once the scene exists.
    if (it.key().find('/') != std::string::npos) continue;
    if (std::none_of(fields.begin(), fields.end(), [&](const char* f) { return it.key() == f; })) {
      std::string list;
      for (const char* f : fields) list += (list.empty() ? "" : ", ") + std::string(f);
      DescriptionNodeC(it.value(), entry.member_path(it.key()))
          .fail(std::string("unknown field of ") + (block ? "a stored engine scene" : "an engine scene from a model") +
                " (expected " + list + ", or a gizmo parameter as GIZMO/PARAMETER)");
    }
  }

  // The file is resolved against the description's folder, whatever the working directory is.
  const fs::path path = base_ / relative_path(written);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) where.fail("file not found: " + path.string());
  // Recorded among the build's inputs, so that the output never replaces it.
  read_paths_.push_back(path.string());
  PluginClass::FactoryC* factory = document_.get_factory();
  Edit::DataBlockI* created = factory->create_if(PluginClass::CLASS_RMD_IMPORT, PluginClass::is_importable_family);
  if (!created) where.fail("this program has no engine scene importer registered");
  std::unique_ptr<EnginePlugin::RMDImportC, ReleaseDataBlock> importer(static_cast<EnginePlugin::RMDImportC*>(created));
  // The importer is initialised with the document's demo interface before it is loaded or given a
  // scene.
  importer->initialise(0, document_.get_demo_interface());

  auto pending = std::make_unique<PendingS>(entry);
  if (block) {
    std::vector<std::uint8_t> bytes;
    if (!FileIO::read_whole_file(path.string(), bytes)) where.fail("cannot read " + path.string());
    // open_memory takes a 32-bit size, so a larger file is reported instead of being cut short.
    if (bytes.size() > 0xFFFFFFFFu) where.fail("file too large: " + path.string());
    FileIO::LoadMemC reader(factory);
    // An empty file is not loaded. The importer keeps no scene, so any gizmo parameter given for
    // it fails in set_params.
    if (!bytes.empty()) {
      reader.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr, 0);
      const int result = importer->load(&reader);
      // IO_END counts as a finished load, like IO_OK. The reader's messages are appended to the
      // report.
      if (result != FileIO::IO_OK && result != FileIO::IO_END) {
        std::string text =
            "the engine scene in " + path.string() + " does not load (reader code " + std::to_string(result) + ")";
        for (int i = 0; i < reader.get_error_message_count(); ++i)
          text += "; " + std::string(reader.get_error_message(i));
        where.fail(text);
      }
    }
    // Each patch is a FileHandleC* slot inside the loaded scene together with the document file
    // number it stood for. finish_block fills these slots.
    for (int i = 0; i < reader.get_file_patch_count(); ++i)
      pending->patches.emplace_back(reader.get_file_patch_address(i), reader.get_file_patch_index(i));
  } else {
    pending->model = std::make_unique<ModelImportC>();
    std::string error;
    if (!pending->model->read(path, error)) where.fail(path.string() + ": " + error);
    ModelImportOptionsS options;
    // Each value defaults to the importer's option. Together they give the ticks per second, e.g.
    // 100 ticks per frame at 30 frames per second gives 3000.
    options.ticks_per_frame = time_base_value(entry, "ticks_per_frame", options.ticks_per_frame);
    options.frames_per_second = time_base_value(entry, "frames_per_second", options.frames_per_second);
    // The product is taken in 64 bits because each factor may be up to 1000000. For example, 1000
    // × 1001 = 1001000 fails.
    if (std::int64_t{options.ticks_per_frame} * options.frames_per_second > MAX_TIME_BASE)
      entry.fail("ticks_per_frame × frames_per_second must not exceed " + std::to_string(MAX_TIME_BASE));
    if (entry.has("animation")) {
      const DescriptionNodeC a = entry.at("animation");
      std::vector<std::string> names;
      for (int i = 0; i < pending->model->get_animation_count(); ++i)
        names.push_back(pending->model->get_animation_name(i));
      // A null value imports no animation, and a string picks the animation by its name. A number
      // picks it by index, e.g. for animations "idle" and "run", "run" and 1 both select index 1,
      // while 2 fails.
      if (a.is_null()) {
        options.animation = ModelImportOptionsS::NO_ANIMATION;
      } else if (a.is_string()) {
        const auto found = std::find(names.begin(), names.end(), a.as_string());
        if (found == names.end())
          a.fail("the model has no animation \"" + a.as_string() + "\" (it has " + quoted_list(names) + ")");
        options.animation = static_cast<int>(found - names.begin());
      } else {
        options.animation = a.as_int32();
        if (options.animation < 0 || options.animation >= static_cast<int>(names.size()))
          a.fail("the model has " + std::to_string(names.size()) + " animations, counted from 0");
      }
    }
    // Only the string "auto" is accepted, and it turns on frame_camera.
    if (entry.has("camera")) {
      const DescriptionNodeC c = entry.at("camera");
      if (!c.is_string() || c.as_string() != "auto")
        c.fail("expected \"auto\" (a camera framing the model, and a light when it has none)");
      options.frame_camera = true;
    }
    std::unique_ptr<Scene> scene = pending->model->convert(options, error);
    if (!scene) where.fail(path.string() + ": " + error);
    // The converter's notes go out as messages prefixed with the path as it is written, while the
    // build goes on.
    for (const std::string& note : pending->model->get_notes()) Foundation::problem_output(written + ": note: " + note);
    importer->set_scene(std::move(scene));
    // The stored name must not depend on where the tool ran.
    importer->set_file_name(written.c_str());
  }
  // An explicit "name" replaces the stored file name, for blocks as well as models.
  if (entry.has("name")) importer->set_file_name(entry.at("name").as_string().c_str());
  // pending_ keeps a raw pointer, so the caller must keep the returned importer alive until
  // finish().
  pending->importer = importer.get();
  pending_.push_back(std::move(pending));
  return importer.release();
}

// Runs once every file is read, so file_ref can resolve ids of files that come later in the
// description. The programs callback is kept for attach(), including the re-attach in set_params.
void EngineFilesBuilderC::finish(const FileRefF& file_ref, const ParamReaderF& read_param,
                                 const InProgramsContextF& in_programs_context) {
  in_programs_context_ = in_programs_context;
  for (auto& pending : pending_) {
    if (pending->model)
      finish_model(*pending, file_ref);
    else
      finish_block(*pending, file_ref);
    set_params(*pending, read_param);
  }
}

// Gives each material its GLSL program and each named texture its picture, passes the model's
// remaining pictures to add_pictures, and then attaches the gizmos.
void EngineFilesBuilderC::finish_model(PendingS& pending, const FileRefF& file_ref) {
  const DescriptionNodeC& entry = pending.entry;
  Scene& scene = *pending.importer->get_scene();
  // A null handle is passed through. A handle whose importable is not of the shader family is
  // reported as not a GLSL program.
  const auto program_ref = [&](const DescriptionNodeC& n) {
    Import::FileHandleC* handle = file_ref(n);
    Import::ImportableI* importable = handle ? handle->get_importable() : nullptr;
    if (handle && !(importable && importable->get_super_class_id() == PluginClass::SUPERCLASS_SHADER))
      n.fail("the file \"" + n.as_string() + "\" is not a GLSL program");
    return handle;
  };

  Import::FileHandleC* program = entry.has("program") ? program_ref(entry.at("program")) : nullptr;
  const std::vector<std::string> materials = pending.model->get_material_names();
  // Per-material programs from "programs"; each key must be one of the model's material names.
  std::map<std::string, Import::FileHandleC*> by_material;
  if (entry.has("programs")) {
    const DescriptionNodeC programs = entry.at("programs");
    if (!programs.is_object()) programs.fail("expected an object of GLSL program files by material name");
    for (auto it = programs.json().begin(); it != programs.json().end(); ++it) {
      const DescriptionNodeC p(it.value(), programs.member_path(it.key()));
      if (std::find(materials.begin(), materials.end(), it.key()) == materials.end())
        p.fail("the model has no material \"" + it.key() + "\" (it has " + quoted_list(materials) + ")");
      by_material[it.key()] = program_ref(p);
    }
  }
  for (int i = 0; i < scene.get_material_count(); ++i) {
    // A scene material beyond the model's name list gets an empty name, so only the default
    // "program" can reach it.
    const std::string& name =
        static_cast<std::size_t>(i) < materials.size() ? materials[static_cast<std::size_t>(i)] : std::string();
    const auto chosen = by_material.find(name);
    // A program named in "programs" for a material wins over "program".
    Import::FileHandleC* handle = chosen != by_material.end() ? chosen->second : program;
    // Only a material drawn by some mesh part must have a program. The error is placed at
    // "program" even when that member is absent.
    if (!handle && material_is_drawn(scene, i))
      DescriptionNodeC(entry.json(), entry.member_path("program"))
          .fail("the model's material \"" + name +
                "\" is drawn by a mesh but has no GLSL program: name one with \"program\" (or \"programs\")");
    scene.get_material(i)->set_program_file(handle);
  }

  // The texture indices given explicitly in "textures", handed to add_pictures.
  std::set<std::int32_t> mapped;
  if (entry.has("textures")) {
    const DescriptionNodeC textures = entry.at("textures");
    if (!textures.is_object()) textures.fail("expected an object of picture files by the model's texture path");
    const std::vector<std::string> paths = pending.model->get_texture_paths();
    for (auto it = textures.json().begin(); it != textures.json().end(); ++it) {
      const DescriptionNodeC t(it.value(), textures.member_path(it.key()));
      const auto found = std::find(paths.begin(), paths.end(), it.key());
      if (found == paths.end())
        t.fail("the model names no texture \"" + it.key() + "\" (it names " + quoted_list(paths) + ")");
      Import::FileHandleC* handle = file_ref(t);
      Import::ImportableI* importable = handle ? handle->get_importable() : nullptr;
      if (handle && !(importable && importable->get_super_class_id() == PluginClass::SUPERCLASS_IMAGE))
        t.fail("the file \"" + t.as_string() + "\" is not a picture");
      // A texture's position in the model's texture path list is taken as its index in the scene's
      // textures.
      const auto index = static_cast<std::int32_t>(found - paths.begin());
      scene.get_texture(index)->set_file_handle(handle);
      mapped.insert(index);
    }
  }
  add_pictures(scene, *pending.model, entry.at("engine").as_string(), mapped);

  attach(pending);
}

// Makes the scene's gizmos at the document's tempo. When programs are compiled, this runs inside
// the program context so that mesh parts can read their programs' uniforms.
void EngineFilesBuilderC::attach(PendingS& pending) {
  // The gizmos, as the player's first attach would make them; key times
  // become composition ticks at the description's tempo. The resolver is
  // the scene's only while it attaches here: the player hands it its own.
  Scene& scene = *pending.importer->get_scene();
  scene.set_composition_ticks_per_second(static_cast<float>(document_.get_time_context()->get_ticks_per_second()));
  scene.set_demo_interface(document_.get_demo_interface());
  // Without a program context the gizmos are attached without a resolver.
  if (!in_programs_context_) {
    scene.attach_gizmos();
    return;
  }
  // The resolver is set only for this attach and cleared after it, so the scene keeps no pointer
  // to it.
  in_programs_context_([&scene] {
    scene.set_program_resolver(&DemoEngine::ShaderProgramResolver::instance());
    scene.attach_gizmos();
    scene.set_program_resolver(nullptr);
  });
}

// Points each file slot of a stored scene at the file named for its document file number. Every
// slot needs a reference, and every reference must be used by a slot.
void EngineFilesBuilderC::finish_block(PendingS& pending, const FileRefF& file_ref) {
  const DescriptionNodeC& entry = pending.entry;
  std::map<int, DescriptionNodeC> references;
  if (entry.has("references")) {
    const DescriptionNodeC refs = entry.at("references");
    if (!refs.is_object()) refs.fail("expected an object of file ids by the document file number the scene uses");
    for (auto it = refs.json().begin(); it != refs.json().end(); ++it) {
      const DescriptionNodeC r(it.value(), refs.member_path(it.key()));
      const std::string& key = it.key();
      // At most nine digits, so std::stoi cannot overflow an int, e.g. "999999999" is accepted and
      // "1000000000" is refused.
      const bool number = !key.empty() && key.size() < 10 &&
                          std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
      if (!number) r.fail("expected a document file number (0, 1, ...) as the name");
      references.emplace(std::stoi(key), r);
    }
  }
  std::set<int> used;
  for (const auto& [address, number] : pending.patches) {
    const auto found = references.find(number);
    if (found == references.end())
      DescriptionNodeC(entry.json(), entry.member_path("references"))
          .fail("the stored scene refers to document file " + std::to_string(number) + "; name its file id as \"" +
                std::to_string(number) + "\": ID");
    *address = found->second.is_null() ? nullptr : file_ref(found->second);
    used.insert(number);
  }
  for (const auto& [number, node] : references)
    if (!used.count(number)) node.fail("the stored scene does not refer to document file " + std::to_string(number));
}

// Reads every member whose key holds a '/' into the scene gizmo's parameter that the key names.
// Program members come first, because they change which other parameters exist.
void EngineFilesBuilderC::set_params(PendingS& pending, const ParamReaderF& read_param) {
  const DescriptionNodeC& entry = pending.entry;
  Scene* scene = pending.importer->get_scene();
  std::set<Composition::ParamI*> done;
  // Finds the parameter for one key. The gizmo list is fetched on each call, so it reflects any
  // re-attach.
  const auto find = [&](const DescriptionNodeC& member, const std::string& key) {
    if (!scene) member.fail("the file holds no engine scene whose gizmos could be set");
    const std::vector<Composition::AutoGizmoC*> gizmos = engine_scene_gizmos(*scene);
    // The gizmo whose name is the longest one the key starts with, so names
    // may hold a slash.
    Composition::AutoGizmoC* gizmo = nullptr;
    std::size_t rest = 0;
    int same_name = 0;
    for (Composition::AutoGizmoC* g : gizmos) {
      const std::string& name = g->get_name();
      // With gizmos "Mesh" and "Mesh/Part", the key "Mesh/Part/Colour" matches both. The longer
      // match wins, rest becomes 10, and the parameter name is "Colour".
      if (key.size() <= name.size() || key.compare(0, name.size(), name) != 0 || key[name.size()] != '/') continue;
      if (name.size() + 1 > rest) {
        gizmo = g;
        rest = name.size() + 1;
        same_name = 1;
      } else if (name.size() + 1 == rest) {
        ++same_name;
      }
    }
    if (!gizmo) {
      std::vector<std::string> names;
      for (Composition::AutoGizmoC* g : gizmos) names.push_back(g->get_name());
      member.fail("the scene has no gizmo \"" + key.substr(0, key.find('/')) + "\" (it has " + quoted_list(names) +
                  ")");
    }
    if (same_name > 1) member.fail("several gizmos of the scene are named \"" + gizmo->get_name() + "\"");
    const std::string param_name = key.substr(rest);
    Composition::ParamI* param = nullptr;
    int matches = 0;
    std::vector<std::string> names;
    bool follows_program = false;
    for (int p = 0; p < gizmo->get_param_count(); ++p) {
      Composition::ParamI* candidate = gizmo->get_param(p);
      if (!candidate) continue;
      names.push_back(candidate->get_name());
      follows_program = follows_program || candidate->get_name() == DemoEngine::Mesh::PROGRAM_PARAM;
      // "#12" picks the parameter with id 12. A bare "#" is compared as a name.
      const bool hit = param_name.size() > 1 && param_name[0] == '#'
                           ? param_name.substr(1) == std::to_string(candidate->get_id())
                           : candidate->get_name() == param_name;
      if (!hit) continue;
      // The first hit is kept. Further hits are counted so that a duplicate name can be reported
      // with that parameter's id.
      if (!param) param = candidate;
      ++matches;
    }
    if (!param) {
      // A part gizmo holds a parameter per active uniform of its program;
      // one the compiler dropped as unused has none.
      const std::string uniforms =
          !follows_program       ? ""
          : in_programs_context_ ? "; a mesh part has a parameter for each uniform its program uses"
                                 : "; a mesh part's uniforms are parameters only when build compiles the programs";
      member.fail("the gizmo \"" + gizmo->get_name() + "\" has no parameter \"" + param_name + "\" (it has " +
                  quoted_list(names) + "; #ID names one by its id" + uniforms + ")");
    }
    if (matches > 1)
      member.fail("several parameters of the gizmo are named \"" + param_name + "\"; name this one by its id (#" +
                  std::to_string(param->get_id()) + ")");
    // One parameter reached twice, e.g. once by name and once by "#ID", is refused.
    if (!done.insert(param).second) member.fail("the parameter is already set by another member");
    return param;
  };

  // Programs first: a part gizmo takes the uniforms of the program it names,
  // so a program chosen here decides which other members exist.
  const std::string program_suffix = std::string("/") + DemoEngine::Mesh::PROGRAM_PARAM;
  // True for keys ending in "/" followed by the mesh's program parameter name, with something
  // before it.
  const auto names_program = [&](const std::string& key) {
    return key.size() > program_suffix.size() &&
           key.compare(key.size() - program_suffix.size(), program_suffix.size(), program_suffix) == 0;
  };
  bool programs_changed = false;
  for (auto it = entry.json().begin(); it != entry.json().end(); ++it) {
    if (!names_program(it.key())) continue;
    const DescriptionNodeC member(it.value(), entry.member_path(it.key()));
    read_param(member, *find(member, it.key()));
    programs_changed = true;
  }
  // Only model scenes are attached again here, so the parts take the uniforms of their new
  // programs before the remaining members are read.
  if (programs_changed && pending.model) attach(pending);
  for (auto it = entry.json().begin(); it != entry.json().end(); ++it) {
    const std::string& key = it.key();
    // Plain fields and the program members that were already read are skipped.
    if (key.find('/') == std::string::npos || names_program(key)) continue;
    const DescriptionNodeC member(it.value(), entry.member_path(key));
    read_param(member, *find(member, key));
  }
}

// Lists the cameras of an engine effect's first model scene for its camera parameter. Index i
// names the i-th camera node, and one more index gives the no-camera label, e.g. 2 cameras give 0,
// 1 and 2. The result stays empty for other effects, or when the scene or the integer camera
// parameter is missing.
CameraNamesS engine_camera_names(Composition::EffectI& effect) {
  CameraNamesS out;
  if (effect.get_class_id() != PluginClass::CLASS_ENGINE_EFFECT) return out;
  auto& engine = static_cast<EnginePlugin::EngineEffectC&>(effect);
  const Scene* scene = engine.model_scene(0);
  Composition::AutoGizmoC* attributes = engine.attributes_gizmo();
  Composition::ParamI* camera = Composition::param_cast<Composition::ParamIntC>(
      attributes ? attributes->get_param_by_id(EnginePlugin::EngineEffectC::ATTR_CAMERA) : nullptr);
  if (!scene || !camera) return out;
  out.param = camera;
  const std::vector<DemoEngine::Node*>& cameras = scene->get_camera_nodes();
  for (std::size_t i = 0; i < cameras.size(); ++i)
    out.names.emplace_back(static_cast<std::int32_t>(i), cameras[i]->get_name());
  out.names.emplace_back(static_cast<std::int32_t>(cameras.size()), EnginePlugin::EngineEffectC::NO_CAMERA_LABEL);
  return out;
}

// Gathers the scene's gizmos: the root gizmos first, then for each node from index 1 its transform
// gizmo and its object's gizmos. Gizmos of camera, light and mesh objects are taken once, even
// when several nodes share the object.
std::vector<Composition::AutoGizmoC*> engine_scene_gizmos(const Scene& scene) {
  std::vector<Composition::AutoGizmoC*> out;
  std::set<const DemoEngine::Object*> seen;
  for (int i = 0; i < scene.get_root_gizmo_count(); ++i) out.push_back(scene.get_root_gizmo(i));
  for (int n = 1; n < scene.get_node_count(); ++n) {
    const DemoEngine::Node* node = scene.get_node(n);
    if (Composition::AutoGizmoC* g = node->get_transform_gizmo()) out.push_back(g);
    DemoEngine::Object* object = node->get_object();
    if (!object || !seen.insert(object).second) continue;
    switch (object->get_type()) {
      case DemoEngine::OBJECT_CAMERA:
        if (auto* g = static_cast<DemoEngine::Camera*>(object)->get_attributes_gizmo()) out.push_back(g);
        break;
      case DemoEngine::OBJECT_OMNI_LIGHT:
      case DemoEngine::OBJECT_SPOT_LIGHT:
        if (auto* g = static_cast<DemoEngine::Light*>(object)->get_attributes_gizmo()) out.push_back(g);
        break;
      case DemoEngine::OBJECT_MESH: {
        auto* mesh = static_cast<DemoEngine::Mesh*>(object);
        for (int i = 0; i < mesh->get_part_gizmo_count(); ++i) out.push_back(mesh->get_part_gizmo(i));
        break;
      }
      default: break;
    }
  }
  return out;
}

// Saves the importable into a side file and returns its entry: "engine" holds the name that
// add_side_file returns, and "references" maps each document file number the block uses to a file
// id.
nlohmann::ordered_json export_engine_file(Document::DocumentC& document, Import::ImportableI& importable,
                                          const std::vector<std::string>& ids, const std::string& stem,
                                          const SideFileF& add_side_file) {
  Import::FileListC* list = document.get_file_list();
  // Each file's identifier becomes its index in the list, so the saved block refers to files by
  // the same numbers finish_block reads as "references" keys.
  for (int i = 0; i < list->get_file_count(); ++i) list->get_file(i)->set_identifier(i);
  FileIO::SaveC save;
  save.begin(nullptr, 0);
  importable.save(&save);
  std::vector<std::uint8_t> bytes = save.take();

  // The file numbers the block uses are the ones its load registers.
  std::set<int> numbers;
  // The bytes are loaded into a scratch copy only to learn which file numbers the block registers.
  // An empty save, or one too large for open_memory, gives no references.
  if (!bytes.empty() && bytes.size() <= 0xFFFFFFFFu) {
    std::unique_ptr<Edit::DataBlockI, ReleaseDataBlock> scratch(importable.create());
    FileIO::LoadMemC reader(document.get_factory());
    reader.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr, 0);
    static_cast<Import::ImportableI*>(scratch.get())->load(&reader);
    for (int i = 0; i < reader.get_file_patch_count(); ++i) numbers.insert(reader.get_file_patch_index(i));
  }
  nlohmann::ordered_json references = nlohmann::ordered_json::object();
  for (int n : numbers) {
    // A number outside the file list, a folder, or a number with no entry in ids gives null, e.g.
    // with 3 ids the number 5 is written as null.
    const bool names_file = n >= 0 && n < list->get_file_count() && !list->get_file(n)->is_folder() &&
                            static_cast<std::size_t>(n) < ids.size();
    references[std::to_string(n)] = names_file ? nlohmann::ordered_json(ids[static_cast<std::size_t>(n)]) : nullptr;
  }
  nlohmann::ordered_json entry;
  entry["engine"] = add_side_file(stem, "rmd", std::move(bytes));
  // "references" is left out when the block uses no files.
  if (!references.empty()) entry["references"] = references;
  return entry;
}

}  // namespace Tools
