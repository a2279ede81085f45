#include "tools/description/description_exporter.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "composition/import/scene_importable.h"
#include "composition/import/scene_picture.h"
#include "composition/param_kind.h"
#include "composition/param_visit.h"
#include "fileio/file_write.h"
#include "fileio/save.h"
#include "foundation/utf8_text.h"
#include "tools/description/class_names.h"
#include "tools/description/description_builder.h"
#include "tools/description/description_engine.h"
#include "tools/description/description_names.h"
#include "tools/description/json_values.h"
#include "tools/description/music_path.h"
#include "tools/description/param_fields.h"

namespace Tools {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace Composition;

// Characters that are safe in a file name everywhere, and few enough of
// them that the name, a number to tell equal names apart and an extension
// stay far below the 255 bytes file systems allow.
std::string slug(const std::string& text, const char* fallback, std::size_t max_length = 96) {
  std::string s;
  for (char c : text) {
    if (s.size() == max_length) break;
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    s += keep ? c : '-';
  }
  while (!s.empty() && s.front() == '.') s.erase(s.begin());
  return s.empty() ? fallback : s;
}

// What the exporter was given beyond the document (see the header).
struct ExportSettingsS {
  ProgramContextI* programs = nullptr;
  const AnalysisMatchF* match = nullptr;
  std::optional<fs::path> document_folder;
};

// The parameter lists of two gizmos hold the same parameters: a description
// names them by name, and the raw "Shader Params" layout stores the ids.
bool same_params(GizmoI& a, GizmoI& b) {
  if (a.get_param_count() != b.get_param_count()) return false;
  for (int p = 0; p < a.get_param_count(); ++p) {
    ParamI* x = a.get_param(p);
    ParamI* y = b.get_param(p);
    if (!x || !y || x->get_type() != y->get_type() || x->get_name() != y->get_name() || x->get_id() != y->get_id())
      return false;
  }
  return true;
}

std::string param_names(GizmoI& gizmo) {
  std::string list;
  for (int p = 0; p < gizmo.get_param_count(); ++p)
    if (ParamI* param = gizmo.get_param(p)) list += (list.empty() ? "\"" : ", \"") + param->get_name() + "\"";
  return list.empty() ? "none" : list;
}

class ExportC : public ParamWriterI {
public:
  ExportC(Document::DocumentC& document, std::map<std::string, std::vector<std::uint8_t>>& side_files,
          const ExportSettingsS& settings)
      : doc_(document), factory_(document.get_factory()), side_(side_files), settings_(settings) {}

  json run();
  const std::string& error() const { return error_; }

private:
  json class_ref(const PluginClass::ClassIdC& id, bool (*family)(const PluginClass::SuperClassIdC&)) const;
  std::string side_file(const std::string& folder, const std::string& stem, const std::string& extension,
                        std::vector<std::uint8_t> bytes);
  json devices();
  json files();
  json scene(const SceneC& s) const;
  // A scene file's or scene picture's contents into its entry; false (with
  // the error set) when an effect cannot be stated.
  bool file_contents(Import::ImportableI& importable, json& entry);
  json segment(const TimeSegmentC& segment) const;
  json layer(LayerC& layer);
  json effect(EffectI& effect, LayerC& layer);
  json param(ParamI& param, ParamI& fresh, LayerC& layer) const;
  json keys(const ParamI& param) const override;
  json file_ref(Import::FileHandleC* handle) const override;
  json int_value(const ParamIntC& param, std::int32_t value) const override;
  // Gives the fresh effect the shader programs the effect has chosen; false
  // with error_ set when no context compiles them.
  bool adopt_programs(EffectI& effect, EffectI& fresh);
  // The device as "analyse", when its data is a fresh analysis of the music.
  json analysed_device(TivaSystem::DeviceInterfaceI& device, const json& cls) const;

  Document::DocumentC& doc_;
  PluginClass::FactoryC* factory_;
  std::map<std::string, std::vector<std::uint8_t>>& side_;
  const ExportSettingsS& settings_;
  bool programs_open_ = false;
  std::map<const Import::FileHandleC*, std::string> file_ids_;
  std::set<std::string> used_paths_;
  std::map<std::string, int> next_number_;
  std::string error_;
};

json ExportC::class_ref(const PluginClass::ClassIdC& id, bool (*family)(const PluginClass::SuperClassIdC&)) const {
  // The name works only when it leads back to this class: the builder takes
  // the first registered class of the family with that name.
  PluginClass::ClassDescC* desc = factory_->find_class(id);
  const std::string name = desc ? description_class_name(*desc) : std::string();
  if (!name.empty()) {
    for (int i = 0; i < factory_->get_class_count(); ++i) {
      PluginClass::ClassDescC* c = factory_->get_class(i);
      if (!c || description_class_name(*c) != name) continue;
      if (!family(c->get_super_class_id())) continue;
      if (c->get_class_id() == id) return name;
      break;
    }
  }
  return class_id_json(id);
}

std::string ExportC::side_file(const std::string& folder, const std::string& stem, const std::string& extension,
                               std::vector<std::uint8_t> bytes) {
  std::string path = folder + "/" + stem + "." + extension;
  // Numbering goes on from where the last file of this name stopped, so n
  // files of one name cost n tries, not n squared.
  int& n = next_number_[path];
  if (n < 2) n = 2;
  while (used_paths_.count(path)) path = folder + "/" + stem + "-" + std::to_string(n++) + "." + extension;
  used_paths_.insert(path);
  side_[path] = std::move(bytes);
  return path;
}

json ExportC::devices() {
  json list = json::array();
  TivaSystem::DeviceContextC* dc = doc_.get_device_context();
  for (int i = 0; i < dc->get_device_count(); ++i) {
    TivaSystem::DeviceInterfaceI* device = dc->get_device(i);
    const json cls = class_ref(device->get_class_id(), PluginClass::is_device_family);
    if (json analysed = analysed_device(*device, cls); !analysed.is_null()) {
      list.push_back(analysed);
      continue;
    }
    FileIO::SaveC save;
    save.begin(nullptr, 0);
    device->save(&save);
    std::vector<std::uint8_t> bytes = save.take();
    if (bytes.empty()) {
      list.push_back(cls);
      continue;
    }
    const std::string name = cls.is_string() ? cls.get<std::string>() : std::string("device");
    list.push_back({{"class", cls}, {"data", side_file("devices", slug(name, "device"), "chunks", std::move(bytes))}});
  }
  return list;
}

json ExportC::analysed_device(TivaSystem::DeviceInterfaceI& device, const json& cls) const {
  // "analyse" finds the music through the description's "music", so only a
  // path that still names the same file from the export folder will do:
  // an absolute one, or one relocate_relative_path re-expresses.
  const std::string& stored = doc_.get_music_path();
  if (!settings_.match || !*settings_.match || stored.empty() || !settings_.document_folder) return nullptr;
  fs::path music(stored);
  if (!music.is_absolute()) {
    if (!is_relocatable(stored)) return nullptr;
    music = *settings_.document_folder / music;
  }
  AnalyseRequestS request;
  if (!(*settings_.match)(device, music, request)) return nullptr;
  // The builder analyses the top-level music with 8 bands unless told more.
  json analyse = request.bands == 8 ? json(true) : json({{"bands", request.bands}});
  return {{"class", cls}, {"analyse", analyse}};
}

json ExportC::files() {
  Import::FileListC* list = doc_.get_file_list();
  const int count = list->get_file_count();
  // Ids: the stored name where it is unique, otherwise the name and the
  // entry's index, which no other entry can have.
  std::vector<std::string> names(static_cast<std::size_t>(count));
  std::map<std::string, int> uses;
  for (int i = 0; i < count; ++i) {
    Import::FileHandleC* h = list->get_file(i);
    Import::ImportableI* imp = h->get_importable();
    const char* stored = imp ? imp->get_file_name() : nullptr;
    names[static_cast<std::size_t>(i)] = h->is_folder() || !imp ? h->get_name() : (stored ? stored : "");
    ++uses[names[static_cast<std::size_t>(i)]];
  }
  std::vector<std::string> ids(names);
  for (int i = 0; i < count; ++i) {
    std::string& id = ids[static_cast<std::size_t>(i)];
    if (uses[id] > 1) id += "#" + std::to_string(i);
    file_ids_[list->get_file(i)] = id;
  }

  json out = json::array();
  for (int i = 0; i < count; ++i) {
    Import::FileHandleC* h = list->get_file(i);
    Import::ImportableI* imp = h->get_importable();
    const std::string& name = names[static_cast<std::size_t>(i)];
    json entry;
    if (h->is_folder() || !imp) {
      entry["folder"] = text(h->get_name());
    } else if (Import::SceneImportableI::as_scene_importable(imp) || Import::ScenePictureI::as_scene_picture(imp)) {
      entry["class"] = class_ref(imp->get_class_id(), PluginClass::is_importable_family);
      if (!file_contents(*imp, entry)) {
        error_ = "files[" + std::to_string(i) + "]." + error_;
        return nullptr;
      }
    } else {
      entry["class"] = class_ref(imp->get_class_id(), PluginClass::is_importable_family);
      std::string base = name;
      if (const std::size_t cut = base.find_last_of("/\\"); cut != std::string::npos) base = base.substr(cut + 1);
      std::vector<std::uint8_t> bytes;
      std::string extension;
      if (imp->get_class_id() == PluginClass::CLASS_RMD_IMPORT) {
        // Engine scenes are described by their kind, not their class.
        entry.erase("class");
        if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base = base.substr(0, dot);
        const json engine =
            export_engine_file(doc_, *imp, ids, slug(base, "scene"),
                               [&](const std::string& stem, const std::string& ext, std::vector<std::uint8_t> data) {
                                 return side_file("files", stem, ext, std::move(data));
                               });
        for (auto it = engine.begin(); it != engine.end(); ++it) entry[it.key()] = it.value();
      } else if (imp->export_file(bytes, extension)) {
        if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base = base.substr(0, dot);
        entry["path"] = side_file("files", slug(base, "file"), slug(extension, "bin", 16), std::move(bytes));
        if (entry["path"] != name) entry["name"] = text(name);
      } else {
        FileIO::SaveC save;
        save.begin(nullptr, 0);
        imp->save(&save);
        entry["data"] = side_file("files", slug(base, "file"), "chunks", save.take());
      }
    }
    if (ids[static_cast<std::size_t>(i)] != name) entry["id"] = text(ids[static_cast<std::size_t>(i)]);
    const std::int32_t parent = h->get_parent_index();
    if (parent >= 0 && parent < count && list->get_file(parent)->is_folder())
      entry["in"] = text(ids[static_cast<std::size_t>(parent)]);
    else if (parent != -1)
      entry["in"] = parent;
    out.push_back(entry);
  }
  return out;
}

json ExportC::scene(const SceneC& s) const {
  const ColorC& bg = s.get_background();
  const float background[4] = {bg.r, bg.g, bg.b, bg.a};
  json markers = json::array();
  for (const MarkerS& m : s.get_markers()) {
    json marker = {{"at", m.key}, {"label", text(m.label)}};
    if (m.value != 0) marker["value"] = m.value;
    markers.push_back(marker);
  }
  json out = {{"name", text(s.get_name())},
              {"layout", json::array({s.get_layout_width(), s.get_layout_height()})},
              {"length", s.get_length()},
              {"bpm", s.get_beats_per_minute()},
              {"beat_divisions", s.get_beat_divisions()},
              {"beats_per_measure", s.get_beats_per_measure()},
              {"edit_accuracy", s.get_edit_accuracy()},
              {"extra", s.get_extra_value()},
              {"background", floats(background, 4)}};
  if (!markers.empty()) out["markers"] = markers;
  return out;
}

bool ExportC::file_contents(Import::ImportableI& importable, json& entry) {
  if (Import::ScenePictureI* picture = Import::ScenePictureI::as_scene_picture(&importable)) {
    const char* name = picture->get_file_name();
    if (name && *name) entry["name"] = text(name);
    if (picture->get_scene_file()) entry["scene"] = file_ref(picture->get_scene_file());
    if (picture->get_target_file()) entry["target"] = file_ref(picture->get_target_file());
    if (picture->get_time_offset() != 0) entry["offset"] = picture->get_time_offset();
    return true;
  }
  SceneC* nested = Import::SceneImportableI::scene_of(&importable);
  if (!nested) return true;
  entry["scene"] = scene(*nested);
  json layers = json::array();
  for (int l = 0; l < nested->get_layer_count(); ++l) {
    json one = layer(*nested->get_layer(l));
    if (!error_.empty()) {
      error_ = "layers[" + std::to_string(l) + "]: " + error_;
      return false;
    }
    layers.push_back(one);
  }
  entry["layers"] = layers;
  return true;
}

json ExportC::segment(const TimeSegmentC& seg) const {
  json keys = json::array();
  for (int i = 0; i < seg.get_key_count(); ++i) {
    const KeyC* key = seg.get_key(i);
    if (key->get_flags() == 0 && key->get_time_scale() == 1.0f) {
      keys.push_back(seg.get_key_time(i));
      continue;
    }
    json k = {{"at", seg.get_key_time(i)}};
    if (key->get_flags() != 0) k["flags"] = key->get_flags();
    if (key->get_time_scale() != 1.0f) k["time_scale"] = DescriptionExporterC::exact_float(key->get_time_scale());
    keys.push_back(k);
  }
  if (seg.get_offset() == 0) return keys;
  return {{"offset", seg.get_offset()}, {"keys", keys}};
}

json ExportC::layer(LayerC& l) {
  json effects = json::array();
  for (int e = 0; e < l.get_effect_count(); ++e) {
    json one = effect(*l.get_effect(e), l);
    if (!error_.empty()) return nullptr;
    effects.push_back(one);
  }
  json out = {{"name", text(l.get_name())}};
  if (l.get_flags() != LayerC().get_flags()) out["flags"] = l.get_flags();
  out["time"] = segment(*l.get_time_segment());
  out["effects"] = effects;
  return out;
}

// The key a gizmo or parameter is named by: its own name when that finds it
// again, else its number.
bool usable_name(const std::string& name) {
  return !name.empty() && name[0] != '#' && name.find('/') == std::string::npos;
}

json ExportC::effect(EffectI& e, LayerC& l) {
  auto* fresh = static_cast<EffectI*>(factory_->create_if(e.get_class_id(), PluginClass::is_effect_family));
  if (!fresh) {
    error_ = "the effect \"" + e.get_name() + "\" is of a class the factory cannot create";
    return nullptr;
  }
  if (!adopt_programs(e, *fresh)) {
    Edit::release(fresh);
    return nullptr;
  }
  json out = {{"class", class_ref(e.get_class_id(), PluginClass::is_effect_family)}, {"name", text(e.get_name())}};
  if (e.get_flags() != fresh->get_flags()) out["flags"] = e.get_flags();
  out["time"] = segment(*e.get_time_segment());
  json gizmos = json::object();
  for (int g = 0; g < e.get_gizmo_count() && error_.empty(); ++g) {
    GizmoI* gizmo = e.get_gizmo(g);
    GizmoI* fresh_gizmo = g < fresh->get_gizmo_count() ? fresh->get_gizmo(g) : nullptr;
    if (!gizmo) continue;
    if (!fresh_gizmo) {
      error_ = "the gizmos of the effect \"" + e.get_name() + "\" differ from those of its class";
      break;
    }
    if (!same_params(*gizmo, *fresh_gizmo)) {
      // Parameters the class does not make come from a shader program.
      error_ = "the parameters of the gizmo \"" + gizmo->get_name() + "\" of the effect \"" + e.get_name() + "\" (" +
               param_names(*gizmo) + ") are not those its class " +
               (settings_.programs ? "and its shader's program give here (" + param_names(*fresh_gizmo) +
                                         "); a description cannot state them"
                                   : "makes; parameters that follow a shader program need a graphics context to "
                                     "compile it");
      break;
    }
    std::string gkey = fresh_gizmo->get_name();
    for (int o = 0; o < fresh->get_gizmo_count(); ++o)
      if (o != g && fresh->get_gizmo(o) && fresh->get_gizmo(o)->get_name() == gkey) gkey.clear();
    if (!usable_name(gkey)) gkey = "#" + std::to_string(g);
    json changes = json::object();
    if (gizmo->get_name() != fresh_gizmo->get_name()) changes["name"] = text(gizmo->get_name());
    if (gizmo->get_flags() != fresh_gizmo->get_flags()) changes["flags"] = gizmo->get_flags();
    if (!changes.empty()) gizmos[gkey] = changes;
    for (int p = 0; p < gizmo->get_param_count(); ++p) {
      ParamI* param = gizmo->get_param(p);
      ParamI* fresh_param = fresh_gizmo->get_param(p);
      if (!param || !fresh_param || param->get_type() != fresh_param->get_type()) {
        error_ = "the parameters of the effect \"" + e.get_name() + "\" differ from those of its class";
        break;
      }
      std::string pkey = fresh_param->get_name();
      for (int o = 0; o < fresh_gizmo->get_param_count(); ++o)
        if (o != p && fresh_gizmo->get_param(o) && fresh_gizmo->get_param(o)->get_name() == pkey) pkey.clear();
      if (!usable_name(pkey)) pkey = "#" + std::to_string(fresh_param->get_id());
      json spec = this->param(*param, *fresh_param, l);
      if (!spec.is_null()) out[gkey + "/" + pkey] = spec;
    }
  }
  if (!gizmos.empty()) out["gizmos"] = gizmos;
  Edit::release(fresh);
  if (!error_.empty()) return nullptr;
  return out;
}

bool ExportC::adopt_programs(EffectI& e, EffectI& fresh) {
  // Choosing a shader file makes an effect rebuild gizmos from the program's
  // uniforms (and mark what the shader replaces); the builder does the same,
  // so the baseline a difference is measured from must have it too.
  for (int g = 0; g < e.get_gizmo_count() && g < fresh.get_gizmo_count(); ++g) {
    GizmoI* gizmo = e.get_gizmo(g);
    GizmoI* fresh_gizmo = fresh.get_gizmo(g);
    if (!gizmo || !fresh_gizmo) continue;
    for (int p = 0; p < gizmo->get_param_count() && p < fresh_gizmo->get_param_count(); ++p) {
      ParamI* param = gizmo->get_param(p);
      ParamI* fresh_param = fresh_gizmo->get_param(p);
      auto* file_param = param_cast<ParamFileC>(param);
      auto* fresh_file_param = param_cast<ParamFileC>(fresh_param);
      if (!file_param || !fresh_file_param) continue;
      Import::FileHandleC* file = file_param->get_file_handle(0);
      Import::ImportableI* importable = file ? file->get_importable() : nullptr;
      if (!importable || importable->get_super_class_id() != PluginClass::SUPERCLASS_SHADER) continue;
      if (!settings_.programs) continue;  // the comparison then says what is missing
      if (!programs_open_) {
        std::string error;
        if (!settings_.programs->open(error)) {
          error_ = "the effect \"" + e.get_name() + "\" uses a shader, which cannot be compiled: " + error;
          return false;
        }
        programs_open_ = true;
      }
      fresh_file_param->set_file(0, file);
      fresh_param->update_notify(nullptr);
    }
  }
  return true;
}

json ExportC::file_ref(Import::FileHandleC* handle) const {
  if (!handle) return nullptr;
  auto it = file_ids_.find(handle);
  return it == file_ids_.end() ? json(nullptr) : text(it->second);
}

json ExportC::int_value(const ParamIntC& p, std::int32_t value) const {
  // A label names the value when it is the only label with that text.
  for (int i = 0; i < p.get_label_count(); ++i) {
    if (p.get_label_key(i) != value) continue;
    const std::string label = p.get_label_text(i);
    int same = 0;
    for (int j = 0; j < p.get_label_count(); ++j) same += label == p.get_label_text(j);
    // A label that is not UTF-8 would need the {"hex"} form, which the
    // builder takes for the full form of the parameter: the number it is.
    if (same == 1 && !label.empty() && Foundation::is_valid_utf8(label)) return label;
  }
  return value;
}

json ExportC::keys(const ParamI& param) const {
  const ControllerC* c = param.get_controller();
  const std::uint32_t default_flags = default_key_flags(c->get_type());
  json out = json::array();
  for (int i = 0; i < c->get_key_count(); ++i) {
    KeyC* key = c->get_key(i);
    json value;
    json k = {{"at", key->get_time()}};
    bool plain = key->get_flags() == default_flags && key->get_time_scale() == 1.0f;
    if (FileKeyC* fk = key->as_file_key()) {
      value = file_ref(fk->get_file());
      if (fk->get_time_offset() != 0) k["offset"] = fk->get_time_offset();
      if (fk->get_rate() != 1.0f || !same_bits(fk->get_rate(), 1.0f))
        k["rate"] = DescriptionExporterC::exact_float(fk->get_rate());
      plain = plain && k.size() == 1;
    } else if (FloatKeyC* f = key->as_float_key()) {
      float v[4] = {0, 0, 0, 0};
      const int channels = static_cast<int>(std::min<std::uint32_t>(f->get_channels(), 4));
      for (int ch = 0; ch < channels; ++ch) v[ch] = f->value(static_cast<std::uint32_t>(ch));
      value = channels == 1 ? DescriptionExporterC::exact_float(v[0]) : floats(v, channels);
      const std::pair<const char*, float> shape[] = {{"tension", f->get_tension()},
                                                     {"continuity", f->get_continuity()},
                                                     {"bias", f->get_bias()},
                                                     {"ease_in", f->get_ease_in()},
                                                     {"ease_out", f->get_ease_out()}};
      for (const auto& [name, v2] : shape)
        if (!same_bits(v2, 0.0f)) k[name] = DescriptionExporterC::exact_float(v2);
      plain = plain && k.size() == 1;
    }
    if (plain) {
      out.push_back(json::array({key->get_time(), value}));
      continue;
    }
    k["value"] = value;
    if (key->get_flags() != default_flags) {
      if (const char* name = interpolation_name(key->get_flags()))
        k["interp"] = name;
      else
        k["flags"] = key->get_flags();
    }
    if (key->get_time_scale() != 1.0f) k["time_scale"] = DescriptionExporterC::exact_float(key->get_time_scale());
    out.push_back(k);
  }
  return out;
}

json ExportC::param(ParamI& p, ParamI& fresh, LayerC& l) const {
  const std::uint32_t type = p.get_type();
  json spec = json::object();
  FieldWriteS write{p, fresh, l, *this, spec, p.get_flags(), fresh.get_flags(), fresh.get_flags()};
  // Values are read with animation off: the constant, not a key's.
  p.clear_flags(PARAM_ANIMATED);
  fresh.clear_flags(PARAM_ANIMATED);
  if (find_param_kind(type))
    for (const ParamFieldS& field : param_fields())
      if (field.applies_to(type)) field.write(write);
  p.set_flags(write.flags);
  fresh.set_flags(write.fresh_flags);

  if (spec.empty()) return nullptr;
  // A value alone is written bare; an object would be read as the full form.
  if (spec.size() == 1 && spec.contains("value") && !spec["value"].is_object()) return spec["value"];
  return spec;
}

json ExportC::run() {
  json out = {{"format", DESCRIPTION_FORMAT}, {"version", DESCRIPTION_VERSION}};
  out["music"] = text(doc_.get_music_path());
  out["devices"] = devices();
  out["files"] = files();
  if (!error_.empty()) return out;
  out["scene"] = scene(*doc_.get_scene());
  json layers = json::array();
  for (int i = 0; i < doc_.get_scene()->get_layer_count() && error_.empty(); ++i) {
    json one = layer(*doc_.get_scene()->get_layer(i));
    if (error_.empty())
      layers.push_back(one);
    else
      error_ = "layers[" + std::to_string(i) + "]: " + error_;
  }
  out["layers"] = layers;
  return out;
}

// Every text reaches here through text(), so nothing should need replacing;
// if something did, a changed character beats an aborted export, and
// verify() reports the difference.
std::string dump_text(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Indented like dump(2), but arrays without objects in them (vectors, key
// lists, time lists) stay on one line when short, as a person would write them.
std::string readable(const json& j, int indent) {
  constexpr std::size_t LINE = 100;
  const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
  if (j.is_object()) {
    if (j.empty()) return "{}";
    std::string out = "{\n";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      out += (first ? "" : ",\n") + pad + dump_text(json(it.key())) + ": " + readable(it.value(), indent + 2);
      first = false;
    }
    return out + "\n" + std::string(static_cast<std::size_t>(indent), ' ') + "}";
  }
  if (j.is_array()) {
    if (j.empty()) return "[]";
    bool flat = true;
    std::string line = "[";
    for (const json& e : j) {
      if (e.is_object()) flat = false;
      if (!flat) break;
      line += (line.size() > 1 ? ", " : "") + readable(e, 0);
    }
    line += "]";
    if (flat && line.size() <= LINE && line.find('\n') == std::string::npos) return line;
    std::string out = "[\n";
    bool first = true;
    for (const json& e : j) {
      out += (first ? "" : ",\n") + pad + readable(e, indent + 2);
      first = false;
    }
    return out + "\n" + std::string(static_cast<std::size_t>(indent), ' ') + "]";
  }
  return dump_text(j);
}

}  // namespace

nlohmann::ordered_json DescriptionExporterC::exact_float(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Shortest first: the JSON reader turns the text into the nearest double,
  // and the builder that double into a float; test exactly that path.
  char text[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    const double d = std::strtod(text, nullptr);
    if (same_bits(static_cast<float>(d), value)) return d;
  }
  return static_cast<double>(value);
}

void DescriptionExporterC::set_document_path(const std::filesystem::path& document) {
  document_folder_ = document.parent_path().empty() ? fs::path(".") : document.parent_path();
}

bool DescriptionExporterC::make(nlohmann::ordered_json& description,
                                std::map<std::string, std::vector<std::uint8_t>>& side_files) {
  error_.clear();
  side_files.clear();
  ExportSettingsS settings;
  settings.programs = programs_;
  settings.match = &match_;
  settings.document_folder = document_folder_;
  ExportC run(document_, side_files, settings);
  description = run.run();
  error_ = run.error();
  return error_.empty();
}

bool DescriptionExporterC::export_to(const std::filesystem::path& directory, const std::vector<std::string>& inputs) {
  nlohmann::ordered_json description;
  std::map<std::string, std::vector<std::uint8_t>> side_files;
  if (!make(description, side_files)) return false;
  if (document_folder_)
    description["music"] = text(relocate_relative_path(document_.get_music_path(), *document_folder_, directory));
  side_files[DESCRIPTION_FILE_NAME] = [&] {
    const std::string text = readable(description, 0) + "\n";
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }();

  // Every target is checked before anything is written: only regular files
  // are replaced, and never a file the export reads.
  std::error_code ec;
  for (const auto& entry : side_files) {
    const fs::path target = directory / entry.first;
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      error_ = target.string() + " exists and is not a regular file; nothing was written";
      return false;
    }
    for (const std::string& input : inputs) {
      if (FileIO::is_same_file(target.string(), input)) {
        error_ = target.string() + " is the document being exported; nothing was written";
        return false;
      }
    }
  }
  const bool existed = fs::exists(directory, ec);
  fs::create_directories(directory, ec);
  if (ec || !fs::is_directory(directory, ec)) {
    error_ = directory.string() + ": cannot create the directory" + (ec ? " (" + ec.message() + ")" : "");
    return false;
  }

  // Everything is written into a staging folder inside the directory first
  // and moved into place only when all of it was written, so a failure
  // (a full disk, a name the file system refuses) leaves no part of the
  // export behind.
  std::string pattern = (directory / ".kelvanto-export-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) {
    error_ = directory.string() + ": cannot write into the directory (" + std::strerror(errno) + ")";
    if (!existed) fs::remove(directory, ec);
    return false;
  }
  const fs::path staging = name.data();
  const auto give_up = [&](const std::string& why) {
    error_ = why;
    fs::remove_all(staging, ec);
    if (!existed) fs::remove_all(directory, ec);
    return false;
  };
  for (const auto& [relative, bytes] : side_files) {
    const fs::path path = staging / relative;
    fs::create_directories(path.parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int code = errno;
    if (f && std::fclose(f) != 0 && ok) {
      ok = false;
      code = errno;
    }
    if (!ok) return give_up((directory / relative).string() + ": cannot write (" + std::strerror(code) + ")");
  }
  // One sync for all of them: a disk that fills up while the data is
  // written back reports it here, before anything is moved into place.
  {
    const int folder = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && ::syncfs(folder) == 0;
    const int code = errno;
    if (folder >= 0) ::close(folder);
    if (!synced) return give_up(directory.string() + ": cannot write (" + std::strerror(code) + ")");
  }
  // The description goes last: a folder that has it has everything.
  std::vector<std::string> order;
  for (const auto& entry : side_files)
    if (entry.first != DESCRIPTION_FILE_NAME) order.push_back(entry.first);
  order.emplace_back(DESCRIPTION_FILE_NAME);
  for (const std::string& relative : order) {
    const fs::path target = directory / relative;
    fs::create_directories(target.parent_path(), ec);
    fs::rename(staging / relative, target, ec);
    if (ec) return give_up(target.string() + ": cannot write (" + ec.message() + ")");
  }
  fs::remove_all(staging, ec);
  return true;
}

std::string DescriptionExporterC::verify(const std::filesystem::path& directory) {
  Document::DocumentC rebuilt(document_.get_factory());
  DescriptionBuilderC builder(rebuilt);
  builder.set_analyse_hook(analyse_);
  builder.set_program_context(programs_);
  if (document_folder_) builder.set_output_folder(*document_folder_);
  if (!builder.build_file(directory / DESCRIPTION_FILE_NAME)) return builder.get_error();
  FileIO::SaveC a, b;
  document_.save_document(&a);
  rebuilt.save_document(&b);
  const std::vector<std::uint8_t>& x = a.data();
  const std::vector<std::uint8_t>& y = b.data();
  if (x == y) return {};
  std::size_t at = 0;
  while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
  return "the rebuilt document differs from the original from byte " + std::to_string(at) + " on (" +
         std::to_string(x.size()) + " bytes against " + std::to_string(y.size()) + ")";
}

}  // namespace Tools
