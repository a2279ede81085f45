#pragma once
// Immediate-mode overlay drawing in layout coordinates for an OpenGL device:
// clearing the layout area, lines, points, grids, selection rectangles,
// markers and text.
//
// Owned by its device (created with a back pointer to it). Every drawing
// operation issues GL calls and needs the device's context current. Text
// uses the built-in 5x7 bitmap font (Foundation::BitmapFontC; lower case
// drawn as upper case) whatever font handle is selected; any non-null handle turns
// text on. The font's display lists are made on the first set_font with a
// context current and deleted with this object, so release it while a
// context of the device's group is current.
#include <cstdint>

#include "composition/tiva_system/gui_draw_interface.h"

namespace TivaSystem {

class OpenGLDeviceC;

class OpenGLGUIDrawInterfaceC : public GUIDrawInterfaceI {
public:
  explicit OpenGLGUIDrawInterfaceC(OpenGLDeviceC* device = nullptr) : device_(device) {}
  ~OpenGLGUIDrawInterfaceC() override;

  Edit::DataBlockI* create() override { return new OpenGLGUIDrawInterfaceC; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_GUIDRAWINTERFACE; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_OPENGL_GUIDRAW; }
  const char* get_class_name() override { return "OpenGL GUIDI"; }
  std::uint32_t save(FileIO::SaveC*) override { return 0; }
  std::uint32_t load(FileIO::LoadC*) override { return 0; }

  // fill_layout and begin_gui use the device's current viewport (the render
  // target's when one is set); without a device they do nothing.
  void fill_layout(float r, float g, float b) override;
  void begin_gui() override;
  void end_gui() override {}
  void* set_font(void* font) override;
  void draw_text(const TivaTypes::Vector2C& position, const char* text) override;
  void set_color(float r, float g, float b, float a) override;
  void set_point_size(float size) override;
  void draw_line(const TivaTypes::Vector2C& a, const TivaTypes::Vector2C& b) override;
  void draw_point(const TivaTypes::Vector2C& p) override;
  void draw_grid(float width, float height, float spacing) override;
  void draw_selection(const TivaTypes::Vector2C& a, const TivaTypes::Vector2C& b) override;
  void draw_rect(const TivaTypes::Vector2C& a, const TivaTypes::Vector2C& b) override;
  void draw_marker(const TivaTypes::Vector2C& centre, float radius) override;

  // Horizontal advance of one character in pixels.
  static constexpr int GLYPH_ADVANCE = 6;

private:
  OpenGLDeviceC* device_;
  void* font_ = nullptr;
  std::uint32_t font_list_base_ = 0;
};

}  // namespace TivaSystem
