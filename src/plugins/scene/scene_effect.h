#pragma once
// The scene effect ("Scene Effect"): draws a scene file inside the current
// scene. The nested layout becomes a rectangle centred on "Transform/Position"
// and scaled by "Transform/Scale"; the nested scene's time is the
// "Attributes/Scene" file parameter's (its offset and rate), looped over the
// scene's length; its layers and effects are walked by the same frame walk
// the player uses, post-process passes included (sized to the nested layout
// and cleared to the nested background with its alpha), while the current
// viewport is remapped so that the nested layout fills the rectangle and is
// clipped to the outer layout. With "Attributes/Clear Layout" on, the
// rectangle is first filled with the nested background colour.
//
// A scene that is already being drawn further out is not drawn again inside
// itself (Runtime::NestedSceneGuardC): the branch stays empty and the
// diagnostics channel says so once.
//
// Cost per frame: the nested scene's own drawing; the walk's scratch queues
// belong to the effect and stop allocating once grown.
//
// Ownership: the effect owns its two gizmos (a snapshot shares its
// source's). The scene file, the devices and the nested scene are not owned.
// Drawing needs the graphics device's context current.
#include <cstdint>

#include "composition/effect.h"
#include "composition/gizmo.h"
#include "foundation/tiva_types/math_types.h"
#include "runtime/scene_renderer.h"

namespace Composition {
class ParamFileC;
class ParamIntC;
class ParamVector2C;
}  // namespace Composition

namespace ScenePlugin {

class SceneEffectC : public Composition::EffectI {
public:
  enum GizmoE { GIZMO_TRANSFORM = 0, GIZMO_ATTRIBUTES = 1 };
  enum TransformParamE { TRANSFORM_POSITION = 0, TRANSFORM_SCALE = 1 };
  enum AttributeParamE { ATTR_SCENE = 0, ATTR_CLEAR_LAYOUT = 1 };

  SceneEffectC();
  explicit SceneEffectC(Edit::EditableI* snapshot_source);
  ~SceneEffectC() override;

  // Edit::EditableI
  Edit::DataBlockI* create() override { return new SceneEffectC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new SceneEffectC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  // Chunk 0x1000 (base data), 0x2000 (Transform), 0x3000 (Attributes), all
  // version 1.
  int save(FileIO::SaveC* save) override;
  // Version 1 chunks only; returns IO_END on normal completion.
  int load(FileIO::LoadC* load) override;

  // Composition::EffectI
  int get_gizmo_count() override { return 2; }
  Composition::GizmoI* get_gizmo(int index) override;
  PluginClass::ClassIdC get_class_id() const override { return PluginClass::CLASS_SCENE_EFFECT; }
  const char* get_class_name() const override { return "Scene Effect"; }
  // Sets "Attributes/Scene" at t, with the effect's undo record attached.
  void set_default_file(std::int32_t t, Import::FileHandleC* file) override;
  // Role 1 "Position", role 3 "Scale"; null otherwise.
  Composition::ParamI* get_default_param(int role) override;
  // Even-odd test against the quadrilateral of the last frame's corners.
  bool hit_test(const TivaTypes::Vector2C& point) override;
  // Places and draws the nested scene at local time t; see the header.
  void do_frame(std::int32_t t) override;
  TivaTypes::BBox2C get_bounding_box() override { return bounding_box_; }
  const TivaTypes::Matrix2C* get_transform() override { return &transform_; }

  // The nested layout's corners after the last do_frame (50 x 50 units
  // without a scene), counter-clockwise from the bottom left.
  const TivaTypes::Vector2C& get_corner(int index) const { return corners_[index & 3]; }

private:
  Composition::ParamVector2C* vector2(int id) const;
  Composition::ParamFileC* scene_param() const;
  Composition::ParamIntC* clear_param() const;

  Composition::AutoGizmoC* transform_gizmo_ = nullptr;
  Composition::AutoGizmoC* attributes_gizmo_ = nullptr;
  TivaTypes::Matrix2C transform_ = TivaTypes::Matrix2C::identity();
  TivaTypes::BBox2C bounding_box_;
  TivaTypes::Vector2C corners_[4];
  Runtime::SceneRendererC renderer_;
};

}  // namespace ScenePlugin
