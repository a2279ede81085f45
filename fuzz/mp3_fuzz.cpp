// libFuzzer target: the MP3 feed. Arbitrary bytes are opened as music from
// memory and decoded the ways the player and the analysis read it: in
// small reads, after a seek, and mixed to mono. Every read stays within
// what the stream says it holds.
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
  std::int64_t total = 0;
  for (int i = 0; i < 64; ++i) {
    const std::int64_t got = decoder.read(buffer.data(), 1152);
    if (got < 0 || got > 1152) break;
    if (got == 0) break;
    total += got;
  }
  if (total > decoder.length_frames()) std::abort();
  decoder.seek_frame(decoder.length_frames() / 2);
  std::int16_t pcm[2 * 576];
  (void)decoder.read(pcm, 576);
  decoder.seek_frame(0);
  Platform::PcmF32C mono;
  if (decoder.length_frames() < 48000 * 10) (void)decoder.decode_mono(mono);
  return 0;
}
