#pragma once
// An off-screen render target whose colour can afterwards be bound like any
// image. Made by GraphicsDeviceI::create_graphics_buffer and owned by the
// caller, who releases it (with the device's context current, since release
// deletes GL objects).
//
// The state word of DeviceInterfaceI is the initialisation state: 1 until
// init() has succeeded, 0 after; frame loops skip a buffer still at 1.
// query_interface(SUPERCLASS_GRAPHICSVIEWPORT) returns the buffer's own
// viewport, whose pixel size is the buffer's.
#include <cstdint>

#include "composition/tiva_system/device_interface.h"
#include "foundation/tiva_types/math_types.h"

namespace TivaSystem {

class GraphicsDeviceI;

class GraphicsBufferI : public DeviceInterfaceI {
public:
  // The device whose context the GL objects live in (not owned). Needed
  // before init() for buffers made with create().
  virtual void set_device(GraphicsDeviceI* device) = 0;
  // (Re)creates the GL objects at width x height, releasing earlier ones.
  // Makes the device's context current. False when the driver lacks what a
  // buffer needs (the state word then stays 1).
  virtual bool init(std::int32_t flags, std::int32_t width, std::int32_t height) = 0;
  virtual std::int32_t get_init_flags() = 0;
  virtual void begin_draw() = 0;
  virtual void end_draw() = 0;
  // Finishes the pass and detaches the buffer from GL's target; the device's
  // flush calls it while the buffer is the render target.
  virtual void flush() = 0;
  // Texture coordinates of the picture inside the colour texture.
  virtual const TivaTypes::BBox2C& get_tex_rect() = 0;
  // Binds the colour texture on `unit`; flags as ImportableImageI's
  // (0x10 clamp, 0x20 linear). Does nothing for a device of another class.
  virtual void bind_texture(GraphicsDeviceI* device, int unit, std::uint32_t flags) = 0;
  virtual void reserved_operation(std::int32_t a, std::int32_t b) {
    (void)a;
    (void)b;
  }
  // Makes the buffer GL's render target with its own viewport and projection.
  // Called by the device's set_render_target; not meant for effects.
  virtual void bind_target() = 0;
};

}  // namespace TivaSystem
