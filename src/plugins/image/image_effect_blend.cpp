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

}  // namespace

void ImageEffectC::draw_fixed(std::int32_t t) {
  // 1. Jitter, then the transform.
  Vector2C position_jitter{0, 0}, scale_jitter{0, 0};
  const float jitter =
      float_param(attributes_gizmo_, ATTR_JITTER) ? float_param(attributes_gizmo_, ATTR_JITTER)->get_float(t) : 0.0f;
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

  // 2. Picture and mask at their local times.
  float w = 25.0f, h = 25.0f;
  std::int32_t local = 0;
  Import::ImportableImageI* picture = UniformParamsC::image_of(file_param(ATTR_IMAGE), t, &local);
  if (picture) {
    picture->eval_state(local);
    w = picture->get_width() * 0.5f;
    h = picture->get_height() * 0.5f;
  }
  Import::ImportableImageI* mask = UniformParamsC::image_of(file_param(ATTR_IMAGE_MASK), t, &local);
  if (mask) mask->eval_state(local);

  // 3. Corners (and the half-size inner quad of the zoom).
  ParamFloatC* zoom_param = float_param(attributes_gizmo_, ATTR_ZOOM_SPEED);
  const float zoom = zoom_param ? zoom_param->get_float(t) : 0.0f;
  if (zoom > 0.0f) {
    place_quad(w * 0.5f, h * 0.5f);
    std::copy(std::begin(corners_), std::end(corners_), std::begin(inner_corners_));
  }
  place_quad(w, h);

  // 4. Attributes.
  Vector2C scale{1, 1}, offset{0, 0};
  if (ParamVector2C* p = vector2(attributes_gizmo_, ATTR_SCALE)) p->get_value(t, scale);
  if (ParamVector2C* p = vector2(attributes_gizmo_, ATTR_OFFSET)) p->get_value(t, offset);
  const std::int32_t wrap = int_param(ATTR_WRAP) ? int_param(ATTR_WRAP)->get_int(t) : 0;
  const std::int32_t resample = int_param(ATTR_RESAMPLE) ? int_param(ATTR_RESAMPLE)->get_int(t) : 0;
  ColorC colour{1, 1, 1, 1};
  if (ParamColorC* p = color_param(ATTR_COLOR)) p->get_value(t, colour);
  float opacity =
      float_param(attributes_gizmo_, ATTR_OPACITY) ? float_param(attributes_gizmo_, ATTR_OPACITY)->get_float(t) : 1.0f;
  const std::int32_t blend = int_param(ATTR_BLEND) ? int_param(ATTR_BLEND)->get_int(t) : 0;

  // 5. The mask spans the bounding box.
  const Vector2C box_min = bounding_box_.min;
  const Vector2C box_size = bounding_box_.max - bounding_box_.min;
  auto mask_coord = [&](const Vector2C& p) {
    if (!mask) return p;
    return Vector2C{(p.x - box_min.x) / box_size.x, (p.y - box_min.y) / box_size.y};
  };

  // 6. Device and viewport.
  TivaSystem::GraphicsDeviceI* device = nullptr;
  TivaSystem::GraphicsViewportI* viewport = nullptr;
  if (!find_device(device, viewport)) return;
  // A quad of no area draws nothing, and the projection would divide by
  // its size.
  if (!(box_size.x > 0.0f) || !(box_size.y > 0.0f)) return;

  // 7. Audio band.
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
      opacity *= level * band_amount + (1.0f - band_amount);
    }
  }

  // 8. Layout units map to themselves; drawing is scissored to the box.
  viewport->set_ortho(bounding_box_, bounding_box_.min.x, bounding_box_.max.x, bounding_box_.max.y, bounding_box_.min.y,
                      -1.0f, 1.0f);

  // 9-10. Bind flags, opacity into the colour's alpha.
  const std::uint32_t flags = (resample == 1 ? Import::IMAGE_NEAREST : Import::IMAGE_LINEAR) |
                              (wrap == 1 ? Import::IMAGE_REPEAT : Import::IMAGE_CLAMP);
  if (opacity < 1.0f) colour.a *= opacity;

  // 12. Zoom (before the texture coordinates use the scale).
  std::int64_t cycle = 0;
  if (zoom > 0.0f) {
    const double phase = get_demo_interface()->get_time_context()
                             ? get_demo_interface()->get_time_context()->convert_from_ticks(t, zoom)
                             : 0.0;
    const double n = std::floor(phase);
    const float f = static_cast<float>(phase - n);
    const float k = 1.5f - (std::log(f + 1.0f) / std::log(2.0f) * 0.5f + 0.5f);
    scale = {k, k};
    cycle = static_cast<std::int64_t>(n);
  }
  if (zoom != 0.0f && picture && picture->get_frame_count() > 0)
    picture->set_current_frame(static_cast<std::int32_t>(cycle % picture->get_frame_count()));

  // 11. Texture coordinates.
  const Vector2C shift{offset.x / (2.0f * w), offset.y / (2.0f * h)};
  const Vector2C templates[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  Vector2C tex[4], mask_tex[4];
  for (int i = 0; i < 4; ++i) {
    tex[i] = (templates[i] - shift) * scale + Vector2C{0.5f, 0.5f};
    mask_tex[i] = mask_coord(corners_[i]);
  }

  // 13-14. State, stages and blend mode.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  int units = 0;
  int picture_unit = -1, mask_unit = -1, extra_unit = -1;
  const bool known_blend = blend >= BLEND_NORMAL && blend <= BLEND_DARKEN;
  if (known_blend) {
    if (picture) {
      picture_unit = units++;
      select_unit(picture_unit);
      picture->bind_texture(device, picture_unit, flags);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    if (mask) {
      mask_unit = units++;
      select_unit(mask_unit);
      mask->bind_texture(device, mask_unit, Import::IMAGE_LINEAR | Import::IMAGE_REPEAT);
      glEnable(GL_TEXTURE_2D);
      mask_combiner();
      if (blend == BLEND_NORMAL) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    switch (blend) {
      case BLEND_NORMAL: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
      case BLEND_REPLACE: glBlendFunc(GL_ONE, GL_ZERO); break;
      case BLEND_ADD: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
      case BLEND_MULT:
        extra_unit = units++;
        neutral_stage(extra_unit, SharedTexturesC::white());
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        break;
      case BLEND_SUB:
        GLExt::glBlendEquationEXT(GL_FUNC_REVERSE_SUBTRACT_EXT);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
      case BLEND_LIGHTEN:
        extra_unit = units++;
        neutral_stage(extra_unit, SharedTexturesC::black());
        GLExt::glBlendEquationEXT(GL_MAX_EXT);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
      case BLEND_DARKEN:
        extra_unit = units++;
        neutral_stage(extra_unit, SharedTexturesC::white());
        GLExt::glBlendEquationEXT(GL_MIN_EXT);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
      default: break;
    }
  }
  glColor4f(colour.r, colour.g, colour.b, colour.a);

  // 15. The quad.
  auto draw_quad = [&](const Vector2C* vertices) {
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
      if (picture_unit >= 0) GLExt::glMultiTexCoord2fARB(GL_TEXTURE0_ARB + picture_unit, tex[i].x, tex[i].y);
      if (mask_unit >= 0) GLExt::glMultiTexCoord2fARB(GL_TEXTURE0_ARB + mask_unit, mask_tex[i].x, mask_tex[i].y);
      if (extra_unit >= 0) GLExt::glMultiTexCoord2fARB(GL_TEXTURE0_ARB + extra_unit, tex[i].x, tex[i].y);
      glVertex2f(vertices[i].x, vertices[i].y);
    }
    glEnd();
  };
  draw_quad(corners_);

  // 16. The next frame of the sequence at half size inside.
  if (zoom > 0.0f && picture && picture_unit >= 0 && picture->get_frame_count() > 0) {
    select_unit(picture_unit);
    picture->set_current_frame(static_cast<std::int32_t>((cycle + 1) % picture->get_frame_count()));
    picture->bind_texture(device, picture_unit, flags);
    draw_quad(inner_corners_);
  }

  // 17. Leave the state as every effect expects to find it.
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

}  // namespace ImagePlugin
