#pragma once
// The layer effect that shows a 3D scene ("Simple Engine"). "Attributes"
// names the scene ("Model", an engine scene file), the camera to look
// through ("Camera", an index into the scene's camera nodes, labelled with
// their names) and a second scene drawn first around the camera as a
// background ("skybox"). "Transform" places the effect's box in the layout
// like any layer effect; the scene is drawn in perspective over that box.
//
// The effect also exposes every gizmo of the model scene (node transforms,
// light and camera attributes, mesh part materials) as gizmos of its own,
// after "Transform" and "Attributes", so the document animates them like
// any parameter: get_gizmo(2) is the scene's first gizmo. The list is made
// by initialise and remade when a part's program or the model changes.
//
// Drawing needs the OpenGL device's context current. The corners, box and
// transform describe the last frame drawn; hit_test uses them.
//
// Ownership: the effect owns its two gizmos (a snapshot shares its
// source's); the exposed gizmos belong to their scene, which belongs to its
// importer in the document's file list, and name this effect as their
// parent while exposed. Scenes, programs and devices are never owned. The
// demo interface it was initialised with must outlive it (the document's
// does: its scene and effects go first).
//
// Sources by facet: engine_effect.cpp (gizmos, initialise, notifications,
// hit test), engine_effect_frame.cpp (do_frame, camera, skybox),
// engine_effect_storage.cpp (copy, restore, save, load).
#include <cstdint>
#include <vector>

#include "composition/effect.h"
#include "composition/gizmo.h"
#include "foundation/tiva_types/math_types.h"

namespace DemoEngine {
class Node;
class Scene;
}  // namespace DemoEngine
namespace Composition {
class ParamFileC;
class ParamIntC;
class ParamVector2C;
}  // namespace Composition
namespace TivaSystem {
class GraphicsDeviceI;
}

namespace EnginePlugin {

class EngineEffectC : public Composition::EffectI {
public:
  enum GizmoE { GIZMO_TRANSFORM = 0, GIZMO_ATTRIBUTES = 1, FIRST_EXPOSED_GIZMO = 2 };
  // Parameter ids of "Transform".
  enum TransformIdE { TRANSFORM_POSITION = 0, TRANSFORM_PIVOT = 1, TRANSFORM_SCALE = 2 };
  // Parameter ids of "Attributes".
  enum AttributeIdE { ATTR_MODEL = 0, ATTR_CAMERA = 1, ATTR_SKYBOX = 2 };

  static constexpr const char* CLASS_NAME = "Simple Engine";
  // The label of the "Camera" value that selects no camera: 0 on a new
  // effect, the camera count once a model is attached.
  static constexpr const char* NO_CAMERA_LABEL = "No Camera";
  // The projection without a camera.
  static constexpr float DEFAULT_FOV = 45.0f;
  static constexpr float DEFAULT_NEAR = 0.01f;
  static constexpr float DEFAULT_FAR = 10000.0f;

  EngineEffectC();
  explicit EngineEffectC(Edit::EditableI* snapshot_source);
  ~EngineEffectC() override;

  // Edit::EditableI (engine_effect_storage.cpp but update_notify)
  Edit::DataBlockI* create() override { return new EngineEffectC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new EngineEffectC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  // After the base behaviour: a changed KorShaderProgramz (of an exposed
  // part gizmo) remakes the exposed list; a changed "Model" initialises the
  // effect again with the model's scene (or empties the list without one)
  // and answers 1.
  int update_notify(Edit::EditableI* changed) override;
  // Chunk 0x1000 (base), 0x2000 ("Transform"), 0x3000 ("Attributes"), all
  // version 1: what load reads.
  int save(FileIO::SaveC* save) override;
  // Those chunks; others are skipped. Stops at the first failure.
  int load(FileIO::LoadC* load) override;

  // Composition::EffectI
  int get_gizmo_count() override { return FIRST_EXPOSED_GIZMO + static_cast<int>(exposed_.size()); }
  // "Transform", "Attributes", then the exposed gizmos; null past the end.
  Composition::GizmoI* get_gizmo(int index) override;
  PluginClass::ClassIdC get_class_id() const override { return PluginClass::CLASS_ENGINE_EFFECT; }
  const char* get_class_name() const override { return CLASS_NAME; }
  // Sets "Model" at t; the effect's undo record sees the change.
  void set_default_file(std::int32_t t, Import::FileHandleC* file) override;
  // Position (1), Scale (3), Pivot (4).
  Composition::ParamI* get_default_param(int role) override;
  // Even-odd test against the corners of the last frame drawn.
  bool hit_test(const TivaTypes::Vector2C& point) override;
  // Keeps the interface (a null one reuses the last), loads the GL entry
  // points and attaches the model scene: its time base, the "Camera"
  // labels and range, and the exposed gizmos.
  void initialise(int reason, TivaSystem::DemoInterfaceC* demo) override;
  // Draws the model scene at local time t through the chosen camera, after
  // the skybox. Nothing without a demo interface, device, viewport or
  // model scene.
  void do_frame(std::int32_t t) override;
  TivaTypes::BBox2C get_bounding_box() override { return bounding_box_; }
  const TivaTypes::Matrix2C* get_transform() override { return &transform_; }

  // "Camera" names the scene's cameras: label i is camera node i's name,
  // label (camera count) is NO_CAMERA_LABEL, the range 0 .. camera count.
  // Needs no context.
  void label_cameras(const DemoEngine::Scene& scene);
  // The scene of the "Model" / "skybox" file at t; null at any missing step.
  DemoEngine::Scene* model_scene(std::int32_t t) const;
  DemoEngine::Scene* skybox_scene(std::int32_t t) const;
  const std::vector<Composition::GizmoI*>& get_exposed_gizmos() const { return exposed_; }
  const TivaTypes::Vector2C* get_corners() const { return corners_; }
  // The gizmos by role; null on a snapshot.
  Composition::AutoGizmoC* transform_gizmo() const { return transform_gizmo_; }
  Composition::AutoGizmoC* attributes_gizmo() const { return attributes_gizmo_; }

private:
  void make_gizmos();
  Composition::ParamVector2C* vector2(int id) const;
  Composition::ParamFileC* file_param(int id) const;
  Composition::ParamIntC* camera_param() const;
  DemoEngine::Scene* scene_of(int id, std::int32_t t) const;
  // Whether `scene` still belongs to a file of the document, so that its
  // gizmos may be touched.
  bool scene_is_alive(const DemoEngine::Scene* scene) const;
  // Attaches the scene and lists its nodes' gizmos with this effect as
  // their parent, after the old ones have lost it.
  void rebuild_exposed(DemoEngine::Scene& scene);
  // Empties the list; its gizmos stop naming this effect as their parent
  // when their scene is still in the document.
  void clear_exposed();
  // Attaches the scene's gizmos, with changes on the way not followed.
  void attach(DemoEngine::Scene& scene);
  // What a scene needs before it is attached or drawn by this effect.
  void prepare(DemoEngine::Scene& scene, TivaSystem::GraphicsDeviceI* device) const;

  // engine_effect_frame.cpp
  void build_transform(std::int32_t t);
  void draw_skybox(DemoEngine::Node* camera_node, TivaSystem::GraphicsDeviceI* device);

  TivaSystem::DemoInterfaceC* initialisation_demo_ = nullptr;
  Composition::AutoGizmoC* transform_gizmo_ = nullptr;
  Composition::AutoGizmoC* attributes_gizmo_ = nullptr;
  std::vector<Composition::GizmoI*> exposed_;
  DemoEngine::Scene* exposed_scene_ = nullptr;
  // Set while this effect attaches a scene: parameters changing on the way
  // are the attach's own doing, not a reason to attach again.
  bool attaching_ = false;
  TivaTypes::Matrix2C transform_;
  TivaTypes::BBox2C bounding_box_;
  TivaTypes::Vector2C corners_[4];
};

}  // namespace EnginePlugin
