#pragma once
// The sample lattice the metaball field is evaluated on: indices -40..40 on
// each axis at a spacing of 5 units (81³ samples), each holding the field
// value and gradient of the last evaluation.
//
// About 11 MB; allocate it once and share it between surfaces (their
// updates run one after another). Evaluation touches only the samples some
// centre reaches (a sphere of about 35 samples around each), in loops the
// compiler vectorises; polygonisation classifies whole rows of cells from a
// bit lattice of inside/outside and gathers only the cells the surface
// crosses. Gradients are computed for the samples those cells need (and on
// request), with exactly the arithmetic of a full evaluation, so every
// value, gradient and triangle is bit for bit what summing the field at
// every sample and polygonising every cell gives.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/marching_cubes.h"
#include "foundation/tiva_types/math_types.h"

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
  float value(int i, int j, int k) const { return values_[offset(i, j, k)]; }
  TivaTypes::Vector3C gradient(int i, int j, int k) const;
  static TivaTypes::Vector3C position(int i, int j, int k) {
    return {SPACING * static_cast<float>(i), SPACING * static_cast<float>(j), SPACING * static_cast<float>(k)};
  }

private:
  // One row of samples (fixed j and k) as bits, sample i at bit i + 40.
  __extension__ typedef unsigned __int128 RowBitsT;

  struct RangeS {
    std::int32_t begin = 0;
    std::int32_t end = 0;
  };

  static std::size_t offset(int i, int j, int k) {
    return (static_cast<std::size_t>(k + HALF) * SAMPLES + static_cast<std::size_t>(j + HALF)) * SAMPLES +
           static_cast<std::size_t>(i + HALF);
  }
  // The gradient of the current centres at a sample, summed as evaluate()
  // defines it.
  void compute_gradient(int i, int j, int k, float out[3]) const;
  // The same, remembered until the next evaluate().
  const float* cached_gradient(int i, int j, int k) const;
  void classify(float level) const;

  std::vector<TivaTypes::Vector3C> centres_;
  // Values of every sample; zero outside each row's range.
  std::vector<float> values_;
  // Per row (j, k), the samples that may be non-zero after the last
  // evaluate(); everything else is exactly zero.
  std::vector<RangeS> ranges_;
  // Per row, bit set when the sample lies below the level of the last
  // classification.
  // Scratch of polygonise(), which stays const to its callers.
  mutable std::vector<RowBitsT> below_;
  // Gradients computed since the last evaluate(), marked by generation.
  mutable std::vector<float> gradients_;
  mutable std::vector<std::uint32_t> gradient_generation_;
  std::uint32_t generation_ = 1;
};

}  // namespace DemoEngine
