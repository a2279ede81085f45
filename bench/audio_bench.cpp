// Music: decoding the sample production's MP3 as the player does when it
// opens the music (the whole stream, to 44.1 kHz 16-bit stereo), as a
// multiple of real time; and the CPU the sound thread takes while playing.
//
// BM_SoundThread plays through SDL's audio thread. On a machine without a
// sound card SDL's "dummy" driver stands in (it paces the same callback in
// real time); the player itself then uses the silent output, which has no
// thread at all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/mp3_decoder.h"
#include "platform/audio/sdl_sound_output.h"
#include "platform/audio/sound_output.h"
#include "support/process_stats.h"
#include "support/synthetic_production.h"

namespace {

void BM_Mp3Decode(benchmark::State& state) {
  const std::vector<std::uint8_t> mp3 = BenchSupport::read_file(KELVANTO_SAMPLE_MUSIC_PATH);
  if (mp3.empty()) return state.SkipWithError("the sample music is missing");
  double music_seconds = 0;
  for (auto _ : state) {
    Platform::Mp3DecoderC decoder;
    if (decoder.open_memory(mp3.data(), mp3.size()) != 0) return state.SkipWithError("the MP3 does not open");
    Platform::PcmS16C pcm;
    if (decoder.decode_for_playback(pcm, Platform::PLAYBACK_RATE) != 0)
      return state.SkipWithError("the MP3 does not decode");
    music_seconds = static_cast<double>(decoder.length_ms()) / 1000.0;
    benchmark::DoNotOptimize(pcm.samples.data());
  }
  state.counters["music_s"] = music_seconds;
  // Seconds of music per second of decoding.
  state.counters["x_real_time"] =
      benchmark::Counter(music_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3Decode)->Unit(benchmark::kMillisecond);

void BM_SoundThread(benchmark::State& state) {
  std::string reason;
  auto output = Platform::SdlSoundOutputC::open(reason);
  if (!output) {
    // No card: SDL's stand-in driver runs the same thread and callback.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    output = Platform::SdlSoundOutputC::open(reason);
  }
  if (!output) return state.SkipWithError(("no sound output: " + reason).c_str());
  const std::vector<std::uint8_t> mp3 = BenchSupport::read_file(KELVANTO_SAMPLE_MUSIC_PATH);
  Platform::Mp3DecoderC decoder;
  Platform::PcmS16C pcm;
  if (decoder.open_memory(mp3.data(), mp3.size()) != 0 ||
      decoder.decode_for_playback(pcm, Platform::PLAYBACK_RATE) != 0)
    return state.SkipWithError("the MP3 does not decode");
  const double seconds = 4.0;
  double thread_cpu = 0;
  for (auto _ : state) {
    const double before = BenchSupport::named_threads_cpu_seconds("SDLAudio");
    output->start(pcm.samples, false);
    const double start_cpu = BenchSupport::named_threads_cpu_seconds("SDLAudio");
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    thread_cpu = BenchSupport::named_threads_cpu_seconds("SDLAudio") - (start_cpu >= 0 ? start_cpu : before);
    output->stop();
    state.SetIterationTime(seconds);
  }
  if (thread_cpu < 0) return state.SkipWithError("the sound thread was not found");
  state.counters["thread_cpu_ms"] = thread_cpu * 1e3;
  state.counters["core_percent"] = thread_cpu / seconds * 100.0;
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  state.counters["dummy_driver"] = driver && std::string(driver) == "dummy" ? 1 : 0;
}
BENCHMARK(BM_SoundThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
