#pragma once
// The metaball surface computed the plain way, as the algorithm reads: the
// field summed at every lattice sample from every centre, then every one of
// the 80³ cells gathered and handed to the cell polygoniser. Slow on
// purpose: it is the yardstick the lattice's fast path is measured against
// (bench/engine_metaball_bench.cpp) and the answer it must give exactly
// (tests/engine/metaball_test.cpp).
//
// Header-only so the benchmark and the test share one copy. Not thread-safe;
// holds about 8.5 MB.
#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "engine/marching_cubes.h"
#include "engine/metaball_lattice.h"
#include "foundation/tiva_types/math_types.h"

namespace TestSupport {

class PlainMetaballsC {
public:
  using VertexS = DemoEngine::MetaballLattice::VertexS;
  static constexpr int HALF = DemoEngine::MetaballLattice::HALF;
  static constexpr int SAMPLES = DemoEngine::MetaballLattice::SAMPLES;

  PlainMetaballsC() : samples_(static_cast<std::size_t>(SAMPLES) * SAMPLES * SAMPLES) {}

  void evaluate(std::span<const TivaTypes::Vector3C> centres) {
    using DemoEngine::MetaballLattice;
    for (int k = -HALF; k <= HALF; ++k)
      for (int j = -HALF; j <= HALF; ++j)
        for (int i = -HALF; i <= HALF; ++i) {
          const TivaTypes::Vector3C q = MetaballLattice::position(i, j, k);
          SampleS& s = at(i, j, k);
          s = SampleS{};
          for (const TivaTypes::Vector3C& c : centres) {
            const TivaTypes::Vector3C d = q - c;
            const float d2 = std::max(d.x * d.x + d.y * d.y + d.z * d.z, 1e-6f);
            if (d2 >= MetaballLattice::CUTOFF_SQUARED) continue;
            s.value += MetaballLattice::STRENGTH / d2;
            const float g = -2.0f * MetaballLattice::STRENGTH / (d2 * d2);
            s.gradient[0] += g * d.x;
            s.gradient[1] += g * d.y;
            s.gradient[2] += g * d.z;
          }
        }
  }

  void polygonise(float level, float scale, std::vector<VertexS>& out) {
    using DemoEngine::MarchingCubes;
    static constexpr int CORNERS[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0},
                                          {0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}};
    MarchingCubes::CellS cell;
    MarchingCubes::VertexS triangles[MarchingCubes::MAX_TRIANGLES * 3];
    for (int k = -HALF; k < HALF; ++k)
      for (int j = -HALF; j < HALF; ++j)
        for (int i = -HALF; i < HALF; ++i) {
          for (int n = 0; n < 8; ++n) {
            const int ci = i + CORNERS[n][0], cj = j + CORNERS[n][1], ck = k + CORNERS[n][2];
            const TivaTypes::Vector3C p = DemoEngine::MetaballLattice::position(ci, cj, ck);
            const SampleS& s = at(ci, cj, ck);
            cell.position[n][0] = p.x;
            cell.position[n][1] = p.y;
            cell.position[n][2] = p.z;
            std::copy_n(s.gradient, 3, cell.gradient[n]);
            cell.value[n] = s.value;
          }
          const int count = MarchingCubes::polygonise(cell, level, triangles);
          for (int v = 0; v < count * 3; ++v) {
            const auto& t = triangles[v];
            out.push_back({{t.position[0] * scale, t.position[1] * scale, t.position[2] * scale},
                           {t.gradient[0], t.gradient[1], t.gradient[2]}});
          }
        }
  }

  float value(int i, int j, int k) { return at(i, j, k).value; }
  TivaTypes::Vector3C gradient(int i, int j, int k) {
    const SampleS& s = at(i, j, k);
    return {s.gradient[0], s.gradient[1], s.gradient[2]};
  }

private:
  struct SampleS {
    float gradient[3] = {0, 0, 0};
    float value = 0;
  };
  SampleS& at(int i, int j, int k) {
    return samples_[(static_cast<std::size_t>(k + HALF) * SAMPLES + static_cast<std::size_t>(j + HALF)) * SAMPLES +
                    static_cast<std::size_t>(i + HALF)];
  }

  std::vector<SampleS> samples_;
};

}  // namespace TestSupport
