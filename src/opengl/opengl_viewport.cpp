/*
 * Maps between layout units and the pixels of an OpenGL viewport, and sets up GL projection and
 * scissor state for boxes given in layout units. set_dimension and set_viewport both recompute the
 * scale factors, and the conversions, scissor and projection setters all read those factors. The
 * last projection and scissor are stored, so apply can issue them again later. set_layout only
 * sets the clamp area for scissor boxes.
 */
#include "opengl/opengl_viewport.h"

#include <algorithm>
#include <cmath>

#include <GL/gl.h>

namespace TivaSystem {

using TivaTypes::BBox2C;
using TivaTypes::Vector2C;

void OpenGLViewportC::recompute_factors() {
  const double w = std::fabs(static_cast<double>(visible_.max.x) - visible_.min.x);
  const double h = std::fabs(static_cast<double>(visible_.max.y) - visible_.min.y);
  // A one-pixel target has no meaningful scale; zero factors collapse every
  // point onto the visible minimum instead of producing huge values.
  if (width_ > 1 && height_ > 1 && w != 0.0 && h != 0.0) {
    // Visible width 200 on an 800-pixel target gives 4 pixels per unit and 0.25 units per pixel.
    // fabs keeps the factors positive when min exceeds max.
    pixels_per_unit_x_ = width_ / w;
    pixels_per_unit_y_ = height_ / h;
    units_per_pixel_x_ = w / width_;
    units_per_pixel_y_ = h / height_;
  } else {
    pixels_per_unit_x_ = pixels_per_unit_y_ = units_per_pixel_x_ = units_per_pixel_y_ = 0.0;
  }
}

// The factors are kept as doubles but multiply as floats, so results match
// single-precision callers that convert back and forth.
Vector2C OpenGLViewportC::client_to_layout(const Vector2C& p) {
  return {p.x * static_cast<float>(units_per_pixel_x_) + visible_.min.x,
          p.y * static_cast<float>(units_per_pixel_y_) + visible_.min.y};
}

Vector2C OpenGLViewportC::layout_to_client(const Vector2C& p) {
  return {(p.x - visible_.min.x) * static_cast<float>(pixels_per_unit_x_),
          (p.y - visible_.min.y) * static_cast<float>(pixels_per_unit_y_)};
}

Vector2C OpenGLViewportC::delta_client_to_layout(const Vector2C& s) {
  return {s.x * static_cast<float>(units_per_pixel_x_), s.y * static_cast<float>(units_per_pixel_y_)};
}

Vector2C OpenGLViewportC::delta_layout_to_client(const Vector2C& s) {
  return {s.x * static_cast<float>(pixels_per_unit_x_), s.y * static_cast<float>(pixels_per_unit_y_)};
}

void OpenGLViewportC::set_dimension(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  recompute_factors();
}

void OpenGLViewportC::set_viewport(const BBox2C& box) {
  visible_.min = box.min;
  visible_.max = box.max;
  recompute_factors();
}

void OpenGLViewportC::set_layout(const BBox2C& box) {
  layout_.min = box.min;
  layout_.max = box.max;
}

OpenGLViewportC::ScissorS OpenGLViewportC::compute_scissor(const BBox2C& box) {
  // Visible 0..200 over 800 pixels, with layout 0..200 and box x 50..100, gives x = 200 + x_ and
  // width 200. Values round half up.
  const BBox2C layout = layout_.normalized();
  BBox2C b = box.normalized();
  // Clamping both ends also handles a box wholly beyond one side: both ends
  // land on that edge and the box becomes empty there.
  b.min.x = std::clamp(b.min.x, layout.min.x, layout.max.x);
  b.max.x = std::clamp(b.max.x, layout.min.x, layout.max.x);
  b.min.y = std::clamp(b.min.y, layout.min.y, layout.max.y);
  b.max.y = std::clamp(b.max.y, layout.min.y, layout.max.y);
  const Vector2C p = layout_to_client(b.min);
  const Vector2C s = delta_layout_to_client(b.max - b.min);
  ScissorS out;
  out.x = static_cast<std::int32_t>(std::floor(p.x + 0.5)) + x_;
  out.y = static_cast<std::int32_t>(std::floor(p.y + 0.5)) + y_;
  out.width = static_cast<std::int32_t>(std::floor(s.x + 0.5));
  out.height = static_cast<std::int32_t>(std::floor(s.y + 0.5));
  return out;
}

void OpenGLViewportC::scissor_to(const BBox2C& box) {
  // Stored so apply can issue the same rectangle again.
  scissor_ = compute_scissor(box);
  glScissor(scissor_.x, scissor_.y, scissor_.width, scissor_.height);
  glEnable(GL_SCISSOR_TEST);
}

void OpenGLViewportC::load_projection() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (projection_ == PROJECTION_PERSPECTIVE)
    glFrustum(volume_.left, volume_.right, volume_.bottom, volume_.top, volume_.znear, volume_.zfar);
  else if (projection_ == PROJECTION_ORTHO)
    glOrtho(volume_.left, volume_.right, volume_.bottom, volume_.top, volume_.znear, volume_.zfar);
  else
    glOrtho(0.0, width_, 0.0, height_, volume_.znear, volume_.zfar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void OpenGLViewportC::set_perspective(const BBox2C& box, float fov, float aspect, float znear, float zfar) {
  const Vector2C centre = (box.min + box.max) * 0.5f;
  const Vector2C size = box.max - box.min;
  const Vector2C pc = layout_to_client(centre);
  const Vector2C ps = delta_layout_to_client(size);
  const double w = width_;
  const double h_pixels = height_;
  // An empty box or zero factors leave the previous projection in place, but the scissor still
  // changes.
  if (ps.x != 0.0f && width_ > 1 && height_ > 1) {
    // The height-to-width ratio of the target, scaled by the requested aspect and pixel_aspect_.
    const double a = h_pixels / w * aspect * pixel_aspect_;
    // The degree-to-radian factor is single-precision pi / 180 on purpose:
    // documents were authored against exactly this frustum.
    const double h = znear * std::tan(fov * 0.5 * 0.017453293005625408) * (w - 1.0) / ps.x;
    // Shifts the frustum so the box centre projects to its pixel. A centre at (w - 1) / 2 gives an
    // offset of 0.
    const double ox = h * (1.0 - pc.x / (w - 1.0) * 2.0);
    const double oy = a * h * (1.0 - pc.y / (h_pixels - 1.0) * 2.0);
    volume_ = {ox - h, ox + h, oy - a * h, oy + a * h, znear, zfar};
    projection_ = PROJECTION_PERSPECTIVE;
    load_projection();
  }
  scissor_to(box);
}

void OpenGLViewportC::set_ortho(const BBox2C& box, float left, float right, float top, float bottom, float znear,
                                float zfar) {
  const double bw = std::fabs(static_cast<double>(box.max.x) - box.min.x);
  const double bh = std::fabs(static_cast<double>(box.max.y) - box.min.y);
  if (bw != 0.0 && bh != 0.0) {
    const double sx = (static_cast<double>(right) - left) / bw;
    const double sy = (static_cast<double>(top) - bottom) / bh;
    // The volume given for the box is extended to the whole visible area at the same scale. Box x
    // 50..150 in visible 0..200 with left 0 and right 10 gives sx 0.1 and a volume from -5 to 15.
    volume_.left = left + (static_cast<double>(visible_.min.x) - box.min.x) * sx;
    volume_.right = right + (static_cast<double>(visible_.max.x) - box.max.x) * sx;
    volume_.bottom = bottom + (static_cast<double>(visible_.min.y) - box.min.y) * sy;
    volume_.top = top + (static_cast<double>(visible_.max.y) - box.max.y) * sy;
    volume_.znear = znear;
    volume_.zfar = zfar;
    projection_ = PROJECTION_ORTHO;
    load_projection();
  }
  scissor_to(box);
}

void OpenGLViewportC::set_ortho_pixel(const BBox2C& box, float znear, float zfar) {
  volume_.znear = znear;
  volume_.zfar = zfar;
  projection_ = PROJECTION_PIXEL;
  load_projection();
  // In pixel mode the box only sets the scissor.
  scissor_to(box);
}

void OpenGLViewportC::apply() {
  // Issues the stored projection and scissor again, for example after other code has changed this
  // GL state.
  load_projection();
  glScissor(scissor_.x, scissor_.y, scissor_.width, scissor_.height);
  glEnable(GL_SCISSOR_TEST);
}

}  // namespace TivaSystem
