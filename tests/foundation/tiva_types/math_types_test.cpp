/*
 * Fixes the conventions of the TivaTypes math types. Points are row vectors multiplied on the left
 * (p * M), and Matrix2C is a 2D affine transform whose translation sits in row 2. In a product,
 * the left operand is applied first. Slerp treats q and -q as the same rotation. Building a
 * Matrix3C from a quaternion does not normalise it. point_in_quad uses the even-odd rule, with
 * fixed rules for points on edges and corners.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "foundation/tiva_types/math_types.h"

using namespace TivaTypes;

namespace {

Matrix2C translation_x5() {
  Matrix2C t = Matrix2C::identity();
  // Under the row-vector convention, m[2][0] is the x translation, so (1, 1) maps to (6, 1).
  t.m[2][0] = 5;
  return t;
}

}  // namespace

TEST(Matrix2, DefaultMapsEverythingToOriginAndUnitScaleIsIdentity) {
  const Vector2C p(3, -4);
  // A default-constructed Matrix2C is expected to send every point to the origin, so it is not the
  // identity.
  EXPECT_EQ(p * Matrix2C(), Vector2C(0, 0));
  Matrix2C s;
  s.set_scale({1, 1});
  EXPECT_EQ(p * s, p);
}

TEST(Matrix2, RotationByQuarterTurnMapsXToY) {
  Matrix2C r;
  r.set_rotation(std::numbers::pi_v<float> / 2);
  const Vector2C q = Vector2C(1, 0) * r;
  EXPECT_NEAR(q.x, 0.0f, 1e-6f);
  EXPECT_NEAR(q.y, 1.0f, 1e-6f);
}

TEST(Matrix2, ProductAppliesLeftOperandFirst) {
  Matrix2C s;
  s.set_scale({2, 2});
  const Matrix2C t = translation_x5();
  // t * s translates first, (1,1) to (6,1), then scales to (12,2). s * t scales to (2,2), then
  // translates to (7,2).
  EXPECT_EQ(Vector2C(1, 1) * (t * s), Vector2C(12, 2));
  EXPECT_EQ(Vector2C(1, 1) * (s * t), Vector2C(7, 2));
}

TEST(Quat, SlerpOfQuaternionWithItsNegationIsItself) {
  // q is of unit length: 0.01 + 0.04 + 0.09 + 0.9273618² ≈ 1. Its negation is the same rotation,
  // so slerp must return q for every u.
  const QuatC q(0.1f, 0.2f, 0.3f, 0.9273618f);
  for (float u : {0.0f, 0.3f, 1.0f}) {
    const QuatC r = slerp(q, QuatC(-q.x, -q.y, -q.z, -q.w), u);
    EXPECT_NEAR(r.x, q.x, 1e-6f);
    EXPECT_NEAR(r.w, q.w, 1e-6f);
  }
}

TEST(Quat, SlerpHalfwayToNinetyDegreesIsFortyFive) {
  const float h = std::sin(std::numbers::pi_v<float> / 4);
  // With h = sin(π/4), the end quaternion is a 90° turn about z. Halfway is 45°, so z = sin(π/8)
  // and w = cos(π/8).
  const QuatC r = slerp(QuatC(0, 0, 0, 1), QuatC(0, 0, h, h), 0.5f);
  EXPECT_NEAR(r.z, std::sin(std::numbers::pi_v<float> / 8), 1e-6f);
  EXPECT_NEAR(r.w, std::cos(std::numbers::pi_v<float> / 8), 1e-6f);
}

TEST(Matrix3, FromQuaternionIsNotNormalised) {
  const Matrix3C identity(QuatC(0, 0, 0, 1));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(identity.m[r][c], r == c ? 1.0f : 0.0f);
  // The fourth row, which holds the translation, stays zero.
  EXPECT_EQ(identity.m[3][0], 0.0f);
  const Matrix3C scaled(QuatC(0, 0, 0, 2));
  EXPECT_EQ(scaled.m[0][0], 1.0f);  // 1 - 2(y^2 + z^2) ignores w
  // For (1, 0, 0, 1), m[1][1] = 1 - 2(x² + z²) = 1 - 2 = -1, again regardless of w.
  EXPECT_EQ(Matrix3C(QuatC(1, 0, 0, 1)).m[1][1], -1.0f);
}

TEST(BBox2, NormalizedSortsEachAxis) {
  const BBox2C b = BBox2C({3, 1}, {1, 4}).normalized();
  EXPECT_EQ(b.min, Vector2C(1, 1));
  EXPECT_EQ(b.max, Vector2C(3, 4));
}

TEST(PointInQuad, EvenOddRuleOverDrawnQuads) {
  struct CaseS {
    const char* what;
    Vector2C corners[4];
    Vector2C p;
    bool inside;
  };
  // The lower-left corner counts as inside, while points on the upper and right edges count as
  // outside. A self-crossing bow tie is filled in its wings only, and a quad of zero area contains
  // nothing.
  const CaseS cases[] = {
      {"square, centre", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {1, 1}, true},
      {"square, outside right", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {3, 1}, false},
      {"square, outside below", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {1, -0.5f}, false},
      {"square, lower left corner", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {0, 0}, true},
      {"square, upper edge", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {1, 2}, false},
      {"square, right edge", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {2, 1}, false},
      {"clockwise square", {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, {1, 1}, true},
      {"rotated diamond, centre", {{1, 0}, {2, 1}, {1, 2}, {0, 1}}, {1, 1}, true},
      {"rotated diamond, corner of its box", {{1, 0}, {2, 1}, {1, 2}, {0, 1}}, {0.2f, 0.2f}, false},
      {"bow tie, left wing", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {0.3f, 1}, true},
      {"bow tie, above the crossing", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {1, 1.7f}, false},
      {"collapsed to a line", {{0, 0}, {2, 0}, {2, 0}, {0, 0}}, {1, 0}, false},
  };
  for (const CaseS& c : cases) EXPECT_EQ(point_in_quad(c.corners, c.p), c.inside) << c.what;
}
