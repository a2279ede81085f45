#pragma once
// A 4 x 4 single-precision matrix in the layout the fixed-function matrix
// stacks use: 16 floats, column-major, acting on column vectors, so that
// element 12, 13, 14 is the translation. Products follow the stack rule:
// a * b is what the stack holds after loading a and multiplying by b, i.e.
// b is applied to a point first.
//
// This is the engine's own convention, separate from the row-vector
// TivaTypes matrices of the composition model. Plain value type, no
// allocation.
#include "foundation/tiva_types/math_types.h"

namespace DemoEngine {

class Matrix4 {
public:
  // The identity.
  Matrix4();

  static Matrix4 identity() { return Matrix4(); }
  static Matrix4 translation(const TivaTypes::Vector3C& v);
  static Matrix4 scaling(const TivaTypes::Vector3C& s);
  // Rotation of a quaternion, divided by x² + y² + z² + w² so that a
  // non-unit quaternion still gives a pure rotation. A zero quaternion has
  // no rotation to give and yields the identity.
  static Matrix4 rotation(const TivaTypes::QuatC& q);
  // View matrix looking from eye towards target: rows x, y, z of the
  // camera frame (z = normalise(eye - target), x = up × z, y = z × x) with
  // the eye moved to the origin. A zero-length axis is left unnormalised
  // rather than divided by zero.
  static Matrix4 look_at(const TivaTypes::Vector3C& eye, const TivaTypes::Vector3C& target,
                         const TivaTypes::Vector3C& up);

  Matrix4 operator*(const Matrix4& b) const;
  // Point transform (w = 1).
  TivaTypes::Vector3C transform_point(const TivaTypes::Vector3C& p) const;
  TivaTypes::Vector3C get_translation() const { return {m[12], m[13], m[14]}; }
  // Element at row r, column c.
  float at(int r, int c) const { return m[c * 4 + r]; }

  float m[16];
};

}  // namespace DemoEngine
