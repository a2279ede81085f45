#pragma once
// The OpenGL graphics device driver.
//
// Owns one device window (or a hidden window with an off-screen surface)
// with its own GL context, all contexts sharing objects through the
// process-wide main context. It lays the composition's layout rectangle out
// in the window without stretching it, clears and presents frames, routes
// drawing into render buffers and hands out its viewport and GUI drawing
// object. It draws nothing itself.
//
// Construction touches no GL and needs no window system: the document loader
// creates devices before anything is on screen. init() does the GL work.
// Everything after init() runs on that thread. The viewport and GUI drawing
// object are owned by the device; render buffers it creates are owned by
// the caller. The facets are split over several sources: this header's core
// (state, layout, clearing, targets) in opengl_device.cpp, the window and
// display modes in opengl_device_window.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "composition/tiva_system/graphics_device.h"
#include "foundation/tiva_types/math_types.h"
#include "platform/video/window_event.h"

namespace Platform {
class DeviceWindowC;
}

namespace TivaSystem {

class OpenGLViewportC;
class OpenGLGUIDrawInterfaceC;

class OpenGLDeviceC : public GraphicsDeviceI {
public:
  OpenGLDeviceC();
  ~OpenGLDeviceC() override;

  Edit::DataBlockI* create() override { return new OpenGLDeviceC; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_GRAPHICSDEVICE; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_OPENGL_DEVICE; }
  const char* get_class_name() override { return "OpenGL Device Driver"; }
  bool is_driver() override { return true; }
  // Viewport family: the current render target's viewport, else the
  // device's. GUI family: the GUI drawing object. Anything else: null.
  DeviceInterfaceI* query_interface(const PluginClass::SuperClassIdC& family) override;
  // The stored form holds nothing beyond the class id.
  std::uint32_t save(FileIO::SaveC*) override { return 0; }
  std::uint32_t load(FileIO::LoadC*) override { return 0; }

  // Modes: DEVICE_MODE_WINDOWED, DEVICE_MODE_FULLSCREEN, DEVICE_MODE_OFFSCREEN
  // (a hidden window drawing into a width x height framebuffer object, for
  // rendering to files; needs framebuffer objects). The child modes have no
  // host window here and make a hidden window of the given size (mode 4: 1x1).
  // Full screen takes the listed display mode of the requested size (or the
  // smallest that fits: see Platform::find_fullscreen_mode) and lays the
  // layout out over the whole screen the window then covers, letterboxed;
  // a mode switch the display does not carry out is a failure.
  // Failures show a message box captioned "Error!" and return false, leaving
  // no window. Instance, parent and child id are not used by this window
  // system; feedback is accepted and never called.
  bool init(InstanceHandle instance, WindowHandle parent, std::int32_t child_id, std::int32_t mode, std::int32_t width,
            std::int32_t height, std::int32_t bits_per_pixel, DeviceFeedbackC* feedback) override;
  // True when a window was destroyed.
  bool close() override;
  void flush() override;
  void activate() override;
  // The platform window object (opaque), null before init.
  WindowHandle get_window() override;
  // Shows the information text in a message box; true when it could be
  // built (a context exists).
  bool configure() override;
  bool set_fullscreen(std::int32_t width, std::int32_t height, std::int32_t bits_per_pixel) override;
  bool set_windowed() override;
  void clear_device(std::uint32_t flags, float r, float g, float b, float a, float depth,
                    std::int32_t stencil) override;
  bool begin_draw() override;
  void end_draw() override;
  // Saves all attributes and both matrices on the graphics library's
  // stacks. Nested scenes may push deeper than those stacks reach (16
  // attribute entries on most implementations): pushes beyond them are
  // counted but not made, and their pops are skipped likewise, so the
  // deepest levels share their parent's saved state instead of
  // unbalancing every level above with a stack error.
  void push_state() override;
  void pop_state() override;
  void set_size(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  GraphicsBufferI* create_graphics_buffer() override;
  void notify_layout_size(std::int32_t, std::int32_t) override {}
  GraphicsBufferI* get_main_buffer(std::int32_t) override { return nullptr; }
  void discard_graphics_buffer(GraphicsBufferI*) override {}
  GraphicsBufferI* set_render_target(GraphicsBufferI* buffer) override;
  GraphicsBufferI* get_render_target() override { return render_target_; }
  // This window system has no separate device context: the window object.
  DcHandle get_dc() override { return get_window(); }
  ContextHandle get_main_context() override;

  // Set by the owner before init; when non-zero, close() leaves a changed
  // display mode in place.
  void set_device_mode_byte(std::uint8_t value) { device_mode_byte_ = value; }
  std::uint8_t get_device_mode_byte() const { return device_mode_byte_; }
  std::int32_t get_mode() const { return mode_; }
  // The refresh rate (Hz) full-screen modes are chosen with, set before
  // init; 0 (the default) takes the display's first mode of the size.
  void set_fullscreen_refresh_rate(std::int32_t hz) { fullscreen_refresh_rate_ = hz; }
  bool display_changed() const;
  // The platform window's id in events, 0 without a window.
  std::uint32_t get_window_id() const;

  // Binds the framebuffer that "the window" means for this device: 0, or the
  // off-screen surface's framebuffer object. Render buffers call it when
  // they are done with their own.
  void bind_default_framebuffer();
  // Reads the window's (or off-screen surface's) current contents as RGBA,
  // bottom row first, at the size given to init / set_size. Call after
  // end_draw and before flush for a windowed device (flush may swap the
  // buffers away); off-screen devices can be read at any time. False
  // without a window.
  bool read_pixels(std::vector<std::uint8_t>& rgba, std::int32_t& width, std::int32_t& height);
  // The size read_pixels reads; false without a window.
  bool get_read_size(std::int32_t& width, std::int32_t& height) const;
  // What read_pixels does, into width x height x 4 bytes at `destination`:
  // caller memory, or, while a pixel pack buffer is bound, an offset into
  // that buffer (the read then completes in the driver's own time).
  bool read_pixels_to(void* destination, std::int32_t width, std::int32_t height);

  // Takes one event from the platform queue on behalf of the device: a
  // resize of its window re-lays the layout out (except in mode 1); returns
  // true when the event is a quit request for this window or the program.
  bool handle_event(const Platform::WindowEventS& event);

  // Vertical synchronisation of the current context (0 off, 1 on); false
  // where the driver offers no control. Writes the diagnostics the player's
  // logs have always shown.
  static bool set_swap_interval(int interval);

  // The information text of configure(): vendor, renderer, version, limits
  // and extensions, lines separated by "\r\n". Needs a current context;
  // empty without one.
  static std::string build_information_text();

private:
  bool create_window(std::int32_t mode, std::int32_t width, std::int32_t height, std::int32_t bits_per_pixel);
  bool create_offscreen_surface(std::int32_t width, std::int32_t height);
  void release_offscreen_surface();
  void destroy_window();

  std::uint8_t device_mode_byte_ = 0;
  std::unique_ptr<Platform::DeviceWindowC> window_;
  std::int32_t saved_mode_ = 0;
  TivaTypes::BBox2C saved_viewport_;
  std::int32_t mode_ = 0;
  std::int32_t fullscreen_refresh_rate_ = 0;
  OpenGLViewportC* viewport_;
  OpenGLGUIDrawInterfaceC* gui_;
  GraphicsBufferI* render_target_ = nullptr;
  // Off-screen surface (mode 5).
  std::uint32_t offscreen_framebuffer_ = 0;
  std::uint32_t offscreen_color_ = 0;
  std::uint32_t offscreen_depth_ = 0;
  std::int32_t offscreen_width_ = 0;
  std::int32_t offscreen_height_ = 0;
  // Pushes made so far, and how many the stacks hold (queried at the first
  // push; -1 before).
  int state_depth_ = 0;
  int state_room_ = -1;
};

}  // namespace TivaSystem
