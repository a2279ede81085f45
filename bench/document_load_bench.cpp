// Document loading from memory: a composition-heavy document (many effects,
// animated parameters) and a document whose bulk sits in chunks the loader
// skips, which must cost a position change, not a copy.
#include <benchmark/benchmark.h>

#include "document/document.h"
#include "fileio/save.h"
#include "support/test_classes.h"

namespace {

using TestClasses::TestEffectC;

// One layer holding `effects` test effects; each effect's time segment has keys at 0 and 100000,
// and its position and opacity are marked animated and given `keys` values each. A test device is
// added before saving.
std::vector<std::uint8_t> composition_document(int effects, int keys) {
  PluginClass::FactoryC factory;
  TestClasses::register_test_classes(factory);
  Document::DocumentC doc(&factory);
  doc.get_device_context()->add_device(new TestClasses::TestDeviceC);
  auto* layer = new Composition::LayerC(doc.get_scene());
  doc.get_scene()->add_layer(layer);
  for (int e = 0; e < effects; ++e) {
    auto* effect = new TestEffectC;
    effect->get_time_segment()->add_key(0);
    effect->get_time_segment()->add_key(100000);
    effect->position()->add_flags(Composition::PARAM_ANIMATED);
    effect->opacity()->add_flags(Composition::PARAM_ANIMATED);
    for (int k = 0; k < keys; ++k) {
      // Key k sits at time k * 100: for k = 3 in effect 5, position (3, 5) at 300 and opacity 1 (3
      // % 2).
      effect->position()->set_value(k * 100, {static_cast<float>(k), static_cast<float>(e)});
      effect->opacity()->set_value(k * 100, static_cast<float>(k % 2));
    }
    layer->insert_effect(effect);
  }
  return TestClasses::save_document(doc);
}

std::vector<std::uint8_t> bulky_document(std::uint32_t megabytes) {
  FileIO::SaveC save;
  save.begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
  save.begin_chunk(0x6000, 0x00010001);  // settings the player skips
  // One 1 MiB block of 0x5A written megabytes times: argument 40 gives a 40 MiB chunk.
  const std::vector<std::uint8_t> block(1 << 20, 0x5A);
  for (std::uint32_t i = 0; i < megabytes; ++i) save.write(block.data(), static_cast<std::uint32_t>(block.size()));
  save.end_chunk();
  // The same device chunk marker_document writes, placed after the bulk.
  save.begin_chunk(0x5000, 0x00010001);
  save.write_value(TestClasses::TEST_DEVICE_ID.get_first());
  save.write_value(TestClasses::TEST_DEVICE_ID.get_second());
  save.write_string("Test Device");
  save.end_chunk();
  return save.take();
}

void load(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  PluginClass::FactoryC factory;
  TestClasses::register_test_classes(factory);
  for (auto _ : state) {
    // A fresh document each iteration, so its destruction is timed along with the load.
    Document::DocumentC doc(&factory);
    const int result = doc.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (result != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(doc.get_scene());
  }
  // Document bytes times iterations, so the report shows load throughput; skipped chunks count
  // toward it.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_LoadComposition(benchmark::State& state) {
  // 20 keys per animated parameter; only the effect count varies.
  const auto bytes = composition_document(static_cast<int>(state.range(0)), 20);
  state.counters["document_kB"] = static_cast<double>(bytes.size()) / 1024.0;
  load(state, bytes);
}
BENCHMARK(BM_LoadComposition)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SkipUnreadChunks(benchmark::State& state) {
  const auto bytes = bulky_document(static_cast<std::uint32_t>(state.range(0)));
  load(state, bytes);
}
// Comparing the 1 and 40 MiB runs shows whether load time grows with the size of the skipped
// chunk.
BENCHMARK(BM_SkipUnreadChunks)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);

// Markers stored in scrambled key order, some keys twice: loading must stay
// n log n (inserting each in place was quadratic: 21 s for 100,000).
std::vector<std::uint8_t> marker_document(int count) {
  FileIO::SaveC save;
  save.begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
  save.begin_chunk(0x5000, 0x00010001);
  save.write_value(TestClasses::TEST_DEVICE_ID.get_first());
  save.write_value(TestClasses::TEST_DEVICE_ID.get_second());
  save.write_string("Test Device");
  save.end_chunk();
  save.begin_chunk(0x2000, 0x00010001);
  for (int i = 0; i < count; ++i) {
    save.begin_chunk(0x3000, 2);
    save.write_string("marker");
    // Keys fall in 0 .. count - count / 10 - 1, fewer keys than markers: for 1024 markers the
    // modulus is 922, so at least 102 markers repeat a key, and the first keys run 0, 543 (7919 %
    // 922), 164 (15838 % 922).
    save.write_value(static_cast<std::int32_t>((static_cast<std::int64_t>(i) * 7919) % (count - count / 10)));
    save.write_value(std::int32_t{0});
    save.end_chunk();
  }
  save.end_chunk();
  return save.take();
}

void BM_LoadMarkers(benchmark::State& state) {
  const auto bytes = marker_document(static_cast<int>(state.range(0)));
  load(state, bytes);
  // Multiplier 4 runs 1024, 4096, 16384, 65536 and 262144 markers; the library fits the times
  // against n log n.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadMarkers)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
