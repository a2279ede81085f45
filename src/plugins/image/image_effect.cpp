/*
 * Builds the image effect's gizmos and parameters, answers the editor's look-ups by gizmo index,
 * default role and point, and turns the Transform gizmo into the matrix and quad that drawing
 * uses. The plain constructor makes the three gizmos; the snapshot constructor makes none, so
 * every look-up helper here tolerates a null gizmo. initialise takes the shared-texture reference
 * that the destructor gives back. Each do_frame re-resolves the shader program and then picks the
 * shader path or the fixed-function path. build_transform must run before place_quad, because the
 * corners are the quad's template points multiplied by the stored transform, and hit_test later
 * reads those corners.
 */
#include "plugins/image/image_effect.h"

#include <algorithm>
#include <cmath>

#include "composition/import/file_handle.h"
#include "composition/param_visit.h"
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

// Single-precision pi, used to turn the Rotation parameter's degrees into radians.
constexpr float PI = 3.1415927f;

}  // namespace

ImageEffectC::ImageEffectC() { make_gizmos(); }

ImageEffectC::ImageEffectC(Edit::EditableI* snapshot_source) : EffectI(snapshot_source) {}

ImageEffectC::~ImageEffectC() {
  // A snapshot never builds gizmos and never acquires the shared textures, so it has nothing to
  // release.
  if (is_snapshot()) return;
  // holds_textures_ pairs this release with the single acquire in initialise, so an effect that
  // was never initialised releases nothing.
  if (holds_textures_) SharedTexturesC::release();
  Edit::release(transform_gizmo_);
  Edit::release(attributes_gizmo_);
  Edit::release(shader_gizmo_);
}

void ImageEffectC::make_gizmos() {
  // Each parameter is later found only by its id through get_param_by_id, so the ids given here
  // must stay in step with TransformIdE and AttributeIdE.
  transform_gizmo_ = new AutoGizmoC("Transform", this, GIZMO_TRANSFORM);
  AutoGizmoC* t = transform_gizmo_;
  t->add_param(ParamVector2C::make(
      t, {.name = "Position", .id = TRANSFORM_POSITION, .increment = 0.1f, .style = STYLE_POSITION | STYLE_NUMBER}));
  t->add_param(ParamVector2C::make(t, {.name = "Pivot",
                                       .id = TRANSFORM_PIVOT,
                                       .increment = 0.1f,
                                       .style = STYLE_PIVOT | STYLE_RELATIVE | STYLE_NUMBER}));
  t->add_param(ParamFloatC::make(
      t, {.name = "Rotation", .id = TRANSFORM_ROTATION, .increment = 1.0f, .style = STYLE_ANGLE | STYLE_NUMBER}));
  // Scale starts at (1, 1), so a new effect draws the picture at its own size.
  t->add_param(ParamVector2C::make(
      t, {.name = "Scale", .id = TRANSFORM_SCALE, .value = {1, 1}, .style = STYLE_RATIO | STYLE_NUMBER}));

  attributes_gizmo_ = new AutoGizmoC("Attributes", this, GIZMO_ATTRIBUTES);
  AutoGizmoC* a = attributes_gizmo_;
  a->add_param(ParamFileC::make(a, {.name = "Image",
                                    .id = ATTR_IMAGE,
                                    .family = PluginClass::SUPERCLASS_IMAGE,
                                    .style = STYLE_FILE_LIST,
                                    .value_flag = true}));
  a->add_param(ParamVector2C::make(
      a, {.name = "Scale", .id = ATTR_SCALE, .value = {1, 1}, .style = STYLE_RATIO | STYLE_NUMBER}));
  a->add_param(ParamVector2C::make(a, {.name = "Offset",
                                       .id = ATTR_OFFSET,
                                       .increment = 0.1f,
                                       .style = STYLE_TEXTURE_OFFSET | STYLE_RELATIVE | STYLE_NUMBER}));
  // read_look treats Wrap 1 as repeat and any other value as clamp; Resample 1 likewise means
  // nearest and any other value bilinear.
  a->add_param(ParamIntC::make(a, {.name = "Wrap",
                                   .id = ATTR_WRAP,
                                   .max = 1,
                                   .style = STYLE_CHOICE,
                                   .value_flag = true,
                                   .labels = {{0, "Clamp"}, {1, "Repeat"}}}));
  a->add_param(ParamIntC::make(a, {.name = "Resample",
                                   .id = ATTR_RESAMPLE,
                                   .max = 1,
                                   .style = STYLE_CHOICE,
                                   .value_flag = true,
                                   .labels = {{0, "Bilinear"}, {1, "Nearest"}}}));
  a->add_param(ParamColorC::make(a, {.name = "Color", .id = ATTR_COLOR, .value = {1, 1, 1, 1}, .style = STYLE_COLOUR}));
  a->add_param(ParamFloatC::make(
      a, {.name = "Opacity", .id = ATTR_OPACITY, .value = 1.0f, .max = 1.0f, .style = STYLE_RATIO | STYLE_NUMBER}));
  // The label values 0 to 6 match BlendE, which bind_stages switches on; any other value binds no
  // texture stages.
  a->add_param(ParamIntC::make(
      a,
      {.name = "Blend",
       .id = ATTR_BLEND,
       .max = 6,
       .style = STYLE_CHOICE,
       .value_flag = true,
       .labels = {{0, "Normal"}, {1, "Replace"}, {2, "Add"}, {3, "Mult"}, {4, "Sub"}, {5, "Lighten"}, {6, "Darken"}}}));
  a->add_param(ParamLinkC::make(a, {.id = ATTR_MASK, .style = STYLE_MASK}));
  // Band selects the audio spectrum band that dims the opacity, but only while Band Amount is
  // above zero.
  a->add_param(ParamIntC::make(a, {.name = "Band",
                                   .id = ATTR_BAND,
                                   .max = 7,
                                   .style = STYLE_CHOICE,
                                   .value_flag = true,
                                   .labels = {{0, "Band 0"},
                                              {1, "Band 1"},
                                              {2, "Band 2"},
                                              {3, "Band 3"},
                                              {4, "Band 4"},
                                              {5, "Band 5"},
                                              {6, "Band 6"},
                                              {7, "Band 7"}}}));
  a->add_param(ParamFloatC::make(
      a, {.name = "Band Amount", .id = ATTR_BAND_AMOUNT, .max = 1.0f, .style = STYLE_RATIO | STYLE_NUMBER}));
  a->add_param(ParamFloatC::make(a, {.name = "Jitter Amount", .id = ATTR_JITTER, .style = STYLE_NUMBER}));
  a->add_param(ParamFloatC::make(a, {.name = "Jitter Amount (scale)", .id = ATTR_JITTER_SCALE, .style = STYLE_NUMBER}));
  a->add_param(ParamFloatC::make(a, {.name = "Zoom speed", .id = ATTR_ZOOM_SPEED, .style = STYLE_NUMBER}));
  a->add_param(ParamFileC::make(a, {.name = "ImageMask",
                                    .id = ATTR_IMAGE_MASK,
                                    .family = PluginClass::SUPERCLASS_IMAGE,
                                    .style = STYLE_FILE_LIST,
                                    .value_flag = true}));
  // Only this file parameter names a class, which limits its choices to the shader importer;
  // resolve_program reads its handle at index 0.
  a->add_param(ParamFileC::make(a, {.name = "Shader",
                                    .id = ATTR_SHADER,
                                    .family = PluginClass::SUPERCLASS_SHADER,
                                    .cls = PluginClass::CLASS_SHADER_IMPORT,
                                    .style = STYLE_FILE_LIST}));

  // Shader Params starts empty, and rebuild_shader_params fills it from the chosen program's
  // uniforms.
  shader_gizmo_ = new AutoGizmoC("Shader Params", this, GIZMO_SHADER_PARAMS);
}

// Indices follow GizmoE; on a snapshot all three answers are null.
GizmoI* ImageEffectC::get_gizmo(int index) {
  switch (index) {
    case GIZMO_TRANSFORM: return transform_gizmo_;
    case GIZMO_ATTRIBUTES: return attributes_gizmo_;
    case GIZMO_SHADER_PARAMS: return shader_gizmo_;
    default: return nullptr;
  }
}

ParamVector2C* ImageEffectC::vector2(AutoGizmoC* gizmo, int id) const {
  // A missing gizmo passes null to param_cast, so a snapshot's look-ups come back null instead of
  // dereferencing a null gizmo.
  return param_cast<ParamVector2C>(gizmo ? gizmo->get_param_by_id(id) : nullptr);
}

ParamFloatC* ImageEffectC::float_param(AutoGizmoC* gizmo, int id) const {
  return param_cast<ParamFloatC>(gizmo ? gizmo->get_param_by_id(id) : nullptr);
}

// The int, colour and file look-ups search only Attributes, the only gizmo built here that holds
// those types.
ParamIntC* ImageEffectC::int_param(int id) const {
  return param_cast<ParamIntC>(attributes_gizmo_ ? attributes_gizmo_->get_param_by_id(id) : nullptr);
}

ParamColorC* ImageEffectC::color_param(int id) const {
  return param_cast<ParamColorC>(attributes_gizmo_ ? attributes_gizmo_->get_param_by_id(id) : nullptr);
}

ParamFileC* ImageEffectC::file_param(int id) const {
  return param_cast<ParamFileC>(attributes_gizmo_ ? attributes_gizmo_->get_param_by_id(id) : nullptr);
}

void ImageEffectC::set_default_file(std::int32_t t, Import::FileHandleC* file) {
  ParamFileC* image = file_param(ATTR_IMAGE);
  if (!image) return;
  Edit::UndoC* previous = image->get_undo_record();
  // The effect's undo record stands in only for set_file, so the change is recorded with the
  // effect; the parameter's own record is then put back.
  image->set_undo_record(get_undo_record());
  image->set_file(t, file);
  image->set_undo_record(previous);
}

// Roles map to the four Transform parameters; any other role, and every role on a snapshot, gives
// null.
ParamI* ImageEffectC::get_default_param(int role) {
  switch (role) {
    case DEFAULT_PARAM_POSITION: return vector2(transform_gizmo_, TRANSFORM_POSITION);
    case DEFAULT_PARAM_ROTATION: return float_param(transform_gizmo_, TRANSFORM_ROTATION);
    case DEFAULT_PARAM_SCALE: return vector2(transform_gizmo_, TRANSFORM_SCALE);
    case DEFAULT_PARAM_PIVOT: return vector2(transform_gizmo_, TRANSFORM_PIVOT);
    default: return nullptr;
  }
}

// Tests the corners left by the last place_quad, not the current parameter values, so the result
// can lag behind an edit until the next frame.
bool ImageEffectC::hit_test(const Vector2C& p) { return TivaTypes::point_in_quad(corners_, p); }

void ImageEffectC::initialise(int reason, TivaSystem::DemoInterfaceC* demo) {
  EffectI::initialise(reason, demo);
  GLExt::load_gl_extensions();
  // The flag keeps repeated initialise calls to one reference, and snapshots never take one,
  // matching the destructor.
  if (!holds_textures_ && !is_snapshot()) {
    SharedTexturesC::acquire();
    holds_textures_ = true;
  }
  program_ = resolve_program();
}

DemoEngine::CShader* ImageEffectC::resolve_program() {
  // With no Shader parameter the answer is null at once; with no file handle, program_of is handed
  // a null importable.
  ParamFileC* shader = file_param(ATTR_SHADER);
  if (!shader) return nullptr;
  Import::FileHandleC* file = shader->get_file_handle(0);
  return DemoEngine::ProgramImportableI::program_of(file ? file->get_importable() : nullptr);
}

void ImageEffectC::do_frame(std::int32_t t) {
  if (!get_demo_interface()) return;
  // Resolved every frame, so a newly chosen shader takes effect without a new initialise call.
  // Without a program the fixed path also needs both extensions; lacking either, the frame draws
  // nothing.
  program_ = resolve_program();
  if (program_) {
    draw_shader(t, *program_);
  } else if (GLExt::multitexture_available && GLExt::blend_equation_available) {
    draw_fixed(t);
  }
}

void ImageEffectC::build_transform(std::int32_t t, const Vector2C& position_jitter, const Vector2C& scale_jitter) {
  // These defaults stand wherever a parameter is missing: no offset, no pivot, no rotation and
  // unit scale.
  Vector2C position{0, 0}, pivot{0, 0}, scale{1, 1};
  float rotation = 0.0f;
  if (ParamVector2C* p = vector2(transform_gizmo_, TRANSFORM_POSITION)) p->get_value(t, position);
  if (ParamVector2C* p = vector2(transform_gizmo_, TRANSFORM_PIVOT)) p->get_value(t, pivot);
  if (ParamFloatC* p = float_param(transform_gizmo_, TRANSFORM_ROTATION)) p->get_value(t, rotation);
  if (ParamVector2C* p = vector2(transform_gizmo_, TRANSFORM_SCALE)) p->get_value(t, scale);
  // Jitter is added to the animated values rather than replacing them; zero jitter leaves them as
  // read. For example, scale (1, 1) with scale jitter (0.02, 0.03) becomes (1.02, 1.03).
  position = position + position_jitter;
  scale = scale + scale_jitter;
  TivaTypes::Matrix2C rotate, stretch;
  // Example: Rotation 90 degrees becomes 90 / 180 × PI, about 1.5708 radians.
  rotate.set_rotation(rotation / 180.0f * PI);
  stretch.set_scale(scale);
  transform_ = TivaTypes::Matrix2C::translation(pivot) * rotate * stretch * TivaTypes::Matrix2C::translation(position);
}

void ImageEffectC::place_quad(float w, float h) {
  // The corner order (-w,-h), (w,-h), (w,h), (-w,h) is the order draw_quad sends vertices in and
  // the texture templates follow. Example: w = 100 and h = 50 with the identity transform give a
  // box from (-100,-50) to (100,50).
  const Vector2C templates[4] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
  for (int i = 0; i < 4; ++i) corners_[i] = templates[i] * transform_;
  // The box is seeded from the first corner rather than from sentinel values, so the min/max loop
  // always yields a box that encloses all four corners.
  bounding_box_.min = bounding_box_.max = corners_[0];
  for (const Vector2C& c : corners_) {
    bounding_box_.min = {std::min(bounding_box_.min.x, c.x), std::min(bounding_box_.min.y, c.y)};
    bounding_box_.max = {std::max(bounding_box_.max.x, c.x), std::max(bounding_box_.max.y, c.y)};
  }
}

bool ImageEffectC::find_device(TivaSystem::GraphicsDeviceI*& device, TivaSystem::GraphicsViewportI*& viewport) const {
  // The device and the viewport are written only through this call; callers must check the
  // returned bool before using either.
  return TivaSystem::find_graphics_device(get_demo_interface(), device, viewport);
}

}  // namespace ImagePlugin
