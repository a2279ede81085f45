/*
 * Draws overlay graphics with immediate-mode OpenGL in the coordinates of the device's current
 * viewport. begin_gui sets up a 2D projection and turns off depth, blending, texturing and
 * scissoring, and the draw calls then emit vertices in that space. Text is drawn through 256
 * display lists, one per byte value, built once by the first set_font that has a non-null handle.
 * draw_text then plays a string's bytes straight through them. Colour, point size and blend state
 * set here stay in GL after each call.
 */
#include "opengl/opengl_gui_draw_interface.h"

#include <cmath>

#include <GL/gl.h>
#include <GL/glu.h>

#include "composition/tiva_system/graphics_viewport.h"
#include "foundation/bitmap_font.h"
#include "foundation/gl_object_count.h"
#include "opengl/opengl_device.h"

namespace TivaSystem {

namespace {

constexpr int LIST_COUNT = 256;

// glBitmap wants rows bottom first, leftmost pixel in the high bit.
void compile_glyph(const std::uint8_t* columns) {
  using Foundation::BitmapFontC;
  GLubyte rows[BitmapFontC::GLYPH_HEIGHT];
  for (int r = 0; r < BitmapFontC::GLYPH_HEIGHT; ++r) {
    GLubyte bits = 0;
    for (int c = 0; c < BitmapFontC::GLYPH_WIDTH; ++c)
      if ((columns[c] >> r) & 1) bits |= static_cast<GLubyte>(0x80 >> c);
    rows[BitmapFontC::GLYPH_HEIGHT - 1 - r] = bits;
  }
  glBitmap(8, BitmapFontC::GLYPH_HEIGHT, 0.0f, 0.0f, static_cast<float>(OpenGLGUIDrawInterfaceC::GLYPH_ADVANCE), 0.0f,
           rows);
}

// Lower case is drawn as capitals: the overlay's texts are short labels.
const std::uint8_t* glyph_of(int ch) {
  // Any code the font has no glyph for gets a blank glyph, so that code's list only advances the
  // raster position.
  static const std::uint8_t BLANK[Foundation::BitmapFontC::GLYPH_WIDTH] = {0, 0, 0, 0, 0};
  if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
  const std::uint8_t* columns = Foundation::BitmapFontC::glyph(ch);
  return columns ? columns : BLANK;
}

GraphicsViewportI* current_viewport(OpenGLDeviceC* device) {
  if (!device) return nullptr;
  // The device gives out its viewport interface by superclass id, and the cast depends on that.
  return static_cast<GraphicsViewportI*>(device->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
}

}  // namespace

OpenGLGUIDrawInterfaceC::~OpenGLGUIDrawInterfaceC() {
  // glIsList checks the base is still a list in the current context before all 256 lists are
  // deleted and the counter is updated.
  if (font_list_base_ && glIsList(font_list_base_)) {
    glDeleteLists(font_list_base_, LIST_COUNT);
    Foundation::GLObjectCountC::deleted(Foundation::GLObjectKindE::DISPLAY_LIST, LIST_COUNT);
  }
}

void OpenGLGUIDrawInterfaceC::fill_layout(float r, float g, float b) {
  GraphicsViewportI* viewport = current_viewport(device_);
  if (!viewport) return;
  const TivaTypes::BBox2C& l = viewport->get_layout();
  GLboolean depth_writes = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
  // Depth writes are turned on just for this quad and turned off again afterwards, so the caller's
  // mask is kept. The current colour is left at (r, g, b).
  if (!depth_writes) glDepthMask(GL_TRUE);
  glColor3f(r, g, b);
  glBegin(GL_QUADS);
  glVertex2f(l.min.x, l.min.y);
  glVertex2f(l.max.x, l.min.y);
  glVertex2f(l.max.x, l.max.y);
  glVertex2f(l.min.x, l.max.y);
  glEnd();
  if (!depth_writes) glDepthMask(GL_FALSE);
}

void OpenGLGUIDrawInterfaceC::begin_gui() {
  GraphicsViewportI* viewport = current_viewport(device_);
  if (!viewport) return;
  const TivaTypes::BBox2C& v = viewport->get_viewport();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Maps the visible box of the viewport onto the window, so later vertices are layout
  // coordinates.
  gluOrtho2D(v.min.x, v.max.x, v.min.y, v.max.y);
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
}

void* OpenGLGUIDrawInterfaceC::set_font(void* font) {
  void* previous = font_;
  font_ = font;
  // If glGenLists returns 0, no lists are compiled and text stays off. font_list_base_ stays 0, so
  // the next set_font tries again.
  if (font && !font_list_base_) {
    // Glyph rows are single bytes; lists capture the unpack state when
    // compiled.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    font_list_base_ = glGenLists(LIST_COUNT);
    if (font_list_base_) Foundation::GLObjectCountC::created(Foundation::GLObjectKindE::DISPLAY_LIST, LIST_COUNT);
    for (int ch = 0; ch < LIST_COUNT && font_list_base_; ++ch) {
      glNewList(font_list_base_ + static_cast<GLuint>(ch), GL_COMPILE);
      compile_glyph(glyph_of(ch));
      glEndList();
    }
    glPopClientAttrib();
  }
  return previous;
}

void OpenGLGUIDrawInterfaceC::draw_text(const TivaTypes::Vector2C& position, const char* text) {
  if (!font_ || !font_list_base_ || !text) return;
  glRasterPos2f(position.x, position.y);
  // Saving the list bit restores the caller's list base after the call.
  glPushAttrib(GL_LIST_BIT);
  glListBase(font_list_base_);
  GLsizei length = 0;
  while (text[length]) ++length;
  // Each byte of the string calls the list at base + byte, which draws its glyph.
  glCallLists(length, GL_UNSIGNED_BYTE, text);
  glPopAttrib();
}

void OpenGLGUIDrawInterfaceC::set_color(float r, float g, float b, float a) { glColor4f(r, g, b, a); }

void OpenGLGUIDrawInterfaceC::set_point_size(float size) { glPointSize(size); }

void OpenGLGUIDrawInterfaceC::draw_line(const TivaTypes::Vector2C& a, const TivaTypes::Vector2C& b) {
  glBegin(GL_LINES);
  glVertex2f(a.x, a.y);
  glVertex2f(b.x, b.y);
  glEnd();
}

void OpenGLGUIDrawInterfaceC::draw_point(const TivaTypes::Vector2C& p) {
  glBegin(GL_POINTS);
  glVertex2f(p.x, p.y);
  glEnd();
}

void OpenGLGUIDrawInterfaceC::draw_grid(float width, float height, float spacing) {
  if (spacing == 0.0f) return;
  // Truncation makes the point counts. Width 100, height 50 and spacing 10 give nx 10 and ny 5, so
  // points are drawn at i 1..9 and j 1..4, which is 36 points and none on the border.
  const int nx = static_cast<int>(width / spacing);
  const int ny = static_cast<int>(height / spacing);
  if (ny <= 1) return;
  // Blending lets the alpha of the current colour fade the dots. Blending is disabled afterwards
  // rather than restored.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPointSize(1.0f);
  glBegin(GL_POINTS);
  for (int j = 1; j < ny; ++j)
    for (int i = 1; i < nx; ++i) glVertex2f(static_cast<float>(i) * spacing, static_cast<float>(j) * spacing);
  glEnd();
  glDisable(GL_BLEND);
}

void OpenGLGUIDrawInterfaceC::draw_selection(const TivaTypes::Vector2C& a, const TivaTypes::Vector2C& b) {
  glLineStipple(1, 0x5555);
  glEnable(GL_LINE_STIPPLE);
  glEnable(GL_BLEND);
  // With a white source, this blend writes 1 minus the destination colour. The dashed outline
  // inverts whatever is under it and stays visible on any background.
  glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
  glColor3ub(255, 255, 255);
  draw_rect(a, b);
  glDisable(GL_LINE_STIPPLE);
  glDisable(GL_BLEND);
}

void OpenGLGUIDrawInterfaceC::draw_rect(const TivaTypes::Vector2C& a, const TivaTypes::Vector2C& b) {
  // The corners may come in any order, because the loop goes through all four combinations of a
  // and b.
  glBegin(GL_LINE_LOOP);
  glVertex2f(a.x, a.y);
  glVertex2f(b.x, a.y);
  glVertex2f(b.x, b.y);
  glVertex2f(a.x, b.y);
  glEnd();
}

void OpenGLGUIDrawInterfaceC::draw_marker(const TivaTypes::Vector2C& centre, float radius) {
  TivaTypes::Vector2C p[16];
  // Sixteen points on a circle of the given radius, starting at centre.y + radius because sin 0 is
  // 0 and cos 0 is 1.
  for (int k = 0; k < 16; ++k) {
    const float angle = static_cast<float>(k) * 0.3926991f;
    p[k] = {centre.x + radius * std::sin(angle), centre.y + radius * std::cos(angle)};
  }
  // Two strokes join the listed points across the circle, and then the loop outlines it.
  glBegin(GL_LINES);
  glVertex2f(p[2].x, p[2].y);
  glVertex2f(p[10].x, p[10].y);
  glVertex2f(p[6].x, p[6].y);
  glVertex2f(p[14].x, p[14].y);
  glEnd();
  glBegin(GL_LINE_LOOP);
  for (const TivaTypes::Vector2C& q : p) glVertex2f(q.x, q.y);
  glEnd();
}

}  // namespace TivaSystem
