/*
 * Implements an effect that draws another scene inside a rectangle of the current one. The
 * constructor builds two gizmos: transform (position, scale) and attributes (scene file, clear
 * layout). Saving, loading, copying and the parameter accessors all go through those gizmos.
 * do_frame evaluates the parameters at t and places the corners and bounding box that hit_test
 * uses. When a scene with a layout is chosen, it maps the outer layout and viewport into that
 * scene's coordinates, optionally clears, renders the scene, then restores the viewport.
 */
#include "plugins/scene/scene_effect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "composition/effect_chunks.h"
#include "composition/import/file_handle.h"
#include "composition/import/scene_importable.h"
#include "composition/param_visit.h"
#include "composition/scene.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "composition/tiva_system/gui_draw_interface.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "runtime/nested_scene_guard.h"

namespace ScenePlugin {

using namespace Composition;
using TivaTypes::BBox2C;
using TivaTypes::Vector2C;

namespace {

constexpr std::uint32_t CHUNK_BASE = 0x1000;
constexpr std::uint32_t CHUNK_TRANSFORM = 0x2000;
constexpr std::uint32_t CHUNK_ATTRIBUTES = 0x3000;
constexpr std::uint32_t VERSION = 1;
// Half the side of the square an effect without a scene occupies.
constexpr float EMPTY_HALF_SIZE = 25.0f;

// One axis of `box` clipped to [lo, hi]: a box wholly outside collapses onto
// the nearer edge.
void clip_axis(float& min, float& max, float lo, float hi) {
  // Reversed bounds are swapped first, so either order of min and max is accepted.
  if (min > max) std::swap(min, max);
  if (lo > hi) std::swap(lo, hi);
  // Example: 0..100 against 120..200 lies wholly below, so both ends become 120; against 50..80 it
  // becomes 50..80.
  if (max < lo) {
    min = max = lo;
  } else if (min > hi) {
    min = max = hi;
  } else {
    min = std::max(min, lo);
    max = std::min(max, hi);
  }
}

}  // namespace

SceneEffectC::SceneEffectC() {
  transform_gizmo_ = new AutoGizmoC("Transform", this, GIZMO_TRANSFORM);
  AutoGizmoC* t = transform_gizmo_;
  t->add_param(ParamVector2C::make(
      t, {.name = "Position", .id = TRANSFORM_POSITION, .increment = 0.1f, .style = STYLE_POSITION | STYLE_NUMBER}));
  // Scale starts at 1 x 1, so a new effect's rectangle has the nested scene's layout size.
  t->add_param(ParamVector2C::make(
      t, {.name = "Scale", .id = TRANSFORM_SCALE, .value = {1, 1}, .style = STYLE_RATIO | STYLE_NUMBER}));

  attributes_gizmo_ = new AutoGizmoC("Attributes", this, GIZMO_ATTRIBUTES);
  AutoGizmoC* a = attributes_gizmo_;
  a->add_param(ParamFileC::make(a, {.name = "Scene",
                                    .id = ATTR_SCENE,
                                    .cls = PluginClass::CLASS_SCENE_IMPORT,
                                    .style = STYLE_FILE_LIST,
                                    .value_flag = true}));
  // Clear Layout is a choice of 0 (Off) or 1 (On), defaulting to On; do_frame clears only when the
  // value is exactly 1.
  a->add_param(ParamIntC::make(a, {.name = "Clear Layout",
                                   .id = ATTR_CLEAR_LAYOUT,
                                   .value = 1,
                                   .max = 1,
                                   .style = STYLE_CHOICE,
                                   .value_flag = true,
                                   .labels = {{0, "Off"}, {1, "On"}}}));
}

SceneEffectC::SceneEffectC(Edit::EditableI* snapshot_source) : EffectI(snapshot_source) {}

SceneEffectC::~SceneEffectC() {
  // Only a non-snapshot releases its gizmos. restore passes gizmo pointers between objects without
  // copying the gizmos.
  if (is_snapshot()) return;
  Edit::release(transform_gizmo_);
  Edit::release(attributes_gizmo_);
}

void SceneEffectC::copy(Edit::EditableI* source) {
  EffectI::copy(source);
  auto* s = static_cast<SceneEffectC*>(source);
  if (transform_gizmo_ && s->transform_gizmo_) transform_gizmo_->copy(s->transform_gizmo_);
  if (attributes_gizmo_ && s->attributes_gizmo_) attributes_gizmo_->copy(s->attributes_gizmo_);
}

void SceneEffectC::restore(Edit::EditableI* source) {
  EffectI::restore(source);
  auto* s = static_cast<SceneEffectC*>(source);
  transform_gizmo_ = s->transform_gizmo_;
  attributes_gizmo_ = s->attributes_gizmo_;
}

int SceneEffectC::save(FileIO::SaveC* save) {
  return Composition::save_effect_chunks(*this, save, CHUNK_BASE, VERSION,
                                         {Composition::gizmo_chunk(CHUNK_TRANSFORM, transform_gizmo_),
                                          Composition::gizmo_chunk(CHUNK_ATTRIBUTES, attributes_gizmo_)});
}

int SceneEffectC::load(FileIO::LoadC* load) {
  return Composition::load_effect_chunks(*this, load, CHUNK_BASE, VERSION,
                                         {Composition::gizmo_chunk(CHUNK_TRANSFORM, transform_gizmo_),
                                          Composition::gizmo_chunk(CHUNK_ATTRIBUTES, attributes_gizmo_)});
}

GizmoI* SceneEffectC::get_gizmo(int index) {
  if (index == GIZMO_TRANSFORM) return transform_gizmo_;
  if (index == GIZMO_ATTRIBUTES) return attributes_gizmo_;
  return nullptr;
}

ParamVector2C* SceneEffectC::vector2(int id) const {
  return param_cast<ParamVector2C>(transform_gizmo_ ? transform_gizmo_->get_param_by_id(id) : nullptr);
}

ParamFileC* SceneEffectC::scene_param() const {
  return param_cast<ParamFileC>(attributes_gizmo_ ? attributes_gizmo_->get_param_by_id(ATTR_SCENE) : nullptr);
}

ParamIntC* SceneEffectC::clear_param() const {
  return param_cast<ParamIntC>(attributes_gizmo_ ? attributes_gizmo_->get_param_by_id(ATTR_CLEAR_LAYOUT) : nullptr);
}

void SceneEffectC::set_default_file(std::int32_t t, Import::FileHandleC* file) {
  ParamFileC* scene = scene_param();
  if (!scene) return;
  // The scene parameter's undo record is pointed at this effect's only for the set_file call and
  // then put back, so the change is recorded in the effect's undo.
  Edit::UndoC* previous = scene->get_undo_record();
  scene->set_undo_record(get_undo_record());
  scene->set_file(t, file);
  scene->set_undo_record(previous);
}

ParamI* SceneEffectC::get_default_param(int role) {
  switch (role) {
    case DEFAULT_PARAM_POSITION: return vector2(TRANSFORM_POSITION);
    case DEFAULT_PARAM_SCALE: return vector2(TRANSFORM_SCALE);
    default: return nullptr;
  }
}

// Tests against the corners from the last do_frame, so hit testing follows the most recently
// evaluated time.
bool SceneEffectC::hit_test(const Vector2C& p) { return TivaTypes::point_in_quad(corners_, p); }

void SceneEffectC::do_frame(std::int32_t t) {
  TivaSystem::DemoInterfaceC* demo = get_demo_interface();
  // Without a demo interface nothing is evaluated, and the corners and bounding box keep their
  // previous values.
  if (!demo) return;

  Vector2C position{0, 0}, scale{1, 1};
  if (ParamVector2C* p = vector2(TRANSFORM_POSITION)) p->get_value(t, position);
  if (ParamVector2C* p = vector2(TRANSFORM_SCALE)) p->get_value(t, scale);
  const std::int32_t clear = clear_param() ? clear_param()->get_int(t) : 1;
  TivaTypes::Matrix2C stretch;
  stretch.set_scale(scale);
  // Corners are multiplied on the right (templates[i] * transform_). Since v * (S * T) = (v * S) *
  // T, they are scaled about the origin first and then moved by position.
  transform_ = stretch * TivaTypes::Matrix2C::translation(position);

  Import::FileHandleC* file = nullptr;
  std::int32_t file_time = 0;
  if (ParamFileC* p = scene_param()) p->get_file(t, file, file_time);
  SceneC* nested = Import::SceneImportableI::scene_of(file ? file->get_importable() : nullptr);
  // Without a scene the rectangle is a 50 x 50 square. Example: a 640 x 480 layout gives half
  // extents of 320 x 240 before the transform.
  Vector2C half{EMPTY_HALF_SIZE, EMPTY_HALF_SIZE};
  if (nested)
    half = {static_cast<float>(nested->get_layout_width()) * 0.5f,
            static_cast<float>(nested->get_layout_height()) * 0.5f};
  const Vector2C templates[4] = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}};
  for (int i = 0; i < 4; ++i) corners_[i] = templates[i] * transform_;
  // The box is taken over all four corners, so a negative scale, which swaps corners, still gives
  // min at or below max.
  bounding_box_.min = bounding_box_.max = corners_[0];
  for (const Vector2C& c : corners_) {
    bounding_box_.min = {std::min(bounding_box_.min.x, c.x), std::min(bounding_box_.min.y, c.y)};
    bounding_box_.max = {std::max(bounding_box_.max.x, c.x), std::max(bounding_box_.max.y, c.y)};
  }
  // The corners and box are set even without a scene, so the empty square can still be hit-tested.
  if (!nested) return;

  TivaSystem::DeviceContextC* devices = demo->get_device_context();
  auto* device = static_cast<TivaSystem::GraphicsDeviceI*>(
      devices ? devices->find_device_by_family(PluginClass::SUPERCLASS_GRAPHICSDEVICE) : nullptr);
  // A missing device context, graphics device or viewport interface ends the frame with nothing
  // drawn.
  if (!device) return;
  auto* viewport =
      static_cast<TivaSystem::GraphicsViewportI*>(device->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  if (!viewport) return;

  // A rectangle of no area (a scale of 0) or a scene without a layout has
  // nothing to show, and the mapping below would divide by zero.
  const float nested_w = static_cast<float>(nested->get_layout_width());
  const float nested_h = static_cast<float>(nested->get_layout_height());
  const float box_w = std::abs(bounding_box_.width());
  const float box_h = std::abs(bounding_box_.height());
  // Written as !(x > 0) so that NaN sizes are refused too; infinite box sizes are refused
  // separately.
  if (!(nested_w > 0.0f) || !(nested_h > 0.0f) || !(box_w > 0.0f) || !(box_h > 0.0f) || !std::isfinite(box_w) ||
      !std::isfinite(box_h))
    return;

  // The guard lives until the function returns, which is after the viewport restore. When it
  // reports not entered, nothing is changed or drawn.
  Runtime::NestedSceneGuardC guard(*nested);
  if (!guard.entered()) return;

  // No return follows the changes below, so every path that alters the layout and viewport reaches
  // the restore at the end.
  const BBox2C saved_layout = viewport->get_layout();
  const BBox2C saved_visible = viewport->get_viewport();
  // sx and sy turn outer units inside the bounding box into nested layout units. Example: a box
  // starting at x = 100 and 200 wide, over a 640-wide layout, gives sx = 3.2, so outer x = 150
  // maps to 160.
  const float sx = nested_w / box_w;
  const float sy = nested_h / box_h;
  const Vector2C origin = bounding_box_.min;
  const auto to_nested = [&](const Vector2C& q) { return Vector2C{(q.x - origin.x) * sx, (q.y - origin.y) * sy}; };

  const BBox2C visible{to_nested(saved_visible.min), to_nested(saved_visible.max)};
  // The nested layout is its full area, clipped to where the outer layout lands in nested
  // coordinates. Example: an outer layout mapped to x -50..300 leaves 0..300 of a 640-wide layout.
  const BBox2C outer{to_nested(saved_layout.min), to_nested(saved_layout.max)};
  BBox2C layout{{0.0f, 0.0f}, {nested_w, nested_h}};
  clip_axis(layout.min.x, layout.max.x, outer.min.x, outer.max.x);
  clip_axis(layout.min.y, layout.max.y, outer.min.y, outer.max.y);
  viewport->set_layout(layout);
  viewport->set_viewport(visible);

  const ColorC& background = nested->get_background();
  if (clear == 1) {
    // The fill needs the device's GUI draw interface; without it no clear happens even when the
    // option is On.
    if (auto* gui = static_cast<TivaSystem::GUIDrawInterfaceI*>(
            device->query_interface(PluginClass::SUPERCLASS_GUIDRAWINTERFACE))) {
      gui->begin_gui();
      gui->fill_layout(background.r, background.g, background.b);
      gui->end_gui();
    }
  }

  // file_time is what the file parameter reports for t, wrapped against the nested scene's length
  // before rendering.
  const std::int32_t nested_time = Runtime::wrap_nested_time(file_time, nested->get_length());
  renderer_.walk(*nested, *device, nested_time, Runtime::SceneRendererC::nested_style(*nested));

  // Restored after the walk so the rest of the outer scene draws with its own layout and visible
  // area.
  viewport->set_layout(saved_layout);
  viewport->set_viewport(saved_visible);
}

}  // namespace ScenePlugin
