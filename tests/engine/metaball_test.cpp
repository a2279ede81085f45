// The metaball surface: the marching-cubes tables, the surface of one ball,
// the lattice's fast path against the plain computation, and the ball
// simulation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "engine/marching_cubes.h"
#include "engine/metaball_lattice.h"
#include "engine/metaball_surface.h"
#include "support/plain_metaballs.h"

namespace {

using namespace DemoEngine;
using TivaTypes::Vector3C;

std::vector<int> row(int index) {
  std::vector<int> edges;
  for (int i = 0; i < 16 && MarchingCubes::TRI_TABLE[index][i] != -1; ++i)
    edges.push_back(MarchingCubes::TRI_TABLE[index][i]);
  return edges;
}

TEST(MarchingCubes, TablesMatchTheClassicOnes) {
  EXPECT_EQ(MarchingCubes::EDGE_TABLE[0], 0);
  EXPECT_EQ(MarchingCubes::EDGE_TABLE[1], 0x109);
  EXPECT_EQ(MarchingCubes::EDGE_TABLE[2], 0x203);
  EXPECT_EQ(MarchingCubes::EDGE_TABLE[3], 0x30A);
  EXPECT_EQ(MarchingCubes::EDGE_TABLE[255], 0);
  EXPECT_EQ(row(0), std::vector<int>{});
  EXPECT_EQ(row(1), (std::vector<int>{0, 8, 3}));
  EXPECT_EQ(row(3), (std::vector<int>{1, 8, 3, 9, 8, 1}));
  EXPECT_EQ(row(128), (std::vector<int>{7, 6, 11}));
  EXPECT_EQ(row(255), std::vector<int>{});
  // Every row is whole triangles over exactly the edges its case cuts.
  for (int index = 0; index < 256; ++index) {
    const std::vector<int> edges = row(index);
    EXPECT_EQ(edges.size() % 3, 0u) << index;
    std::uint16_t used = 0;
    for (int e : edges) used |= static_cast<std::uint16_t>(1u << e);
    EXPECT_EQ(used, MarchingCubes::EDGE_TABLE[static_cast<std::size_t>(index)]) << "row " << index;
  }
}

TEST(MarchingCubes, EdgeVerticesInterpolateOrSnapToCorners) {
  MarchingCubes::CellS cell{};
  const float corners[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}};
  for (int n = 0; n < 8; ++n)
    for (int c = 0; c < 3; ++c) {
      cell.position[n][c] = corners[n][c];
      cell.gradient[n][c] = corners[n][c] * 10;
    }
  struct {
    float a, b;  // corner 0 and corner 1; the rest lie above the level
    float x;     // where the vertex on edge 0 lands
  } const cases[] = {{0.0f, 2.0f, 0.5f}, {0.5f, 1.5f, 0.5f}, {0.5f, 1.000001f, 1.0f}, {0.25f, 1.0f, 1.0f}};
  for (const auto& c : cases) {
    for (float& v : cell.value) v = 2.0f;
    cell.value[0] = c.a;
    cell.value[1] = c.b;
    MarchingCubes::VertexS out[15];
    const int triangles = MarchingCubes::polygonise(cell, 1.0f, out);
    ASSERT_EQ(triangles, 1) << c.a << " " << c.b;  // row 1: edges 0, 8, 3
    EXPECT_NEAR(out[0].position[0], c.x, 1e-5f) << c.a << " " << c.b;
    EXPECT_NEAR(out[0].gradient[0], c.x * 10, 1e-4f) << "gradients follow the same rule";
    EXPECT_EQ(out[0].position[2], 1.0f);
  }
}

// Quantised position, so that the copies of one edge vertex made by the
// two cells sharing the edge count as one.
using Key = std::tuple<long, long, long>;
Key key_of(const Vector3C& p) { return {std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000)}; }

TEST(MetaballLattice, OneBallGivesAClosedSymmetricSphere) {
  static MetaballLattice lattice;
  const Vector3C on_sample[] = {{0, 0, 0}};
  lattice.evaluate(on_sample);
  EXPECT_FLOAT_EQ(lattice.value(8, 0, 0), 1.0f) << "40 units away the field is at the level";
  EXPECT_FLOAT_EQ(lattice.gradient(8, 0, 0).x, -3200.0f * 40 / (1600.0f * 1600.0f));
  EXPECT_EQ(lattice.value(40, 40, 40), 0.0f) << "beyond the cut-off the ball adds nothing";
  EXPECT_TRUE(std::isfinite(lattice.value(0, 0, 0))) << "a sample on the centre stays finite";

  // Centred in a cell, no sample lies exactly on the level (that would give
  // zero-area triangles), and the cell's symmetries are the surface's.
  const Vector3C centre[] = {{2.5f, 2.5f, 2.5f}};
  const Vector3C drawn_centre{5, 5, 5};
  lattice.evaluate(centre);

  std::vector<MetaballLattice::VertexS> triangles;
  lattice.polygonise(1.0f, 2.0f, triangles);
  ASSERT_EQ(triangles.size() % 3, 0u);
  const std::size_t faces = triangles.size() / 3;
  ASSERT_GT(faces, 1000u);

  std::map<Key, int> ids;
  std::map<std::pair<int, int>, int> directed;
  for (std::size_t f = 0; f < faces; ++f) {
    int v[3];
    for (int k = 0; k < 3; ++k) {
      const auto& vertex = triangles[f * 3 + static_cast<std::size_t>(k)];
      const Vector3C p = vertex.position - drawn_centre;
      const float radius = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
      ASSERT_NEAR(radius, 80.0f, 0.6f) << "drawn at twice the radius of 40";
      const Vector3C& n = vertex.normal;
      EXPECT_LT(n.x * p.x + n.y * p.y + n.z * p.z, 0.0f) << "gradients point into the ball";
      v[k] = ids.emplace(key_of(vertex.position), static_cast<int>(ids.size())).first->second;
    }
    const Vector3C a = triangles[f * 3].position - drawn_centre;
    const Vector3C ab = triangles[f * 3 + 1].position - triangles[f * 3].position;
    const Vector3C ac = triangles[f * 3 + 2].position - triangles[f * 3].position;
    const Vector3C face{ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x};
    EXPECT_GT(face.x * a.x + face.y * a.y + face.z * a.z, 0.0f) << "faces wind outwards";
    for (int k = 0; k < 3; ++k) ++directed[{v[k], v[(k + 1) % 3]}];
  }
  // Closed and consistently wound: every edge is crossed once each way.
  for (const auto& [edge, count] : directed) {
    ASSERT_EQ(count, 1);
    ASSERT_EQ(directed.count({edge.second, edge.first}), 1u);
  }
  const std::size_t vertices = ids.size(), edges = directed.size() / 2;
  EXPECT_EQ(static_cast<long>(vertices) - static_cast<long>(edges) + static_cast<long>(faces), 2) << "a sphere";

  // Mirrored through the centre's planes (x -> 10 - x when drawn) or with
  // the axes turned, every vertex lands on another.
  std::set<Key> points;
  for (const auto& [k, id] : ids) points.insert(k);
  for (const Key& k : points) {
    const auto [x, y, z] = k;
    EXPECT_TRUE(points.count({10000 - x, y, z}) && points.count({x, 10000 - y, z}) && points.count({x, y, 10000 - z}) &&
                points.count({y, z, x}))
        << x << " " << y << " " << z;
  }
}

// Bit patterns, so that equal means identical (and NaN equals NaN).
std::uint32_t bits_of(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
std::array<std::uint32_t, 3> bits_of(const Vector3C& v) { return {bits_of(v.x), bits_of(v.y), bits_of(v.z)}; }

// The lattice skips samples no centre reaches and cells the surface does not
// cross; what it gives must still be exactly what summing every sample and
// polygonising every cell gives: same triangles in the same order, same
// bits, and the same field wherever it is asked.
TEST(MetaballLattice, FastPathGivesExactlyThePlainResult) {
  static MetaballLattice lattice;
  static TestSupport::PlainMetaballsC plain;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct CaseS {
    const char* name;
    std::vector<Vector3C> centres;
    float level;
  };
  std::vector<CaseS> cases = {
      {"no balls", {}, 1.0f},
      {"one ball on a sample", {{0, 0, 0}}, 1.0f},
      {"balls touching the lattice's faces", {{195, 0, 0}, {0, -200, 0}, {0, 0, 210}, {-250, 250, 0}}, 1.0f},
      {"far outside", {{1000, 1000, 1000}}, 1.0f},
      {"on the cut-off sphere", {{0, 0, 0}, {173.2f, 0, 0}}, 0.05f},
      {"level zero", {{10, 20, 30}}, 0.0f},
      {"a ball that is not a number", {{0, 0, 0}, {nan, 0, 0}}, 1.0f},
  };
  // And the animation itself, first frames and later, after the balls met.
  MetaballSurface surface;
  surface.reset();
  for (int frame = 0; frame <= 240; ++frame) {
    if (frame % 60 == 0) {
      const auto& c = surface.get_centres();
      cases.push_back({"animation", std::vector<Vector3C>(c.begin(), c.end()), MetaballSurface::LEVEL});
    }
    surface.step(1.0f / 60.0f);
  }

  int index = 0;
  for (const CaseS& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(index++));
    lattice.evaluate(c.centres);
    plain.evaluate(c.centres);
    std::vector<MetaballLattice::VertexS> fast, reference;
    lattice.polygonise(c.level, 2.0f, fast);
    plain.polygonise(c.level, 2.0f, reference);
    ASSERT_EQ(fast.size(), reference.size());
    for (std::size_t v = 0; v < fast.size(); ++v) {
      ASSERT_EQ(bits_of(fast[v].position), bits_of(reference[v].position)) << "vertex " << v;
      ASSERT_EQ(bits_of(fast[v].normal), bits_of(reference[v].normal)) << "vertex " << v;
    }
    // The field on a spread of samples, bit for bit (NaN compares by bits).
    for (int k = -40; k <= 40; k += 3)
      for (int j = -40; j <= 40; j += 7)
        for (int i = -40; i <= 40; ++i) {
          ASSERT_EQ(bits_of(lattice.value(i, j, k)), bits_of(plain.value(i, j, k))) << i << " " << j << " " << k;
          ASSERT_EQ(bits_of(lattice.gradient(i, j, k)), bits_of(plain.gradient(i, j, k))) << i << " " << j << " " << k;
        }
  }
}

TEST(MetaballSurface, StepsFollowThePullsFromBeforeTheStep) {
  MetaballSurface surface;
  surface.reset();
  const Vector3C start[4] = {{-70, 10, 0}, {70, 0, 10}, {10, 80, 50}, {-10, -80, 100}};
  surface.step(0.01f);

  for (int i = 0; i < 4; ++i) {
    // Velocity after one step from rest, in double precision.
    double v[3] = {0, 0, 0};
    const double p[3] = {start[i].x, start[i].y, start[i].z};
    const double origin = 400.0 / (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + 10000.0);
    for (int c = 0; c < 3; ++c) v[c] -= p[c] * origin;
    for (int j = 0; j < 4; ++j) {
      if (j == i) continue;
      const double d[3] = {start[j].x - p[0], start[j].y - p[1], start[j].z - p[2]};
      const double pull = 200.0 / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + 10000.0);
      for (int c = 0; c < 3; ++c) v[c] += d[c] * pull;
    }
    const MetaballSurface::BallS& ball = surface.get_ball(i);
    EXPECT_NEAR(ball.velocity.x, v[0], 1e-5) << i;
    EXPECT_NEAR(ball.velocity.y, v[1], 1e-5) << i;
    EXPECT_NEAR(ball.velocity.z, v[2], 1e-5) << i;
    EXPECT_NEAR(ball.position.x, p[0] + 0.01 * v[0], 1e-4) << i;
    EXPECT_NEAR(ball.position.y, p[1] + 0.01 * v[1], 1e-4) << i;
    EXPECT_NEAR(ball.position.z, p[2] + 0.01 * v[2], 1e-4) << i;
    EXPECT_EQ(surface.get_centres()[static_cast<std::size_t>(i)], ball.position);
  }
  // Ball 0's first term as the figures give it: 400 / (5000 + 10000).
  EXPECT_NEAR(400.0 / 15000.0, 0.0266667, 1e-6);
}

TEST(MetaballSurface, AStepOfZeroKeepsTheBallsWhereTheyStart) {
  static MetaballLattice lattice;
  MetaballSurface surface;
  EXPECT_FALSE(surface.is_initialised());
  std::vector<MetaballLattice::VertexS> first, second;
  surface.update(0.0f, lattice, first);
  surface.update(0.0f, lattice, second);
  EXPECT_TRUE(surface.is_initialised());
  EXPECT_EQ(surface.get_ball(0).position, Vector3C(-70, 10, 0));
  EXPECT_EQ(surface.get_ball(3).position, Vector3C(-10, -80, 100));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(surface.get_ball(i).velocity, Vector3C(0, 0, 0));
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first.size(), second.size());
}

}  // namespace
