#pragma once
// The image effect: one picture drawn as a textured quad in layout space,
// placed by its "Transform" gizmo (Position, Pivot, Rotation, Scale) and
// styled by its "Attributes" gizmo (texture scale and offset, wrap,
// resample, colour, opacity, blend mode, mask picture, audio band, jitter,
// endless zoom through an image sequence). With a shader chosen in
// "Attributes/Shader" the quad is drawn by that GLSL program instead, and
// the program's uniforms appear as the parameters of a third gizmo,
// "Shader Params".
//
// One layout unit is one pixel of the picture; without a picture the quad
// is 50 x 50 units in the current colour.
//
// Drawing needs the OpenGL device's context current and, for the fixed
// path, the multitexture and blend-equation extensions (without them
// nothing is drawn). The transform, corners and bounding box describe the
// last frame drawn; hit_test and get_bounding_box use them.
//
// Ownership: the effect owns its three gizmos (a snapshot shares its
// source's), holds one reference on the shared white and black textures
// after initialise, and never owns pictures, programs or devices.
//
// Sources by facet: image_effect.cpp (construction, parameters, transform,
// hit test), image_effect_blend.cpp (the fixed-function path),
// image_effect_shader.cpp (the shader path and the Shader Params upkeep),
// image_effect_storage.cpp (copy, restore, save, load).
#include <cstdint>

#include "composition/effect.h"
#include "composition/gizmo.h"
#include "foundation/tiva_types/math_types.h"

namespace DemoEngine {
class CShader;
}
namespace Composition {
class ParamColorC;
class ParamFileC;
class ParamFloatC;
class ParamIntC;
class ParamVector2C;
}  // namespace Composition
namespace TivaSystem {
class GraphicsDeviceI;
class GraphicsViewportI;
}  // namespace TivaSystem

namespace ImagePlugin {

struct FixedFrameS;  // image_effect_blend.cpp

class ImageEffectC : public Composition::EffectI {
public:
  // Parameter ids of the "Transform" gizmo (id 0).
  enum TransformIdE { TRANSFORM_POSITION = 0, TRANSFORM_PIVOT = 1, TRANSFORM_ROTATION = 2, TRANSFORM_SCALE = 3 };
  // Parameter ids of the "Attributes" gizmo (id 1).
  enum AttributeIdE {
    ATTR_IMAGE = 0,
    ATTR_SCALE = 1,
    ATTR_OFFSET = 2,
    ATTR_WRAP = 3,
    ATTR_RESAMPLE = 4,
    ATTR_COLOR = 5,
    ATTR_OPACITY = 6,
    ATTR_BLEND = 7,
    ATTR_MASK = 8,
    ATTR_BAND = 9,
    ATTR_BAND_AMOUNT = 10,
    ATTR_JITTER = 11,
    ATTR_JITTER_SCALE = 12,
    ATTR_ZOOM_SPEED = 13,
    ATTR_IMAGE_MASK = 14,
    ATTR_SHADER = 15,
  };
  enum BlendE { BLEND_NORMAL, BLEND_REPLACE, BLEND_ADD, BLEND_MULT, BLEND_SUB, BLEND_LIGHTEN, BLEND_DARKEN };
  enum GizmoE { GIZMO_TRANSFORM = 0, GIZMO_ATTRIBUTES = 1, GIZMO_SHADER_PARAMS = 2 };

  ImageEffectC();
  explicit ImageEffectC(Edit::EditableI* snapshot_source);
  ~ImageEffectC() override;

  // Edit::EditableI (storage and copies in image_effect_storage.cpp)
  Edit::DataBlockI* create() override { return new ImageEffectC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ImageEffectC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  // A change of "Attributes/Shader" rebuilds "Shader Params" from the new
  // program; answers 1 when that changed anything, else 0. Every change
  // also travels on to the layer and the listeners.
  int update_notify(Edit::EditableI* changed) override;
  // Chunks 0x10 (base), 0x20 (Transform), 0x30 (Attributes), 0x50 (Shader
  // Params, raw layout).
  int save(FileIO::SaveC* save) override;
  // Also reads the older layout (0x1000 base, 0x3000 and 0x4000 gizmos with
  // per-parameter sub-chunks). A damaged Shader Params record ends the load
  // with IO_READ_ERROR. Returns IO_END on normal completion.
  int load(FileIO::LoadC* load) override;

  // Composition::EffectI
  int get_gizmo_count() override { return 3; }
  Composition::GizmoI* get_gizmo(int index) override;
  PluginClass::ClassIdC get_class_id() const override { return PluginClass::CLASS_IMAGE_EFFECT; }
  const char* get_class_name() const override { return "Image"; }
  // Sets "Attributes/Image" at t; the effect's undo record sees the change.
  void set_default_file(std::int32_t t, Import::FileHandleC* file) override;
  Composition::ParamI* get_default_param(int role) override;
  // Even-odd test against the quad of the last frame drawn.
  bool hit_test(const TivaTypes::Vector2C& point) override;
  // Keeps the demo interface, loads the GL extensions, takes a reference on
  // the shared textures and looks the shader program up.
  void initialise(int reason, TivaSystem::DemoInterfaceC* demo) override;
  // Draws at local time t: the shader path with a program, else the
  // fixed-function path. Nothing without a demo interface.
  void do_frame(std::int32_t t) override;
  TivaTypes::BBox2C get_bounding_box() override { return bounding_box_; }
  const TivaTypes::Matrix2C* get_transform() override { return &transform_; }

  // The program of the "Shader" file (time 0), built on demand; null when
  // no shader file is chosen.
  DemoEngine::CShader* resolve_program();
  const TivaTypes::Vector2C* get_corners() const { return corners_; }
  // The gizmos by role; null on a snapshot.
  Composition::AutoGizmoC* transform_gizmo() const { return transform_gizmo_; }
  Composition::AutoGizmoC* attributes_gizmo() const { return attributes_gizmo_; }
  Composition::AutoGizmoC* shader_params_gizmo() const { return shader_gizmo_; }

private:
  void make_gizmos();
  // Typed look-ups by id; null when the gizmo lacks it or holds another type.
  Composition::ParamVector2C* vector2(Composition::AutoGizmoC* gizmo, int id) const;
  Composition::ParamFloatC* float_param(Composition::AutoGizmoC* gizmo, int id) const;
  Composition::ParamIntC* int_param(int id) const;
  Composition::ParamColorC* color_param(int id) const;
  Composition::ParamFileC* file_param(int id) const;

  // Reads the Transform gizmo at t, adds the jitter offsets, and stores
  // T(pivot) R(rotation) S(scale) T(position).
  void build_transform(std::int32_t t, const TivaTypes::Vector2C& position_jitter,
                       const TivaTypes::Vector2C& scale_jitter);
  // Corners and bounding box of a quad of half extents (w, h).
  void place_quad(float w, float h);
  // The OpenGL device and its current viewport; false without either.
  bool find_device(TivaSystem::GraphicsDeviceI*& device, TivaSystem::GraphicsViewportI*& viewport) const;

  // The fixed-function path, in the order it draws; each phase reads its
  // parameters at t in that order (random parameters draw from the player's
  // one sequence, so the order is part of what a frame shows).
  void draw_fixed(std::int32_t t);
  void place_with_jitter(std::int32_t t);
  void evaluate_images(std::int32_t t, FixedFrameS& frame) const;
  void place_corners(std::int32_t t, FixedFrameS& frame);
  void read_look(std::int32_t t, FixedFrameS& frame) const;
  void apply_opacity(std::int32_t t, FixedFrameS& frame) const;
  void advance_zoom(std::int32_t t, FixedFrameS& frame) const;
  void texture_coordinates(FixedFrameS& frame) const;
  void draw_shader(std::int32_t t, DemoEngine::CShader& program);
  // Steps of the "Shader" change; true when anything changed.
  bool rebuild_shader_params();

  Composition::AutoGizmoC* transform_gizmo_ = nullptr;
  Composition::AutoGizmoC* attributes_gizmo_ = nullptr;
  Composition::AutoGizmoC* shader_gizmo_ = nullptr;
  TivaTypes::Matrix2C transform_;
  TivaTypes::BBox2C bounding_box_;
  TivaTypes::Vector2C corners_[4];
  TivaTypes::Vector2C inner_corners_[4];
  bool holds_textures_ = false;
  DemoEngine::CShader* program_ = nullptr;
};

}  // namespace ImagePlugin
