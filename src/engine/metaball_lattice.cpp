#include "engine/metaball_lattice.h"

#include <algorithm>

namespace DemoEngine {

using TivaTypes::Vector3C;

namespace {

// Corner n of a cell as offsets from its lower corner (i, j, k).
constexpr int CORNER_OFFSETS[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0},
                                      {0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}};

// The same corners as steps through the sample array.
constexpr std::ptrdiff_t ROW = MetaballLattice::SAMPLES;
constexpr std::ptrdiff_t PLANE = ROW * ROW;
constexpr std::ptrdiff_t CORNER_STEPS[8] = {PLANE, 1 + PLANE, 1, 0, ROW + PLANE, 1 + ROW + PLANE, 1 + ROW, ROW};

// A sample exactly on a centre would divide by zero; the field there is
// far above the level anyway.
constexpr float MIN_DISTANCE_SQUARED = 1e-6f;

}  // namespace

MetaballLattice::MetaballLattice() : samples_(static_cast<std::size_t>(SAMPLES) * SAMPLES * SAMPLES) {}

Vector3C MetaballLattice::gradient(int i, int j, int k) const {
  const SampleS& s = samples_[offset(i, j, k)];
  return {s.gradient[0], s.gradient[1], s.gradient[2]};
}

void MetaballLattice::evaluate(std::span<const Vector3C> centres) {
  for (int k = -HALF; k <= HALF; ++k)
    for (int j = -HALF; j <= HALF; ++j)
      for (int i = -HALF; i <= HALF; ++i) {
        const Vector3C q = position(i, j, k);
        SampleS& s = samples_[offset(i, j, k)];
        s = SampleS{{0, 0, 0}, 0};
        for (const Vector3C& c : centres) {
          const Vector3C d = q - c;
          const float d2 = std::max(d.x * d.x + d.y * d.y + d.z * d.z, MIN_DISTANCE_SQUARED);
          if (d2 >= CUTOFF_SQUARED) continue;
          s.value += STRENGTH / d2;
          const float g = -2.0f * STRENGTH / (d2 * d2);
          s.gradient[0] += g * d.x;
          s.gradient[1] += g * d.y;
          s.gradient[2] += g * d.z;
        }
      }
}

void MetaballLattice::fill_cell(int i, int j, int k, MarchingCubes::CellS& cell) const {
  for (int n = 0; n < 8; ++n) {
    const int ci = i + CORNER_OFFSETS[n][0], cj = j + CORNER_OFFSETS[n][1], ck = k + CORNER_OFFSETS[n][2];
    const SampleS& s = samples_[offset(ci, cj, ck)];
    const Vector3C p = position(ci, cj, ck);
    cell.position[n][0] = p.x;
    cell.position[n][1] = p.y;
    cell.position[n][2] = p.z;
    std::copy_n(s.gradient, 3, cell.gradient[n]);
    cell.value[n] = s.value;
  }
}

void MetaballLattice::polygonise(float level, float scale, std::vector<VertexS>& out) const {
  MarchingCubes::CellS cell;
  MarchingCubes::VertexS triangles[MarchingCubes::MAX_TRIANGLES * 3];
  for (int k = -HALF; k < HALF; ++k)
    for (int j = -HALF; j < HALF; ++j)
      for (int i = -HALF; i < HALF; ++i) {
        // Nearly every cell lies wholly inside or outside; classify it from
        // the values alone before gathering its corners.
        const SampleS* base = &samples_[offset(i, j, k)];
        int index = 0;
        for (int n = 0; n < 8; ++n)
          if (base[CORNER_STEPS[n]].value < level) index |= 1 << n;
        if (MarchingCubes::EDGE_TABLE[static_cast<std::size_t>(index)] == 0) continue;
        fill_cell(i, j, k, cell);
        const int count = MarchingCubes::polygonise(cell, level, triangles);
        for (int v = 0; v < count * 3; ++v) {
          const auto& t = triangles[v];
          out.push_back({{t.position[0] * scale, t.position[1] * scale, t.position[2] * scale},
                         {t.gradient[0], t.gradient[1], t.gradient[2]}});
        }
      }
}

}  // namespace DemoEngine
