#include "opengl/opengl_gui_draw_interface.h"

#include <cmath>

#include <GL/gl.h>
#include <GL/glu.h>

#include "composition/tiva_system/graphics_viewport.h"
#include "foundation/gl_object_count.h"
#include "opengl/opengl_device.h"

namespace TivaSystem {

namespace {

// Columns of each glyph from ' ' to '`', bit 0 the top row. Lower-case
// letters are drawn as capitals; '{' to '~' follow in their own table.
constexpr std::uint8_t FONT_COLUMNS[][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x08, 0x2A, 0x1C, 0x2A, 0x08}, {0x08, 0x08, 0x3E, 0x08, 0x08},
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x00, 0x08, 0x14, 0x22, 0x41}, {0x14, 0x14, 0x14, 0x14, 0x14},
    {0x41, 0x22, 0x14, 0x08, 0x00}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x01, 0x01},
    {0x3E, 0x41, 0x41, 0x51, 0x32}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
    {0x7F, 0x02, 0x04, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x7F, 0x20, 0x18, 0x20, 0x7F}, {0x63, 0x14, 0x08, 0x14, 0x63},
    {0x03, 0x04, 0x78, 0x04, 0x03}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
    {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00},
};
// '{', '|', '}', '~': descriptions and shader messages are full of braces.
constexpr std::uint8_t BRACE_COLUMNS[][5] = {
    {0x00, 0x08, 0x36, 0x41, 0x00},
    {0x00, 0x00, 0x7F, 0x00, 0x00},
    {0x00, 0x41, 0x36, 0x08, 0x00},
    {0x08, 0x04, 0x08, 0x10, 0x08},
};
constexpr int FIRST_BRACE = '{';
constexpr int BRACE_COUNT = static_cast<int>(sizeof(BRACE_COLUMNS) / sizeof(BRACE_COLUMNS[0]));
constexpr int FIRST_GLYPH = ' ';
constexpr int GLYPH_COUNT = static_cast<int>(sizeof(FONT_COLUMNS) / sizeof(FONT_COLUMNS[0]));
constexpr int LIST_COUNT = 256;

// glBitmap wants rows bottom first, leftmost pixel in the high bit.
void compile_glyph(const std::uint8_t* columns) {
  GLubyte rows[7];
  for (int r = 0; r < 7; ++r) {
    GLubyte bits = 0;
    for (int c = 0; c < 5; ++c)
      if ((columns[c] >> r) & 1) bits |= static_cast<GLubyte>(0x80 >> c);
    rows[6 - r] = bits;
  }
  glBitmap(8, 7, 0.0f, 0.0f, static_cast<float>(OpenGLGUIDrawInterfaceC::GLYPH_ADVANCE), 0.0f, rows);
}

GraphicsViewportI* current_viewport(OpenGLDeviceC* device) {
  if (!device) return nullptr;
  return static_cast<GraphicsViewportI*>(device->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
}

}  // namespace

OpenGLGUIDrawInterfaceC::~OpenGLGUIDrawInterfaceC() {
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
      int glyph = ch;
      if (glyph >= 'a' && glyph <= 'z') glyph -= 'a' - 'A';
      glyph -= FIRST_GLYPH;
      const int brace = ch - FIRST_BRACE;
      glNewList(font_list_base_ + static_cast<GLuint>(ch), GL_COMPILE);
      static const std::uint8_t BLANK[5] = {0, 0, 0, 0, 0};
      compile_glyph(glyph >= 0 && glyph < GLYPH_COUNT   ? FONT_COLUMNS[glyph]
                    : brace >= 0 && brace < BRACE_COUNT ? BRACE_COLUMNS[brace]
                                                        : BLANK);
      glEndList();
    }
    glPopClientAttrib();
  }
  return previous;
}

void OpenGLGUIDrawInterfaceC::draw_text(const TivaTypes::Vector2C& position, const char* text) {
  if (!font_ || !font_list_base_ || !text) return;
  glRasterPos2f(position.x, position.y);
  glPushAttrib(GL_LIST_BIT);
  glListBase(font_list_base_);
  GLsizei length = 0;
  while (text[length]) ++length;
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
  const int nx = static_cast<int>(width / spacing);
  const int ny = static_cast<int>(height / spacing);
  if (ny <= 1) return;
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
  glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
  glColor3ub(255, 255, 255);
  draw_rect(a, b);
  glDisable(GL_LINE_STIPPLE);
  glDisable(GL_BLEND);
}

void OpenGLGUIDrawInterfaceC::draw_rect(const TivaTypes::Vector2C& a, const TivaTypes::Vector2C& b) {
  glBegin(GL_LINE_LOOP);
  glVertex2f(a.x, a.y);
  glVertex2f(b.x, a.y);
  glVertex2f(b.x, b.y);
  glVertex2f(a.x, b.y);
  glEnd();
}

void OpenGLGUIDrawInterfaceC::draw_marker(const TivaTypes::Vector2C& centre, float radius) {
  TivaTypes::Vector2C p[16];
  for (int k = 0; k < 16; ++k) {
    const float angle = static_cast<float>(k) * 0.3926991f;
    p[k] = {centre.x + radius * std::sin(angle), centre.y + radius * std::cos(angle)};
  }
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
