// libFuzzer target: the MP3 feed. Arbitrary bytes are opened as music from
// memory and decoded the ways the player and the analysis read it: in
// small reads, after a seek, and whole and mixed to mono. No read gives
// more than was asked for, and a whole decode never more than the length
// the stream was measured to have (a damaged stream may decode past it in
// small reads, which are not bounded by it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/audio/mp3_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Platform::Mp3DecoderC decoder;
  if (decoder.open_memory(data, size) != 0) return 0;
  const int channels = decoder.channels();
  if (channels != 1 && channels != 2) std::abort();
  if (decoder.sample_rate() <= 0 || decoder.length_frames() < 0) std::abort();
  std::vector<float> buffer(static_cast<std::size_t>(1152 * channels));
  for (int i = 0; i < 16; ++i) {
    const std::int64_t got = decoder.read(buffer.data(), 1152);
    if (got > 1152) std::abort();
    if (got <= 0) break;
  }
  decoder.seek_frame(decoder.length_frames() / 2);
  std::int16_t pcm[2 * 576];
  (void)decoder.read(pcm, 576);
  decoder.seek_frame(0);
  Platform::PcmF32C mono;
  if (decoder.length_frames() < 48000 * 2 && decoder.decode_mono(mono) == 0 &&
      static_cast<std::int64_t>(mono.samples.size()) > decoder.length_frames())
    std::abort();
  return 0;
}
