#include "engine/metaball_lattice.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace DemoEngine {

using TivaTypes::Vector3C;

namespace {

// Corner n of a cell as offsets from its lower corner (i, j, k).
constexpr int CORNER_OFFSETS[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0},
                                      {0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}};

// A sample exactly on a centre would divide by zero; the field there is
// far above the level anyway.
constexpr float MIN_DISTANCE_SQUARED = 1e-6f;

constexpr int CELLS = MetaballLattice::SAMPLES - 1;
constexpr std::size_t ROWS = static_cast<std::size_t>(MetaballLattice::SAMPLES) * MetaballLattice::SAMPLES;

std::size_t row_of(int j, int k) {
  return static_cast<std::size_t>(k + MetaballLattice::HALF) * MetaballLattice::SAMPLES +
         static_cast<std::size_t>(j + MetaballLattice::HALF);
}

// x of every sample in a row, as position() computes it.
struct RowXS {
  float x[MetaballLattice::SAMPLES];
  constexpr RowXS() : x() {
    for (int n = 0; n < MetaballLattice::SAMPLES; ++n)
      x[n] = MetaballLattice::SPACING * static_cast<float>(n - MetaballLattice::HALF);
  }
};
constexpr RowXS ROW_X;

// The samples of a row (as indices 0..80) that centre c can reach, with a
// margin far beyond any rounding of the squared distance (0.1 % of the
// cut-off, and two samples either side): outside it every sample's distance
// is certainly past the cut-off, so the centre adds nothing there. A centre
// that is not finite is given the whole row, where the exact test decides
// as it does everywhere.
void reach(const Vector3C& c, float yy, float zz, int& begin, int& end) {
  begin = 0;
  end = MetaballLattice::SAMPLES;
  if (!std::isfinite(c.x) || !std::isfinite(yy) || !std::isfinite(zz)) return;
  const float left = MetaballLattice::CUTOFF_SQUARED * 1.001f - yy - zz;
  if (!(left > 0.0f)) {
    begin = end = 0;
    return;
  }
  const float r = std::sqrt(left);
  // Clamped before converting, so far-away centres cannot overflow an int.
  const float limit = static_cast<float>(MetaballLattice::SAMPLES + 4);
  const float lo = std::clamp((c.x - r) / MetaballLattice::SPACING + MetaballLattice::HALF - 2.0f, -4.0f, limit);
  const float hi = std::clamp((c.x + r) / MetaballLattice::SPACING + MetaballLattice::HALF + 3.0f, -4.0f, limit);
  begin = std::clamp(static_cast<int>(lo), 0, MetaballLattice::SAMPLES);
  end = std::clamp(static_cast<int>(hi), begin, MetaballLattice::SAMPLES);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KELVANTO_METABALL_AVX 1
// Eight samples at a time on processors with AVX, chosen at run time; the
// same operations lane by lane, so the same bits.
__attribute__((target("avx"))) int add_centre_avx(float* row, int begin, int end, float cx, float yy, float zz) {
  const __m256 centre = _mm256_set1_ps(cx), y2 = _mm256_set1_ps(yy), z2 = _mm256_set1_ps(zz);
  const __m256 least = _mm256_set1_ps(MIN_DISTANCE_SQUARED);
  const __m256 cutoff = _mm256_set1_ps(MetaballLattice::CUTOFF_SQUARED);
  const __m256 strength = _mm256_set1_ps(MetaballLattice::STRENGTH);
  int n = begin;
  for (; n + 8 <= end; n += 8) {
    const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(&ROW_X.x[n]), centre);
    const __m256 d2 = _mm256_max_ps(least, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), y2), z2));
    const __m256 term = _mm256_andnot_ps(_mm256_cmp_ps(d2, cutoff, _CMP_GE_OQ), _mm256_div_ps(strength, d2));
    _mm256_storeu_ps(row + n, _mm256_add_ps(_mm256_loadu_ps(row + n), term));
  }
  return n;
}

const bool HAS_AVX = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}();
#endif

void add_centre(float* row, int begin, int end, float cx, float yy, float zz) {
  int n = begin;
#if defined(KELVANTO_METABALL_AVX)
  if (HAS_AVX) n = add_centre_avx(row, begin, end, cx, yy, zz);
#endif
#if defined(__SSE2__)
  const __m128 centre = _mm_set1_ps(cx), y2 = _mm_set1_ps(yy), z2 = _mm_set1_ps(zz);
  const __m128 least = _mm_set1_ps(MIN_DISTANCE_SQUARED), cutoff = _mm_set1_ps(MetaballLattice::CUTOFF_SQUARED);
  const __m128 strength = _mm_set1_ps(MetaballLattice::STRENGTH);
  for (; n + 4 <= end; n += 4) {
    const __m128 dx = _mm_sub_ps(_mm_loadu_ps(&ROW_X.x[n]), centre);
    // max(least, d) keeps d when d is NaN, as std::max(d, least) does.
    const __m128 d2 = _mm_max_ps(least, _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), y2), z2));
    const __m128 term = _mm_andnot_ps(_mm_cmpge_ps(d2, cutoff), _mm_div_ps(strength, d2));
    _mm_storeu_ps(row + n, _mm_add_ps(_mm_loadu_ps(row + n), term));
  }
#endif
  for (; n < end; ++n) {
    const float dx = ROW_X.x[n] - cx;
    const float d2 = std::max(dx * dx + yy + zz, MIN_DISTANCE_SQUARED);
    const float term = MetaballLattice::STRENGTH / d2;
    row[n] += d2 >= MetaballLattice::CUTOFF_SQUARED ? 0.0f : term;
  }
}

// Bit n of the result is set when samples[n] < level, for n in [begin, end).
std::uint64_t below_bits(const float* samples, int begin, int end, float level) {
  std::uint64_t bits = 0;
  int n = begin;
#if defined(__SSE2__)
  const __m128 threshold = _mm_set1_ps(level);
  for (; n + 4 <= end; n += 4) {
    const auto mask = static_cast<std::uint64_t>(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(samples + n), threshold)));
    bits |= mask << n;
  }
#endif
  for (; n < end; ++n) bits |= static_cast<std::uint64_t>(samples[n] < level) << n;
  return bits;
}

}  // namespace

MetaballLattice::MetaballLattice()
    : values_(static_cast<std::size_t>(SAMPLES) * SAMPLES * SAMPLES, 0.0f),
      ranges_(ROWS),
      below_(ROWS),
      gradients_(static_cast<std::size_t>(SAMPLES) * SAMPLES * SAMPLES * 3, 0.0f),
      gradient_generation_(static_cast<std::size_t>(SAMPLES) * SAMPLES * SAMPLES, 0) {}

void MetaballLattice::compute_gradient(int i, int j, int k, float out[3]) const {
  const Vector3C q = position(i, j, k);
  out[0] = out[1] = out[2] = 0.0f;
  for (const Vector3C& c : centres_) {
    const Vector3C d = q - c;
    const float d2 = std::max(d.x * d.x + d.y * d.y + d.z * d.z, MIN_DISTANCE_SQUARED);
    if (d2 >= CUTOFF_SQUARED) continue;
    const float g = -2.0f * STRENGTH / (d2 * d2);
    out[0] += g * d.x;
    out[1] += g * d.y;
    out[2] += g * d.z;
  }
}

Vector3C MetaballLattice::gradient(int i, int j, int k) const {
  float g[3];
  compute_gradient(i, j, k, g);
  return {g[0], g[1], g[2]};
}

const float* MetaballLattice::cached_gradient(int i, int j, int k) const {
  const std::size_t at = offset(i, j, k);
  float* g = &gradients_[at * 3];
  if (gradient_generation_[at] != generation_) {
    compute_gradient(i, j, k, g);
    gradient_generation_[at] = generation_;
  }
  return g;
}

void MetaballLattice::evaluate(std::span<const Vector3C> centres) {
  centres_.assign(centres.begin(), centres.end());
  if (++generation_ == 0) {
    std::fill(gradient_generation_.begin(), gradient_generation_.end(), 0u);
    generation_ = 1;
  }
  struct ReachS {
    int begin, end;
    float yy, zz;
  };
  std::vector<ReachS> reaches(centres_.size());
  for (int k = -HALF; k <= HALF; ++k) {
    const float z = SPACING * static_cast<float>(k);
    for (int j = -HALF; j <= HALF; ++j) {
      const float y = SPACING * static_cast<float>(j);
      int begin = SAMPLES, end = 0;
      for (std::size_t c = 0; c < centres_.size(); ++c) {
        ReachS& r = reaches[c];
        const float dy = y - centres_[c].y, dz = z - centres_[c].z;
        r.yy = dy * dy;
        r.zz = dz * dz;
        reach(centres_[c], r.yy, r.zz, r.begin, r.end);
        if (r.begin < r.end) {
          begin = std::min(begin, r.begin);
          end = std::max(end, r.end);
        }
      }
      float* row = &values_[offset(-HALF, j, k)];
      RangeS& old = ranges_[row_of(j, k)];
      if (begin >= end) begin = end = 0;
      // What the last evaluation left outside the new range goes back to
      // zero; the new range starts from zero.
      std::fill(row + old.begin, row + std::clamp(begin, old.begin, old.end), 0.0f);
      std::fill(row + std::clamp(end, old.begin, old.end), row + old.end, 0.0f);
      std::fill(row + begin, row + end, 0.0f);
      for (std::size_t c = 0; c < centres_.size(); ++c) {
        const ReachS& r = reaches[c];
        if (r.begin < r.end) add_centre(row, r.begin, r.end, centres_[c].x, r.yy, r.zz);
      }
      old = {begin, end};
    }
  }
}

void MetaballLattice::classify(float level) const {
  const RowBitsT all = (RowBitsT{1} << SAMPLES) - 1;
  // Outside its range a row is zero, below the level exactly when 0 is.
  const RowBitsT zero_below = 0.0f < level ? all : RowBitsT{0};
  for (std::size_t r = 0; r < ROWS; ++r) {
    const RangeS range = ranges_[r];
    RowBitsT bits = zero_below;
    if (range.begin < range.end) {
      const float* row = &values_[r * SAMPLES];
      const int split = std::clamp(64, range.begin, range.end);
      const std::uint64_t low = below_bits(row, range.begin, split, level);
      const std::uint64_t high = below_bits(row + 64, split - 64, range.end - 64, level);
      const RowBitsT words[2] = {low, high};
      const RowBitsT in_range = ((RowBitsT{1} << range.end) - 1) & ~((RowBitsT{1} << range.begin) - 1);
      bits = (bits & ~in_range) | (words[1] << 64) | words[0];
    }
    below_[r] = bits;
  }
}

void MetaballLattice::polygonise(float level, float scale, std::vector<VertexS>& out) const {
  classify(level);
  const RowBitsT cells = (RowBitsT{1} << CELLS) - 1;
  MarchingCubes::CellS cell;
  MarchingCubes::VertexS triangles[MarchingCubes::MAX_TRIANGLES * 3];
  for (int k = -HALF; k < HALF; ++k)
    for (int j = -HALF; j < HALF; ++j) {
      const RowBitsT a = below_[row_of(j, k)], b = below_[row_of(j, k + 1)];
      const RowBitsT c = below_[row_of(j + 1, k)], d = below_[row_of(j + 1, k + 1)];
      // A cell is crossed unless its eight corners agree; corner i and
      // i + 1 of the four rows bound cell i.
      const RowBitsT every = a & b & c & d, none = ~(a | b | c | d);
      RowBitsT crossed = ~((every & (every >> 1)) | (none & (none >> 1))) & cells;
      while (crossed != 0) {
        const std::uint64_t low = static_cast<std::uint64_t>(crossed);
        const int n = low != 0 ? __builtin_ctzll(low) : 64 + __builtin_ctzll(static_cast<std::uint64_t>(crossed >> 64));
        crossed &= crossed - 1;
        const int i = n - HALF;
        for (int corner = 0; corner < 8; ++corner) {
          const int ci = i + CORNER_OFFSETS[corner][0], cj = j + CORNER_OFFSETS[corner][1],
                    ck = k + CORNER_OFFSETS[corner][2];
          // position(ci, cj, ck), from the table.
          cell.position[corner][0] = ROW_X.x[ci + HALF];
          cell.position[corner][1] = ROW_X.x[cj + HALF];
          cell.position[corner][2] = ROW_X.x[ck + HALF];
          std::copy_n(cached_gradient(ci, cj, ck), 3, cell.gradient[corner]);
          cell.value[corner] = values_[offset(ci, cj, ck)];
        }
        const int count = MarchingCubes::polygonise(cell, level, triangles);
        for (int v = 0; v < count * 3; ++v) {
          const auto& t = triangles[v];
          out.push_back({{t.position[0] * scale, t.position[1] * scale, t.position[2] * scale},
                         {t.gradient[0], t.gradient[1], t.gradient[2]}});
        }
      }
    }
}

}  // namespace DemoEngine
