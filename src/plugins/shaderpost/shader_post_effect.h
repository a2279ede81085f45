#pragma once
// The shader post-process effect ("ShaderPost"): everything below it in its
// layer is first drawn into its render buffer by the frame walk; the effect
// then draws one quad over the whole layout, textured with that buffer
// (sampler "tex0"), through the GLSL program of its "Attributes/Shader"
// file. The program's other float, vec2, vec3, vec4 and sampler2D uniforms
// are the parameters of its "Shader Params" gizmo, so they animate, follow
// the audio bands and are stored like any parameter.
//
// The buffer belongs to a shared buffer importable in the document's file
// list (the target file, named after the effect with "_target"), so other
// effects can show it as a picture. A document without a target file gets
// a buffer the effect keeps to itself, unseen by other effects; it is not
// stored.
//
// The buffer always has the current viewport's pixel size: get_render_buffer
// resizes it when the viewport changed. Drawing needs the OpenGL device's
// context current.
//
// Ownership: the effect owns its two gizmos (a snapshot shares its
// source's) and its private buffer importable when it made one; the target
// file, the program and the devices are not owned.
#include <cstdint>

#include "composition/effect.h"
#include "composition/gizmo.h"
#include "foundation/tiva_types/math_types.h"

namespace DemoEngine {
class CShader;
}
namespace Composition {
class ParamFileC;
}
namespace Import {
class RenderBufferImportableI;
}
namespace TivaSystem {
class GraphicsDeviceI;
class GraphicsViewportI;
}  // namespace TivaSystem

namespace ShaderPostPlugin {

class ShaderPostEffectC : public Composition::EffectPostProcessI {
public:
  enum GizmoE { GIZMO_ATTRIBUTES = 0, GIZMO_SHADER_PARAMS = 1 };

  ShaderPostEffectC();
  explicit ShaderPostEffectC(Edit::EditableI* snapshot_source);
  ~ShaderPostEffectC() override;

  Edit::DataBlockI* create() override { return new ShaderPostEffectC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ShaderPostEffectC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  // A change of "Attributes/Shader" rebuilds "Shader Params" from the new
  // program (never a parameter for "tex0"); answers 1 when that changed
  // anything. Every change also travels on to the layer and the listeners.
  int update_notify(Edit::EditableI* changed) override;
  // Chunks 0x10 (base), 0x60 (target file index, -1 for none), 0x30
  // (Attributes), 0x50 (Shader Params, raw layout).
  int save(FileIO::SaveC* save) override;
  // Stored Shader Params records of unknown types, and one named "tex0",
  // are skipped. Returns IO_END on normal completion.
  int load(FileIO::LoadC* load) override;

  // Renames the target file's importable too ("NAME_target").
  void set_name(const std::string& name) override;
  int get_gizmo_count() override { return 2; }
  Composition::GizmoI* get_gizmo(int index) override;
  PluginClass::ClassIdC get_class_id() const override { return PluginClass::CLASS_SHADERPOST_EFFECT; }
  const char* get_class_name() const override { return "ShaderPost"; }
  void set_default_file(std::int32_t, Import::FileHandleC*) override {}
  Composition::ParamI* get_default_param(int) override { return nullptr; }
  bool hit_test(const TivaTypes::Vector2C&) override { return false; }
  void register_references() override;
  // Finds the program and sizes the buffer to the current viewport.
  void initialise(int reason, TivaSystem::DemoInterfaceC* demo) override;
  // Draws the buffer over the layout through the program; nothing without
  // a program, device, viewport or buffer.
  void do_frame(std::int32_t t) override;
  TivaTypes::BBox2C get_bounding_box() override { return bounding_box_; }
  const TivaTypes::Matrix2C* get_transform() override { return &transform_; }
  // The buffer, resized first when the viewport's pixel size changed; null
  // without device, viewport or buffer.
  TivaSystem::GraphicsBufferI* get_render_buffer() override;

  // The target file (may be null). Setting one renames its importable.
  Import::FileHandleC* get_target_file() const { return target_file_; }
  void set_target_file(Import::FileHandleC* file);
  DemoEngine::CShader* resolve_program();
  Composition::AutoGizmoC* attributes_gizmo() const { return attributes_; }
  Composition::AutoGizmoC* shader_params_gizmo() const { return shader_params_; }

private:
  bool find_viewport(TivaSystem::GraphicsDeviceI*& device, TivaSystem::GraphicsViewportI*& viewport) const;
  // The shared buffer importable that holds the buffer: the target file's,
  // or the private one (made on demand through the demo interface's
  // factory when there is no target file).
  Import::RenderBufferImportableI* buffer_source(bool make);
  // Sizes the buffer to (|w|, |h|) and takes its render buffer.
  void size_buffer(std::int32_t w, std::int32_t h);
  Composition::ParamFileC* shader_param() const;
  bool rebuild_shader_params();

  Composition::AutoGizmoC* attributes_ = nullptr;
  Composition::AutoGizmoC* shader_params_ = nullptr;
  TivaTypes::Matrix2C transform_;
  TivaTypes::BBox2C bounding_box_;
  TivaTypes::BBox2C target_box_;
  DemoEngine::CShader* program_ = nullptr;
  TivaSystem::GraphicsBufferI* render_buffer_ = nullptr;
  Import::FileHandleC* target_file_ = nullptr;
  Import::RenderBufferImportableI* private_buffer_ = nullptr;
};

}  // namespace ShaderPostPlugin
