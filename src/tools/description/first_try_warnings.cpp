/*
 * Scans a built document for effects that a first description tends to get wrong, and returns one
 * warning text per finding. first_try_warnings checks the document's own scene, then every file in
 * its list that yields a scene, giving each scene a path prefix. check_scene visits each layer's
 * effects. It sends engine effects to check_box (with the layout as the box size) and to
 * check_camera, and sends scene effects to check_box with the nested scene's layout size.
 * check_box samples the transform at every time from key_times, and check_camera stops at the
 * first bad time. Warnings are appended in traversal order.
 */
#include "tools/description/first_try_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "composition/controller.h"
#include "composition/effect.h"
#include "composition/gizmo.h"
#include "composition/import/file_handle.h"
#include "composition/import/file_list.h"
#include "composition/import/scene_importable.h"
#include "composition/key.h"
#include "composition/layer.h"
#include "composition/param_visit.h"
#include "composition/scene.h"
#include "document/document.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "foundation/plugin_class/class_id.h"
#include "plugins/engine/engine_effect.h"

namespace Tools {

namespace {

using namespace Composition;
using TivaTypes::Vector2C;

// A box counts as shown when at least this share of the smaller of box and
// layout lies inside the layout at some keyed time.
constexpr double SHOWN_SHARE = 0.5;
// Keys looked at per parameter: enough for any real flight path.
constexpr int MAX_KEY_TIMES = 256;

// Searches every gizmo with the given name, skipping null gizmos, and returns the first parameter
// of that name found. Returns nullptr when nothing matches, which callers treat as the parameter
// being absent.
ParamI* param_named(EffectI& effect, const std::string& gizmo_name, const std::string& name) {
  for (int g = 0; g < effect.get_gizmo_count(); ++g) {
    GizmoI* gizmo = effect.get_gizmo(g);
    if (!gizmo || gizmo->get_name() != gizmo_name) continue;
    for (int p = 0; p < gizmo->get_param_count(); ++p)
      if (gizmo->get_param(p)->get_name() == name) return gizmo->get_param(p);
  }
  return nullptr;
}

// The fallback is returned when the parameter is null or not a 2D vector, so a missing Pivot or
// Scale acts as (0, 0) or (1, 1) in check_box.
Vector2C vector2_at(ParamI* param, std::int32_t t, Vector2C fallback) {
  if (auto* p = param_cast<ParamVector2C>(param)) p->get_value(t, fallback);
  return fallback;
}

// Time 0 and the key times of the animated ones among `params`.
std::set<std::int32_t> key_times(std::initializer_list<ParamI*> params) {
  // Time 0 is always present, so an unanimated transform is still sampled once; the set drops
  // duplicate times and yields them in ascending order.
  std::set<std::int32_t> times = {0};
  for (ParamI* p : params) {
    // A parameter that is null, not flagged animated or without a controller adds no times, even
    // if a controller holds keys.
    if (!p || !(p->get_flags() & PARAM_ANIMATED) || !p->get_controller()) continue;
    const ControllerC& c = *p->get_controller();
    for (int k = 0; k < std::min(c.get_key_count(), MAX_KEY_TIMES); ++k)
      if (const KeyC* key = c.get_key(k)) times.insert(key->get_time());
  }
  return times;
}

// %.6g keeps six significant digits and drops trailing zeros, so 1920 prints as 1920 and 0.5 as
// 0.5.
std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(v));
  return text;
}

// The share of the smaller of box and layout that lies inside the layout.
double shown_share(const Vector2C& low, const Vector2C& high, float width, float height) {
  // Corners may arrive in either order (a negative scale swaps them), so sizes use fabs and the
  // overlap uses the min and max of each pair.
  const double box_w = std::fabs(double{high.x} - low.x), box_h = std::fabs(double{high.y} - low.y);
  const double in_w =
      std::max(0.0, std::min<double>(std::max(low.x, high.x), width) - std::max<double>(std::min(low.x, high.x), 0.0));
  const double in_h =
      std::max(0.0, std::min<double>(std::max(low.y, high.y), height) - std::max<double>(std::min(low.y, high.y), 0.0));
  // Example: a 1920 x 1080 layout with the box (-960, -540)..(960, 540) gives in_w = 960, in_h =
  // 540 and smaller = 1920 * 1080, so the share is 0.25.
  const double smaller = std::min(box_w * box_h, double{width} * height);
  // A zero-area, NaN or infinite box counts as fully shown, so it can never raise a warning.
  if (!(smaller > 0.0) || !std::isfinite(smaller)) return 1.0;  // nothing to show, nothing to say
  return in_w * in_h / smaller;
}

// The box of an effect whose `size` (centred on the origin) is moved by
// Pivot, scaled by Scale and moved by Position.
void check_box(EffectI& effect, const Vector2C& size, float width, float height, const std::string& path,
               std::vector<std::string>& out) {
  ParamI* position = param_named(effect, "Transform", "Position");
  ParamI* pivot = param_named(effect, "Transform", "Pivot");
  ParamI* scale = param_named(effect, "Transform", "Scale");
  if (!position) return;
  double best = 0.0;
  for (std::int32_t t : key_times({position, pivot, scale})) {
    const Vector2C p = vector2_at(position, t, {0, 0}), v = vector2_at(pivot, t, {0, 0}),
                   s = vector2_at(scale, t, {1, 1});
    const Vector2C low{(-size.x / 2 + v.x) * s.x + p.x, (-size.y / 2 + v.y) * s.y + p.y};
    const Vector2C high{(size.x / 2 + v.x) * s.x + p.x, (size.y / 2 + v.y) * s.y + p.y};
    best = std::max(best, shown_share(low, high, width, height));
  }
  // Only the best time counts: a single keyed time at 0.5 or more silences the warning.
  if (best >= SHOWN_SHARE) return;
  // The suggestion uses Pivot and Scale at time 0 and puts the box centre (Pivot * Scale +
  // Position) at the layout centre. For the 1920 x 1080 example, with no pivot and unit scale, it
  // suggests [960, 540].
  const Vector2C v = vector2_at(pivot, 0, {0, 0}), s = vector2_at(scale, 0, {1, 1});
  char share[16];
  // %.0f rounds, so a best share of 0.249 reads as 25%.
  std::snprintf(share, sizeof share, "%.0f%%", best * 100.0);
  out.push_back(path + ": the " + effect.get_class_name() + " effect's box lies mostly outside the " + number(width) +
                " x " + number(height) + " layout (" + share + " of it inside at best); \"Transform/Position\": [" +
                number(width / 2 - v.x * s.x) + ", " + number(height / 2 - v.y * s.y) + "] centres it");
}

void check_camera(EnginePlugin::EngineEffectC& effect, const std::string& path, std::vector<std::string>& out) {
  DemoEngine::Scene* scene = effect.model_scene(0);
  ParamIntC* camera = param_cast<ParamIntC>(param_named(effect, "Attributes", "Camera"));
  // Nothing is checked when the model scene or an integer Camera parameter is missing.
  if (!scene || !camera) return;
  const std::vector<DemoEngine::Node*>& cameras = scene->get_camera_nodes();
  const auto count = static_cast<std::int32_t>(cameras.size());
  if (count == 0) {
    out.push_back(path +
                  ": the model has no camera, so the scene is drawn from the origin looking along -z; "
                  "\"camera\": \"auto\" on the model's entry adds one that frames it");
    return;
  }
  std::string names;
  // Builds the list the warning offers, as index and quoted-name pairs such as 0 "A", 1 "B".
  for (std::int32_t i = 0; i < count; ++i)
    names += (i ? ", " : "") + std::to_string(i) + " \"" + cameras[static_cast<std::size_t>(i)]->get_name() + "\"";
  // Checks time 0 and each key time in ascending order; valid indices run from 0 to count - 1.
  for (std::int32_t t : key_times({camera})) {
    const std::int32_t value = camera->get_int(t);
    if (value >= 0 && value < count) continue;
    // A parameter that is not animated is checked only at time 0, so the tick is left out of its
    // warning.
    const bool keyed = (camera->get_flags() & PARAM_ANIMATED) != 0;
    out.push_back(path + ": \"Attributes/Camera\" is " + std::to_string(value) +
                  (keyed ? " at tick " + std::to_string(t) : std::string()) +
                  ", which selects no camera, so the scene is drawn from the origin looking along -z; the model's "
                  "cameras are " +
                  names);
    // Only the first bad time is reported, so each effect gives at most one camera warning.
    return;
  }
}

void check_scene(SceneC& scene, const std::string& prefix, std::vector<std::string>& out) {
  // These also serve as the engine effect's box size, so that box always has the extent of its
  // scene's layout.
  const auto width = static_cast<float>(scene.get_layout_width());
  const auto height = static_cast<float>(scene.get_layout_height());
  for (int l = 0; l < scene.get_layer_count(); ++l) {
    LayerC* layer = scene.get_layer(l);
    for (int e = 0; layer && e < layer->get_effect_count(); ++e) {
      EffectI* effect = layer->get_effect(e);
      if (!effect) continue;
      // The prefix is empty for the document's scene and "files[i]." for a file, giving for
      // example files[3].layers[0].effects[1].
      const std::string path = prefix + "layers[" + std::to_string(l) + "].effects[" + std::to_string(e) + "]";
      if (effect->get_class_id() == PluginClass::CLASS_ENGINE_EFFECT) {
        check_box(*effect, {width, height}, width, height, path, out);
        check_camera(static_cast<EnginePlugin::EngineEffectC&>(*effect), path, out);
      } else if (effect->get_class_id() == PluginClass::CLASS_SCENE_EFFECT) {
        auto* file = param_cast<ParamFileC>(param_named(*effect, "Attributes", "Scene"));
        Import::FileHandleC* handle = file ? file->get_file_handle(0) : nullptr;
        // Only a scene effect whose file handle at time 0 yields a nested scene is checked; any
        // other scene effect is skipped.
        SceneC* nested = Import::SceneImportableI::scene_of(handle ? handle->get_importable() : nullptr);
        if (nested)
          check_box(*effect,
                    {static_cast<float>(nested->get_layout_width()), static_cast<float>(nested->get_layout_height())},
                    width, height, path, out);
      }
    }
  }
}

}  // namespace

std::vector<std::string> first_try_warnings(Document::DocumentC& document) {
  std::vector<std::string> out;
  // The document's own scene is checked before any file, so its warnings come first.
  if (SceneC* scene = document.get_scene()) check_scene(*scene, "", out);
  Import::FileListC* files = document.get_file_list();
  for (int i = 0; files && i < files->get_file_count(); ++i) {
    Import::FileHandleC* handle = files->get_file(i);
    if (SceneC* nested = Import::SceneImportableI::scene_of(handle ? handle->get_importable() : nullptr))
      check_scene(*nested, "files[" + std::to_string(i) + "].", out);
  }
  return out;
}

}  // namespace Tools
