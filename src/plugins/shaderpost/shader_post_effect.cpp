/*
 * Implements the ShaderPost effect: its two gizmos, the buffer it reads, the program it draws
 * with, and its stored chunks. initialise and get_render_buffer size the buffer to the viewport
 * through size_buffer, which takes it from the target file's shared buffer importable or from a
 * private one made through the factory. do_frame binds the program, applies the Shader Params
 * uniforms, binds the buffer to tex0 and draws one quad over the layout. A change of parameter 0
 * of Attributes rebuilds Shader Params from the program's uniforms.
 */
#include "plugins/shaderpost/shader_post_effect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "composition/effect_chunks.h"
#include "composition/import/file_handle.h"
#include "composition/param_visit.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/graphics_buffer.h"
#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/graphics_lookup.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/plugin_class/factory.h"
#include "glsl/program_importable.h"
#include "glsl/shader.h"
#include "glsl/uniform_params.h"
#include "glsl/uniform_params_chunk.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/texture_units.h"

namespace ShaderPostPlugin {

using namespace Composition;
using DemoEngine::UniformParamsC;
using FileIO::IO_OK;

namespace {

constexpr std::uint32_t CHUNK_BASE = 0x10;
constexpr std::uint32_t CHUNK_TARGET = 0x60;
constexpr std::uint32_t CHUNK_ATTRIBUTES = 0x30;
constexpr std::uint32_t CHUNK_SHADER_PARAMS = 0x50;
// Set on every Attributes parameter but the Shader file (id 0) while a program supplies the
// uniforms, and cleared when there is none.
constexpr std::uint32_t FLAG_REPLACED_BY_SHADER = 0x1000;
// Sampler that receives the buffer; post_style carries the same name to the Shader Params code.
constexpr const char* INPUT_SAMPLER = "tex0";
constexpr const char* TARGET_SUFFIX = "_target";

// One style, built on first call, goes to rebuild, apply and the chunk alike, so stored and
// rebuilt parameters are treated the same.
const UniformParamsC::StyleS& post_style() {
  static const UniformParamsC::StyleS style{INPUT_SAMPLER, ColorC{0, 0, 0, 0}, false};
  return style;
}

// The target is kept as its file's index; the loader patches the handle in
// once every file is read.
EffectChunkS target_chunk(Import::FileHandleC*& target) {
  const auto save = [&target](FileIO::SaveC& s) {
    s.write_value(target ? target->get_identifier() : std::int32_t{-1});
  };
  const auto load = [&target](FileIO::LoadC& l) {
    std::int32_t index = -1;
    const int result = l.read_value(index);
    // -1 is "no target"; a patch for it would be reported as broken.
    if (result == IO_OK && index >= 0) l.add_file_patch(&target, index);
    return result;
  };
  return {CHUNK_TARGET, save, load};
}

// The stored index may name any file; only a shared buffer holds a target.
Import::RenderBufferImportableI* as_shared_buffer(Edit::DataBlockI* object) {
  auto* importable = static_cast<Import::ImportableI*>(object);
  // The class id is checked before narrowing, so a file of any other class, or null, gives null.
  if (!importable || importable->get_class_id() != PluginClass::CLASS_SHARED_BUFFER_IMPORT) return nullptr;
  return static_cast<Import::RenderBufferImportableI*>(importable);
}

Import::RenderBufferImportableI* shared_buffer_of(Import::FileHandleC* file) {
  return as_shared_buffer(file ? file->get_importable() : nullptr);
}

}  // namespace

ShaderPostEffectC::ShaderPostEffectC() {
  attributes_ = new AutoGizmoC("Attributes", this, GIZMO_ATTRIBUTES);
  // The Shader file is parameter 0 with id 0: shader_param and update_notify find it by that
  // index, and the replaced flag skips it by that id.
  attributes_->add_param(ParamFileC::make(attributes_, {.name = "Shader",
                                                        .id = 0,
                                                        .family = PluginClass::SUPERCLASS_SHADER,
                                                        .cls = PluginClass::CLASS_SHADER_IMPORT,
                                                        .style = STYLE_FILE_LIST}));
  shader_params_ = new AutoGizmoC("Shader Params", this, GIZMO_SHADER_PARAMS);
}

// A snapshot builds no gizmos; restore points it at its source's.
ShaderPostEffectC::ShaderPostEffectC(Edit::EditableI* snapshot_source) : EffectPostProcessI(snapshot_source) {}

ShaderPostEffectC::~ShaderPostEffectC() {
  if (is_snapshot()) return;
  Edit::release(attributes_);
  Edit::release(shader_params_);
  Edit::release(private_buffer_);
}

void ShaderPostEffectC::copy(Edit::EditableI* source) {
  EffectI::copy(source);
  auto* s = static_cast<ShaderPostEffectC*>(source);
  // copy copies gizmo contents into this effect's own gizmos, whereas restore takes over the
  // source's gizmo pointers.
  if (attributes_ && s->attributes_) attributes_->copy(s->attributes_);
  if (shader_params_ && s->shader_params_) shader_params_->copy(s->shader_params_);
}

void ShaderPostEffectC::restore(Edit::EditableI* source) {
  EffectI::restore(source);
  auto* s = static_cast<ShaderPostEffectC*>(source);
  attributes_ = s->attributes_;
  shader_params_ = s->shader_params_;
}

void ShaderPostEffectC::set_name(const std::string& name) {
  // Only a shared buffer importable is renamed; a target of another class keeps its name.
  if (Import::RenderBufferImportableI* buffer = shared_buffer_of(target_file_))
    buffer->set_file_name((name + TARGET_SUFFIX).c_str());
  EffectI::set_name(name);
}

void ShaderPostEffectC::set_target_file(Import::FileHandleC* file) {
  target_file_ = file;
  if (Import::RenderBufferImportableI* buffer = shared_buffer_of(target_file_))
    buffer->set_file_name((get_name() + TARGET_SUFFIX).c_str());
}

GizmoI* ShaderPostEffectC::get_gizmo(int index) {
  if (index == GIZMO_ATTRIBUTES) return attributes_;
  if (index == GIZMO_SHADER_PARAMS) return shader_params_;
  return nullptr;
}

void ShaderPostEffectC::register_references() {
  if (target_file_) target_file_->add_referrer(this);
  EffectI::register_references();
}

ParamFileC* ShaderPostEffectC::shader_param() const {
  return param_cast<ParamFileC>(attributes_ ? attributes_->get_param(0) : nullptr);
}

DemoEngine::CShader* ShaderPostEffectC::resolve_program() {
  ParamFileC* shader = shader_param();
  // Shader parameter, its first file handle, then that file's importable; a null at any step hands
  // null to program_of.
  Import::FileHandleC* file = shader ? shader->get_file_handle(0) : nullptr;
  return DemoEngine::ProgramImportableI::program_of(file ? file->get_importable() : nullptr);
}

bool ShaderPostEffectC::find_viewport(TivaSystem::GraphicsDeviceI*& device,
                                      TivaSystem::GraphicsViewportI*& viewport) const {
  return TivaSystem::find_graphics_device(get_demo_interface(), device, viewport);
}

Import::RenderBufferImportableI* ShaderPostEffectC::buffer_source(bool make) {
  // A target file always wins, even when it is not a shared buffer (then null); the private buffer
  // serves only documents without one.
  if (target_file_) return shared_buffer_of(target_file_);
  TivaSystem::DemoInterfaceC* demo = get_demo_interface();
  PluginClass::FactoryC* factory = demo ? demo->get_factory() : nullptr;
  // Made once, only when asked, only with a factory, and never by a snapshot, whose destructor
  // releases nothing.
  if (!private_buffer_ && make && !is_snapshot() && factory) {
    Edit::DataBlockI* made =
        factory->create_if(PluginClass::CLASS_SHARED_BUFFER_IMPORT, PluginClass::is_importable_family);
    private_buffer_ = as_shared_buffer(made);
    // An object of any other class is released at once, so nothing is kept.
    if (private_buffer_)
      private_buffer_->set_file_name((get_name() + TARGET_SUFFIX).c_str());
    else
      Edit::release(made);
  }
  return private_buffer_;
}

void ShaderPostEffectC::size_buffer(std::int32_t w, std::int32_t h) {
  // Cleared first, so an early return leaves no old buffer for do_frame.
  render_buffer_ = nullptr;
  Import::RenderBufferImportableI* source = buffer_source(true);
  if (!source) return;
  // Negative sizes are made positive: a -640 x 480 viewport gives a 640 x 480 buffer.
  const std::int32_t width = std::abs(w), height = std::abs(h);
  source->set_buffer_size(width, height);
  // The document's importables are initialised by the player; the private
  // one only here, once its size is known, so it is built once.
  if (source == private_buffer_ && !source->get_render_buffer())
    source->initialise(INIT_INITIAL_UPDATE, get_demo_interface());
  render_buffer_ = source->get_render_buffer();
  target_box_ = {{0.0f, 0.0f}, {static_cast<float>(w), static_cast<float>(h)}};
}

void ShaderPostEffectC::initialise(int reason, TivaSystem::DemoInterfaceC* demo) {
  EffectI::initialise(reason, demo);
  GLExt::load_gl_extensions();
  program_ = resolve_program();
  // Without a viewport the buffer stays null, so do_frame draws nothing rather than an old buffer.
  render_buffer_ = nullptr;
  TivaSystem::GraphicsDeviceI* device = nullptr;
  TivaSystem::GraphicsViewportI* viewport = nullptr;
  if (!find_viewport(device, viewport)) return;
  size_buffer(viewport->get_width(), viewport->get_height());
}

TivaSystem::GraphicsBufferI* ShaderPostEffectC::get_render_buffer() {
  TivaSystem::GraphicsDeviceI* device = nullptr;
  TivaSystem::GraphicsViewportI* viewport = nullptr;
  if (!find_viewport(device, viewport)) return nullptr;
  const std::int32_t w = viewport->get_width(), h = viewport->get_height();
  // Reused only while it exists and its recorded size matches; a viewport going from 800 x 600 to
  // 1024 x 768 runs size_buffer again.
  if (render_buffer_ && static_cast<float>(std::abs(w)) == target_box_.width() &&
      static_cast<float>(std::abs(h)) == target_box_.height())
    return render_buffer_;
  size_buffer(w, h);
  return render_buffer_;
}

int ShaderPostEffectC::update_notify(Edit::EditableI* changed) {
  bool rebuilt = false;
  // Only the Attributes gizmo's parameter 0, the Shader file, triggers a rebuild.
  if (changed && changed->get_type_id() == PluginClass::document_type_id(PluginClass::TYPE_PARAMETER) && attributes_) {
    auto* param = static_cast<ParamI*>(changed);
    if (param->get_gizmo() == attributes_ && param == attributes_->get_param(0)) rebuilt = rebuild_shader_params();
  }
  EffectI::update_notify(changed);
  return rebuilt ? 1 : 0;
}

bool ShaderPostEffectC::rebuild_shader_params() {
  if (!shader_params_) return false;
  DemoEngine::CShader* program = resolve_program();
  // Without a GL context the program cannot list its uniforms; keep the
  // parameters instead of dropping them for an empty list.
  if (program && program->get_program() == 0) return false;
  program_ = program;
  if (program) {
    // Flags every Attributes parameter except the Shader file, then returns what the rebuild
    // reports.
    for (int i = 0; i < attributes_->get_param_count(); ++i)
      if (attributes_->get_param(i)->get_id() != 0) attributes_->get_param(i)->add_flags(FLAG_REPLACED_BY_SHADER);
    return UniformParamsC::rebuild(*shader_params_, *program, post_style());
  }
  // No program: Shader Params are emptied, the flags cleared, and true is returned since the list
  // may have changed.
  UniformParamsC::clear(*shader_params_);
  for (int i = 0; i < attributes_->get_param_count(); ++i)
    if (attributes_->get_param(i)->get_id() != 0) attributes_->get_param(i)->clear_flags(FLAG_REPLACED_BY_SHADER);
  return true;
}

void ShaderPostEffectC::do_frame(std::int32_t t) {
  TivaSystem::DemoInterfaceC* demo = get_demo_interface();
  if (!demo) return;
  // Looked up each frame, so a new Shader file is drawn without another initialise.
  program_ = resolve_program();
  if (!program_) return;
  TivaSystem::GraphicsDeviceI* device = nullptr;
  TivaSystem::GraphicsViewportI* viewport = nullptr;
  // The buffer is the one initialise or get_render_buffer last set; do_frame never resizes it.
  if (!demo->get_time_context() || !find_viewport(device, viewport) || !render_buffer_) return;
  const TivaTypes::BBox2C layout = viewport->get_layout();
  if (!(layout.width() != 0.0f) || !(layout.height() != 0.0f)) return;

  DemoEngine::CShader& program = *program_;
  program.bind();
  // units goes to apply and then to the tex0 binding so both share one count of texture units,
  // which reset_texture_units gets at the end.
  int units = 0;
  if (shader_params_) UniformParamsC::apply(*shader_params_, program, t, units, nullptr, post_style());
  program.bind_buffer_texture(INPUT_SAMPLER, units, render_buffer_, false);
  // One buffer pixel per screen pixel: filtering could only blur it.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  viewport->set_ortho(layout, layout.min.x, layout.max.x, layout.max.y, layout.min.y, -1.0f, 1.0f);
  // Each layout corner gets the matching corner of the buffer's texture rectangle.
  const TivaTypes::BBox2C r = render_buffer_->get_tex_rect();
  // Depth test off and depth writes masked while the quad is drawn, so it covers whatever was
  // drawn before.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(r.min.x, r.min.y);
  glVertex2f(layout.min.x, layout.min.y);
  glTexCoord2f(r.max.x, r.min.y);
  glVertex2f(layout.max.x, layout.min.y);
  glTexCoord2f(r.max.x, r.max.y);
  glVertex2f(layout.max.x, layout.max.y);
  glTexCoord2f(r.min.x, r.max.y);
  glVertex2f(layout.min.x, layout.max.y);
  glEnd();
  glDepthMask(GL_TRUE);

  program.unbind();
  TivaSystem::reset_texture_units(units);
}

int ShaderPostEffectC::save(FileIO::SaveC* save) {
  // save and load build the same chunk list from the same members, so each chunk is read back into
  // the field it was written from.
  return save_effect_chunks(*this, save, CHUNK_BASE, 1,
                            {target_chunk(target_file_), gizmo_chunk(CHUNK_ATTRIBUTES, attributes_),
                             DemoEngine::uniform_params_chunk(CHUNK_SHADER_PARAMS, shader_params_, post_style())});
}

int ShaderPostEffectC::load(FileIO::LoadC* load) {
  // target_file_ is filled only later, through the file patch added by target_chunk once every
  // file is read.
  return load_effect_chunks(*this, load, CHUNK_BASE, 1,
                            {target_chunk(target_file_), gizmo_chunk(CHUNK_ATTRIBUTES, attributes_),
                             DemoEngine::uniform_params_chunk(CHUNK_SHADER_PARAMS, shader_params_, post_style())});
}

}  // namespace ShaderPostPlugin
