/*
 * Reports a loaded document in two forms: JSON, and a plain-text listing for a terminal. The JSON
 * covers the load result, messages, music path, devices, every file (with engine scene statistics
 * and the full composition of any scene file) and the main scene down to each parameter's key
 * count. document_to_json builds that tree in memory, while write_document_json produces the same
 * text by streaming nested scenes one layer and one marker at a time through WriteF writers,
 * sorting members as nlohmann::json would. Both paths share file_json, scene_settings_json,
 * layer_json and marker_json, so they agree value for value. document_summary walks the same data
 * into lines, escaping each document-supplied name and the whole text.
 */
#include "tools/inspect/document_info.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <sstream>
#include <utility>

#include "composition/import/scene_importable.h"
#include "composition/param_kind.h"
#include "document/document.h"
#include "engine/mesh.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "foundation/utf8_text.h"
#include "plugins/engine/rmd_import.h"

namespace Tools {

namespace {

using nlohmann::json;

// A class id as a two-element array: [first, second].
json class_id_json(const PluginClass::ClassIdC& id) { return json::array({id.get_first(), id.get_second()}); }

// The loaded engine scene behind a file, or null.
const DemoEngine::Scene* engine_scene_of(Import::ImportableI* importable) {
  // The class id is checked before the static_cast, so the cast is only made on an RMD import; any
  // other importable, or none, gives null.
  if (!importable || importable->get_class_id() != PluginClass::CLASS_RMD_IMPORT) return nullptr;
  return static_cast<EnginePlugin::RMDImportC*>(importable)->get_scene();
}

// Totals for one mesh node; 64-bit counters keep sums over many large parts from overflowing.
struct MeshCountS {
  std::string node;
  std::uint64_t vertices = 0;
  std::uint64_t triangles = 0;
};

// Every mesh a node carries, with its parts' vertices and indexed
// triangles summed; nodes in preorder.
std::vector<MeshCountS> engine_meshes(const DemoEngine::Scene& scene) {
  std::vector<MeshCountS> meshes;
  // Node index order, as the scene stores it.
  for (int n = 0; n < scene.get_node_count(); ++n) {
    const DemoEngine::Node* node = scene.get_node(n);
    const DemoEngine::Object* object = node->get_object();
    // Nodes without an object, and nodes holding a camera or light, are skipped.
    if (!object || object->get_type() != DemoEngine::OBJECT_MESH) continue;
    const auto* mesh = static_cast<const DemoEngine::Mesh*>(object);
    // The node name labels the entry; two mesh nodes with the same name give two entries.
    MeshCountS count{node->get_name()};
    for (int p = 0; p < mesh->get_part_count(); ++p) {
      count.vertices += mesh->get_part(p)->get_vertex_count();
      // Integer division per part: parts with 4 and 6 vertices and 6 and 9 indices total 10
      // vertices and 2 + 3 = 5 triangles, and a part with 10 indices counts 3.
      count.triangles += mesh->get_part(p)->get_index_count() / 3;
    }
    meshes.push_back(count);
  }
  return meshes;
}

// Engine scene statistics for one file: its version, node count, meshes with their totals, camera
// and light node names and time base.
json engine_scene_json(const DemoEngine::Scene& scene) {
  json meshes = json::array();
  for (const MeshCountS& m : engine_meshes(scene))
    meshes.push_back({{"node", m.node}, {"vertices", m.vertices}, {"triangles", m.triangles}});
  json cameras = json::array();
  // Cameras and lights are listed by name in the order the scene returns them.
  for (const DemoEngine::Node* node : scene.get_camera_nodes()) cameras.push_back(node->get_name());
  json lights = json::array();
  for (const DemoEngine::Node* node : scene.get_light_nodes()) lights.push_back(node->get_name());
  return {{"version", scene.get_version()},
          {"nodes", scene.get_node_count()},
          {"meshes", meshes},
          {"cameras", cameras},
          {"lights", lights},
          {"frames_per_second", scene.get_frames_per_second()},
          {"ticks_per_frame", scene.get_ticks_per_frame()}};
}

// Key times of a time segment; a null segment gives an empty array.
json segment_keys(const Composition::TimeSegmentC* segment) {
  json keys = json::array();
  if (!segment) return keys;
  for (int i = 0; i < segment->get_key_count(); ++i) keys.push_back(segment->get_key_time(i));
  return keys;
}

// One gizmo and its parameters; null parameters are skipped, and a parameter without a controller
// reports 0 keys.
json gizmo_json(Composition::GizmoI* gizmo) {
  json params = json::array();
  for (int i = 0; i < gizmo->get_param_count(); ++i) {
    Composition::ParamI* p = gizmo->get_param(i);
    if (!p) continue;
    const Composition::ControllerC* c = p->get_controller();
    params.push_back({{"name", p->get_name()},
                      {"id", p->get_id()},
                      {"type", p->get_type()},
                      {"flags", p->get_flags()},
                      {"key_count", c ? c->get_key_count() : 0}});
  }
  return {{"name", gizmo->get_name()}, {"id", gizmo->get_id()}, {"flags", gizmo->get_flags()}, {"params", params}};
}

// One effect with its gizmos; null gizmos are skipped, and an effect without a time segment
// reports offset 0 and no keys.
json effect_json(Composition::EffectI* effect) {
  json gizmos = json::array();
  for (int g = 0; g < effect->get_gizmo_count(); ++g)
    if (Composition::GizmoI* gizmo = effect->get_gizmo(g)) gizmos.push_back(gizmo_json(gizmo));
  const Composition::TimeSegmentC* segment = effect->get_time_segment();
  return {{"class_id", class_id_json(effect->get_class_id())},
          {"class_name", effect->get_class_name()},
          {"name", effect->get_name()},
          {"flags", effect->get_flags()},
          {"offset", segment ? segment->get_offset() : 0},
          {"keys", segment_keys(segment)},
          {"gizmos", gizmos}};
}

// One layer and all of its effects, in layer order.
json layer_json(Composition::LayerC* layer) {
  json effects = json::array();
  for (int e = 0; e < layer->get_effect_count(); ++e) effects.push_back(effect_json(layer->get_effect(e)));
  return {{"name", layer->get_name()},
          {"flags", layer->get_flags()},
          {"offset", layer->get_time_segment()->get_offset()},
          {"keys", segment_keys(layer->get_time_segment())},
          {"effects", effects}};
}

// A marker as its key, value and label.
json marker_json(const Composition::MarkerS& m) { return {{"key", m.key}, {"value", m.value}, {"label", m.label}}; }

// The scene's settings; its markers and layers are added by the caller.
json scene_settings_json(const Composition::SceneC& scene) {
  // The background colour becomes [r, g, b, a].
  const Composition::ColorC& bg = scene.get_background();
  return {{"name", scene.get_name()},
          {"layout", json::array({scene.get_layout_width(), scene.get_layout_height()})},
          {"length", scene.get_length()},
          {"bpm", scene.get_beats_per_minute()},
          {"beat_divisions", scene.get_beat_divisions()},
          {"beats_per_measure", scene.get_beats_per_measure()},
          {"edit_accuracy", scene.get_edit_accuracy()},
          {"extra", scene.get_extra_value()},
          {"background", json::array({bg.r, bg.g, bg.b, bg.a})}};
}

// Settings come first, then markers and layers are added; nlohmann::json orders keys itself, so
// the result matches the streamed writer regardless of insertion order.
json scene_json(const Composition::SceneC& scene) {
  json markers = json::array();
  for (const auto& m : scene.get_markers()) markers.push_back(marker_json(m));
  json layers = json::array();
  for (int l = 0; l < scene.get_layer_count(); ++l) layers.push_back(layer_json(scene.get_layer(l)));
  json j = scene_settings_json(scene);
  j["markers"] = markers;
  j["layers"] = layers;
  return j;
}

// --- the same JSON written piece by piece --------------------------------
//
// A document of many layers (or markers) would make a tree of gigabytes;
// written a layer at a time the output costs about its own size. The text
// is exactly what dump(2) of document_to_json gives: members in key order,
// two spaces per level.

using WriteF = std::function<void(std::ostream&, int depth)>;

// `value` as dump(2) writes it at nesting depth `depth`.
void put(std::ostream& out, const json& value, int depth) {
  // Indent 2, non-ASCII kept, and invalid UTF-8 replaced rather than throwing, so a bad name never
  // stops the report.
  const std::string text = value.dump(2, ' ', false, json::error_handler_t::replace);
  // The value is dumped as if at depth 0, so each line after a newline gets 2 x depth extra
  // spaces: {"a": 1} at depth 2 prints as "{", six spaces then "a": 1, and four spaces then "}".
  const std::string pad(static_cast<std::size_t>(2 * depth), ' ');
  std::size_t from = 0;
  // The first line gets no pad, since the caller has already written the indent or the key before
  // it.
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
    out.write(text.data() + from, static_cast<std::streamsize>(nl + 1 - from));
    out << pad;
    from = nl + 1;
  }
  // The rest after the last newline, or the whole text for a scalar.
  out.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
}

// The json is moved into the closure, which owns it until it is called.
WriteF value_of(json value) {
  return [value = std::move(value)](std::ostream& out, int depth) { put(out, value, depth); };
}

// Members are taken by value because they are sorted here; each value's writer runs only when its
// turn comes, so a scene writer builds its layers as it writes them.
void put_object(std::ostream& out, std::vector<std::pair<std::string, WriteF>> members, int depth) {
  if (members.empty()) {
    out << "{}";
    return;
  }
  // Byte-wise key order, which is how nlohmann::json's map orders keys, so the output matches
  // dump(2) of the tree.
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::string pad(static_cast<std::size_t>(2 * (depth + 1)), ' ');
  out << "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out << pad;
    // The key goes through put so it is escaped exactly as a JSON string.
    put(out, json(members[i].first), 0);
    out << ": ";
    // The member's writer gets depth + 1 so its inner lines sit one level deeper than the key.
    members[i].second(out, depth + 1);
    out << (i + 1 < members.size() ? ",\n" : "\n");
  }
  out << std::string(static_cast<std::size_t>(2 * depth), ' ') << "}";
}

// Each element is built by `element`, written and dropped before the next, so only one layer or
// marker tree exists at a time.
void put_array(std::ostream& out, std::size_t count, const std::function<json(std::size_t)>& element, int depth) {
  if (count == 0) {
    out << "[]";
    return;
  }
  const std::string pad(static_cast<std::size_t>(2 * (depth + 1)), ' ');
  out << "[\n";
  for (std::size_t i = 0; i < count; ++i) {
    out << pad;
    put(out, element(i), depth + 1);
    out << (i + 1 < count ? ",\n" : "\n");
  }
  out << std::string(static_cast<std::size_t>(2 * depth), ' ') << "]";
}

// Captures the scene by reference, so the writer must run while the scene exists;
// write_document_json calls it before returning.
WriteF scene_writer(const Composition::SceneC& scene) {
  return [&scene](std::ostream& out, int depth) {
    std::vector<std::pair<std::string, WriteF>> members;
    const json settings = scene_settings_json(scene);
    // The plain settings become fixed values and are sorted together with "markers" and "layers"
    // by put_object.
    for (const auto& [key, value] : settings.items()) members.emplace_back(key, value_of(value));
    members.emplace_back("markers", [&scene](std::ostream& o, int d) {
      put_array(
          o, scene.get_markers().size(), [&](std::size_t i) { return marker_json(scene.get_markers()[i]); }, d);
    });
    members.emplace_back("layers", [&scene](std::ostream& o, int d) {
      put_array(
          o, static_cast<std::size_t>(scene.get_layer_count()),
          [&](std::size_t i) { return layer_json(scene.get_layer(static_cast<int>(i))); }, d);
    });
    put_object(out, std::move(members), depth);
  };
}

// Lowercase hex without padding: 255 becomes "0xff"; 16 bytes hold "0x", eight digits and the
// terminator.
std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%" PRIx32, v);
  return text;
}

// Both halves are zero-padded to eight digits, e.g. "(0x0000002a, 0x00000001)"; that is 24
// characters, inside the 40-byte buffer.
std::string id_text(const PluginClass::ClassIdC& id) {
  char text[40];
  std::snprintf(text, sizeof text, "(0x%08" PRIx32 ", 0x%08" PRIx32 ")", id.get_first(), id.get_second());
  return text;
}

// A null segment, or one without keys, gives "[]".
std::string keys_text(const Composition::TimeSegmentC* segment) {
  std::string s = "[";
  for (int i = 0; segment && i < segment->get_key_count(); ++i)
    s += (i ? ", " : "") + std::to_string(segment->get_key_time(i));
  return s + "]";
}

// A text from the document, kept on its line: a name holding a line feed
// must not forge a line of the listing.
std::string line(std::string_view text) { return Foundation::escape_for_one_line(text); }

// One scene's settings, markers, layers, effects and parameters; every line
// after the first starts with `indent`.
void scene_summary(std::ostringstream& out, const Composition::SceneC& scene, const std::string& indent) {
  const double seconds = scene.get_length() / scene.get_ticks_per_second();
  out << "\"" << line(scene.get_name()) << "\" " << scene.get_layout_width() << " x " << scene.get_layout_height()
      << ", length " << scene.get_length() << " ticks (" << seconds << " s), " << scene.get_beats_per_minute()
      << " bpm, " << scene.get_beat_divisions() << " divisions, " << scene.get_beats_per_measure()
      << " beats per measure, edit accuracy " << scene.get_edit_accuracy() << ", extra " << scene.get_extra_value()
      << "\n";
  const Composition::ColorC& bg = scene.get_background();
  // Nine spaces match the width of "Scene:   ", so for the main scene (empty indent) this line
  // lines up under the scene's name.
  out << indent << "         background (" << bg.r << ", " << bg.g << ", " << bg.b << ", " << bg.a << "), "
      << scene.get_markers().size() << " markers\n";
  for (const auto& m : scene.get_markers())
    out << indent << "  marker " << m.key << " \"" << line(m.label) << "\" value " << m.value << "\n";
  for (int l = 0; l < scene.get_layer_count(); ++l) {
    Composition::LayerC* layer = scene.get_layer(l);
    // Layers are numbered from 0, with flags in hex and key times in brackets.
    out << indent << "Layer " << l << " \"" << line(layer->get_name()) << "\" flags " << hex(layer->get_flags())
        << ", offset " << layer->get_time_segment()->get_offset() << ", keys " << keys_text(layer->get_time_segment())
        << "\n";
    for (int e = 0; e < layer->get_effect_count(); ++e) {
      Composition::EffectI* effect = layer->get_effect(e);
      out << indent << "  Effect " << e << " " << effect->get_class_name() << " \"" << line(effect->get_name())
          << "\" flags " << hex(effect->get_flags()) << ", offset " << effect->get_time_segment()->get_offset()
          << ", keys " << keys_text(effect->get_time_segment()) << "\n";
      for (int g = 0; g < effect->get_gizmo_count(); ++g) {
        Composition::GizmoI* gizmo = effect->get_gizmo(g);
        if (!gizmo) continue;
        // One line per gizmo: its name, then each parameter as "Name (type)" or "Name (type, 3
        // keys)" when it has keys.
        out << indent << "    " << line(gizmo->get_name()) << ":";
        for (int p = 0; p < gizmo->get_param_count(); ++p) {
          Composition::ParamI* param = gizmo->get_param(p);
          const int keys = param->get_controller() ? param->get_controller()->get_key_count() : 0;
          out << (p ? ", " : " ") << line(param->get_name()) << " (" << Composition::param_type_name(param->get_type());
          if (keys) out << ", " << keys << " keys";
          out << ")";
        }
        out << "\n";
      }
    }
  }
}

}  // namespace

namespace {

// One entry of "files" but a scene file's own scene, which `nested`
// receives (null for other files).
json file_json(Import::FileHandleC* h, int index, const Composition::SceneC** nested) {
  *nested = nullptr;
  // Every entry has index, folder and parent_index; the name comes from the importable when there
  // is one, else from the handle.
  json f = {{"index", index}, {"folder", h->is_folder()}, {"parent_index", h->get_parent_index()}};
  if (Import::ImportableI* imp = h->get_importable()) {
    const char* name = imp->get_file_name();
    // A null file name becomes "" so "name" is always a string.
    f["name"] = name ? name : "";
    f["class_id"] = class_id_json(imp->get_class_id());
    f["class_name"] = imp->get_class_name();
    f["info_text"] = imp->get_info_text();
    // A scene file holds a composition of its own, shown as the document's is.
    *nested = Import::SceneImportableI::scene_of(imp);
    // Only RMD imports add "engine_scene".
    if (const DemoEngine::Scene* engine = engine_scene_of(imp)) f["engine_scene"] = engine_scene_json(*engine);
  } else {
    f["name"] = h->get_name();
  }
  return f;
}

// Each device of the document's context as its class id and class name, in device order.
json devices_json(const Document::DocumentC& document) {
  json devices = json::array();
  TivaSystem::DeviceContextC* dc = document.get_device_context();
  for (int i = 0; i < dc->get_device_count(); ++i) {
    TivaSystem::DeviceInterfaceI* d = dc->get_device(i);
    devices.push_back({{"class_id", class_id_json(d->get_class_id())}, {"class_name", d->get_class_name()}});
  }
  return devices;
}

}  // namespace

// Builds the whole report as one tree; its dump(2) is the text write_document_json streams.
json document_to_json(const Document::DocumentC& document, int result) {
  json files = json::array();
  Import::FileListC* list = document.get_file_list();
  for (int i = 0; i < list->get_file_count(); ++i) {
    const Composition::SceneC* nested = nullptr;
    json f = file_json(list->get_file(i), i, &nested);
    // A scene file's composition is nested under its entry with the same shape as the main
    // "scene".
    if (nested) f["scene"] = scene_json(*nested);
    files.push_back(f);
  }
  return {{"result", result},
          {"messages", document.get_load_messages()},
          {"music_path", document.get_music_path()},
          {"devices", devices_json(document)},
          {"files", files},
          {"scene", scene_json(*document.get_scene())}};
}

// Member order here does not matter, since put_object sorts; the files array is written by hand
// because each element is itself a streamed object, which put_array, taking whole json elements,
// cannot produce.
void write_document_json(std::ostream& out, const Document::DocumentC& document, int result) {
  // Invalid sequences become U+FFFD; the stored bytes are export's to keep.
  Import::FileListC* list = document.get_file_list();
  // Captures the list pointer; the writer runs inside this call, while the document exists.
  const WriteF files = [list](std::ostream& o, int depth) {
    const int count = list->get_file_count();
    if (count == 0) {
      o << "[]";
      return;
    }
    const std::string pad(static_cast<std::size_t>(2 * (depth + 1)), ' ');
    o << "[\n";
    for (int i = 0; i < count; ++i) {
      const Composition::SceneC* nested = nullptr;
      std::vector<std::pair<std::string, WriteF>> members;
      // The file's flat members become fixed values; only its nested scene, if any, is streamed.
      const json entry = file_json(list->get_file(i), i, &nested);
      for (const auto& [key, value] : entry.items()) members.emplace_back(key, value_of(value));
      if (nested) members.emplace_back("scene", scene_writer(*nested));
      o << pad;
      put_object(o, std::move(members), depth + 1);
      o << (i + 1 < count ? ",\n" : "\n");
    }
    o << std::string(static_cast<std::size_t>(2 * depth), ' ') << "]";
  };
  // Written at depth 0, with no trailing newline, as dump gives.
  put_object(out,
             {{"result", value_of(result)},
              {"messages", value_of(document.get_load_messages())},
              {"music_path", value_of(document.get_music_path())},
              {"devices", value_of(devices_json(document))},
              {"files", files},
              {"scene", scene_writer(*document.get_scene())}},
             0);
}

// The streamed JSON collected into one string.
std::string document_json_text(const Document::DocumentC& document, int result) {
  std::ostringstream out;
  write_document_json(out, document, result);
  return out.str();
}

// Human-readable listing: result, messages, music, devices, files, the main scene and then each
// scene file's scene.
std::string document_summary(const Document::DocumentC& document, int result) {
  std::ostringstream out;
  const Composition::SceneC& scene = *document.get_scene();
  // Result 0 is shown as loaded, any other value as failed.
  out << "Result:  " << result << (result == 0 ? " (loaded)" : " (failed)") << "\n";
  for (const std::string& m : document.get_load_messages()) out << "Message: " << line(m) << "\n";
  // An empty music path prints "(none)".
  out << "Music:   " << (document.get_music_path().empty() ? "(none)" : line(document.get_music_path())) << "\n";
  TivaSystem::DeviceContextC* dc = document.get_device_context();
  out << "Devices: " << dc->get_device_count() << "\n";
  for (int i = 0; i < dc->get_device_count(); ++i)
    out << "  " << dc->get_device(i)->get_class_name() << " " << id_text(dc->get_device(i)->get_class_id()) << "\n";
  Import::FileListC* list = document.get_file_list();
  out << "Files:   " << list->get_file_count() << "\n";
  for (int i = 0; i < list->get_file_count(); ++i) {
    Import::FileHandleC* h = list->get_file(i);
    out << "  [" << i << "] ";
    if (Import::ImportableI* imp = h->get_importable()) {
      const char* name = imp->get_file_name();
      out << imp->get_class_name() << " \"" << line(name ? name : "") << "\" " << line(imp->get_info_text());
      if (const DemoEngine::Scene* engine = engine_scene_of(imp)) {
        // Triangles are totalled over all meshes of the engine scene for the one-line summary.
        std::uint64_t triangles = 0;
        const std::vector<MeshCountS> meshes = engine_meshes(*engine);
        for (const MeshCountS& m : meshes) triangles += m.triangles;
        out << " scene: " << engine->get_node_count() << " nodes, " << meshes.size() << " meshes (" << triangles
            << " triangles), " << engine->get_camera_nodes().size() << " cameras, " << engine->get_light_nodes().size()
            << " lights, " << engine->get_frames_per_second() << " fps";
      }
    } else {
      out << "folder \"" << line(h->get_name()) << "\"";
    }
    // Only a non-negative parent index is printed, naming the folder entry the file sits in.
    if (h->get_parent_index() >= 0) out << " in [" << h->get_parent_index() << "]";
    out << "\n";
  }
  out << "Scene:   ";
  scene_summary(out, scene, "");
  // Nested scenes follow the main scene in file order, with every line after the first indented by
  // two spaces.
  for (int i = 0; i < list->get_file_count(); ++i) {
    Import::ImportableI* imp = list->get_file(i)->get_importable();
    if (const Composition::SceneC* nested = Import::SceneImportableI::scene_of(imp)) {
      out << "Scene file [" << i << "]: ";
      scene_summary(out, *nested, "  ");
    }
  }
  // Names come from the document: none may drive the terminal.
  return Foundation::escape_for_terminal(out.str());
}

}  // namespace Tools
