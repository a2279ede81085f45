#include "tools/inspect/param_eval.h"

#include <cstdio>
#include <vector>

#include "composition/import/scene_importable.h"
#include "composition/param_access.h"
#include "composition/param_kind.h"
#include "composition/param_visit.h"
#include "composition/tiva_system/time_context.h"
#include "document/document.h"
#include "engine/scene.h"
#include "foundation/plugin_class/class_id.h"
#include "plugins/engine/engine_effect.h"
#include "tools/description/description_engine.h"

namespace Tools {

namespace {

std::string floats(const std::vector<float>& values) {
  std::string s;
  char text[32];
  for (float v : values) {
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    if (!s.empty()) s += ' ';
    s += text;
  }
  return s;
}

int file_index(Document::DocumentC& document, Import::FileHandleC* handle) {
  Import::FileListC* list = document.get_file_list();
  for (int i = 0; i < list->get_file_count(); ++i)
    if (list->get_file(i) == handle) return i;
  return -1;
}

// The gizmos a parameter path is looked up in: the effect's own and, for
// the engine effect, the gizmos of its model's scene, which the player
// exposes as the effect's once it has attached the scene (no context is
// needed to read them).
std::vector<Composition::GizmoI*> gizmos_of(Composition::EffectI* effect) {
  std::vector<Composition::GizmoI*> gizmos;
  for (int g = 0; g < effect->get_gizmo_count(); ++g)
    if (Composition::GizmoI* gizmo = effect->get_gizmo(g)) gizmos.push_back(gizmo);
  if (effect->get_class_id() == PluginClass::CLASS_ENGINE_EFFECT && gizmos.size() <= 2) {
    if (DemoEngine::Scene* scene = static_cast<EnginePlugin::EngineEffectC*>(effect)->model_scene(0))
      for (Composition::AutoGizmoC* gizmo : engine_scene_gizmos(*scene)) gizmos.push_back(gizmo);
  }
  return gizmos;
}

Composition::ParamI* find_param(const std::vector<Composition::GizmoI*>& gizmos, const std::string& path,
                                Composition::GizmoI*& owner) {
  // Names may themselves hold '/', so every split is tried in turn.
  for (size_t cut = path.find('/'); cut != std::string::npos; cut = path.find('/', cut + 1)) {
    const std::string gizmo_name = path.substr(0, cut);
    const std::string param_name = path.substr(cut + 1);
    for (Composition::GizmoI* gizmo : gizmos) {
      if (gizmo->get_name() != gizmo_name) continue;
      for (int p = 0; p < gizmo->get_param_count(); ++p)
        if (gizmo->get_param(p)->get_name() == param_name) {
          owner = gizmo;
          return gizmo->get_param(p);
        }
    }
  }
  return nullptr;
}

}  // namespace

std::string format_value(Document::DocumentC& document, Composition::ParamI& param, std::int32_t t) {
  using namespace Composition;
  if (!find_param_kind(param.get_type())) return "unknown";
  return visit(param, OverloadT{
                          [&](ParamIntC& p) { return std::to_string(p.get_int(t)); },
                          [&](ParamFileC& p) {
                            Import::FileHandleC* file = nullptr;
                            std::int32_t local = 0;
                            p.get_file(t, file, local);
                            if (!file) return "none " + std::to_string(local);
                            return "file " + std::to_string(file_index(document, file)) + " " + std::to_string(local);
                          },
                          [&](ParamLinkC& p) {
                            std::string s = "links " + std::to_string(p.get_link_count());
                            for (int i = 0; i < p.get_link_count(); ++i)
                              s += " " + std::to_string(p.get_link_record(i)->index);
                            return s;
                          },
                          [&](ParamI& p) {
                            float v[4] = {0, 0, 0, 0};
                            const int n = get_components(p, t, v);
                            return floats(std::vector<float>(v, v + n));
                          },
                      });
}

int evaluate(Document::DocumentC& document, const EvalRequestS& request, std::ostream& out, std::ostream& err) {
  Composition::SceneC* scene = document.get_scene();
  if (request.file >= 0) {
    Import::FileListC* list = document.get_file_list();
    Import::FileHandleC* handle = list->get_file(request.file);
    if (!handle) {
      err << "eval: no file " << request.file << " (the document has " << list->get_file_count() << ")\n";
      return 1;
    }
    Import::ImportableI* importable = handle->get_importable();
    scene = Import::SceneImportableI::scene_of(importable);
    if (!scene) {
      err << "eval: file " << request.file << " (" << (importable ? importable->get_class_name() : "a folder")
          << ") is not a scene file\n";
      return 1;
    }
  }
  Composition::LayerC* layer = scene->get_layer(request.layer);
  if (!layer) {
    err << "eval: no layer " << request.layer << " (the scene has " << scene->get_layer_count() << ")\n";
    return 1;
  }
  Composition::EffectI* effect = layer->get_effect(request.effect);
  if (!effect) {
    err << "eval: no effect " << request.effect << " in layer " << request.layer << " (it has "
        << layer->get_effect_count() << ")\n";
    return 1;
  }
  if (request.path.find('/') == std::string::npos) {
    err << "eval: expected GIZMO/PARAM, got \"" << request.path << "\"\n";
    return 1;
  }
  const std::vector<Composition::GizmoI*> gizmos = gizmos_of(effect);
  Composition::GizmoI* owner = nullptr;
  Composition::ParamI* param = find_param(gizmos, request.path, owner);
  if (!param) {
    err << "eval: effect " << request.effect << " (" << effect->get_class_name() << ") has no parameter \""
        << request.path << "\"; it has:";
    for (Composition::GizmoI* gizmo : gizmos)
      for (int p = 0; p < gizmo->get_param_count(); ++p)
        err << " \"" << gizmo->get_name() << "/" << gizmo->get_param(p)->get_name() << "\"";
    err << "\n";
    return 1;
  }
  // A scene gizmo reaches the audio bands through the effect that shows
  // it, as it does while the effect draws.
  if (owner->get_parent() != effect) owner->set_parent(effect);
  // Modulated parameters reach their devices through the effect's demo
  // interface, as they do once the player has initialised the effect, and
  // read the time context at the scene's tempo, which a run sets when it
  // starts (the loader leaves the default tempo there).
  effect->attach_demo_interface(document.get_demo_interface());
  if (TivaSystem::TimeContextC* time = document.get_time_context())
    time->set_tempo(scene->get_beats_per_minute(), scene->get_beat_divisions(), scene->get_edit_accuracy());
  for (std::int32_t t : request.times) out << format_value(document, *param, t) << "\n";
  return 0;
}

}  // namespace Tools
