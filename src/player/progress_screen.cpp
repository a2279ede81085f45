/*
 * Draws one complete frame showing a loading bar: it clears the device, then draws a bar centred
 * on the window with a caption above it and a rounded percentage below. The order it keeps is
 * activate, clear, begin_draw, push_state and begin_gui, then end_gui, pop_state, end_draw and
 * flush. All placement is worked out in pixels and mapped to layout units through the viewport's
 * visible box. It does nothing when the device lacks the GUI or viewport interface, and stops
 * after clearing if begin_draw fails.
 */
#include "player/progress_screen.h"

#include <algorithm>
#include <cmath>

#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "composition/tiva_system/gui_draw_interface.h"
#include "opengl/opengl_gui_draw_interface.h"

namespace Player {

namespace {

constexpr std::uint32_t CLEAR_ALL = 15;
constexpr int BAR_HEIGHT_PIXELS = 12;
constexpr int GLYPH_HEIGHT_PIXELS = 7;

int built_in_font_marker = 0;

}  // namespace

void draw_progress_screen(TivaSystem::GraphicsDeviceI& device, float fraction, const std::string& caption) {
  auto* gui =
      static_cast<TivaSystem::GUIDrawInterfaceI*>(device.query_interface(PluginClass::SUPERCLASS_GUIDRAWINTERFACE));
  auto* viewport =
      static_cast<TivaSystem::GraphicsViewportI*>(device.query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  if (!gui || !viewport) return;
  device.activate();
  device.clear_device(CLEAR_ALL, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
  if (!device.begin_draw()) return;
  device.push_state();
  gui->begin_gui();

  const int width = viewport->get_width();
  const int height = viewport->get_height();
  const TivaTypes::BBox2C visible = viewport->get_viewport();
  if (width > 0 && height > 0) {
    // Everything is placed in pixels (the glyphs are pixels whatever the
    // layout's scale) and converted to layout units.
    const float unit_x = (visible.max.x - visible.min.x) / static_cast<float>(width);
    const float unit_y = (visible.max.y - visible.min.y) / static_cast<float>(height);
    // Maps a pixel position, counted from the bottom left, to the layout's coordinates.
    const auto at = [&](float px, float py) -> TivaTypes::Vector2C {
      return {visible.min.x + px * unit_x, visible.min.y + py * unit_y};
    };
    const int advance = TivaSystem::OpenGLGUIDrawInterfaceC::GLYPH_ADVANCE;
    // The bar takes 60% of the width in whole pixels, at least 10; at 800 pixels it is 480 wide
    // with its left edge at 160.
    const float bar_width = std::max(std::floor(static_cast<float>(width) * 0.6f), 10.0f);
    const float left = std::floor((static_cast<float>(width) - bar_width) * 0.5f);
    const float bottom = std::floor((static_cast<float>(height) - BAR_HEIGHT_PIXELS) * 0.5f);
    const float top = bottom + BAR_HEIGHT_PIXELS;
    // The fraction is clamped here, so values outside 0 to 1 show an empty or a full bar.
    const float filled = std::round(bar_width * std::clamp(fraction, 0.0f, 1.0f));

    gui->set_color(0.85f, 0.85f, 0.85f, 1.0f);
    gui->draw_rect(at(left, bottom), at(left + bar_width, top));
    // No filled rectangle in the interface: one line per pixel row.
    gui->set_color(0.3f, 0.6f, 1.0f, 1.0f);
    // The filled rows are inset two pixels from the bar's outline. No row is drawn until more than
    // 4 pixels are filled, so the inset ends never cross.
    for (int row = 2; row < BAR_HEIGHT_PIXELS - 1; ++row) {
      const float y = bottom + static_cast<float>(row) + 0.5f;
      if (filled > 4.0f) gui->draw_line(at(left + 2.0f, y), at(left + filled - 2.0f, y));
    }

    void* previous_font = gui->set_font(&built_in_font_marker);
    gui->set_color(1.0f, 1.0f, 1.0f, 1.0f);
    // The caption keeps one glyph of room on each side, but at least one character is always
    // shown.
    const std::size_t max_chars = static_cast<std::size_t>(std::max(width / advance - 2, 1));
    const std::string text = caption.substr(0, max_chars);
    const float caption_x = std::floor((static_cast<float>(width) - static_cast<float>(text.size() * advance)) * 0.5f);
    // A caption wider than the window starts at its left edge rather than off screen.
    gui->draw_text(at(std::max(caption_x, 0.0f), top + 8.0f), text.c_str());
    const std::string percent = std::to_string(static_cast<int>(std::floor(fraction * 100.0f + 0.5f))) + "%";
    const float percent_x =
        std::floor((static_cast<float>(width) - static_cast<float>(percent.size() * advance)) * 0.5f);
    // The percentage's glyphs sit 8 pixels below the bar, mirroring the caption's gap above it.
    gui->draw_text(at(percent_x, bottom - 8.0f - GLYPH_HEIGHT_PIXELS), percent.c_str());
    gui->set_font(previous_font);
  }
  gui->end_gui();
  device.pop_state();
  device.end_draw();
  device.flush();
}

}  // namespace Player
