#pragma once
// The projection and coordinate mapping that effects draw with.
//
// Three spaces meet here: the layout (the composition's canvas, in layout
// units), the visible rectangle (the part of layout space the target shows;
// usually the layout widened on two sides to the target's proportions) and
// the pixel rectangle of the GL viewport. Layout y grows upward, as GL window
// coordinates do.
//
// Every graphics device and every render buffer owns exactly one viewport;
// the device's query_interface(SUPERCLASS_GRAPHICSVIEWPORT) returns the one
// of whatever is currently rendered into. The owner releases it.
//
// The projection operations touch GL: call them with the owner's context
// current. Conversions and getters are plain arithmetic.
#include <cstdint>

#include "composition/tiva_system/device_interface.h"
#include "foundation/tiva_types/math_types.h"

namespace TivaSystem {

class GraphicsViewportI : public DeviceInterfaceI {
public:
  // Perspective projection whose eye axis passes through the centre of `box`
  // and whose horizontal field of view (degrees) spans the box's pixel width.
  // Also scissors to the box; leaves the modelview matrix current and
  // identity.
  virtual void set_perspective(const TivaTypes::BBox2C& box, float fov, float aspect, float znear, float zfar) = 0;
  // Orthographic projection mapping box.min.x to `left`, box.max.x to
  // `right`, box.max.y to `top` and box.min.y to `bottom`, continued linearly
  // over the visible rectangle. top < bottom turns y downward. Scissors to the
  // box; modelview current and identity.
  virtual void set_ortho(const TivaTypes::BBox2C& box, float left, float right, float top, float bottom, float znear,
                         float zfar) = 0;
  // Orthographic projection in pixels (0..width, 0..height) of the target,
  // whatever the visible rectangle; still scissors to `box` (layout units).
  virtual void set_ortho_pixel(const TivaTypes::BBox2C& box, float znear, float zfar) = 0;

  // Pixel <-> layout conversions, relative to the visible rectangle's
  // minimum corner (the pixel origin is not added).
  virtual TivaTypes::Vector2C client_to_layout(const TivaTypes::Vector2C& point) = 0;
  virtual TivaTypes::Vector2C layout_to_client(const TivaTypes::Vector2C& point) = 0;
  virtual TivaTypes::Vector2C delta_client_to_layout(const TivaTypes::Vector2C& size) = 0;
  virtual TivaTypes::Vector2C delta_layout_to_client(const TivaTypes::Vector2C& size) = 0;

  // The visible rectangle.
  virtual const TivaTypes::BBox2C& get_viewport() = 0;
  virtual const TivaTypes::BBox2C& get_layout() = 0;
  virtual std::int32_t get_width() = 0;
  virtual std::int32_t get_height() = 0;
  virtual float get_pixel_aspect() = 0;
  virtual void set_pixel_aspect(float aspect) = 0;
  // Pixel origin and size inside the target; recomputes the conversions.
  virtual void set_dimension(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) = 0;
  // Recomputes the conversions.
  virtual void set_viewport(const TivaTypes::BBox2C& box) = 0;
  virtual void set_layout(const TivaTypes::BBox2C& box) = 0;
  // Re-loads the last projection and scissor box (after the owner has set
  // glViewport to its pixel size).
  virtual void apply() = 0;
};

}  // namespace TivaSystem
