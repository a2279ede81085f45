// The image effect's shader path: the quad drawn by the GLSL program of
// "Attributes/Shader", its uniforms fed from the "Shader Params" gizmo,
// which follows the program whenever the shader changes.
#include <GL/gl.h>
#include <GL/glext.h>

#include "composition/import/importable.h"
#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "glsl/shader.h"
#include "glsl/uniform_params.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/texture_units.h"
#include "plugins/image/image_effect.h"

namespace ImagePlugin {

using namespace Composition;
using DemoEngine::UniformParamsC;
using TivaTypes::Vector2C;

namespace {

constexpr std::uint32_t FLAG_REPLACED_BY_SHADER = 0x1000;

const UniformParamsC::StyleS& image_style() {
  static const UniformParamsC::StyleS style{nullptr, ColorC{0, 0, 0, 1}, true};
  return style;
}

// The attributes a shader still uses; the others are marked as replaced.
bool kept_with_shader(const ParamI& p) {
  const std::string& n = p.get_name();
  return n == "Color" || n == "Opacity" || n == "Blend" || n == "Shader";
}

}  // namespace

int ImageEffectC::update_notify(Edit::EditableI* changed) {
  bool rebuilt = false;
  if (changed && changed->get_type_id() == PluginClass::document_type_id(PluginClass::TYPE_PARAMETER) &&
      attributes_gizmo_) {
    auto* param = static_cast<ParamI*>(changed);
    if (param->get_gizmo() == attributes_gizmo_ && param == file_param(ATTR_SHADER)) rebuilt = rebuild_shader_params();
  }
  EffectI::update_notify(changed);
  return rebuilt ? 1 : 0;
}

bool ImageEffectC::rebuild_shader_params() {
  if (!shader_gizmo_ || !attributes_gizmo_) return false;
  DemoEngine::CShader* program = resolve_program();
  // Without a GL context (building a document from a description) a program
  // cannot be asked for its uniforms; the parameters stay as they are rather
  // than being thrown away for an empty list.
  if (program && program->get_program() == 0) return false;
  bool changed = false;
  if (program) {
    for (int i = 0; i < attributes_gizmo_->get_param_count(); ++i) {
      ParamI* p = attributes_gizmo_->get_param(i);
      if (kept_with_shader(*p) || (p->get_flags() & FLAG_REPLACED_BY_SHADER)) continue;
      p->add_flags(FLAG_REPLACED_BY_SHADER);
      changed = true;
    }
    changed = UniformParamsC::rebuild(*shader_gizmo_, *program, image_style()) || changed;
  } else {
    changed = UniformParamsC::clear(*shader_gizmo_);
    for (int i = 0; i < attributes_gizmo_->get_param_count(); ++i) {
      ParamI* p = attributes_gizmo_->get_param(i);
      if (p->get_name() == "Shader" || !(p->get_flags() & FLAG_REPLACED_BY_SHADER)) continue;
      p->clear_flags(FLAG_REPLACED_BY_SHADER);
      changed = true;
    }
  }
  program_ = program;
  return changed;
}

void ImageEffectC::draw_shader(std::int32_t t, DemoEngine::CShader& program) {
  TivaSystem::DemoInterfaceC* demo = get_demo_interface();
  if (!demo->get_device_context() || !demo->get_time_context()) return;
  TivaSystem::GraphicsDeviceI* device = nullptr;
  TivaSystem::GraphicsViewportI* viewport = nullptr;
  if (!find_device(device, viewport)) return;
  build_transform(t, {0, 0}, {0, 0});

  // Uniforms, and the pictures of the sampler parameters on consecutive
  // units; the first picture sizes the quad.
  program.bind();
  int units = 0;
  Import::ImportableImageI* first = nullptr;
  if (shader_gizmo_) UniformParamsC::apply(*shader_gizmo_, program, t, units, &first, image_style());
  float w = 25.0f, h = 25.0f;
  if (first) {
    w = first->get_width() * 0.5f;
    h = first->get_height() * 0.5f;
  }
  place_quad(w, h);
  const Vector2C size = bounding_box_.max - bounding_box_.min;
  if (size.x > 0.0f && size.y > 0.0f) {
    viewport->set_ortho(bounding_box_, bounding_box_.min.x, bounding_box_.max.x, bounding_box_.max.y,
                        bounding_box_.min.y, -1.0f, 1.0f);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    ParamFloatC* opacity_param = float_param(attributes_gizmo_, ATTR_OPACITY);
    const float opacity = opacity_param ? opacity_param->get_float(t) : 1.0f;
    const std::int32_t blend = int_param(ATTR_BLEND) ? int_param(ATTR_BLEND)->get_int(t) : 0;
    ColorC colour{1, 1, 1, 1};
    if (ParamColorC* p = color_param(ATTR_COLOR)) p->get_value(t, colour);
    if (blend == BLEND_NORMAL) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else if (blend == BLEND_ADD) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
    } else {
      glDisable(GL_BLEND);
    }
    glColor4f(colour.r, colour.g, colour.b, colour.a * opacity);
    const Vector2C tex[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
      glTexCoord2f(tex[i].x, tex[i].y);  // unit 0
      glVertex2f(corners_[i].x, corners_[i].y);
    }
    glEnd();
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
  program.unbind();
  TivaSystem::reset_texture_units(units);
}

}  // namespace ImagePlugin
