#pragma once

#include "platform/audio/pcm_buffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// Decodes one MPEG audio stream (MP3) from a block in memory or from a file,
// sample-exactly: the encoder's delay and padding are removed when the stream
// carries them, so length_frames() is the length of the original signal and
// frame n of the output is frame n of that signal.
//
// Results are SoundError numbers (0 success). A decoder holds one stream at a
// time; open_* closes the previous one. Not thread-safe; one thread at a time.
class Mp3DecoderC {
public:
  Mp3DecoderC();
  ~Mp3DecoderC();
  Mp3DecoderC(const Mp3DecoderC&) = delete;
  Mp3DecoderC& operator=(const Mp3DecoderC&) = delete;

  // Opens the stream in data[0, size). The block is NOT copied: it must stay
  // alive and unchanged until close(), the next open or destruction. Scans the
  // whole block once to find the exact length (cheap next to decoding).
  // Errors: INVALID_PARAM for null/empty data, FILE_FORMAT when no MP3 stream
  // is found, MEMORY when the decoder cannot be created.
  int open_memory(const void* data, std::size_t size);

  // Reads the whole file into memory owned by the decoder, then as
  // open_memory. FILE_NOT_FOUND when the file cannot be read.
  int open_file(const std::string& path);

  void close();
  bool is_open() const;

  // Format of the stream as decoded (the MP3's own rate and channel count,
  // 1 or 2). 0 when closed.
  int sample_rate() const;
  int channels() const;

  // Exact length in frames, and in whole milliseconds (truncated).
  std::int64_t length_frames() const;
  std::int64_t length_ms() const;

  // Moves the read position to frame `frame` (clamped to the stream), exactly.
  int seek_frame(std::int64_t frame);
  std::int64_t tell_frame() const;

  // Decodes up to max_frames frames from the read position into `out`
  // (interleaved, channels() values per frame). Returns the frames written,
  // 0 at the end of the stream, or -1 on a decoding failure (last_error()).
  std::int64_t read(float* out, std::int64_t max_frames);
  std::int64_t read(std::int16_t* out, std::int64_t max_frames);

  // Everything from the read position to the end, in the stream's format.
  int decode_all(PcmF32C& out);
  int decode_all(PcmS16C& out);

  // Everything from the read position, converted to `rate` Hz stereo 16 bit:
  // what the outputs play.
  int decode_for_playback(PcmS16C& out, int rate);

  // Everything from the read position, mixed to mono floats at the stream's
  // own rate: what the audio analysis reads.
  int decode_mono(PcmF32C& out);

  // Convenience for tools: open `path`, decode_mono, close. Memory: the whole
  // decoded signal, 4 bytes per frame.
  static int decode_file_mono(const std::string& path, PcmF32C& out);

  int last_error() const { return last_error_; }

private:
  struct Stream;
  int fail(int error);
  int open_block(const void* data, std::size_t size);

  Stream* stream_ = nullptr;              // owned; null while closed
  std::vector<unsigned char> file_data_;  // backing block for open_file
  int last_error_ = 0;
};

}  // namespace Platform
