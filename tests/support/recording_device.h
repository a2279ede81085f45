#pragma once
// A graphics device that draws nothing and writes down what it is asked to
// do, so the frame walk, post-process routing, viewport handling and
// parameter evaluation can be tested without an OpenGL context. Pixel tests
// stay GL tests; these check order and arguments.
//
// Every call of interest appends one line to the shared log:
//   "clear 15 0.1 0.2 0.3 0"       clear_device (flags, colour; depth and
//                                    stencil left out)
//   "begin_draw" "end_draw" "push" "pop" "flush" "activate"
//   "target B1" / "target screen"   set_render_target
//   "layout 0 0 640 480"            viewport set_layout (min x, min y,
//   "visible 0 0 640 480"           max x, max y) and set_viewport
//   "aspect 1"                      set_pixel_aspect
//   "gui fill 0.1 0.2 0.3"          GUI fill_layout (begin/end as "gui begin"
//                                    / "gui end")
//   "frame NAME@T"                  a RecordedEffectC's do_frame at local T
// Buffers are named B1, B2, ... in creation order; each has a viewport of
// its own pixel size whose calls are logged the same way with the buffer's
// name in front ("B1 layout ...").
//
// Ownership: the device owns its viewport and GUI interface; buffers belong
// to whoever asked for them, as with the real device.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "composition/effect.h"
#include "composition/tiva_system/graphics_buffer.h"
#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "composition/tiva_system/gui_draw_interface.h"
#include "foundation/plugin_class/class_desc.h"
#include "foundation/plugin_class/factory.h"

namespace TestSupport {

inline const PluginClass::ClassIdC RECORDING_DEVICE_ID{0x7E570000, 0x00000201};
inline const PluginClass::ClassIdC RECORDED_EFFECT_ID{0x7E570000, 0x00000202};
inline const PluginClass::ClassIdC RECORDED_POST_EFFECT_ID{0x7E570000, 0x00000203};

using LogT = std::vector<std::string>;

// A viewport that keeps its boxes and logs changes; `prefix` names its
// owner in the log ("" for the device, "B1 " for a buffer).
class RecordingViewportC : public TivaSystem::GraphicsViewportI {
public:
  RecordingViewportC(LogT& log, std::string prefix, std::int32_t width, std::int32_t height);

  Edit::DataBlockI* create() override { return nullptr; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_GRAPHICSVIEWPORT; }
  PluginClass::ClassIdC get_class_id() override { return RECORDING_DEVICE_ID; }
  const char* get_class_name() override { return "Recording Viewport"; }
  std::uint32_t save(FileIO::SaveC*) override { return 0; }
  std::uint32_t load(FileIO::LoadC*) override { return 0; }

  void set_perspective(const TivaTypes::BBox2C& box, float fov, float aspect, float znear, float zfar) override;
  void set_ortho(const TivaTypes::BBox2C& box, float left, float right, float top, float bottom, float znear,
                 float zfar) override;
  void set_ortho_pixel(const TivaTypes::BBox2C& box, float znear, float zfar) override;
  TivaTypes::Vector2C client_to_layout(const TivaTypes::Vector2C& point) override { return point; }
  TivaTypes::Vector2C layout_to_client(const TivaTypes::Vector2C& point) override { return point; }
  TivaTypes::Vector2C delta_client_to_layout(const TivaTypes::Vector2C& size) override { return size; }
  TivaTypes::Vector2C delta_layout_to_client(const TivaTypes::Vector2C& size) override { return size; }
  const TivaTypes::BBox2C& get_viewport() override { return visible_; }
  const TivaTypes::BBox2C& get_layout() override { return layout_; }
  std::int32_t get_width() override { return width_; }
  std::int32_t get_height() override { return height_; }
  float get_pixel_aspect() override { return aspect_; }
  void set_pixel_aspect(float aspect) override;
  void set_dimension(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void set_viewport(const TivaTypes::BBox2C& box) override;
  void set_layout(const TivaTypes::BBox2C& box) override;
  void apply() override {}

private:
  LogT& log_;
  std::string prefix_;
  TivaTypes::BBox2C layout_;
  TivaTypes::BBox2C visible_;
  std::int32_t width_;
  std::int32_t height_;
  float aspect_ = 1.0f;
};

class RecordingDeviceC;

class RecordingBufferC : public TivaSystem::GraphicsBufferI {
public:
  RecordingBufferC(RecordingDeviceC& device, std::string name);

  Edit::DataBlockI* create() override { return nullptr; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_GRAPHICSBUFFER; }
  PluginClass::ClassIdC get_class_id() override { return RECORDING_DEVICE_ID; }
  const char* get_class_name() override { return "Recording Buffer"; }
  std::uint32_t save(FileIO::SaveC*) override { return 0; }
  std::uint32_t load(FileIO::LoadC*) override { return 0; }
  DeviceInterfaceI* query_interface(const PluginClass::SuperClassIdC& family) override;

  void set_device(TivaSystem::GraphicsDeviceI*) override {}
  // Sizes the buffer and its viewport; refused (state stays 1) for a size
  // below 1 or when the device says buffers fail.
  bool init(std::int32_t flags, std::int32_t width, std::int32_t height) override;
  std::int32_t get_init_flags() override { return flags_; }
  void begin_draw() override {}
  void end_draw() override {}
  void flush() override {}
  const TivaTypes::BBox2C& get_tex_rect() override { return tex_rect_; }
  void bind_texture(TivaSystem::GraphicsDeviceI* device, int unit, std::uint32_t flags) override;
  void bind_target() override {}

  const std::string& name() const { return name_; }

private:
  RecordingDeviceC& device_;
  std::string name_;
  std::int32_t flags_ = 0;
  TivaTypes::BBox2C tex_rect_{{0, 0}, {1, 1}};
  std::unique_ptr<RecordingViewportC> viewport_;
};

class RecordingGuiC : public TivaSystem::GUIDrawInterfaceI {
public:
  explicit RecordingGuiC(LogT& log) : log_(log) {}
  Edit::DataBlockI* create() override { return nullptr; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_GUIDRAWINTERFACE; }
  PluginClass::ClassIdC get_class_id() override { return RECORDING_DEVICE_ID; }
  const char* get_class_name() override { return "Recording GUI"; }
  std::uint32_t save(FileIO::SaveC*) override { return 0; }
  std::uint32_t load(FileIO::LoadC*) override { return 0; }

  void fill_layout(float r, float g, float b) override;
  void begin_gui() override { log_.push_back("gui begin"); }
  void end_gui() override { log_.push_back("gui end"); }
  void* set_font(void* font) override { return font; }
  void draw_text(const TivaTypes::Vector2C&, const char*) override {}
  void set_color(float, float, float, float) override {}
  void set_point_size(float) override {}
  void draw_line(const TivaTypes::Vector2C&, const TivaTypes::Vector2C&) override {}
  void draw_point(const TivaTypes::Vector2C&) override {}
  void draw_grid(float, float, float) override {}
  void draw_selection(const TivaTypes::Vector2C&, const TivaTypes::Vector2C&) override {}
  void draw_rect(const TivaTypes::Vector2C&, const TivaTypes::Vector2C&) override {}
  void draw_marker(const TivaTypes::Vector2C&, float) override {}

private:
  LogT& log_;
};

// The device. Its window is width x height pixels with the layout filling
// it; set_layout on its viewport changes what effects see.
class RecordingDeviceC : public TivaSystem::GraphicsDeviceI {
public:
  explicit RecordingDeviceC(std::int32_t width = 640, std::int32_t height = 480);
  ~RecordingDeviceC() override;

  LogT& log() { return log_; }
  RecordingViewportC& viewport() { return *viewport_; }
  // When false, buffers refuse init (a driver without render targets).
  void set_buffers_work(bool work) { buffers_work_ = work; }
  bool buffers_work() const { return buffers_work_; }
  // When false, begin_draw refuses (a window that cannot draw now).
  void set_begin_draw_result(bool result) { begin_draw_result_ = result; }
  // Names the next buffer ("B1", "B2", ...).
  std::string next_buffer_name() { return "B" + std::to_string(++buffers_made_); }

  Edit::DataBlockI* create() override { return new RecordingDeviceC; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_GRAPHICSDEVICE; }
  PluginClass::ClassIdC get_class_id() override { return RECORDING_DEVICE_ID; }
  const char* get_class_name() override { return "Recording Device"; }
  bool is_driver() override { return true; }
  std::uint32_t save(FileIO::SaveC*) override { return 0; }
  std::uint32_t load(FileIO::LoadC*) override { return 0; }
  DeviceInterfaceI* query_interface(const PluginClass::SuperClassIdC& family) override;

  bool init(TivaSystem::InstanceHandle, TivaSystem::WindowHandle, std::int32_t, std::int32_t, std::int32_t,
            std::int32_t, std::int32_t, TivaSystem::DeviceFeedbackC*) override {
    return true;
  }
  bool close() override { return true; }
  void flush() override { log_.push_back("flush"); }
  void activate() override { log_.push_back("activate"); }
  TivaSystem::WindowHandle get_window() override { return nullptr; }
  bool configure() override { return true; }
  bool set_fullscreen(std::int32_t, std::int32_t, std::int32_t) override { return false; }
  bool set_windowed() override { return true; }
  void clear_device(std::uint32_t flags, float r, float g, float b, float a, float depth,
                    std::int32_t stencil) override;
  bool begin_draw() override;
  void end_draw() override { log_.push_back("end_draw"); }
  void push_state() override { log_.push_back("push"); }
  void pop_state() override { log_.push_back("pop"); }
  void set_size(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  TivaSystem::GraphicsBufferI* create_graphics_buffer() override;
  void notify_layout_size(std::int32_t, std::int32_t) override {}
  TivaSystem::GraphicsBufferI* get_main_buffer(std::int32_t) override { return nullptr; }
  void discard_graphics_buffer(TivaSystem::GraphicsBufferI*) override {}
  TivaSystem::GraphicsBufferI* set_render_target(TivaSystem::GraphicsBufferI* buffer) override;
  TivaSystem::GraphicsBufferI* get_render_target() override { return target_; }
  TivaSystem::DcHandle get_dc() override { return nullptr; }
  TivaSystem::ContextHandle get_main_context() override { return nullptr; }

private:
  LogT log_;
  std::unique_ptr<RecordingViewportC> viewport_;
  std::unique_ptr<RecordingGuiC> gui_;
  TivaSystem::GraphicsBufferI* target_ = nullptr;
  bool buffers_work_ = true;
  bool begin_draw_result_ = true;
  int buffers_made_ = 0;
};

// An effect that logs "frame NAME@T" on the device of its demo interface
// (found by family), or does nothing without one.
class RecordedEffectC : public Composition::EffectI {
public:
  RecordedEffectC() = default;
  Edit::DataBlockI* create() override { return new RecordedEffectC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI*) override { return nullptr; }
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;
  int get_gizmo_count() override { return 0; }
  Composition::GizmoI* get_gizmo(int) override { return nullptr; }
  PluginClass::ClassIdC get_class_id() const override { return RECORDED_EFFECT_ID; }
  const char* get_class_name() const override { return "Recorded Effect"; }
  void set_default_file(std::int32_t, Import::FileHandleC*) override {}
  Composition::ParamI* get_default_param(int) override { return nullptr; }
  bool hit_test(const TivaTypes::Vector2C&) override { return false; }
  void do_frame(std::int32_t t) override;
  TivaTypes::BBox2C get_bounding_box() override { return {}; }
  const TivaTypes::Matrix2C* get_transform() override { return &transform_; }

  // Active over [from, to) of the layer's time, starting at `from`.
  void set_active(std::int32_t from, std::int32_t to);

protected:
  RecordingDeviceC* device() const;

private:
  TivaTypes::Matrix2C transform_;
};

// A post-process effect whose buffer comes from the device at initialise
// (reason 1) and goes at reason 2; its do_frame logs like RecordedEffectC.
class RecordedPostEffectC : public Composition::EffectPostProcessI {
public:
  RecordedPostEffectC() = default;
  ~RecordedPostEffectC() override;
  Edit::DataBlockI* create() override { return new RecordedPostEffectC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI*) override { return nullptr; }
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;
  int get_gizmo_count() override { return 0; }
  Composition::GizmoI* get_gizmo(int) override { return nullptr; }
  PluginClass::ClassIdC get_class_id() const override { return RECORDED_POST_EFFECT_ID; }
  const char* get_class_name() const override { return "Recorded Post"; }
  void set_default_file(std::int32_t, Import::FileHandleC*) override {}
  Composition::ParamI* get_default_param(int) override { return nullptr; }
  bool hit_test(const TivaTypes::Vector2C&) override { return false; }
  void initialise(int reason, TivaSystem::DemoInterfaceC* demo) override;
  void do_frame(std::int32_t t) override;
  TivaTypes::BBox2C get_bounding_box() override { return {}; }
  const TivaTypes::Matrix2C* get_transform() override { return &transform_; }
  TivaSystem::GraphicsBufferI* get_render_buffer() override { return buffer_; }

  void set_active(std::int32_t from, std::int32_t to);
  // The buffer's pixel size made at initialise; 0 x 0 makes none.
  void set_buffer_size(std::int32_t width, std::int32_t height) {
    buffer_width_ = width;
    buffer_height_ = height;
  }

private:
  RecordingDeviceC* device() const;

  TivaTypes::Matrix2C transform_;
  TivaSystem::GraphicsBufferI* buffer_ = nullptr;
  std::int32_t buffer_width_ = 320;
  std::int32_t buffer_height_ = 240;
};

// The device and both effects under their test class ids.
void register_recording_classes(PluginClass::FactoryC& factory);

}  // namespace TestSupport
