#include "plugins/image/image_effect.h"

#include <algorithm>
#include <cmath>

#include "composition/import/file_handle.h"
#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "composition/param_link.h"
#include "composition/param_vector2.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/graphics_lookup.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "glsl/program_importable.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "plugins/image/shared_textures.h"

namespace ImagePlugin {

using namespace Composition;
using TivaTypes::Vector2C;

namespace {

constexpr float PI = 3.1415927f;

ParamIntC* labelled_int(GizmoI* gizmo, const char* name, int id, int max, std::initializer_list<const char*> labels) {
  auto* p = new ParamIntC(gizmo, name, 0, id, 2, true, max);
  int key = 0;
  for (const char* label : labels) p->add_label(key++, label);
  return p;
}

}  // namespace

ImageEffectC::ImageEffectC() { make_gizmos(); }

ImageEffectC::ImageEffectC(Edit::EditableI* snapshot_source) : EffectI(snapshot_source) {}

ImageEffectC::~ImageEffectC() {
  if (is_snapshot()) return;
  if (holds_textures_) SharedTexturesC::release();
  Edit::release(transform_gizmo_);
  Edit::release(attributes_gizmo_);
  Edit::release(shader_gizmo_);
}

void ImageEffectC::make_gizmos() {
  transform_gizmo_ = new AutoGizmoC("Transform", this, GIZMO_TRANSFORM);
  AutoGizmoC* t = transform_gizmo_;
  t->add_param(new ParamVector2C(t, "Position", {0, 0}, TRANSFORM_POSITION, 0x81, {}, {}, 0.1f));
  t->add_param(new ParamVector2C(t, "Pivot", {0, 0}, TRANSFORM_PIVOT, 0x301, {}, {}, 0.1f));
  t->add_param(new ParamFloatC(t, "Rotation", 0.0f, TRANSFORM_ROTATION, 0x41, 0.0f, 0.0f, 1.0f));
  t->add_param(new ParamVector2C(t, "Scale", {1, 1}, TRANSFORM_SCALE, 0x21, {}, {}, 0.01f));

  attributes_gizmo_ = new AutoGizmoC("Attributes", this, GIZMO_ATTRIBUTES);
  AutoGizmoC* a = attributes_gizmo_;
  a->add_param(new ParamFileC(a, "Image", PluginClass::SUPERCLASS_IMAGE, {}, ATTR_IMAGE, 8, true));
  a->add_param(new ParamVector2C(a, "Scale", {1, 1}, ATTR_SCALE, 0x21, {}, {}, 0.01f));
  a->add_param(new ParamVector2C(a, "Offset", {0, 0}, ATTR_OFFSET, 0x501, {}, {}, 0.1f));
  a->add_param(labelled_int(a, "Wrap", ATTR_WRAP, 1, {"Clamp", "Repeat"}));
  a->add_param(labelled_int(a, "Resample", ATTR_RESAMPLE, 1, {"Bilinear", "Nearest"}));
  a->add_param(new ParamColorC(a, "Color", {1, 1, 1, 1}, ATTR_COLOR, 0x2000));
  a->add_param(new ParamFloatC(a, "Opacity", 1.0f, ATTR_OPACITY, 0x21, 0.0f, 1.0f, 0.01f));
  a->add_param(
      labelled_int(a, "Blend", ATTR_BLEND, 6, {"Normal", "Replace", "Add", "Mult", "Sub", "Lighten", "Darken"}));
  a->add_param(new ParamLinkC(a, 0x800, {}, {}, ATTR_MASK));
  a->add_param(labelled_int(a, "Band", ATTR_BAND, 7,
                            {"Band 0", "Band 1", "Band 2", "Band 3", "Band 4", "Band 5", "Band 6", "Band 7"}));
  a->add_param(new ParamFloatC(a, "Band Amount", 0.0f, ATTR_BAND_AMOUNT, 0x21, 0.0f, 1.0f, 0.01f));
  a->add_param(new ParamFloatC(a, "Jitter Amount", 0.0f, ATTR_JITTER, 1, 0.0f, 0.0f, 0.01f));
  a->add_param(new ParamFloatC(a, "Jitter Amount (scale)", 0.0f, ATTR_JITTER_SCALE, 1, 0.0f, 0.0f, 0.01f));
  a->add_param(new ParamFloatC(a, "Zoom speed", 0.0f, ATTR_ZOOM_SPEED, 1, 0.0f, 0.0f, 0.01f));
  a->add_param(new ParamFileC(a, "ImageMask", PluginClass::SUPERCLASS_IMAGE, {}, ATTR_IMAGE_MASK, 8, true));
  a->add_param(new ParamFileC(a, "Shader", PluginClass::SUPERCLASS_SHADER, PluginClass::CLASS_SHADER_IMPORT,
                              ATTR_SHADER, 8, false));

  shader_gizmo_ = new AutoGizmoC("Shader Params", this, GIZMO_SHADER_PARAMS);
}

GizmoI* ImageEffectC::get_gizmo(int index) {
  switch (index) {
    case GIZMO_TRANSFORM: return transform_gizmo_;
    case GIZMO_ATTRIBUTES: return attributes_gizmo_;
    case GIZMO_SHADER_PARAMS: return shader_gizmo_;
    default: return nullptr;
  }
}

ParamVector2C* ImageEffectC::vector2(AutoGizmoC* gizmo, int id) const {
  ParamI* p = gizmo ? gizmo->get_param_by_id(id) : nullptr;
  return p && p->get_type() == PARAM_TYPE_VECTOR2 ? static_cast<ParamVector2C*>(p) : nullptr;
}

ParamFloatC* ImageEffectC::float_param(AutoGizmoC* gizmo, int id) const {
  ParamI* p = gizmo ? gizmo->get_param_by_id(id) : nullptr;
  return p && p->get_type() == PARAM_TYPE_FLOAT ? static_cast<ParamFloatC*>(p) : nullptr;
}

ParamIntC* ImageEffectC::int_param(int id) const {
  ParamI* p = attributes_gizmo_ ? attributes_gizmo_->get_param_by_id(id) : nullptr;
  return p && p->get_type() == PARAM_TYPE_INT ? static_cast<ParamIntC*>(p) : nullptr;
}

ParamColorC* ImageEffectC::color_param(int id) const {
  ParamI* p = attributes_gizmo_ ? attributes_gizmo_->get_param_by_id(id) : nullptr;
  return p && p->get_type() == PARAM_TYPE_COLOR ? static_cast<ParamColorC*>(p) : nullptr;
}

ParamFileC* ImageEffectC::file_param(int id) const {
  ParamI* p = attributes_gizmo_ ? attributes_gizmo_->get_param_by_id(id) : nullptr;
  return p && p->get_type() == PARAM_TYPE_FILE ? static_cast<ParamFileC*>(p) : nullptr;
}

void ImageEffectC::set_default_file(std::int32_t t, Import::FileHandleC* file) {
  ParamFileC* image = file_param(ATTR_IMAGE);
  if (!image) return;
  Edit::UndoC* previous = image->get_undo_record();
  image->set_undo_record(get_undo_record());
  image->set_file(t, file);
  image->set_undo_record(previous);
}

ParamI* ImageEffectC::get_default_param(int role) {
  switch (role) {
    case DEFAULT_PARAM_POSITION: return vector2(transform_gizmo_, TRANSFORM_POSITION);
    case DEFAULT_PARAM_ROTATION: return float_param(transform_gizmo_, TRANSFORM_ROTATION);
    case DEFAULT_PARAM_SCALE: return vector2(transform_gizmo_, TRANSFORM_SCALE);
    case DEFAULT_PARAM_PIVOT: return vector2(transform_gizmo_, TRANSFORM_PIVOT);
    default: return nullptr;
  }
}

bool ImageEffectC::hit_test(const Vector2C& p) { return TivaTypes::point_in_quad(corners_, p); }

void ImageEffectC::initialise(int reason, TivaSystem::DemoInterfaceC* demo) {
  EffectI::initialise(reason, demo);
  GLExt::load_gl_extensions();
  if (!holds_textures_ && !is_snapshot()) {
    SharedTexturesC::acquire();
    holds_textures_ = true;
  }
  program_ = resolve_program();
}

DemoEngine::CShader* ImageEffectC::resolve_program() {
  ParamFileC* shader = file_param(ATTR_SHADER);
  if (!shader) return nullptr;
  Import::FileHandleC* file = shader->get_file_handle(0);
  return DemoEngine::ProgramImportableI::program_of(file ? file->get_importable() : nullptr);
}

void ImageEffectC::do_frame(std::int32_t t) {
  if (!get_demo_interface()) return;
  program_ = resolve_program();
  if (program_) {
    draw_shader(t, *program_);
  } else if (GLExt::multitexture_available && GLExt::blend_equation_available) {
    draw_fixed(t);
  }
}

void ImageEffectC::build_transform(std::int32_t t, const Vector2C& position_jitter, const Vector2C& scale_jitter) {
  Vector2C position{0, 0}, pivot{0, 0}, scale{1, 1};
  float rotation = 0.0f;
  if (ParamVector2C* p = vector2(transform_gizmo_, TRANSFORM_POSITION)) p->get_value(t, position);
  if (ParamVector2C* p = vector2(transform_gizmo_, TRANSFORM_PIVOT)) p->get_value(t, pivot);
  if (ParamFloatC* p = float_param(transform_gizmo_, TRANSFORM_ROTATION)) p->get_value(t, rotation);
  if (ParamVector2C* p = vector2(transform_gizmo_, TRANSFORM_SCALE)) p->get_value(t, scale);
  position = position + position_jitter;
  scale = scale + scale_jitter;
  TivaTypes::Matrix2C rotate, stretch;
  rotate.set_rotation(rotation / 180.0f * PI);
  stretch.set_scale(scale);
  transform_ = TivaTypes::Matrix2C::translation(pivot) * rotate * stretch * TivaTypes::Matrix2C::translation(position);
}

void ImageEffectC::place_quad(float w, float h) {
  const Vector2C templates[4] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
  for (int i = 0; i < 4; ++i) corners_[i] = templates[i] * transform_;
  bounding_box_.min = bounding_box_.max = corners_[0];
  for (const Vector2C& c : corners_) {
    bounding_box_.min = {std::min(bounding_box_.min.x, c.x), std::min(bounding_box_.min.y, c.y)};
    bounding_box_.max = {std::max(bounding_box_.max.x, c.x), std::max(bounding_box_.max.y, c.y)};
  }
}

bool ImageEffectC::find_device(TivaSystem::GraphicsDeviceI*& device, TivaSystem::GraphicsViewportI*& viewport) const {
  return TivaSystem::find_graphics_device(get_demo_interface(), device, viewport);
}

}  // namespace ImagePlugin
