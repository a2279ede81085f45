/*
 * Builds the engine's column-major 4 x 4 matrices: translation, scaling, quaternion rotation and
 * look-at views, plus their product and point transform. Each factory starts from the identity and
 * fills only the elements it changes. The small vector helpers are local to this file.
 */
#include "engine/matrix4.h"

#include <cmath>

namespace DemoEngine {

using TivaTypes::QuatC;
using TivaTypes::Vector3C;

namespace {

Vector3C cross(const Vector3C& a, const Vector3C& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const Vector3C& a, const Vector3C& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector comes back as it is, so callers never divide by zero.
Vector3C normalised_or_same(const Vector3C& v) {
  const float length = std::sqrt(dot(v, v));
  return length != 0.0f ? v * (1.0f / length) : v;
}

}  // namespace

Matrix4::Matrix4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

Matrix4 Matrix4::translation(const Vector3C& v) {
  Matrix4 r;
  r.m[12] = v.x;
  r.m[13] = v.y;
  r.m[14] = v.z;
  return r;
}

Matrix4 Matrix4::scaling(const Vector3C& s) {
  Matrix4 r;
  r.m[0] = s.x;
  r.m[5] = s.y;
  r.m[10] = s.z;
  return r;
}

Matrix4 Matrix4::rotation(const QuatC& q) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, ww = q.w * q.w;
  const float n = xx + yy + zz + ww;
  Matrix4 r;
  // Dividing by n makes scale irrelevant: q = (0, 0, 0, 2) gives n = 4 and m[0] = 4 / 4 = 1, the
  // identity.
  if (n == 0.0f) return r;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  r.m[0] = (xx - yy - zz + ww) / n;
  r.m[1] = 2.0f * (xy + wz) / n;
  r.m[2] = 2.0f * (xz - wy) / n;
  r.m[4] = 2.0f * (xy - wz) / n;
  r.m[5] = (-xx + yy - zz + ww) / n;
  r.m[6] = 2.0f * (yz + wx) / n;
  r.m[8] = 2.0f * (xz + wy) / n;
  r.m[9] = 2.0f * (yz - wx) / n;
  r.m[10] = (-xx - yy + zz + ww) / n;
  return r;
}

Matrix4 Matrix4::look_at(const Vector3C& eye, const Vector3C& target, const Vector3C& up) {
  const Vector3C z = normalised_or_same(eye - target);
  Vector3C x = cross(up, z);
  // z is unit length and x is perpendicular to it, so y points the same way whether x is
  // normalised now or after.
  Vector3C y = cross(z, x);
  x = normalised_or_same(x);
  y = normalised_or_same(y);
  Matrix4 r;
  const Vector3C rows[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    r.m[0 + i] = rows[i].x;
    r.m[4 + i] = rows[i].y;
    r.m[8 + i] = rows[i].z;
    // For eye (0, 0, 5), target at the origin and up (0, 1, 0): z = (0, 0, 1) and m[14] = -5,
    // which moves the eye to the origin.
    r.m[12 + i] = -dot(eye, rows[i]);
  }
  return r;
}

Matrix4 Matrix4::operator*(const Matrix4& b) const {
  Matrix4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      // Column-major indexing: this sums a(row, k) * b(k, c).
      for (int k = 0; k < 4; ++k) sum += m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = sum;
    }
  return r;
}

Vector3C Matrix4::transform_point(const Vector3C& p) const {
  // Reads only the top three rows, so there is no divide by w.
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

}  // namespace DemoEngine
