/*
 * Implements an effect that draws the scene of an RMD import chosen by its Model file parameter.
 * It owns two gizmos, Transform and Attributes. When initialise runs, or when update_notify sees
 * the model or a mesh program change, the scene is prepared and its gizmos are attached. Camera
 * choices are then relabelled, and each scene node's gizmo is re-parented to the effect and
 * offered as an extra gizmo. The fields exposed_, exposed_scene_, attaching_ and
 * initialisation_demo_ carry state between these calls. Snapshot copies build no gizmos and skip
 * all teardown.
 */
#include "plugins/engine/engine_effect.h"

#include "composition/import/file_handle.h"
#include "composition/import/file_list.h"
#include "composition/param_visit.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/time_context.h"
#include "engine/mesh.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/shader_program_resolver.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "plugins/engine/rmd_import.h"

namespace EnginePlugin {

using namespace Composition;
using DemoEngine::Scene;
using TivaTypes::Vector2C;

namespace {

// The scene of a file's importer, when it is an engine scene importer.
Scene* scene_of_file(Import::FileHandleC* file) {
  Import::ImportableI* importable = file ? file->get_importable() : nullptr;
  // The class id is checked first, so the static_cast only ever sees an RMD importer; a null file,
  // a null importable or any other importer gives null.
  if (!importable || importable->get_class_id() != PluginClass::CLASS_RMD_IMPORT) return nullptr;
  return static_cast<RMDImportC*>(importable)->get_scene();
}

}  // namespace

EngineEffectC::EngineEffectC() { make_gizmos(); }

// Snapshot constructor: makes no gizmos, which is why the destructor returns early for snapshots.
EngineEffectC::EngineEffectC(Edit::EditableI* snapshot_source) : EffectI(snapshot_source) {}

EngineEffectC::~EngineEffectC() {
  if (is_snapshot()) return;
  // Gizmos still exposed must not name a parent that is gone.
  clear_exposed();
  // Released only after clear_exposed, which still needs the gizmos' parent link to this effect.
  Edit::release(transform_gizmo_);
  Edit::release(attributes_gizmo_);
}

void EngineEffectC::make_gizmos() {
  transform_gizmo_ = new AutoGizmoC("Transform", this, GIZMO_TRANSFORM);
  AutoGizmoC* t = transform_gizmo_;
  t->add_param(ParamVector2C::make(
      t, {.name = "Position", .id = TRANSFORM_POSITION, .increment = 0.1f, .style = STYLE_POSITION | STYLE_NUMBER}));
  t->add_param(ParamVector2C::make(t, {.name = "Pivot",
                                       .id = TRANSFORM_PIVOT,
                                       .increment = 0.1f,
                                       .style = STYLE_PIVOT | STYLE_RELATIVE | STYLE_NUMBER}));
  t->add_param(ParamVector2C::make(
      t, {.name = "Scale", .id = TRANSFORM_SCALE, .value = {1, 1}, .style = STYLE_RATIO | STYLE_NUMBER}));

  attributes_gizmo_ = new AutoGizmoC("Attributes", this, GIZMO_ATTRIBUTES);
  AutoGizmoC* a = attributes_gizmo_;
  a->add_param(ParamFileC::make(a, {.name = "Model",
                                    .id = ATTR_MODEL,
                                    .family = PluginClass::SUPERCLASS_IMPORT,
                                    .cls = PluginClass::CLASS_RMD_IMPORT}));
  // Until label_cameras runs, value 0 is the only label, meaning no camera.
  a->add_param(ParamIntC::make(
      a, {.name = "Camera", .id = ATTR_CAMERA, .style = STYLE_CHOICE, .labels = {{0, NO_CAMERA_LABEL}}}));
  a->add_param(ParamFileC::make(a, {.name = "skybox",
                                    .id = ATTR_SKYBOX,
                                    .family = PluginClass::SUPERCLASS_IMPORT,
                                    .cls = PluginClass::CLASS_RMD_IMPORT}));
}

GizmoI* EngineEffectC::get_gizmo(int index) {
  if (index == GIZMO_TRANSFORM) return transform_gizmo_;
  if (index == GIZMO_ATTRIBUTES) return attributes_gizmo_;
  // Exposed gizmos follow the two own ones: with three exposed, indices FIRST_EXPOSED_GIZMO to
  // FIRST_EXPOSED_GIZMO + 2 are valid; anything else gives null.
  const int exposed = index - FIRST_EXPOSED_GIZMO;
  return exposed >= 0 && exposed < static_cast<int>(exposed_.size()) ? exposed_[static_cast<std::size_t>(exposed)]
                                                                     : nullptr;
}

ParamVector2C* EngineEffectC::vector2(int id) const {
  return param_cast<ParamVector2C>(transform_gizmo_ ? transform_gizmo_->get_param_by_id(id) : nullptr);
}

ParamFileC* EngineEffectC::file_param(int id) const {
  return param_cast<ParamFileC>(attributes_gizmo_ ? attributes_gizmo_->get_param_by_id(id) : nullptr);
}

ParamIntC* EngineEffectC::camera_param() const {
  return param_cast<ParamIntC>(attributes_gizmo_ ? attributes_gizmo_->get_param_by_id(ATTR_CAMERA) : nullptr);
}

Scene* EngineEffectC::scene_of(int id, std::int32_t t) const {
  ParamFileC* p = file_param(id);
  // The file bound at time t; null when there is no param, no file or no RMD scene.
  return scene_of_file(p ? p->get_file_handle(t) : nullptr);
}

Scene* EngineEffectC::model_scene(std::int32_t t) const { return scene_of(ATTR_MODEL, t); }
Scene* EngineEffectC::skybox_scene(std::int32_t t) const { return scene_of(ATTR_SKYBOX, t); }

void EngineEffectC::set_default_file(std::int32_t t, Import::FileHandleC* file) {
  ParamFileC* model = file_param(ATTR_MODEL);
  if (!model) return;
  Edit::UndoC* previous = model->get_undo_record();
  // Records the change with the effect's undo record, then restores the param's own record so
  // later edits of the param undo as before.
  model->set_undo_record(get_undo_record());
  model->set_file(t, file);
  model->set_undo_record(previous);
}

ParamI* EngineEffectC::get_default_param(int role) {
  switch (role) {
    case DEFAULT_PARAM_POSITION: return vector2(TRANSFORM_POSITION);
    case DEFAULT_PARAM_SCALE: return vector2(TRANSFORM_SCALE);
    case DEFAULT_PARAM_PIVOT: return vector2(TRANSFORM_PIVOT);
    default: return nullptr;
  }
}

bool EngineEffectC::hit_test(const Vector2C& p) {
  // Edges (corner 0, corner 3), (1, 0), (2, 1), (3, 2); a point on an
  // edge's lower end counts, one on its upper end does not.
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const Vector2C& a = corners_[i];
    const Vector2C& b = corners_[j];
    // Even-odd ray cast to the right. The half-open y test skips horizontal edges, so the division
    // never sees b.y == a.y. Unit square (0,0),(1,0),(1,1),(0,1) with p = (0.5, 0.5): only edge
    // (2,1) crosses at x = 1 > 0.5, one toggle, inside.
    if (((a.y <= p.y && p.y < b.y) || (b.y <= p.y && p.y < a.y)) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

bool EngineEffectC::scene_is_alive(const Scene* scene) const {
  // Uses the demo remembered by initialise when get_demo_interface() gives null.
  const TivaSystem::DemoInterfaceC* demo = get_demo_interface() ? get_demo_interface() : initialisation_demo_;
  const Import::FileListC* files = demo ? demo->get_file_list() : nullptr;
  if (!scene || !files) return false;
  // The scene counts as alive only while some listed file still yields it, so clear_exposed never
  // walks a scene that no file holds.
  for (int i = 0; i < files->get_file_count(); ++i)
    if (scene_of_file(files->get_file(i)) == scene) return true;
  return false;
}

void EngineEffectC::prepare(Scene& scene, TivaSystem::GraphicsDeviceI* device) const {
  TivaSystem::DemoInterfaceC* demo = get_demo_interface();
  if (demo && demo->get_time_context())
    scene.set_composition_ticks_per_second(static_cast<float>(demo->get_time_context()->get_ticks_per_second()));
  if (demo) scene.set_demo_interface(demo);
  scene.set_program_resolver(&DemoEngine::ShaderProgramResolver::instance());
  // Callers here pass null, which leaves the scene's device as it was.
  if (device) scene.set_device(device);
}

void EngineEffectC::clear_exposed() {
  // The scene's own lists, not the copy in exposed_: another effect that
  // shows the same scene may have attached it again since.
  if (scene_is_alive(exposed_scene_))
    for (int n = 0; n < exposed_scene_->get_node_count(); ++n)
      for (GizmoI* gizmo : exposed_scene_->get_node(n)->get_gizmos())
        if (gizmo->get_parent() == this) gizmo->set_parent(nullptr);
  // Emptied even when the scene is no longer alive, so no stale gizmo or scene pointer survives.
  exposed_.clear();
  exposed_scene_ = nullptr;
}

void EngineEffectC::attach(Scene& scene) {
  const bool nested = attaching_;
  // Set while attach_gizmos runs so any update_notify arriving meanwhile returns early. The
  // previous value is restored rather than false, so a nested attach keeps the outer flag.
  attaching_ = true;
  scene.attach_gizmos();
  attaching_ = nested;
}

void EngineEffectC::rebuild_exposed(Scene& scene) {
  clear_exposed();
  attach(scene);
  for (int n = 0; n < scene.get_node_count(); ++n)
    for (GizmoI* gizmo : scene.get_node(n)->get_gizmos()) {
      // Every node gizmo is re-parented to this effect and listed in node order, which is the
      // order get_gizmo numbers them.
      gizmo->set_parent(this);
      exposed_.push_back(gizmo);
    }
  exposed_scene_ = &scene;
}

void EngineEffectC::initialise(int reason, TivaSystem::DemoInterfaceC* demo) {
  // The base initialise runs only for a non-zero reason with a demo. update_notify calls (0, null)
  // to redo setup with the remembered demo.
  if (reason != 0 && demo) EffectI::initialise(reason, demo);
  if (!demo)
    demo = initialisation_demo_;
  else
    initialisation_demo_ = demo;
  if (!demo) return;
  // A device going away takes nothing of the effect's own with it: the
  // scenes' buffers belong to their importers.
  if (reason == INIT_DEVICE_CHANGED) return;
  GLExt::load_gl_extensions();
  // The model as bound at time 0.
  Scene* scene = model_scene(0);
  if (!scene) return;
  prepare(*scene, nullptr);
  attach(*scene);
  label_cameras(*scene);
  // rebuild_exposed clears the previous exposure and attaches again before re-parenting.
  rebuild_exposed(*scene);
}

void EngineEffectC::label_cameras(const Scene& scene) {
  ParamIntC* camera = camera_param();
  if (!camera) return;
  camera->clear_labels();
  const std::vector<DemoEngine::Node*>& cameras = scene.get_camera_nodes();
  const auto count = static_cast<std::int32_t>(cameras.size());
  for (std::int32_t i = 0; i < count; ++i) camera->add_label(i, cameras[static_cast<std::size_t>(i)]->get_name());
  // The value one past the last camera is in range and draws without one,
  // as 0 does while there is no model.
  camera->add_label(count, NO_CAMERA_LABEL);
  // With two cameras: labels 0 and 1 carry their names, 2 means no camera, and the range is 0 to
  // 2.
  camera->set_min_max(0, count);
}

int EngineEffectC::update_notify(Edit::EditableI* changed) {
  const int result = EffectI::update_notify(changed);
  // Skips changes made while attaching, null changes and anything that is not a parameter.
  if (attaching_ || !changed || changed->get_type_id() != PluginClass::document_type_id(PluginClass::TYPE_PARAMETER))
    return result;
  auto* param = static_cast<ParamI*>(changed);
  // A mesh program change keeps the same model, so the scene is re-prepared and its gizmos
  // re-exposed without relabelling cameras.
  if (param->get_name() == DemoEngine::Mesh::PROGRAM_PARAM) {
    ParamFileC* model = file_param(ATTR_MODEL);
    Import::FileHandleC* file = model ? model->get_file_handle(0) : nullptr;
    if (!file) return result;
    if (Scene* scene = scene_of_file(file)) {
      prepare(*scene, nullptr);
      rebuild_exposed(*scene);
    } else {
      clear_exposed();
    }
    return result;
  }
  if (param == file_param(ATTR_MODEL)) {
    if (model_scene(0)) {
      // A new model gets the full setup from the remembered demo; having no model drops the
      // exposed gizmos.
      initialise(0, nullptr);
    } else {
      clear_exposed();
    }
    // Reports 1 whatever the base returned.
    return 1;
  }
  return result;
}

}  // namespace EnginePlugin
