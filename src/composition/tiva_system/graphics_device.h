#pragma once
// The graphics device driver: owns a window (or off-screen surface) with its
// rendering context, lays the composition's layout out in it, clears and
// presents frames and routes drawing into render buffers.
//
// Created by the document loader by class id (no GL is touched then); init()
// makes the window and context. Everything afterwards runs on the thread
// that called init(). The device context that holds the device owns it.
//
// Handles (window, device context, rendering context, instance) are opaque
// pointers whose meaning belongs to the driver's window system.
#include <cstdint>

#include "composition/tiva_system/device_interface.h"

namespace TivaSystem {

class DeviceFeedbackC;
class GraphicsBufferI;

using WindowHandle = void*;
using DcHandle = void*;
using ContextHandle = void*;
using InstanceHandle = void*;

// Modes of GraphicsDeviceI::init.
enum DeviceModeE : std::int32_t {
  DEVICE_MODE_CHILD = 1,
  DEVICE_MODE_WINDOWED = 2,
  DEVICE_MODE_FULLSCREEN = 3,
  DEVICE_MODE_CHILD_EMPTY = 4,
  // No window on screen: a hidden surface at the requested size, for
  // rendering to files. Not a mode of the document's devices.
  DEVICE_MODE_OFFSCREEN = 5,
};

// Flags of GraphicsDeviceI::clear_device; other bits are ignored.
enum ClearFlagsE : std::uint32_t { CLEAR_COLOR = 0x01, CLEAR_DEPTH = 0x02, CLEAR_STENCIL = 0x04 };

class GraphicsDeviceI : public DeviceInterfaceI {
public:
  // Creates the window and its context (left current) and lays the layout
  // out at width x height. bits_per_pixel 0: the desktop's depth. The feedback
  // object is not owned. False, with a message box, on failure.
  virtual bool init(InstanceHandle instance, WindowHandle parent, std::int32_t child_id, std::int32_t mode,
                    std::int32_t width, std::int32_t height, std::int32_t bits_per_pixel,
                    DeviceFeedbackC* feedback) = 0;
  virtual bool close() = 0;
  // Presents the frame, or finishes the pass of the current render target.
  virtual void flush() = 0;
  // Makes the device's context current and re-applies its viewport.
  virtual void activate() = 0;
  virtual WindowHandle get_window() = 0;
  // Shows the driver's information text; true when the user accepted.
  virtual bool configure() = 0;
  virtual bool set_fullscreen(std::int32_t width, std::int32_t height, std::int32_t bits_per_pixel) = 0;
  virtual bool set_windowed() = 0;
  // Clears the whole target (ignoring the scissor box) per ClearFlagsE.
  virtual void clear_device(std::uint32_t flags, float r, float g, float b, float a, float depth,
                            std::int32_t stencil) = 0;
  virtual bool begin_draw() = 0;
  virtual void end_draw() = 0;
  // Saves / restores all GL attribute state and both matrices around a
  // frame's effects.
  virtual void push_state() = 0;
  virtual void pop_state() = 0;
  // Lays the layout out in a client area of width x height pixels: the layout
  // keeps its proportions, centred, with extra room on two sides.
  virtual void set_size(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) = 0;
  // A new, uninitialised buffer (state word 1) bound to this device; owned
  // by the caller.
  virtual GraphicsBufferI* create_graphics_buffer() = 0;
  virtual void notify_layout_size(std::int32_t width, std::int32_t height) = 0;
  virtual GraphicsBufferI* get_main_buffer(std::int32_t index) = 0;
  virtual void discard_graphics_buffer(GraphicsBufferI* buffer) = 0;
  // Null: back to the window (returns null). Otherwise binds the buffer as
  // target and returns the previous target.
  virtual GraphicsBufferI* set_render_target(GraphicsBufferI* buffer) = 0;
  virtual GraphicsBufferI* get_render_target() = 0;
  virtual DcHandle get_dc() = 0;
  virtual ContextHandle get_main_context() = 0;
};

}  // namespace TivaSystem
