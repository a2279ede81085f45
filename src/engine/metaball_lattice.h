#pragma once
// The sample lattice the metaball field is evaluated on: indices -40..40 on
// each axis at a spacing of 5 units (81³ samples), each holding the field
// value and gradient of the last evaluation.
//
// About 8.5 MB; allocate it once and share it between surfaces (their
// updates run one after another). Evaluation costs one pass over the
// samples per ball; polygonisation one pass over the 80³ cells.
#include <span>
#include <vector>

#include "engine/marching_cubes.h"
#include "foundation/math_types.h"

namespace DemoEngine {

class MetaballLattice {
public:
  static constexpr int HALF = 40;
  static constexpr int SAMPLES = 2 * HALF + 1;
  static constexpr float SPACING = 5.0f;
  // A ball contributes 1600 / d², reaching the level 1 at distance 40.
  static constexpr float STRENGTH = 1600.0f;
  static constexpr float CUTOFF_SQUARED = 30000.0f;

  struct VertexS {
    TivaTypes::Vector3C position;
    TivaTypes::Vector3C normal;
  };

  MetaballLattice();

  // Sets every sample to the summed field of the centres: value
  // Σ 1600 / |q - c|², gradient Σ -3200 (q - c) / |q - c|⁴, counting only
  // centres closer than √30000.
  void evaluate(std::span<const TivaTypes::Vector3C> centres);
  // Appends the triangles of the level surface, three vertices each, cells
  // visited with k outermost and i innermost. Positions are multiplied by
  // `scale`; normals are the interpolated gradients, not normalised.
  void polygonise(float level, float scale, std::vector<VertexS>& out) const;

  // Sample access by lattice index (-40..40).
  float value(int i, int j, int k) const { return samples_[offset(i, j, k)].value; }
  TivaTypes::Vector3C gradient(int i, int j, int k) const;
  static TivaTypes::Vector3C position(int i, int j, int k) {
    return {SPACING * static_cast<float>(i), SPACING * static_cast<float>(j), SPACING * static_cast<float>(k)};
  }

private:
  struct SampleS {
    float gradient[3];
    float value;
  };
  static std::size_t offset(int i, int j, int k) {
    return (static_cast<std::size_t>(k + HALF) * SAMPLES + static_cast<std::size_t>(j + HALF)) * SAMPLES +
           static_cast<std::size_t>(i + HALF);
  }
  void fill_cell(int i, int j, int k, MarchingCubes::CellS& cell) const;

  std::vector<SampleS> samples_;
};

}  // namespace DemoEngine
