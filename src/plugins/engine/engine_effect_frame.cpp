// Drawing of the engine effect: its box, the projection, the camera, the
// skybox and the model scene.
#include <algorithm>
#include <cmath>

#include "composition/import/file_handle.h"
#include "composition/import/importable.h"
#include "composition/param_visit.h"
#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/graphics_lookup.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "engine/camera.h"
#include "engine/camera_view.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/texture_units.h"
#include "plugins/engine/engine_effect.h"

namespace EnginePlugin {

using namespace Composition;
using DemoEngine::Node;
using DemoEngine::Scene;
using TivaTypes::Vector2C;

namespace {

// The projection used when no camera is chosen; do_frame replaces the aspect, and read_camera
// overwrites any field the chosen camera supplies.
struct ProjectionS {
  float fov = EngineEffectC::DEFAULT_FOV;
  float aspect = 1.0f;
  float znear = EngineEffectC::DEFAULT_NEAR;
  float zfar = EngineEffectC::DEFAULT_FAR;
};

// Camera attribute identifiers: Fov, Aspect Ratio, Near, Far.
void read_camera(const DemoEngine::Camera& camera, std::int32_t t, ProjectionS& projection) {
  // A camera without an attributes gizmo, or a parameter that is not a float, leaves the matching
  // field at its default.
  const AutoGizmoC* g = camera.get_attributes_gizmo();
  float* targets[4] = {&projection.fov, &projection.aspect, &projection.znear, &projection.zfar};
  // Ids 0 to 3 index targets in order, so id 0 sets fov, 1 aspect, 2 near and 3 far.
  for (std::int32_t id = 0; id < 4; ++id) {
    if (auto* p = param_cast<ParamFloatC>(g ? g->get_param_by_id(id) : nullptr)) *targets[id] = p->get_float(t);
  }
}

// Leaves the matrix mode at GL_MODELVIEW, which the scene and skybox rendering then draw under.
void load_model_view(const DemoEngine::Matrix4& m) {
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(m.m);
}

// Every gizmo the scene's nodes list names the effect that draws it.
void adopt_gizmos(Scene& scene, EffectI* effect) {
  // Runs on every frame that draws the scene, so the gizmos name the effect that last drew it.
  for (int n = 0; n < scene.get_node_count(); ++n)
    for (GizmoI* gizmo : scene.get_node(n)->get_gizmos()) gizmo->set_parent(effect);
}

// t picks the file from the parameter and at is the time it is evaluated at; a null parameter,
// file or importer evaluates nothing.
void eval_importer(ParamFileC* param, std::int32_t t, std::int32_t at) {
  Import::FileHandleC* file = param ? param->get_file_handle(t) : nullptr;
  if (Import::ImportableI* importable = file ? file->get_importable() : nullptr) importable->eval_state(at);
}

}  // namespace

// Corners are multiplied on the left (corner * transform_), so the pivot translation applies
// first, then the scale, then the position. Example: pivot (10,0), scale (2,2), position (5,5)
// take (0,0) to (10,0), then (20,0), then (25,5). A missing parameter keeps its default, so no
// parameters give the identity.
void EngineEffectC::build_transform(std::int32_t t) {
  Vector2C position{0, 0}, pivot{0, 0}, scale{1, 1};
  if (ParamVector2C* p = vector2(TRANSFORM_POSITION)) p->get_value(t, position);
  if (ParamVector2C* p = vector2(TRANSFORM_PIVOT)) p->get_value(t, pivot);
  if (ParamVector2C* p = vector2(TRANSFORM_SCALE)) p->get_value(t, scale);
  TivaTypes::Matrix2C stretch;
  stretch.set_scale(scale);
  transform_ = TivaTypes::Matrix2C::translation(pivot) * stretch * TivaTypes::Matrix2C::translation(position);
}

void EngineEffectC::do_frame(std::int32_t t) {
  // Without a demo interface even the transform stays as it was.
  if (!get_demo_interface()) return;
  build_transform(t);
  TivaSystem::GraphicsDeviceI* device = nullptr;
  TivaSystem::GraphicsViewportI* viewport = nullptr;
  // Without a device or viewport, transform_ is new but the corners and box still describe the
  // previous frame.
  if (!TivaSystem::find_graphics_device(get_demo_interface(), device, viewport)) return;

  const TivaTypes::BBox2C& layout = viewport->get_layout();
  // The box has the layout's size, centred on the origin; fabs keeps a flipped layout positive.
  const float w = std::fabs(layout.max.x - layout.min.x);
  const float h = std::fabs(layout.max.y - layout.min.y);
  const Vector2C box_corners[4] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  for (int i = 0; i < 4; ++i) corners_[i] = box_corners[i] * transform_;
  // The bounding box is the axis-aligned box around the four transformed corners.
  bounding_box_.min = bounding_box_.max = corners_[0];
  for (const Vector2C& c : corners_) {
    bounding_box_.min = {std::min(bounding_box_.min.x, c.x), std::min(bounding_box_.min.y, c.y)};
    bounding_box_.max = {std::max(bounding_box_.max.x, c.x), std::max(bounding_box_.max.y, c.y)};
  }

  ProjectionS projection;
  const float box_h = bounding_box_.height();
  // Example: a 640x480 layout scaled by (2,1) gives a 1280x480 box, so the aspect is
  // (1280/480)*(480/640) = 2. A zero-sized box or layout falls back to 1.
  projection.aspect = box_h != 0.0f && w != 0.0f ? (bounding_box_.width() / box_h) * (h / w) : 1.0f;

  Scene* scene = model_scene(t);
  // The corners and box are already updated here, so hit_test works even when there is no scene to
  // draw.
  if (!scene) return;
  GLExt::load_gl_extensions();
  prepare(*scene, device);
  adopt_gizmos(*scene, this);
  scene->set_current_time(t);
  eval_importer(file_param(ATTR_MODEL), t, t);

  Node* camera_node = nullptr;
  ParamIntC* camera = camera_param();
  // A missing parameter gives -1. The "No Camera" value equals the camera count, so both fall
  // outside the range and leave the default projection.
  const std::int32_t c = camera ? camera->get_int(t) : -1;
  const std::vector<Node*>& cameras = scene->get_camera_nodes();
  if (c >= 0 && static_cast<std::size_t>(c) < cameras.size()) {
    camera_node = cameras[static_cast<std::size_t>(c)];
    read_camera(*static_cast<DemoEngine::Camera*>(camera_node->get_object()), t, projection);
  }
  viewport->set_perspective(bounding_box_, projection.fov, projection.aspect, projection.znear, projection.zfar);

  // The skybox goes first; draw_skybox also clears the depth buffer before the model scene is
  // drawn.
  draw_skybox(camera_node, device);

  // Without a camera the scene is drawn with an identity view.
  load_model_view(camera_node ? DemoEngine::CameraView::view(*camera_node) : DemoEngine::Matrix4::identity());
  glColor4f(1, 1, 1, 1);
  glDepthFunc(GL_LEQUAL);
  glDepthRange(0, 1);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  scene->render();
  // Depth testing and writes go back off after the scene, the state draw_skybox also leaves.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  load_model_view(DemoEngine::Matrix4::identity());
  // What every effect hands back: no texturing, unit 0 active, no blending.
  glDisable(GL_BLEND);
  TivaSystem::reset_texture_units(1);
}

void EngineEffectC::draw_skybox(Node* camera_node, TivaSystem::GraphicsDeviceI* device) {
  // Depth is neither tested nor written, so the skybox only fills colour behind the scene.
  load_model_view(camera_node ? DemoEngine::CameraView::skybox_view(*camera_node) : DemoEngine::Matrix4::identity());
  glColor4f(1, 1, 1, 1);
  glDepthFunc(GL_LEQUAL);
  glDepthRange(0, 1);
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);

  ParamFileC* skybox = file_param(ATTR_SKYBOX);
  // The skybox file and scene are always taken and evaluated at time 0, so animating them has no
  // effect.
  Import::FileHandleC* file = skybox ? skybox->get_file_handle(0) : nullptr;
  if (file) {
    Scene* scene = skybox_scene(0);
    // A skybox file whose importer has no scene leaves the depth buffer as
    // it is.
    if (!scene) return;
    prepare(*scene, device);
    attach(*scene);
    adopt_gizmos(*scene, this);
    scene->set_current_time(0);
    eval_importer(skybox, 0, 0);
    scene->render();
  }
  // This also runs when there is no skybox file, so the depth clear below always happens.
  load_model_view(DemoEngine::Matrix4::identity());
  // The write mask, off for the skybox, also masks glClear: without it the
  // depth of whatever was drawn before (another engine effect of the
  // layer) would stay and hide this effect's scene.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_FALSE);
}

}  // namespace EnginePlugin
