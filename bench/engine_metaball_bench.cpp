// The metaball surface is evaluated and polygonised over the whole lattice
// on every draw of a "meta" mesh; these measure one such draw and its two
// halves.
#include <benchmark/benchmark.h>

#include "engine/metaball_lattice.h"
#include "engine/metaball_surface.h"

namespace {

using DemoEngine::MetaballLattice;
using DemoEngine::MetaballSurface;

MetaballLattice& shared_lattice() {
  static MetaballLattice lattice;
  return lattice;
}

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
  MetaballSurface surface;
  surface.reset();
  for (auto _ : state) shared_lattice().evaluate(surface.get_centres());
}
BENCHMARK(BM_MetaballFieldOnly)->Unit(benchmark::kMillisecond);

void BM_MetaballPolygoniseOnly(benchmark::State& state) {
  MetaballSurface surface;
  surface.reset();
  shared_lattice().evaluate(surface.get_centres());
  std::vector<MetaballLattice::VertexS> triangles;
  for (auto _ : state) {
    triangles.clear();
    shared_lattice().polygonise(MetaballSurface::LEVEL, MetaballSurface::DRAW_SCALE, triangles);
    benchmark::DoNotOptimize(triangles.data());
  }
}
BENCHMARK(BM_MetaballPolygoniseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
