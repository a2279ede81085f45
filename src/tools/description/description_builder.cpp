/*
 * Builds a document from a JSON description. build_file and build_text read and check the text,
 * and build creates one BuildC, whose run fills the document in a fixed order: scene settings and
 * tempo first, so every later time converts with them, then the music path, devices, files, and
 * layers with their effects. Any problem is raised through DescriptionNodeC::fail, which does not
 * return; build catches it as a DescriptionErrorC and turns it into one message headed by the
 * source. Every file read is added to the inputs, which build_to_file will not overwrite. Shader
 * files are compiled through an optional ProgramContextI as they are read, so their uniforms are
 * parameters before effects are filled.
 */
#include "tools/description/description_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "composition/import/scene_importable.h"
#include "composition/import/scene_picture.h"
#include "composition/param_access.h"
#include "composition/param_kind.h"
#include "composition/param_visit.h"
#include "fileio/file_read.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/diagnostics.h"
#include "foundation/json_nesting.h"
#include "tools/description/class_names.h"
#include "tools/description/description_engine.h"
#include "tools/description/description_names.h"
#include "tools/description/description_node.h"
#include "tools/description/first_try_warnings.h"
#include "tools/description/music_path.h"
#include "tools/description/param_fields.h"
#include "tools/description/time_notation.h"

namespace Tools {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace Composition;

// Used when "analyse" is just true, or an object without "bands".
constexpr int DEFAULT_ANALYSE_BANDS = 8;

// Fails at `where` for a missing or unreadable file; an existing empty file gives no bytes and no
// failure.
std::vector<std::uint8_t> read_bytes(const DescriptionNodeC& where, const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) where.fail("file not found: " + path.string());
  std::vector<std::uint8_t> bytes;
  if (!FileIO::read_whole_file(path.string(), bytes)) where.fail("cannot read " + path.string());
  return bytes;
}

// Stored chunks (a device's or an importable's own data, as `export` writes
// them) are loaded by the object itself, exactly as the document loader does.
template <typename LoadF>
void load_chunks(const DescriptionNodeC& where, const fs::path& path, PluginClass::FactoryC* factory, LoadF load) {
  const std::vector<std::uint8_t> bytes = read_bytes(where, path);
  // An empty data file loads nothing and is accepted.
  if (bytes.empty()) return;
  // The memory reader takes a 32-bit size.
  if (bytes.size() > 0xFFFFFFFFu) where.fail("file too large: " + path.string());
  FileIO::LoadMemC reader(factory);
  reader.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr, 0);
  const int result = load(reader);
  // IO_END counts as success as well as IO_OK; any other code fails, with the reader's own
  // messages joined by "; ".
  if (result != FileIO::IO_OK && result != FileIO::IO_END) {
    std::string text =
        "the stored data in " + path.string() + " does not load (reader code " + std::to_string(result) + ")";
    for (int i = 0; i < reader.get_error_message_count(); ++i) text += "; " + std::string(reader.get_error_message(i));
    where.fail(text);
  }
  // Stored data that patches in references to other files is refused.
  if (reader.get_file_patch_count() > 0)
    where.fail("the stored data in " + path.string() + " refers to other files, which stored data cannot do");
  // Stored pictures decode on the worker pool while the build goes on.
  reader.run_deferred(true);
}

// No description needs more than a handful of levels; the bound keeps the
// recursive parts of reading (copies, comparisons, messages that quote a
// value) from exhausting the stack on a hostile file.
constexpr int MAX_NESTING = 64;

// Paths in documents may use either separator.
fs::path relative_path(const std::string& text) {
  // "shaders\tunnel.shader" becomes "shaders/tunnel.shader", which joins onto the base folder the
  // same way on every platform.
  std::string s = text;
  std::replace(s.begin(), s.end(), '\\', '/');
  return fs::path(s);
}

// The state of one build. It lives only inside DescriptionBuilderC::build, and it is the
// ParamReaderI that the shared field readers call back through read_value, read_keys and time.
class BuildC : public ParamReaderI {
public:
  BuildC(Document::DocumentC& document, const fs::path& base_dir, const AnalyseHookF& analyse,
         ProgramContextI* programs, const std::optional<fs::path>& output_folder, std::vector<std::string>& inputs)
      : doc_(document),
        factory_(document.get_factory()),
        base_(base_dir),
        analyse_(analyse),
        programs_(programs),
        output_folder_(output_folder),
        engine_(document, base_dir),
        inputs_(inputs) {}

  void run(const DescriptionNodeC& root);

private:
  // What an id refers to: the entry's index in the file list, whether two entries share it as a
  // default id (references then fail), and whether it is a folder (file references and "in" check
  // it).
  struct FileIdS {
    int index = -1;
    bool ambiguous = false;
    bool folder = false;
  };

  PluginClass::ClassIdC find_class(const DescriptionNodeC& node, bool (*family)(const PluginClass::SuperClassIdC&),
                                   const char* what) const;
  // The scene's settings; the notation then converts that scene's times.
  void read_scene(const DescriptionNodeC& node, SceneC& scene);
  void read_device(const DescriptionNodeC& node);
  void read_files(const DescriptionNodeC& node);
  // What a scene file or scene picture holds besides its class: read once
  // every file exists, as it may name any of them (its own file included).
  void read_file_contents(const DescriptionNodeC& node, Import::ImportableI& importable);
  void check_program(const DescriptionNodeC& where, Import::ImportableI& importable, const std::string& file);
  // The parameter a member "GIZMO/PARAMETER" names; null with the reason in
  // `why` when the effect has no such gizmo or parameter.
  ParamI* find_target(EffectI& effect, const std::string& key, std::string& why) const;
  void read_layer(const DescriptionNodeC& node, SceneC& scene);
  void read_segment(const DescriptionNodeC& node, TimeSegmentC& segment) const;
  void read_effect(const DescriptionNodeC& node, EffectI& effect, LayerC& layer) const;
  void read_param(const DescriptionNodeC& node, ParamI& param, LayerC& layer) const;
  void read_value(const DescriptionNodeC& node, ParamI& param, LayerC& layer) const override;
  void read_keys(const DescriptionNodeC& node, ParamI& param) const override;
  void read_key_value(const DescriptionNodeC& node, const ParamI& param, KeyC& key) const;
  Import::FileHandleC* file_ref(const DescriptionNodeC& node) const;
  std::int32_t int_value(const DescriptionNodeC& node, const ParamI& param) const;
  // Every time goes through the current notation, so notation_ must be set before the first time
  // is read; run sets it before reading anything else.
  std::int32_t time(const DescriptionNodeC& node) const override { return notation_->parse(node); }

  Document::DocumentC& doc_;
  PluginClass::FactoryC* factory_;
  fs::path base_;
  // Held by reference: the builder's hook outlives this object, which lives only inside build.
  const AnalyseHookF& analyse_;
  ProgramContextI* programs_;
  std::optional<fs::path> output_folder_;
  // Set once programs_->open has succeeded. From then on, shader rebuilds and engine files do
  // their work inside the program context.
  bool programs_open_ = false;
  // Swapped for a nested scene's own tempo while that scene is read, then restored.
  std::optional<TimeNotationC> notation_;
  std::string music_;
  // File and folder ids by text, filled by read_files and used by file_ref and "in".
  std::map<std::string, FileIdS> file_ids_;
  EngineFilesBuilderC engine_;
  // The builder's list, cleared by build; each file read is pushed here.
  std::vector<std::string>& inputs_;
  // Names of values that the parameter's stored labels do not hold (an
  // engine effect's cameras), by parameter; they win over its labels.
  mutable std::map<const ParamI*, std::vector<std::pair<std::int32_t, std::string>>> value_names_;
};

PluginClass::ClassIdC BuildC::find_class(const DescriptionNodeC& node,
                                         bool (*family)(const PluginClass::SuperClassIdC&), const char* what) const {
  // The array form [a, b] is a raw class id, accepted only when it is registered and of the
  // family.
  if (node.is_array()) {
    node.expect_array(2);
    const PluginClass::ClassIdC id(node.item(0).as_uint32(), node.item(1).as_uint32());
    PluginClass::ClassDescC* desc = factory_->find_class(id);
    if (!desc || !family(desc->get_super_class_id()))
      node.fail(std::string("no ") + what + " class with the id " + describe_json(node.json()) + " is registered");
    return id;
  }
  // The string form is matched against the description name of every registered class. Each
  // nameless descriptor costs one object created and released.
  const std::string name = node.as_string();
  std::string known;
  for (int i = 0; i < factory_->get_class_count(); ++i) {
    PluginClass::ClassDescC* desc = factory_->get_class(i);
    const std::string class_name = desc ? description_class_name(*desc) : std::string();
    if (class_name.empty()) continue;
    const bool fits = family(desc->get_super_class_id());
    // The first registered class with the name decides: one with that name outside the family
    // fails at once.
    if (name == class_name) {
      if (fits) return desc->get_class_id();
      // Picks "an" for "effect" and "importer", "a" for "device".
      node.fail("\"" + name + "\" is a registered class, but not " + (std::strchr("aeiou", what[0]) ? "an " : "a ") +
                std::string(what) + " class");
    }
    if (fits) known += (known.empty() ? "" : ", ") + std::string("\"") + class_name + "\"";
  }
  // The message lists every name of the family, for example (known: "Blur", "Glow").
  node.fail("\"" + name + "\" is not a registered " + std::string(what) +
            " class (known: " + (known.empty() ? "none" : known) + ")");
}

void BuildC::run(const DescriptionNodeC& root) {
  // The root may hold only these members; "format" and "version" are checked only when present.
  root.expect_object({"format", "version", "music", "devices", "files", "scene", "layers"});
  if (root.has("format") && root.at("format").as_string() != DESCRIPTION_FORMAT)
    root.at("format").fail(std::string("expected \"") + DESCRIPTION_FORMAT + "\"");
  if (root.has("version") && root.at("version").as_int32() != DESCRIPTION_VERSION)
    root.at("version").fail("this tool reads version " + std::to_string(DESCRIPTION_VERSION));

  // The tempo comes first: every time in the description is converted with it.
  SceneC* scene = doc_.get_scene();
  // Without "scene", the document's default tempo gives the notation.
  if (root.has("scene"))
    read_scene(root.at("scene"), *scene);
  else
    notation_.emplace(scene->get_beats_per_minute(), scene->get_beat_divisions(), scene->get_beats_per_measure());
  // The time context gets the tempo only after the scene's settings are read, so it sees any "bpm"
  // or "beat_divisions" given.
  doc_.get_time_context()->set_tempo(scene->get_beats_per_minute(), scene->get_beat_divisions(),
                                     scene->get_edit_accuracy());

  if (root.has("music")) {
    music_ = root.at("music").as_string();
    // With an output folder, the stored path is rewritten to be relative to where the document
    // will be saved. music_ keeps the written form, which "analyse" resolves against base_.
    doc_.set_music_path(output_folder_ ? relocate_relative_path(music_, base_, *output_folder_) : music_);
  }

  // An explicit "devices" list replaces the default. Without one, an OpenGL device is added when
  // it can be created; "devices": [] adds none and then fails the check below.
  if (root.has("devices")) {
    const DescriptionNodeC devices = root.at("devices");
    devices.expect_array();
    for (std::size_t i = 0; i < devices.size(); ++i) read_device(devices.item(i));
  } else if (auto* device = static_cast<TivaSystem::DeviceInterfaceI*>(
                 factory_->create_if(PluginClass::CLASS_OPENGL_DEVICE, PluginClass::is_device_family))) {
    doc_.get_device_context()->add_device(device);
  }
  // Whichever way devices came, one of the graphics family must be present.
  if (!doc_.get_device_context()->find_device_by_family(PluginClass::SUPERCLASS_GRAPHICSDEVICE))
    throw DescriptionErrorC(root.member_path("devices"),
                            "no graphics device driver is listed; the player cannot show a document without one");

  // Files come before layers because file parameters name file ids, which must exist by then.
  if (root.has("files")) read_files(root.at("files"));

  if (root.has("layers")) {
    const DescriptionNodeC layers = root.at("layers");
    layers.expect_array();
    for (std::size_t i = 0; i < layers.size(); ++i) read_layer(layers.item(i), *scene);
  }
}

void BuildC::read_scene(const DescriptionNodeC& node, SceneC& scene_to_fill) {
  node.expect_object({"name", "layout", "length", "bpm", "beat_divisions", "beats_per_measure", "edit_accuracy",
                      "extra", "background", "markers"});
  SceneC* scene = &scene_to_fill;
  // Reads a member as a whole number above 0; 0 or a negative number fails at that member.
  const auto positive = [&](const char* key) {
    const DescriptionNodeC n = node.at(key);
    const std::int32_t v = n.as_int32();
    if (v <= 0) n.fail("expected a whole number above 0");
    return v;
  };
  if (node.has("name")) scene->set_name(node.at("name").as_string());
  if (node.has("layout")) {
    const DescriptionNodeC layout = node.at("layout");
    layout.expect_array(2);
    scene->set_layout_size(layout.item(0).as_int32(), layout.item(1).as_int32());
  }
  if (node.has("bpm")) scene->set_beats_per_minute(positive("bpm"));
  if (node.has("beat_divisions")) scene->set_beat_divisions(positive("beat_divisions"));
  if (node.has("beats_per_measure")) scene->set_beats_per_measure(positive("beats_per_measure"));
  if (node.has("edit_accuracy")) scene->set_edit_accuracy(positive("edit_accuracy"));
  // Made again after the tempo fields, so length, extra and the markers convert with this scene's
  // tempo.
  notation_.emplace(scene->get_beats_per_minute(), scene->get_beat_divisions(), scene->get_beats_per_measure());
  if (node.has("length")) scene->set_length(time(node.at("length")));
  if (node.has("extra")) scene->set_extra_value(time(node.at("extra")));
  if (node.has("background")) {
    const DescriptionNodeC bg = node.at("background");
    // Alpha defaults to 1, so a three-value colour is opaque.
    float c[4] = {0, 0, 0, 1};
    if (bg.is_array() && bg.size() == 3)
      bg.as_floats(c, 3);
    else
      bg.as_floats(c, 4);
    scene->set_background({c[0], c[1], c[2], c[3]});
  }
  if (node.has("markers")) {
    const DescriptionNodeC markers = node.at("markers");
    markers.expect_array();
    std::vector<MarkerS> list;
    std::set<std::int32_t> taken;
    for (std::size_t i = 0; i < markers.size(); ++i) {
      const DescriptionNodeC m = markers.item(i);
      m.expect_object({"at", "label", "value"});
      const std::int32_t at = time(m.at("at"));
      // Two markers written differently but landing on the same tick, such as a time in seconds
      // and one in ticks, also clash.
      if (!taken.insert(at).second) m.at("at").fail("another marker is already at tick " + std::to_string(at));
      // A marker without "value" gets 0, and one without "label" gets an empty label.
      list.push_back(
          {at, m.has("value") ? m.at("value").as_int32() : 0, m.has("label") ? m.at("label").as_string() : ""});
    }
    // A loaded scene has its markers sorted by time; a built one must too.
    std::sort(list.begin(), list.end(), [](const MarkerS& a, const MarkerS& b) { return a.key < b.key; });
    for (const MarkerS& m : list) scene->add_marker(m.key, m.label, m.value);
  }
}

void BuildC::read_device(const DescriptionNodeC& node) {
  // A device is either a bare class (name or id array) or an object with class, data and analyse.
  const bool full = node.is_object();
  if (full) node.expect_object({"class", "data", "analyse"});
  const PluginClass::ClassIdC id = find_class(full ? node.at("class") : node, PluginClass::is_device_family, "device");
  auto* device = static_cast<TivaSystem::DeviceInterfaceI*>(factory_->create_if(id, PluginClass::is_device_family));
  if (!device) node.fail("the device could not be created");
  doc_.get_device_context()->add_device(device);
  // The bare form only creates the device.
  if (!full) return;
  if (node.has("data")) {
    const fs::path data = base_ / relative_path(node.at("data").as_string());
    inputs_.push_back(data.string());
    // The device reads its own chunks from the data file.
    load_chunks(node.at("data"), data, factory_,
                [&](FileIO::LoadC& reader) { return static_cast<int>(device->load(&reader)); });
  }
  if (node.has("analyse")) {
    const DescriptionNodeC a = node.at("analyse");
    AnalyseRequestS request;
    request.bands = DEFAULT_ANALYSE_BANDS;
    // Defaults to the top-level music, which run reads before the devices.
    std::string music = music_;
    if (a.is_object()) {
      a.expect_object({"music", "bands"});
      if (a.has("music")) music = a.at("music").as_string();
      if (a.has("bands")) {
        request.bands = a.at("bands").as_int32();
        // Bands outside 1 to 256 fail at "bands".
        if (request.bands < 1 || request.bands > 256) a.at("bands").fail("expected a band count from 1 to 256");
      }
    } else if (!a.as_bool()) {
      return;
    }
    if (music.empty()) a.fail("there is no music to analyse: give \"music\" here or at the top level");
    request.music = base_ / relative_path(music);
    inputs_.push_back(request.music.string());
    // Without a hook this tool cannot analyse, so asking for analysis fails.
    if (!analyse_) a.fail("this tool cannot analyse music");
    std::string error;
    // The hook's own error text is reported at the "analyse" member.
    if (!analyse_(*device, request, error)) a.fail(error);
  }
}

void BuildC::read_files(const DescriptionNodeC& node) {
  node.expect_array();
  Import::FileListC* files = doc_.get_file_list();
  // Parents are resolved after the loop, once every id is known.
  std::vector<std::optional<DescriptionNodeC>> parents;
  // Scene files and pictures without path or data, with their entry index, to be filled once every
  // file exists.
  std::vector<std::pair<std::size_t, Import::ImportableI*>> contents;
  for (std::size_t i = 0; i < node.size(); ++i) {
    const DescriptionNodeC f = node.item(i);
    Import::FileHandleC* handle = nullptr;
    std::string default_id;
    // Three kinds of entry: a folder, an engine entry read by engine_, or an importer entry.
    if (f.has("folder")) {
      f.expect_object({"folder", "id", "in"});
      default_id = f.at("folder").as_string();
      handle = files->add_folder(default_id, nullptr);
    } else if (EngineFilesBuilderC::is_entry(f)) {
      handle = files->add_file(engine_.read(f), nullptr);
      // The path engine_ just read, added so that it is never overwritten.
      inputs_.push_back(engine_.read_paths().back());
      const char* stored = handle->get_importable()->get_file_name();
      default_id = stored ? stored : "";
    } else {
      f.expect_object({"class", "path", "data", "name", "id", "in", "scene", "layers", "target", "offset"});
      const PluginClass::ClassIdC id = find_class(f.at("class"), PluginClass::is_importable_family, "importer");
      auto* importable = static_cast<Import::ImportableI*>(factory_->create_if(id, PluginClass::is_importable_family));
      if (!importable) f.at("class").fail("the importer could not be created");
      handle = files->add_file(importable, nullptr);
      // Scene files and scene pictures are stated by what they hold; every
      // other importer by the file it reads or its stored chunks.
      const bool scene_file = Import::SceneImportableI::as_scene_importable(importable) != nullptr;
      const bool scene_picture = Import::ScenePictureI::as_scene_picture(importable) != nullptr;
      bool has_contents = false;
      // Content members are allowed only on the kind that has them: "layers" on scene files,
      // "target" and "offset" on scene pictures, "scene" on both.
      for (const char* key : {"scene", "layers", "target", "offset"}) {
        if (!f.has(key)) continue;
        const std::string k = key;
        if (!scene_file && !scene_picture)
          f.at(key).fail("only scene files and scene pictures are stated by their contents");
        if (scene_file && (k == "target" || k == "offset"))
          f.at(key).fail("a scene file has no \"" + k + "\" (scene pictures have)");
        if (scene_picture && k == "layers") f.at(key).fail("a scene picture has no \"layers\" (scene files have)");
        has_contents = true;
      }
      // An entry states itself in exactly one way: "path", "data", or its contents. Only scene
      // kinds may give contents or nothing.
      if (f.has("path") && f.has("data"))
        f.fail("expected either \"path\" (a file its importer reads) or \"data\" (chunks written by export)");
      if (has_contents && (f.has("path") || f.has("data")))
        f.fail("expected either what the file holds or \"path\" / \"data\", not both");
      if (!scene_file && !scene_picture && !f.has("path") && !f.has("data"))
        f.fail("expected either \"path\" (a file its importer reads) or \"data\" (chunks written by export)");
      if (scene_file && f.has("scene")) {
        // The stored name is the scene's and the default id comes from it, so
        // it is needed now; the rest of the scene once every file exists.
        const DescriptionNodeC settings = f.at("scene");
        if (!settings.is_object()) settings.fail("expected an object with the scene's settings");
        if (settings.has("name")) importable->set_file_name(settings.at("name").as_string().c_str());
      }
      // Scene kinds without path or data are queued even without content members, so their scene
      // still gets its own notation.
      if (!f.has("path") && !f.has("data") && (scene_file || scene_picture)) contents.emplace_back(i, importable);
      if (f.has("path")) {
        const DescriptionNodeC p = f.at("path");
        const std::string written = p.as_string();
        const fs::path path = base_ / relative_path(written);
        inputs_.push_back(path.string());
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) p.fail("file not found: " + path.string());
        if (!importable->import_file(path.string().c_str(), doc_.get_demo_interface()))
          p.fail("the importer \"" + std::string(importable->get_class_name()) + "\" could not import " +
                 path.string());
        // The stored name must not depend on where the tool ran.
        importable->set_file_name(written.c_str());
        check_program(p, *importable, path.lexically_normal().string());
      } else if (f.has("data")) {
        const DescriptionNodeC d = f.at("data");
        const fs::path path = base_ / relative_path(d.as_string());
        inputs_.push_back(path.string());
        load_chunks(d, path, factory_, [&](FileIO::LoadC& reader) { return importable->load(&reader); });
        check_program(d, *importable, "");
      }
      // "name" overrides any stored name and so also the default id.
      if (f.has("name")) importable->set_file_name(f.at("name").as_string().c_str());
      const char* stored = importable->get_file_name();
      default_id = stored ? stored : "";
    }
    // An explicit id fails against an earlier unambiguous one and replaces an ambiguous one. Two
    // entries that both default to "a.png" make "a.png" ambiguous, and references to it then fail
    // until one is given an "id".
    if (f.has("id")) {
      const std::string id = f.at("id").as_string();
      auto& entry = file_ids_[id];
      if (entry.index >= 0 && !entry.ambiguous) f.at("id").fail("another file already has the id \"" + id + "\"");
      entry = {static_cast<int>(i), false, handle->is_folder()};
    } else {
      // A default id that meets an existing id, explicit or default, marks that id ambiguous.
      auto [it, inserted] = file_ids_.try_emplace(default_id, FileIdS{static_cast<int>(i), false, handle->is_folder()});
      if (!inserted) it->second.ambiguous = true;
    }
    // Kept unresolved, since a folder named here may come later in the list.
    parents.push_back(f.has("in") ? std::optional<DescriptionNodeC>(f.at("in")) : std::nullopt);
  }
  // Engine scenes refer to other files of the list, wherever they stand.
  engine_.finish([this](const DescriptionNodeC& n) { return file_ref(n); },
                 [this](const DescriptionNodeC& n, ParamI& param) {
                   // Scene gizmos hold no links, which are all a layer is needed for.
                   std::unique_ptr<LayerC, void (*)(LayerC*)> none(new LayerC(doc_.get_scene()),
                                                                   [](LayerC* l) { Edit::release(l); });
                   read_param(n, param, *none);
                 },
                 programs_open_
                     ? EngineFilesBuilderC::InProgramsContextF([this, &node](const std::function<void()>& work) {
                         std::string error;
                         if (!programs_->run_in_context(work, error))
                           node.fail("shader programs cannot be compiled: " + error);
                       })
                     : EngineFilesBuilderC::InProgramsContextF());
  inputs_.insert(inputs_.end(), engine_.picture_paths().begin(), engine_.picture_paths().end());
  // Folders may come after the files they hold, so parents are set last.
  for (std::size_t i = 0; i < parents.size(); ++i) {
    if (!parents[i]) continue;
    const DescriptionNodeC& in = *parents[i];
    std::int32_t index = -1;
    // A number is used as the parent index as written. null gives -1, the top level, and a string
    // must name an unambiguous folder.
    if (in.is_number()) {
      index = in.as_int32();
    } else if (!in.is_null()) {
      const std::string id = in.as_string();
      auto it = file_ids_.find(id);
      if (it == file_ids_.end()) in.fail("no folder has the id \"" + id + "\"");
      if (it->second.ambiguous) in.fail("several entries have the id \"" + id + "\"; give them distinct \"id\"s");
      if (!it->second.folder) in.fail("\"" + id + "\" is a file, not a folder");
      index = it->second.index;
    }
    files->get_file(static_cast<int>(i))->set_parent_index(index);
  }
  // Contents come last, when parents, engine files and every id are in place.
  for (const auto& [i, importable] : contents) read_file_contents(node.item(i), *importable);
}

void BuildC::read_file_contents(const DescriptionNodeC& node, Import::ImportableI& importable) {
  // A picture's "scene" must be a scene file and its "target" a shared buffer; null clears either.
  if (Import::ScenePictureI* picture = Import::ScenePictureI::as_scene_picture(&importable)) {
    if (node.has("scene")) {
      Import::FileHandleC* file = file_ref(node.at("scene"));
      if (file && !Import::SceneImportableI::as_scene_importable(file->get_importable()))
        node.at("scene").fail("\"" + node.at("scene").as_string() + "\" is not a scene file");
      picture->set_scene_file(file);
    }
    if (node.has("target")) {
      Import::FileHandleC* file = file_ref(node.at("target"));
      Import::ImportableI* target = file ? file->get_importable() : nullptr;
      if (target && target->get_class_id() != PluginClass::CLASS_SHARED_BUFFER_IMPORT)
        node.at("target").fail("\"" + node.at("target").as_string() + "\" is not a shared buffer");
      picture->set_target_file(file);
    }
    if (node.has("offset")) picture->set_time_offset(time(node.at("offset")));
    return;
  }
  SceneC* scene = Import::SceneImportableI::scene_of(&importable);
  if (!scene) return;
  // The nested scene has a tempo of its own: its times are read with it.
  const std::optional<TimeNotationC> outer = notation_;
  if (node.has("scene"))
    read_scene(node.at("scene"), *scene);
  else
    notation_.emplace(scene->get_beats_per_minute(), scene->get_beat_divisions(), scene->get_beats_per_measure());
  // "name" here wins over a name set from the scene settings while the files were listed.
  if (node.has("name")) importable.set_file_name(node.at("name").as_string().c_str());
  if (node.has("layers")) {
    const DescriptionNodeC layers = node.at("layers");
    layers.expect_array();
    for (std::size_t l = 0; l < layers.size(); ++l) read_layer(layers.item(l), *scene);
  }
  notation_ = outer;
}

void BuildC::check_program(const DescriptionNodeC& where, Import::ImportableI& importable, const std::string& file) {
  // Programs are compiled here, not first in the player: their uniforms
  // become the effects' "Shader Params", and a shader that does not compile
  // is better reported now, by file and line, than drawn as nothing later.
  if (!programs_ || importable.get_super_class_id() != PluginClass::SUPERCLASS_SHADER) return;
  std::string error;
  // The context opens on the first shader, so a description without shaders never opens one.
  if (!programs_open_) {
    if (!programs_->open(error)) where.fail("shader programs cannot be compiled: " + error);
    programs_open_ = true;
  }
  if (!programs_->check_program(importable, file, error)) where.fail(error);
}

Import::FileHandleC* BuildC::file_ref(const DescriptionNodeC& node) const {
  // null names no file.
  if (node.is_null()) return nullptr;
  const std::string id = node.as_string();
  auto it = file_ids_.find(id);
  if (it == file_ids_.end()) node.fail("no file has the id \"" + id + "\"");
  if (it->second.ambiguous) node.fail("several files have the id \"" + id + "\"; give them distinct \"id\"s");
  if (it->second.folder) node.fail("\"" + id + "\" is a folder, not a file");
  // The index is always one that read_files added.
  return doc_.get_file_list()->get_file(it->second.index);
}

void BuildC::read_segment(const DescriptionNodeC& node, TimeSegmentC& segment) const {
  // A time segment is an array of keys, or an object with "offset" and "keys".
  DescriptionNodeC keys = node;
  if (node.is_object()) {
    node.expect_object({"offset", "keys"});
    if (node.has("offset")) segment.set_offset(time(node.at("offset")));
    if (!node.has("keys")) return;
    keys = node.at("keys");
  }
  keys.expect_array();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const DescriptionNodeC k = keys.item(i);
    // A bare time adds a key with default flags and scale.
    if (!k.is_object()) {
      segment.add_key(time(k));
      continue;
    }
    k.expect_object({"at", "flags", "time_scale"});
    KeyC* key = segment.add_key(time(k.at("at")));
    if (k.has("flags")) key->set_flags(k.at("flags").as_uint32());
    if (k.has("time_scale")) {
      const float scale = k.at("time_scale").as_float();
      // The negated test also rejects NaN and infinities.
      if (!(scale != 0.0f && std::isfinite(scale))) k.at("time_scale").fail("expected a time scale other than 0");
      key->set_time_scale(scale);
    }
  }
}

void BuildC::read_layer(const DescriptionNodeC& node, SceneC& owner) {
  node.expect_object({"name", "flags", "time", "effects"});
  SceneC* scene = &owner;
  // The layer joins the scene before its fields are read.
  auto* layer = new LayerC(scene);
  scene->add_layer(layer);
  if (node.has("name")) layer->set_name(node.at("name").as_string());
  if (node.has("flags")) layer->set_flags(node.at("flags").as_uint32());
  if (node.has("time")) {
    read_segment(node.at("time"), *layer->get_time_segment());
  } else {
    layer->get_time_segment()->add_key(0);
    layer->get_time_segment()->add_key(scene->get_length());
  }
  if (!node.has("effects")) return;
  const DescriptionNodeC effects = node.at("effects");
  effects.expect_array();
  // Every class is checked before any effect is made; then the effects go in
  // from the last so the layer's list has the description's order (index 0,
  // the first listed, is drawn on top). Links between them need them all.
  std::vector<PluginClass::ClassIdC> ids;
  // Every class is resolved before any effect exists, so an unknown class fails before the layer
  // is half filled.
  for (std::size_t i = 0; i < effects.size(); ++i) {
    const DescriptionNodeC e = effects.item(i);
    if (!e.is_object()) e.fail("expected an object describing an effect");
    ids.push_back(find_class(e.at("class"), PluginClass::is_effect_family, "effect"));
  }
  // Counts down from size - 1 to 0 without wrapping the unsigned index.
  for (std::size_t i = ids.size(); i-- > 0;) {
    auto* effect = static_cast<EffectI*>(factory_->create_if(ids[i], PluginClass::is_effect_family));
    if (!effect) effects.item(i).fail("the effect could not be created");
    layer->insert_effect(effect);
  }
  // Effects are filled in listed order once all exist, since link parameters name them by index.
  for (std::size_t i = 0; i < effects.size(); ++i)
    read_effect(effects.item(i), *layer->get_effect(static_cast<int>(i)), *layer);
}

ParamI* BuildC::find_target(EffectI& effect, const std::string& key, std::string& why) const {
  // The gizmo: its name (the longest one the key starts with, so names may
  // hold a slash) or #index.
  GizmoI* gizmo = nullptr;
  // Length of the best gizmo prefix plus its slash. For gizmos "A" and "A/B" and the key
  // "A/B/Size", "A/B" wins and the parameter is "Size".
  std::size_t rest = 0;
  for (int g = 0; g < effect.get_gizmo_count(); ++g) {
    GizmoI* candidate = effect.get_gizmo(g);
    if (!candidate) continue;
    const std::string& name = candidate->get_name();
    const std::string ref = "#" + std::to_string(g);
    // "#2/Size" names the third gizmo by its index.
    for (const std::string& prefix : {name, ref}) {
      if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 && key[prefix.size()] == '/' &&
          prefix.size() + 1 > rest) {
        gizmo = candidate;
        rest = prefix.size() + 1;
      }
    }
  }
  if (!gizmo) {
    std::string list;
    for (int g = 0; g < effect.get_gizmo_count(); ++g)
      if (GizmoI* c = effect.get_gizmo(g)) list += (list.empty() ? "\"" : ", \"") + c->get_name() + "\"";
    // The message quotes the key up to its first slash.
    why = "the effect \"" + std::string(effect.get_class_name()) + "\" has no gizmo \"" + key.substr(0, key.find('/')) +
          "\" (it has " + (list.empty() ? "none" : list) + ")";
    return nullptr;
  }
  const std::string param_name = key.substr(rest);
  ParamI* param = nullptr;
  int matches = 0;
  std::string list;
  for (int p = 0; p < gizmo->get_param_count(); ++p) {
    ParamI* candidate = gizmo->get_param(p);
    if (!candidate) continue;
    list += (list.empty() ? "\"" : ", \"") + candidate->get_name() + "\"";
    // "#ID" matches a parameter by its id, taking the first match only. A lone "#" is compared as
    // a name.
    if (param_name.size() > 1 && param_name[0] == '#') {
      if (param_name.substr(1) == std::to_string(candidate->get_id()) && !param) {
        param = candidate;
        matches = 1;
      }
    } else if (candidate->get_name() == param_name) {
      // Duplicate names are counted; more than one match fails and suggests the id form.
      if (!param) param = candidate;
      ++matches;
    }
  }
  if (!param) {
    why = "the gizmo \"" + gizmo->get_name() + "\" has no parameter \"" + param_name + "\" (it has " +
          (list.empty() ? std::string("none; a gizmo that follows a shader program has parameters only once the "
                                      "effect's shader file is set and its program compiled")
                        : list + "; #ID names one by its id") +
          ")";
    return nullptr;
  }
  if (matches > 1) {
    why = "several parameters of the gizmo are named \"" + param_name + "\"; name this one by its id (#" +
          std::to_string(param->get_id()) + ")";
    return nullptr;
  }
  return param;
}

void BuildC::read_effect(const DescriptionNodeC& node, EffectI& effect, LayerC& layer) const {
  static constexpr const char* FIELDS[] = {"class", "name", "flags", "time", "gizmos"};
  // Parameters are the members named GIZMO/PARAMETER; the rest are fields.
  struct TargetS {
    std::string key;
    ParamI* param;
    bool read;
  };
  std::vector<TargetS> targets;
  std::vector<std::string> later;
  // Two members aimed at the same parameter fail, for example "Main/Size" together with "#0/Size".
  const auto add_target = [&](const DescriptionNodeC& member, const std::string& key, ParamI* param) {
    for (const TargetS& t : targets)
      if (t.param == param) member.fail("the parameter is already set by \"" + t.key + "\"");
    targets.push_back({key, param, false});
  };
  for (auto it = node.json().begin(); it != node.json().end(); ++it) {
    const std::string& key = it.key();
    const DescriptionNodeC member(it.value(), node.member_path(key));
    if (key.find('/') == std::string::npos) {
      if (std::none_of(std::begin(FIELDS), std::end(FIELDS), [&](const char* f) { return key == f; }))
        member.fail("unknown field (expected class, name, flags, time, gizmos, or a parameter as GIZMO/PARAMETER)");
      continue;
    }
    // A parameter not there yet may appear once the files are set (the
    // uniforms of a shader program); it is looked up again then.
    std::string why;
    // Members that do not resolve yet are looked up again after the file parameters are set.
    if (ParamI* param = find_target(effect, key, why))
      add_target(member, key, param);
    else
      later.push_back(key);
  }

  if (node.has("name")) effect.set_name(node.at("name").as_string());
  if (node.has("flags")) effect.set_flags(node.at("flags").as_uint32());
  if (node.has("time")) {
    read_segment(node.at("time"), *effect.get_time_segment());
  } else {
    effect.get_time_segment()->add_key(0);
    // The default segment ends at the scene's length, or at 0 when the layer has no scene.
    effect.get_time_segment()->add_key(layer.get_scene() ? layer.get_scene()->get_length() : 0);
  }
  // Files first: choosing a shader file makes an effect rebuild its "Shader
  // Params" from the program (told as an editor tells it, also when the
  // file is keyed); every other value goes in after that, so nothing a
  // rebuild does overrides what the description states.
  // The rebuild asks the program for its uniforms, so it runs where the
  // programs were compiled.
  const auto with_programs = [&](const std::function<void()>& work) {
    std::string error;
    if (!programs_ || !programs_open_)
      work();
    else if (!programs_->run_in_context(work, error))
      node.fail("shader programs cannot be compiled: " + error);
  };
  for (TargetS& t : targets) {
    // File parameters are read first, each followed by update_notify so that the effect rebuilds
    // from the new file.
    if (!param_cast<ParamFileC>(t.param)) continue;
    with_programs([&] {
      read_param(node.at(t.key.c_str()), *t.param, layer);
      t.param->update_notify(nullptr);
    });
    t.read = true;
  }
  // An engine effect's cameras may be named once its model is known.
  if (CameraNamesS cameras = engine_camera_names(effect); cameras.param)
    value_names_[cameras.param] = std::move(cameras.names);
  for (const std::string& key : later) {
    const DescriptionNodeC member = node.at(key.c_str());
    std::string why;
    ParamI* param = find_target(effect, key, why);
    // The second lookup is final: a member still unresolved fails with find_target's reason.
    if (!param) member.fail(why);
    add_target(member, key, param);
  }
  // Every other parameter is read once, after the file parameters and the rebuilds they cause.
  for (TargetS& t : targets)
    if (!t.read) read_param(node.at(t.key.c_str()), *t.param, layer);

  // Renaming comes last: parameters are found by the gizmos' own names.
  if (node.has("gizmos")) {
    const DescriptionNodeC gizmos = node.at("gizmos");
    if (!gizmos.is_object()) gizmos.fail("expected an object of gizmos by name");
    // Changes are gathered before any is applied, so every gizmo is found by its name before
    // renaming; swapping the names "A" and "B" works.
    std::vector<std::pair<GizmoI*, DescriptionNodeC>> changes;
    for (auto it = gizmos.json().begin(); it != gizmos.json().end(); ++it) {
      const DescriptionNodeC g(it.value(), gizmos.member_path(it.key()));
      g.expect_object({"name", "flags"});
      GizmoI* gizmo = nullptr;
      for (int i = 0; i < effect.get_gizmo_count() && !gizmo; ++i) {
        GizmoI* candidate = effect.get_gizmo(i);
        // A gizmo is found by its name or by "#index".
        if (candidate && (candidate->get_name() == it.key() || it.key() == "#" + std::to_string(i))) gizmo = candidate;
      }
      if (!gizmo) g.fail("the effect has no gizmo \"" + it.key() + "\"");
      changes.emplace_back(gizmo, g);
    }
    for (auto& [gizmo, g] : changes) {
      if (g.has("flags")) gizmo->set_flags(g.at("flags").as_uint32());
      if (g.has("name")) gizmo->set_name(g.at("name").as_string());
    }
  }
}

std::int32_t BuildC::int_value(const DescriptionNodeC& node, const ParamI& param) const {
  // A string is a name for an int value: value_names_ is tried first, then the parameter's labels.
  // The parameter must be a ParamIntC.
  if (node.is_string()) {
    const ParamIntC& p = *param_cast<ParamIntC>(&param);
    const std::string text = node.as_string();
    std::string list;
    // Keeps a name that appears in both sources from being listed twice in the message.
    std::set<std::string> listed;
    const auto list_name = [&](const std::string& name) {
      if (listed.insert(name).second) list += (list.empty() ? "\"" : ", \"") + name + "\"";
    };
    if (const auto named = value_names_.find(&param); named != value_names_.end())
      for (const auto& [value, name] : named->second) {
        if (text == name) return value;
        list_name(name);
      }
    for (int i = 0; i < p.get_label_count(); ++i) {
      if (text == p.get_label_text(i)) return p.get_label_key(i);
      list_name(p.get_label_text(i));
    }
    node.fail("no value of this parameter is labelled \"" + text + "\" (labels: " + (list.empty() ? "none" : list) +
              ")");
  }
  // A number is stored as it is.
  return node.as_int32();
}

void BuildC::read_param(const DescriptionNodeC& node, ParamI& param, LayerC& layer) const {
  const std::uint32_t type = param.get_type();
  // Anything but an object is a constant value.
  if (!node.is_object()) {
    read_value(node, param, layer);
    return;
  }
  if (!find_param_kind(type)) node.fail("parameters of type " + std::to_string(type) + " cannot be described");
  std::vector<const char*> allowed;
  for (const ParamFieldS& field : param_fields())
    if (field.applies_to(type)) allowed.push_back(field.key);
  node.expect_object(allowed);
  // In the list's order: filters first, as they decide which files and
  // effects the value may name; the flag word last.
  FlagEditsS flags;
  for (const ParamFieldS& field : param_fields()) {
    if (!field.applies_to(type) || !node.has(field.key)) continue;
    FieldReadS read{node.at(field.key), param, layer, *this, flags};
    field.read(read);
  }
  apply_flag_edits(flags, param);
}

void BuildC::read_value(const DescriptionNodeC& node, ParamI& param, LayerC& layer) const {
  // The constant value is stored as written: neither the range nor a key may
  // change it, so clamping and animation are off while it is set.
  const std::uint32_t flags = param.get_flags();
  param.clear_flags(PARAM_ANIMATED | PARAM_CLAMPED);
  if (!find_param_kind(param.get_type())) node.fail("parameters of this type cannot be described");
  visit(param, OverloadT{
                   [&](ParamIntC& p) { p.set_value(0, int_value(node, param)); },
                   [&]<RangedValueParam P>(P&) {
                     float v[4] = {0, 0, 0, 0};
                     // Single-component values read one number; others read an array of
                     // P::COMPONENTS.
                     if (P::COMPONENTS == 1)
                       v[0] = node.as_float();
                     else
                       node.as_floats(v, P::COMPONENTS);
                     set_components(param, 0, v);
                   },
                   [&](ParamColorC& p) {
                     float c[4] = {0, 0, 0, 1};
                     if (node.is_array() && node.size() == 3)
                       node.as_floats(c, 3);
                     else
                       node.as_floats(c, 4);
                     // The negated test also rejects NaN.
                     for (float v : c)
                       if (!(v >= 0.0f && v <= 1.0f)) node.fail("colour components lie from 0 to 1");
                     p.set_value(0, {c[0], c[1], c[2], c[3]});
                   },
                   [&](ParamFileC& p) {
                     Import::FileHandleC* handle = file_ref(node);
                     p.set_file(0, handle);
                     // A handle of the wrong kind leaves the parameter without one, which is
                     // checked by reading it back.
                     if (handle && !p.get_file_handle(0))
                       node.fail("the file \"" + node.as_string() + "\" is not of a kind this parameter accepts");
                   },
                   [&](ParamLinkC& p) {
                     node.expect_array();
                     // Existing links are replaced, not added to.
                     p.clear_links();
                     for (std::size_t i = 0; i < node.size(); ++i) {
                       const DescriptionNodeC n = node.item(i);
                       const std::int32_t index = n.as_int32();
                       // Indices count from 0 in the layer's order, which is the description's
                       // order.
                       EffectI* target =
                           index >= 0 && index < layer.get_effect_count() ? layer.get_effect(index) : nullptr;
                       if (!target)
                         n.fail("the layer has no effect " + std::to_string(index) + " (it has " +
                                std::to_string(layer.get_effect_count()) + ", counted from 0)");
                       if (!p.filtered(target))
                         n.fail("effect " + std::to_string(index) + " is not of a kind this parameter accepts");
                       p.add_link(target);
                     }
                   },
               });
  param.set_flags(flags);
}

void BuildC::read_key_value(const DescriptionNodeC& node, const ParamI& param, KeyC& key) const {
  // A key holds either a file or float channels.
  if (FileKeyC* fk = key.as_file_key()) {
    Import::FileHandleC* handle = file_ref(node);
    if (handle && !param_cast<ParamFileC>(&param)->filtered(handle))
      node.fail("the file \"" + node.as_string() + "\" is not of a kind this parameter accepts");
    fk->set_file(handle);
    return;
  }
  FloatKeyC* fk = key.as_float_key();
  const std::uint32_t channels = fk->get_channels();
  float v[4] = {0, 0, 0, 0};
  // Int parameters take label names in keys as well.
  if (param_cast<ParamIntC>(&param))
    v[0] = node.is_string() ? static_cast<float>(int_value(node, param)) : node.as_float();
  else if (channels == 1)
    v[0] = node.as_float();
  else
    node.as_floats(v, static_cast<int>(channels));
  // At most four channels are written.
  for (std::uint32_t c = 0; c < channels && c < 4; ++c) fk->set_value_channel(c, v[c]);
}

void BuildC::read_keys(const DescriptionNodeC& node, ParamI& param) const {
  ControllerC* controller = param.get_controller();
  if (!controller) node.fail("this parameter cannot have keys");
  node.expect_array();
  while (controller->get_key_count() > 0) Edit::release(controller->remove_key(0));
  const bool file = controller->holds_file_keys();
  for (std::size_t i = 0; i < node.size(); ++i) {
    const DescriptionNodeC k = node.item(i);
    // The short form is [at, value].
    if (k.is_array()) {
      k.expect_array(2);
      KeyC* key = controller->add_key_at_time(time(k.item(0)), false);
      // Default flags for the controller's type come first; "interp" and then "flags" replace
      // them, so "flags" wins when both are given.
      key->set_flags(default_key_flags(controller->get_type()));
      read_key_value(k.item(1), param, *key);
      continue;
    }
    if (file)
      k.expect_object({"at", "value", "offset", "rate", "flags", "time_scale"});
    else
      k.expect_object(
          {"at", "value", "interp", "flags", "tension", "continuity", "bias", "ease_in", "ease_out", "time_scale"});
    KeyC* key = controller->add_key_at_time(time(k.at("at")), false);
    key->set_flags(default_key_flags(controller->get_type()));
    if (k.has("value")) read_key_value(k.at("value"), param, *key);
    if (k.has("interp")) {
      std::uint32_t flags = 0;
      if (!interpolation_flags(k.at("interp").as_string(), flags))
        k.at("interp").fail("expected \"linear\", \"smooth\" or \"hold\"");
      key->set_flags(flags);
    }
    if (k.has("flags")) key->set_flags(k.at("flags").as_uint32());
    if (k.has("time_scale")) {
      const float scale = k.at("time_scale").as_float();
      if (!(scale != 0.0f && std::isfinite(scale))) k.at("time_scale").fail("expected a time scale other than 0");
      key->set_time_scale(scale);
    }
    if (FileKeyC* fk = key->as_file_key()) {
      if (k.has("offset")) fk->set_time_offset(time(k.at("offset")));
      if (k.has("rate")) fk->set_rate(k.at("rate").as_float());
    } else if (FloatKeyC* f = key->as_float_key()) {
      if (k.has("tension")) f->set_tension(k.at("tension").as_float());
      if (k.has("continuity")) f->set_continuity(k.at("continuity").as_float());
      if (k.has("bias")) f->set_bias(k.at("bias").as_float());
      if (k.has("ease_in")) f->set_ease_in(k.at("ease_in").as_float());
      if (k.has("ease_out")) f->set_ease_out(k.at("ease_out").as_float());
    }
  }
  // As after loading: sorted, and tangents from the final neighbours.
  controller->sort_keys();
  controller->update_tangents();
}

}  // namespace

bool DescriptionBuilderC::build(const nlohmann::json& description, const std::filesystem::path& base_dir,
                                const std::string& source) {
  // Cleared so that a reused builder keeps nothing from an earlier build.
  error_.clear();
  inputs_.clear();
  warnings_.clear();
  try {
    BuildC build(document_, base_dir, analyse_, programs_, output_folder_, inputs_);
    // The root node's path is empty; members extend it for messages.
    build.run(DescriptionNodeC(description, ""));
    // Warnings are gathered only after a build that succeeded.
    warnings_ = first_try_warnings(document_);
  } catch (const DescriptionErrorC& e) {
    // The message is headed by the source, for example "demo.json: ...".
    error_ = source + ": " + e.what();
    return false;
  } catch (const std::exception& e) {
    // Out of memory, or a library's own failure: still a message, never an
    // abort; the document is thrown away as after any error.
    error_ = source + ": cannot be built: " + e.what();
    return false;
  }
  return true;
}

// The default context runs the work on the calling thread and reports success.
bool ProgramContextI::run_in_context(const std::function<void()>& work, std::string&) {
  work();
  return true;
}

bool DescriptionBuilderC::build_file(const std::filesystem::path& description) {
  std::vector<std::uint8_t> bytes;
  // Said as the loader says it for a document ("... is a directory",
  // "... not found"), so both kinds of file read the same.
  if (std::string why; !FileIO::read_whole_file(description.string(), bytes, &why)) {
    error_ = "Cannot open file for input: " + why;
    return false;
  }
  // A bare file name resolves its relative paths against the current directory.
  fs::path base = description.parent_path();
  if (base.empty()) base = ".";
  return build_text(std::string(bytes.begin(), bytes.end()), base, description.string());
}

bool DescriptionBuilderC::build_text(const std::string& text, const std::filesystem::path& base_dir,
                                     const std::string& source) {
  // The depth is checked on the text before parsing, so the parser itself never goes that deep.
  if (const auto too_deep = Foundation::json_too_deep(text, MAX_NESTING)) {
    error_ = source + ": line " + std::to_string(too_deep->line) + ": values are nested more than " +
             std::to_string(MAX_NESTING) + " levels deep";
    return false;
  }
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // Syntax errors, and numbers no double holds (1e400). The library's
    // text already says line and column; only its tag goes.
    std::string what = e.what();
    if (const std::size_t tag = what.find("] "); what.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
      what = what.substr(tag + 2);
    error_ = source + ": not valid JSON: " + what;
    return false;
  }
  return build(parsed, base_dir, source);
}

bool DescriptionBuilderC::build_to_file(PluginClass::FactoryC& factory, const std::filesystem::path& description,
                                        const std::filesystem::path& output, const AnalyseHookF& analyse,
                                        std::string& error, ProgramContextI* programs) {
  // A document local to this call, discarded once it is saved.
  Document::DocumentC document(&factory);
  DescriptionBuilderC builder(document);
  builder.set_analyse_hook(analyse);
  builder.set_program_context(programs);
  // The output's folder, so that the music path is stored relative to the saved document.
  builder.set_output_folder(output.parent_path().empty() ? fs::path(".") : output.parent_path());
  if (!builder.build_file(description)) {
    error = builder.get_error();
    return false;
  }
  // Warnings are printed, but they do not stop the document from being written.
  for (const std::string& warning : builder.get_warnings())
    Foundation::problem_output(description.string() + ": warning: " + warning);
  FileIO::SaveC save;
  if (document.save_document(&save) != FileIO::IO_OK) {
    error = output.string() + ": cannot write the document";
    return false;
  }
  // Neither the description nor a file it names may be overwritten.
  FileIO::OutputOptionsS options;
  options.inputs.push_back(description.string());
  for (const std::string& input : builder.get_inputs()) options.inputs.push_back(input);
  // The description and every input the build read are refused as the output path.
  if (std::string why; !save.save_to_file(output.string(), options, &why)) {
    error = why;
    return false;
  }
  return true;
}

}  // namespace Tools
