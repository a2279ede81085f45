#pragma once
// Small single-precision value types shared by the composition model, the
// effects and the 3D engine. Row-vector convention: a point p is transformed
// as p x M, so the product a x b applies a first and then b.
//
// Each type keeps a virtual destructor so that its layout matches what the
// rest of the system was designed around (every instance carries a type
// record); none of them owns memory and all are cheap to copy.

namespace TivaTypes {

class Matrix2C;

class Vector2C {
public:
  Vector2C() = default;
  Vector2C(float x_, float y_) : x(x_), y(y_) {}
  Vector2C(const Vector2C&) = default;
  Vector2C& operator=(const Vector2C&) = default;
  virtual ~Vector2C() = default;

  Vector2C operator+(const Vector2C& o) const { return {x + o.x, y + o.y}; }
  Vector2C operator-(const Vector2C& o) const { return {x - o.x, y - o.y}; }
  // Component-wise product.
  Vector2C operator*(const Vector2C& o) const { return {x * o.x, y * o.y}; }
  Vector2C operator*(float s) const { return {x * s, y * s}; }
  // Point transform: the translation row of the matrix is applied.
  Vector2C operator*(const Matrix2C& m) const;
  bool operator==(const Vector2C& o) const { return x == o.x && y == o.y; }

  float x = 0.0f;
  float y = 0.0f;
};

class Vector3C {
public:
  Vector3C() = default;
  Vector3C(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  Vector3C(const Vector3C&) = default;
  Vector3C& operator=(const Vector3C&) = default;
  virtual ~Vector3C() = default;

  Vector3C operator+(const Vector3C& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3C operator-(const Vector3C& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3C operator*(float s) const { return {x * s, y * s, z * s}; }
  bool operator==(const Vector3C& o) const { return x == o.x && y == o.y && z == o.z; }

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

class QuatC {
public:
  QuatC() = default;
  QuatC(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  QuatC(const QuatC&) = default;
  QuatC& operator=(const QuatC&) = default;
  virtual ~QuatC() = default;
  bool operator==(const QuatC& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;  // scalar part
};

// Spherical interpolation along the shorter arc; the result is not
// renormalised (controllers rely on that for exact key values at u = 0/1).
QuatC slerp(const QuatC& p, const QuatC& q, float u);

// Whether `p` lies inside the quadrilateral of `corners` in drawing order,
// by the even-odd rule, so a quad folded over itself by a transform still
// answers for what is drawn. Points on the lower and left edges count as
// inside, those on the upper and right edges as outside.
bool point_in_quad(const Vector2C (&corners)[4], const Vector2C& p);

class Matrix2C {
public:
  Matrix2C() = default;  // all zero, not the identity
  Matrix2C(const Matrix2C&) = default;
  Matrix2C& operator=(const Matrix2C&) = default;
  virtual ~Matrix2C() = default;

  void set_rotation(float angle_radians);
  void set_scale(const Vector2C& s);
  static Matrix2C identity();
  static Matrix2C translation(const Vector2C& v);
  // Affine product; transforming by a x b equals transforming by a then b.
  Matrix2C operator*(const Matrix2C& b) const;

  float m[3][2] = {{0, 0}, {0, 0}, {0, 0}};  // rows 0-1 linear, row 2 translation
};

class Matrix3C {
public:
  Matrix3C() = default;  // all zero
  // Rotation from a quaternion; not normalised, so a non-unit quaternion
  // scales and shears.
  explicit Matrix3C(const QuatC& q);
  Matrix3C(const Matrix3C&) = default;
  Matrix3C& operator=(const Matrix3C&) = default;
  virtual ~Matrix3C() = default;

  float m[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};  // row 3 translation
};

class BBox2C {
public:
  BBox2C() = default;
  BBox2C(const Vector2C& min_, const Vector2C& max_) : min(min_), max(max_) {}
  BBox2C(const BBox2C&) = default;
  BBox2C& operator=(const BBox2C&) = default;
  virtual ~BBox2C() = default;

  BBox2C normalized() const;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }

  Vector2C min;
  Vector2C max;
};

}  // namespace TivaTypes
