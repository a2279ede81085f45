#pragma once
// Small immediate-mode drawing in layout coordinates for overlays and for
// clearing a layout area, handed out by a graphics device through
// query_interface(SUPERCLASS_GUIDRAWINTERFACE). Owned by the device.
//
// Every operation draws with the device's context current, under the
// projection set by begin_gui() (or the caller's own).
#include <cstdint>

#include "composition/tiva_system/device_interface.h"
#include "foundation/tiva_types/math_types.h"

namespace TivaSystem {

class GUIDrawInterfaceI : public DeviceInterfaceI {
public:
  // One quad over the current viewport's layout rectangle, writing depth.
  virtual void fill_layout(float r, float g, float b) = 0;
  // Orthographic projection over the current visible rectangle; depth test,
  // blending, texturing and scissoring off, depth writes on.
  virtual void begin_gui() = 0;
  virtual void end_gui() = 0;
  // Opaque font handle of the platform (0: the built-in font). Returns the
  // font that was selected before.
  virtual void* set_font(void* font) = 0;
  // Text starting at the raster position of `position`; nothing before a
  // font is set.
  virtual void draw_text(const TivaTypes::Vector2C& position, const char* text) = 0;
  virtual void set_color(float r, float g, float b, float a) = 0;
  virtual void set_point_size(float size) = 0;
  virtual void draw_line(const TivaTypes::Vector2C& a, const TivaTypes::Vector2C& b) = 0;
  virtual void draw_point(const TivaTypes::Vector2C& p) = 0;
  virtual void draw_grid(float width, float height, float spacing) = 0;
  // Dashed rectangle that inverts what lies below it.
  virtual void draw_selection(const TivaTypes::Vector2C& a, const TivaTypes::Vector2C& b) = 0;
  virtual void draw_rect(const TivaTypes::Vector2C& a, const TivaTypes::Vector2C& b) = 0;
  // A circle of radius `radius` with a diagonal cross.
  virtual void draw_marker(const TivaTypes::Vector2C& centre, float radius) = 0;
};

}  // namespace TivaSystem
