/*
 * Implements the heavier math of the value types in the row-vector convention, where a point is
 * the row [x y 1] times a 3×2 affine matrix whose last row is the translation. The functions share
 * no state.
 */
#include "foundation/tiva_types/math_types.h"

#include <algorithm>
#include <cmath>

namespace TivaTypes {

Vector2C Vector2C::operator*(const Matrix2C& mat) const {
  const auto& m = mat.m;
  return {x * m[0][0] + y * m[1][0] + m[2][0], x * m[0][1] + y * m[1][1] + m[2][1]};
}

bool point_in_quad(const Vector2C (&corners)[4], const Vector2C& p) {
  bool inside = false;
  // j trails i, so the edges are 3-0, 0-1, 1-2 and 2-3.
  for (int i = 0, j = 3; i < 4; j = i++) {
    const Vector2C& a = corners[i];
    const Vector2C& b = corners[j];
    // The straddle test is false for a horizontal edge, so the division never sees equal y values;
    // for the unit square and p (0.5, 0.5), only the edge at x = 1 lies right of p, so p is
    // inside.
    if (((a.y <= p.y && p.y < b.y) || (b.y <= p.y && p.y < a.y)) && p.x < (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

QuatC slerp(const QuatC& p, const QuatC& q_in, float u) {
  QuatC q = q_in;
  float d = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
  // A negative dot product puts q on the far arc; -q is the same rotation and takes the shorter
  // one.
  if (d < 0.0f) {
    d = -d;
    q = QuatC(-q.x, -q.y, -q.z, -q.w);
  }
  float w0, w1;
  if (1.0f - d > 1e-6f) {
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    w0 = std::sin((1.0f - u) * theta) / s;
    w1 = std::sin(u * theta) / s;
  } else {
    // Nearly equal rotations: acos is ill-conditioned there.
    w0 = 1.0f - u;
    w1 = u;
  }
  return {w0 * p.x + w1 * q.x, w0 * p.y + w1 * q.y, w0 * p.z + w1 * q.z, w0 * p.w + w1 * q.w};
}

void Matrix2C::set_rotation(float a) {
  const float c = std::cos(a), s = std::sin(a);
  m[0][0] = c;
  m[0][1] = s;
  m[1][0] = -s;
  m[1][1] = c;
  m[2][0] = 0;
  m[2][1] = 0;
}

void Matrix2C::set_scale(const Vector2C& s) {
  m[0][0] = s.x;
  m[0][1] = 0;
  m[1][0] = 0;
  m[1][1] = s.y;
  m[2][0] = 0;
  m[2][1] = 0;
}

Matrix2C Matrix2C::identity() {
  Matrix2C r;
  r.m[0][0] = 1;
  r.m[1][1] = 1;
  return r;
}

Matrix2C Matrix2C::translation(const Vector2C& v) {
  Matrix2C r = identity();
  r.m[2][0] = v.x;
  r.m[2][1] = v.y;
  return r;
}

Matrix2C Matrix2C::operator*(const Matrix2C& b) const {
  const auto& a = m;
  const auto& bm = b.m;
  Matrix2C r;
  r.m[0][0] = a[0][0] * bm[0][0] + a[0][1] * bm[1][0];
  r.m[0][1] = a[0][0] * bm[0][1] + a[0][1] * bm[1][1];
  r.m[1][0] = a[1][0] * bm[0][0] + a[1][1] * bm[1][0];
  r.m[1][1] = a[1][0] * bm[0][1] + a[1][1] * bm[1][1];
  // a's translation row goes through b's linear part and then b's translation is added:
  // translation(1, 0) times a scale of 2 gives a translation of (2, 0).
  r.m[2][0] = a[2][0] * bm[0][0] + a[2][1] * bm[1][0] + bm[2][0];
  r.m[2][1] = a[2][0] * bm[0][1] + a[2][1] * bm[1][1] + bm[2][1];
  return r;
}

Matrix3C::Matrix3C(const QuatC& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  m[0][0] = 1 - 2 * (y * y + z * z);
  m[0][1] = 2 * (x * y - z * w);
  m[0][2] = 2 * (x * z + y * w);
  m[1][0] = 2 * (x * y + z * w);
  m[1][1] = 1 - 2 * (x * x + z * z);
  m[1][2] = 2 * (y * z - x * w);
  m[2][0] = 2 * (x * z - y * w);
  m[2][1] = 2 * (y * z + x * w);
  m[2][2] = 1 - 2 * (x * x + y * y);
}

BBox2C BBox2C::normalized() const {
  // Min (3, 1) and max (1, 4) become (1, 1) and (3, 4), so width and height come out non-negative.
  return {{std::min(min.x, max.x), std::min(min.y, max.y)}, {std::max(min.x, max.x), std::max(min.y, max.y)}};
}

}  // namespace TivaTypes
