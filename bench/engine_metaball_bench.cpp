// The metaball surface is evaluated and polygonised on every draw of a
// "meta" mesh. These measure one such update, the lattice's fast path
// against the plain reference (tests/support/plain_metaballs.h: every
// sample summed, every cell gathered), on the same ball positions, and
// refuse to report when the two do not give identical triangles.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/metaball_lattice.h"
#include "engine/metaball_surface.h"
#include "support/plain_metaballs.h"

namespace {

using DemoEngine::MetaballLattice;
using DemoEngine::MetaballSurface;

MetaballLattice& shared_lattice() {
  static MetaballLattice lattice;
  return lattice;
}

TestSupport::PlainMetaballsC& plain() {
  static TestSupport::PlainMetaballsC reference;
  return reference;
}

// Ball positions a while into the animation, where the balls have met.
std::array<TivaTypes::Vector3C, MetaballSurface::BALL_COUNT> centres_after(int steps) {
  MetaballSurface surface;
  surface.reset();
  for (int i = 0; i < steps; ++i) surface.step(1.0f / 60.0f);
  return surface.get_centres();
}

// Field by field and bit by bit (the vertex type has padding).
bool same_bits(const TivaTypes::Vector3C& a, const TivaTypes::Vector3C& b) {
  return std::memcmp(&a.x, &b.x, sizeof(float)) == 0 && std::memcmp(&a.y, &b.y, sizeof(float)) == 0 &&
         std::memcmp(&a.z, &b.z, sizeof(float)) == 0;
}

bool identical(const std::vector<MetaballLattice::VertexS>& a, const std::vector<MetaballLattice::VertexS>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_bits(a[i].position, b[i].position) || !same_bits(a[i].normal, b[i].normal)) return false;
  return true;
}

void BM_MetaballUpdate(benchmark::State& state) {
  const auto centres = centres_after(static_cast<int>(state.range(0)));
  std::vector<MetaballLattice::VertexS> fast, reference;
  plain().evaluate(centres);
  plain().polygonise(MetaballSurface::LEVEL, MetaballSurface::DRAW_SCALE, reference);
  for (auto _ : state) {
    fast.clear();
    shared_lattice().evaluate(centres);
    shared_lattice().polygonise(MetaballSurface::LEVEL, MetaballSurface::DRAW_SCALE, fast);
    benchmark::DoNotOptimize(fast.data());
  }
  if (!identical(fast, reference)) return state.SkipWithError("the fast path's triangles differ from the reference");
  state.counters["vertices"] = static_cast<double>(fast.size());
}
BENCHMARK(BM_MetaballUpdate)->Arg(0)->Arg(120)->Unit(benchmark::kMillisecond);

void BM_MetaballUpdateReference(benchmark::State& state) {
  const auto centres = centres_after(static_cast<int>(state.range(0)));
  std::vector<MetaballLattice::VertexS> triangles;
  for (auto _ : state) {
    triangles.clear();
    plain().evaluate(centres);
    plain().polygonise(MetaballSurface::LEVEL, MetaballSurface::DRAW_SCALE, triangles);
    benchmark::DoNotOptimize(triangles.data());
  }
  state.counters["vertices"] = static_cast<double>(triangles.size());
}
BENCHMARK(BM_MetaballUpdateReference)->Arg(0)->Arg(120)->Unit(benchmark::kMillisecond);

// What a draw does, simulation step included.
void BM_MetaballDraw(benchmark::State& state) {
  MetaballSurface surface;
  std::vector<MetaballLattice::VertexS> triangles;
  for (auto _ : state) {
    triangles.clear();
    surface.update(1.0f / 60.0f, shared_lattice(), triangles);
    benchmark::DoNotOptimize(triangles.data());
  }
  state.counters["vertices"] = static_cast<double>(triangles.size());
}
BENCHMARK(BM_MetaballDraw)->Unit(benchmark::kMillisecond);

void BM_MetaballFieldOnly(benchmark::State& state) {
  const auto centres = centres_after(120);
  for (auto _ : state) shared_lattice().evaluate(centres);
}
BENCHMARK(BM_MetaballFieldOnly)->Unit(benchmark::kMillisecond);

void BM_MetaballPolygoniseOnly(benchmark::State& state) {
  const auto centres = centres_after(120);
  shared_lattice().evaluate(centres);
  std::vector<MetaballLattice::VertexS> triangles;
  for (auto _ : state) {
    triangles.clear();
    shared_lattice().polygonise(MetaballSurface::LEVEL, MetaballSurface::DRAW_SCALE, triangles);
    benchmark::DoNotOptimize(triangles.data());
  }
}
BENCHMARK(BM_MetaballPolygoniseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
