/*
 * Times the decoding side of two codecs on the same generated 1024 x 1024 RGBA picture: the PNG
 * plugin's decoder and the LZO codec's decompressor. Each benchmark builds its input once outside
 * the timed loop (the PNG encoder's output, or the LZO-packed bytes), so only decoding is timed.
 * Any encode or decode failure skips the benchmark with the codec's reason. Throughput counts the
 * raw 4 MiB of pixels per iteration in both, so the two bytes-per-second figures compare directly.
 */
#include "fileio/lzo_codec.h"
#include "plugins/png/png_decoder.h"
#include "plugins/png/png_encoder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// A picture with smooth gradients and some noise, so that neither deflate
// nor LZO sees trivially repetitive data.
std::vector<std::uint8_t> picture_rgba(int width, int height) {
  // A fixed seed makes the picture, and so the compressed input and its timing, the same on every
  // run.
  std::mt19937 random(3);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      // The cast to uint8 keeps the gradient in range: x runs to 1023, so x / 4 reaches at most
      // 255.
      p[0] = static_cast<std::uint8_t>(x / 4);
      p[1] = static_cast<std::uint8_t>(y / 4);
      // Only the low 3 bits are random, which adds noise of 0 to 7 on top of the diagonal
      // gradient.
      p[2] = static_cast<std::uint8_t>((x + y) / 8 + (random() & 7));
      p[3] = 255;
    }
  }
  return pixels;
}

void BM_DecodePngRgba1024(benchmark::State& state) {
  const std::vector<std::uint8_t> pixels = picture_rgba(1024, 1024);
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = 1024;
  source.height = 1024;
  source.channels = 4;
  source.pixels = pixels;
  const auto encoded = PNGPlugin::PNGEncoderC::encode(source);
  if (!encoded.ok) {
    state.SkipWithError(encoded.error.c_str());
    return;
  }
  for (auto _ : state) {
    auto decoded = PNGPlugin::PNGDecoderC::decode(encoded.bytes);
    benchmark::DoNotOptimize(decoded.image.pixels.data());
    // Breaking rather than returning still lets SetBytesProcessed run once the loop ends.
    if (!decoded.ok) {
      state.SkipWithError(decoded.error.c_str());
      break;
    }
  }
  // Bytes are counted as decoded pixels, not encoded PNG bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pixels.size()));
}
BENCHMARK(BM_DecodePngRgba1024)->Unit(benchmark::kMillisecond);

void BM_LzoDecompress4MiB(benchmark::State& state) {
  const std::vector<std::uint8_t> data = picture_rgba(1024, 1024);  // 4 MiB
  const auto packed = FileIO::LzoCodecC::compress(data);
  if (!packed) {
    state.SkipWithError("compression failed");
    return;
  }
  // The output buffer is allocated once at full size, so the loop times decompression without
  // allocation.
  std::vector<std::uint8_t> output(data.size());
  for (auto _ : state) {
    const auto result = FileIO::LzoCodecC::decompress_into(*packed, output);
    benchmark::DoNotOptimize(output.data());
    if (!result.complete()) {
      state.SkipWithError("decompression failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_LzoDecompress4MiB)->Unit(benchmark::kMillisecond);

}  // namespace
