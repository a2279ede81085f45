#pragma once
// Effects that draw for the frame-loop and render tests, registered under
// test-only class ids.
//
// GLQuadEffectC fills a fixed layout rectangle with one colour through the
// current viewport's orthographic projection over the layout. GLPostEffectC
// is a post-process effect with a render buffer of a given size; it draws
// its buffer's picture over its rectangle. Both append "name@time" to a
// shared log so tests can check order and local times.
#include <cstdint>
#include <string>
#include <vector>

#include "composition/controller.h"
#include "composition/effect.h"
#include "foundation/plugin_class/class_desc.h"
#include "foundation/plugin_class/factory.h"

namespace TivaSystem {
class GraphicsBufferI;
class GraphicsDeviceI;
}  // namespace TivaSystem

namespace GLTestEffects {

inline const PluginClass::ClassIdC GL_QUAD_EFFECT_ID{0x7E570000, 0x00000101};
inline const PluginClass::ClassIdC GL_POST_EFFECT_ID{0x7E570000, 0x00000102};

// Everything drawn since the last clear, in drawing order.
std::vector<std::string>& draw_log();

class GLQuadEffectC : public Composition::EffectI {
public:
  GLQuadEffectC() = default;
  Edit::DataBlockI* create() override { return new GLQuadEffectC; }
  // Tests never take snapshots of these effects.
  Edit::EditableI* create_snapshot_of(Edit::EditableI*) override { return nullptr; }
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;
  int get_gizmo_count() override { return 0; }
  Composition::GizmoI* get_gizmo(int) override { return nullptr; }
  PluginClass::ClassIdC get_class_id() const override { return GL_QUAD_EFFECT_ID; }
  const char* get_class_name() const override { return "GL Quad"; }
  void set_default_file(std::int32_t, Import::FileHandleC*) override {}
  Composition::ParamI* get_default_param(int) override { return nullptr; }
  bool hit_test(const TivaTypes::Vector2C&) override { return false; }
  void do_frame(std::int32_t t) override;
  TivaTypes::BBox2C get_bounding_box() override { return rect_; }
  const TivaTypes::Matrix2C* get_transform() override { return &transform_; }

  void set_rect(const TivaTypes::BBox2C& rect) { rect_ = rect; }
  void set_color(const Composition::ColorC& color) { color_ = color; }
  // Active over [from, to) in the layer's time.
  void set_active(std::int32_t from, std::int32_t to);

protected:
  TivaSystem::GraphicsDeviceI* device() const;
  void draw_rect(bool textured) const;

  TivaTypes::BBox2C rect_;
  Composition::ColorC color_;
  TivaTypes::Matrix2C transform_;
};

class GLPostEffectC : public Composition::EffectPostProcessI {
public:
  GLPostEffectC() = default;
  ~GLPostEffectC() override;
  Edit::DataBlockI* create() override { return new GLPostEffectC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI*) override { return nullptr; }
  int save(FileIO::SaveC*) override { return 0; }
  int load(FileIO::LoadC*) override { return 0; }
  int get_gizmo_count() override { return 0; }
  Composition::GizmoI* get_gizmo(int) override { return nullptr; }
  PluginClass::ClassIdC get_class_id() const override { return GL_POST_EFFECT_ID; }
  const char* get_class_name() const override { return "GL Post"; }
  void set_default_file(std::int32_t, Import::FileHandleC*) override {}
  Composition::ParamI* get_default_param(int) override { return nullptr; }
  bool hit_test(const TivaTypes::Vector2C&) override { return false; }
  // Reason 1 makes the buffer (when a size was set), 2 drops it.
  void initialise(int reason, TivaSystem::DemoInterfaceC* demo) override;
  void do_frame(std::int32_t t) override;
  TivaTypes::BBox2C get_bounding_box() override { return rect_; }
  const TivaTypes::Matrix2C* get_transform() override { return &transform_; }
  TivaSystem::GraphicsBufferI* get_render_buffer() override { return buffer_; }

  void set_rect(const TivaTypes::BBox2C& rect) { rect_ = rect; }
  void set_buffer_size(std::int32_t width, std::int32_t height) {
    buffer_width_ = width;
    buffer_height_ = height;
  }
  void set_active(std::int32_t from, std::int32_t to);
  // The buffer's pixels as RGBA, bottom row first.
  std::vector<std::uint8_t> read_buffer() const;

private:
  TivaTypes::BBox2C rect_;
  TivaTypes::Matrix2C transform_;
  TivaSystem::GraphicsBufferI* buffer_ = nullptr;
  std::int32_t buffer_width_ = 0;
  std::int32_t buffer_height_ = 0;
};

void register_gl_test_effects(PluginClass::FactoryC& factory);

}  // namespace GLTestEffects
