// The fixed-function path of the image effect: up to three texture stages
// (picture, mask, a neutral-colour stage for some blend modes) combined by
// the texture environment, then blended into the frame.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "composition/import/importable.h"
#include "composition/layer.h"
#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "composition/param_vector2.h"
#include "composition/time_segment.h"
#include "composition/tiva_system/audio_spectrum_interface.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "composition/tiva_system/time_context.h"
#include "foundation/random.h"
#include "glsl/uniform_params.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "plugins/image/image_effect.h"
#include "plugins/image/shared_textures.h"

namespace ImagePlugin {

using namespace Composition;
using DemoEngine::UniformParamsC;
using TivaTypes::Vector2C;

namespace {

// A 15-bit uniform draw, the range the jitter is defined over.
// From the player's one sequence, shared with random parameters and
// particles.
float random_unit() { return Foundation::RandomC::fraction(); }

void select_unit(int unit) { GLExt::glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit)); }

// Colour from the stages before; alpha multiplied by the mask's alpha.
void mask_combiner() {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_PREVIOUS_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
}

// previous × previous alpha + texture × (1 − previous alpha): where the
// picture is transparent the colour becomes the texture's (white or black),
// the value that leaves the frame unchanged under the blend that follows.
void neutral_stage(int unit, std::uint32_t texture) {
  select_unit(unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_PREVIOUS_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
}

// Leaves the texture stages, blending and depth writes as every effect
// expects to find them.
void restore_state(int units) {
  GLExt::glBlendEquationEXT(GL_FUNC_ADD_EXT);
  for (int unit = units - 1; unit >= 0; --unit) {
    select_unit(unit);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  select_unit(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_TRUE);
}

}  // namespace

// What one frame of the fixed-function path has read and worked out, phase
// by phase.
struct FixedFrameS {
  Import::ImportableImageI* picture = nullptr;
  Import::ImportableImageI* mask = nullptr;
  // Half extents of the quad: half the picture's size, 25 without one.
  float w = 25.0f;
  float h = 25.0f;
  float zoom = 0.0f;  // cycles per beat of the endless zoom; 0: none
  Vector2C scale{1, 1};
  Vector2C offset{0, 0};
  std::uint32_t flags = 0;  // how the picture is bound
  ColorC colour{1, 1, 1, 1};
  float opacity = 1.0f;
  std::int32_t blend = 0;
  std::int64_t cycle = 0;  // the zoom's cycle: the frame of the sequence shown outside
  Vector2C tex[4];
  Vector2C mask_tex[4];
  // Texture units in use, and which one holds what (-1: none).
  int units = 0;
  int picture_unit = -1;
  int mask_unit = -1;
  int extra_unit = -1;
};

namespace {

// Binds the picture, the mask and the blend mode's neutral stage, and sets
// the blend. An unknown blend mode binds nothing.
void bind_stages(TivaSystem::GraphicsDeviceI* device, FixedFrameS& f) {
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  if (f.blend < ImageEffectC::BLEND_NORMAL || f.blend > ImageEffectC::BLEND_DARKEN) return;
  if (f.picture) {
    f.picture_unit = f.units++;
    select_unit(f.picture_unit);
    f.picture->bind_texture(device, f.picture_unit, f.flags);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  if (f.mask) {
    f.mask_unit = f.units++;
    select_unit(f.mask_unit);
    f.mask->bind_texture(device, f.mask_unit, Import::IMAGE_LINEAR | Import::IMAGE_REPEAT);
    glEnable(GL_TEXTURE_2D);
    mask_combiner();
    if (f.blend == ImageEffectC::BLEND_NORMAL) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  switch (f.blend) {
    case ImageEffectC::BLEND_NORMAL: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    case ImageEffectC::BLEND_REPLACE: glBlendFunc(GL_ONE, GL_ZERO); break;
    case ImageEffectC::BLEND_ADD: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    case ImageEffectC::BLEND_MULT:
      f.extra_unit = f.units++;
      neutral_stage(f.extra_unit, SharedTexturesC::white());
      glBlendFunc(GL_DST_COLOR, GL_ZERO);
      break;
    case ImageEffectC::BLEND_SUB:
      GLExt::glBlendEquationEXT(GL_FUNC_REVERSE_SUBTRACT_EXT);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    case ImageEffectC::BLEND_LIGHTEN:
      f.extra_unit = f.units++;
      neutral_stage(f.extra_unit, SharedTexturesC::black());
      GLExt::glBlendEquationEXT(GL_MAX_EXT);
      glBlendFunc(GL_ONE, GL_ONE);
      break;
    case ImageEffectC::BLEND_DARKEN:
      f.extra_unit = f.units++;
      neutral_stage(f.extra_unit, SharedTexturesC::white());
      GLExt::glBlendEquationEXT(GL_MIN_EXT);
      glBlendFunc(GL_ONE, GL_ONE);
      break;
    default: break;
  }
}

void draw_quad(const FixedFrameS& f, const Vector2C* vertices) {
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    if (f.picture_unit >= 0) GLExt::glMultiTexCoord2fARB(GL_TEXTURE0_ARB + f.picture_unit, f.tex[i].x, f.tex[i].y);
    if (f.mask_unit >= 0) GLExt::glMultiTexCoord2fARB(GL_TEXTURE0_ARB + f.mask_unit, f.mask_tex[i].x, f.mask_tex[i].y);
    if (f.extra_unit >= 0) GLExt::glMultiTexCoord2fARB(GL_TEXTURE0_ARB + f.extra_unit, f.tex[i].x, f.tex[i].y);
    glVertex2f(vertices[i].x, vertices[i].y);
  }
  glEnd();
}

}  // namespace

void ImageEffectC::draw_fixed(std::int32_t t) {
  FixedFrameS f;
  place_with_jitter(t);
  evaluate_images(t, f);
  place_corners(t, f);
  read_look(t, f);

  TivaSystem::GraphicsDeviceI* device = nullptr;
  TivaSystem::GraphicsViewportI* viewport = nullptr;
  if (!find_device(device, viewport)) return;
  // A quad of no area draws nothing, and the projection would divide by
  // its size.
  const Vector2C box_size = bounding_box_.max - bounding_box_.min;
  if (!(box_size.x > 0.0f) || !(box_size.y > 0.0f)) return;

  apply_opacity(t, f);
  // Layout units map to themselves; drawing is scissored to the box.
  viewport->set_ortho(bounding_box_, bounding_box_.min.x, bounding_box_.max.x, bounding_box_.max.y, bounding_box_.min.y,
                      -1.0f, 1.0f);
  advance_zoom(t, f);  // before the texture coordinates use the scale
  texture_coordinates(f);

  bind_stages(device, f);
  glColor4f(f.colour.r, f.colour.g, f.colour.b, f.colour.a);
  draw_quad(f, corners_);
  // The next frame of the sequence at half size inside.
  if (f.zoom > 0.0f && f.picture && f.picture_unit >= 0 && f.picture->get_frame_count() > 0) {
    select_unit(f.picture_unit);
    f.picture->set_current_frame(static_cast<std::int32_t>((f.cycle + 1) % f.picture->get_frame_count()));
    f.picture->bind_texture(device, f.picture_unit, f.flags);
    draw_quad(f, inner_corners_);
  }
  restore_state(f.units);
}

void ImageEffectC::place_with_jitter(std::int32_t t) {
  Vector2C position_jitter{0, 0}, scale_jitter{0, 0};
  ParamFloatC* jitter_param = float_param(attributes_gizmo_, ATTR_JITTER);
  const float jitter = jitter_param ? jitter_param->get_float(t) : 0.0f;
  if (jitter > 0.0f) {
    const float jx = random_unit();
    const float jy = random_unit();
    position_jitter = {(jx - 0.5f) * jitter, (jy - 0.5f) * jitter};
  }
  ParamFloatC* jitter_scale_param = float_param(attributes_gizmo_, ATTR_JITTER_SCALE);
  const float jitter_scale = jitter_scale_param ? jitter_scale_param->get_float(t) : 0.0f;
  if (jitter_scale > 0.0f) {
    const float u = random_unit();
    const float v = random_unit();
    scale_jitter = Vector2C{u, v} * (jitter_scale * 0.01f);
  }
  build_transform(t, position_jitter, scale_jitter);
}

// Picture and mask at their local times; the quad takes the picture's size.
void ImageEffectC::evaluate_images(std::int32_t t, FixedFrameS& f) const {
  std::int32_t local = 0;
  f.picture = UniformParamsC::image_of(file_param(ATTR_IMAGE), t, &local);
  if (f.picture) {
    f.picture->eval_state(local);
    f.w = f.picture->get_width() * 0.5f;
    f.h = f.picture->get_height() * 0.5f;
  }
  f.mask = UniformParamsC::image_of(file_param(ATTR_IMAGE_MASK), t, &local);
  if (f.mask) f.mask->eval_state(local);
}

// The corners, and with the zoom the half-size inner quad.
void ImageEffectC::place_corners(std::int32_t t, FixedFrameS& f) {
  ParamFloatC* zoom_param = float_param(attributes_gizmo_, ATTR_ZOOM_SPEED);
  f.zoom = zoom_param ? zoom_param->get_float(t) : 0.0f;
  if (f.zoom > 0.0f) {
    place_quad(f.w * 0.5f, f.h * 0.5f);
    std::copy(std::begin(corners_), std::end(corners_), std::begin(inner_corners_));
  }
  place_quad(f.w, f.h);
}

void ImageEffectC::read_look(std::int32_t t, FixedFrameS& f) const {
  if (ParamVector2C* p = vector2(attributes_gizmo_, ATTR_SCALE)) p->get_value(t, f.scale);
  if (ParamVector2C* p = vector2(attributes_gizmo_, ATTR_OFFSET)) p->get_value(t, f.offset);
  const std::int32_t wrap = int_param(ATTR_WRAP) ? int_param(ATTR_WRAP)->get_int(t) : 0;
  const std::int32_t resample = int_param(ATTR_RESAMPLE) ? int_param(ATTR_RESAMPLE)->get_int(t) : 0;
  if (ParamColorC* p = color_param(ATTR_COLOR)) p->get_value(t, f.colour);
  ParamFloatC* opacity_param = float_param(attributes_gizmo_, ATTR_OPACITY);
  f.opacity = opacity_param ? opacity_param->get_float(t) : 1.0f;
  f.blend = int_param(ATTR_BLEND) ? int_param(ATTR_BLEND)->get_int(t) : 0;
  f.flags = (resample == 1 ? Import::IMAGE_NEAREST : Import::IMAGE_LINEAR) |
            (wrap == 1 ? Import::IMAGE_REPEAT : Import::IMAGE_CLAMP);
}

// The opacity, dimmed by the audio band's level, into the colour's alpha.
void ImageEffectC::apply_opacity(std::int32_t t, FixedFrameS& f) const {
  ParamFloatC* band_amount_param = float_param(attributes_gizmo_, ATTR_BAND_AMOUNT);
  const float band_amount = band_amount_param ? band_amount_param->get_float(t) : 0.0f;
  if (band_amount > 0.0f) {
    TivaSystem::DemoInterfaceC* demo = get_demo_interface();
    auto* audio = static_cast<TivaSystem::AudioSpectrumI*>(
        demo->get_device_context()->find_device(PluginClass::CLASS_AUDIO_SPECTRUM));
    if (audio && audio->get_band_count() != 0) {
      std::int32_t composition_time = t + (get_time_segment() ? get_time_segment()->get_offset() : 0);
      if (get_parent() && get_parent()->get_time_segment())
        composition_time += get_parent()->get_time_segment()->get_offset();
      audio->update(composition_time, demo->get_time_context());
      const float level = audio->get_band_level(int_param(ATTR_BAND) ? int_param(ATTR_BAND)->get_int(t) : 0);
      f.opacity *= level * band_amount + (1.0f - band_amount);
    }
  }
  if (f.opacity < 1.0f) f.colour.a *= f.opacity;
}

// The endless zoom: the texture scale runs from 1 down to 1/2 over each
// cycle, and the picture shows the cycle's frame of its sequence.
void ImageEffectC::advance_zoom(std::int32_t t, FixedFrameS& f) const {
  if (f.zoom > 0.0f) {
    const double phase = get_demo_interface()->get_time_context()
                             ? get_demo_interface()->get_time_context()->convert_from_ticks(t, f.zoom)
                             : 0.0;
    const double n = std::floor(phase);
    const float frac = static_cast<float>(phase - n);
    const float k = 1.5f - (std::log(frac + 1.0f) / std::log(2.0f) * 0.5f + 0.5f);
    f.scale = {k, k};
    f.cycle = static_cast<std::int64_t>(n);
  }
  if (f.zoom != 0.0f && f.picture && f.picture->get_frame_count() > 0)
    f.picture->set_current_frame(static_cast<std::int32_t>(f.cycle % f.picture->get_frame_count()));
}

// The picture's from the texture scale and offset; the mask's span the
// bounding box.
void ImageEffectC::texture_coordinates(FixedFrameS& f) const {
  const Vector2C box_min = bounding_box_.min;
  const Vector2C box_size = bounding_box_.max - bounding_box_.min;
  const Vector2C shift{f.offset.x / (2.0f * f.w), f.offset.y / (2.0f * f.h)};
  const Vector2C templates[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    f.tex[i] = (templates[i] - shift) * f.scale + Vector2C{0.5f, 0.5f};
    const Vector2C& p = corners_[i];
    f.mask_tex[i] = f.mask ? Vector2C{(p.x - box_min.x) / box_size.x, (p.y - box_min.y) / box_size.y} : p;
  }
}

}  // namespace ImagePlugin
