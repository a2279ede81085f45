/*
 * Decodes MP3 into float PCM with mpg123, reading a block in memory through its own read and seek
 * callbacks. open_block builds a Stream holding the handle, format and exact length, and installs
 * it only after every step has succeeded. read() pulls float frames; the 16-bit read, decode_all
 * and the playback and mono helpers all go through it and then convert with pcm_convert. fail()
 * records each error in last_error_ and returns it, so a caller can test the result or ask
 * afterwards.
 */
#include "platform/audio/mp3_decoder.h"

#include "fileio/file_read.h"
#include "platform/audio/pcm_convert.h"
#include "platform/audio/sound_error.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace Platform {

namespace {

constexpr int PLAYBACK_STEREO = 2;

// The decoder reads through these callbacks rather than through a feed so
// that it can seek: the length scan and sample-exact seeking need it.
struct MemorySource {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

ssize_t memory_read(void* handle, void* buffer, size_t bytes) {
  auto* src = static_cast<MemorySource*>(handle);
  // pos never passes size, since memory_seek refuses such targets, so this subtraction cannot
  // wrap. At the end it gives 0, which ends the input.
  const std::size_t n = std::min(bytes, src->size - src->pos);
  std::memcpy(buffer, src->data + src->pos, n);
  src->pos += n;
  return static_cast<ssize_t>(n);
}

off_t memory_seek(void* handle, off_t offset, int whence) {
  auto* src = static_cast<MemorySource*>(handle);
  off_t base = 0;
  if (whence == SEEK_CUR)
    base = static_cast<off_t>(src->pos);
  else if (whence == SEEK_END)
    base = static_cast<off_t>(src->size);
  else if (whence != SEEK_SET)
    return -1;
  const off_t target = base + offset;
  // Example: with size 1000, SEEK_END and offset -10 give 990. Offset +1 would give 1001, which is
  // refused with -1 and leaves pos unchanged.
  if (target < 0 || target > static_cast<off_t>(src->size)) return -1;
  src->pos = static_cast<std::size_t>(target);
  return target;
}

void initialise_library_once() {
  // A no-op in current library versions, required by older ones.
  static std::once_flag once;
  // call_once runs the init exactly once, even when decoders open on several threads.
  std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

struct Mp3DecoderC::Stream {
  MemorySource source;
  mpg123_handle* handle = nullptr;
  long rate = 0;
  int channels = 0;
  std::int64_t length = 0;
  std::vector<float> scratch;  // for 16-bit reads

  ~Stream() {
    if (handle != nullptr) {
      mpg123_close(handle);
      mpg123_delete(handle);
    }
  }
};

Mp3DecoderC::Mp3DecoderC() = default;

Mp3DecoderC::~Mp3DecoderC() { close(); }

int Mp3DecoderC::fail(int error) {
  last_error_ = error;
  return error;
}

void Mp3DecoderC::close() {
  // The Stream goes first: for open_file its handle reads from file_data_, so that block is freed
  // only after the handle is gone.
  delete stream_;
  stream_ = nullptr;
  file_data_.clear();
  file_data_.shrink_to_fit();
}

bool Mp3DecoderC::is_open() const { return stream_ != nullptr; }
int Mp3DecoderC::sample_rate() const { return stream_ ? static_cast<int>(stream_->rate) : 0; }
int Mp3DecoderC::channels() const { return stream_ ? stream_->channels : 0; }
std::int64_t Mp3DecoderC::length_frames() const { return stream_ ? stream_->length : 0; }

std::int64_t Mp3DecoderC::length_ms() const {
  return stream_ && stream_->rate > 0 ? stream_->length * 1000 / stream_->rate : 0;
}

int Mp3DecoderC::open_file(const std::string& path) {
  close();
  last_error_ = SOUND_OK;
  if (!FileIO::read_whole_file(path, file_data_)) return fail(SOUND_ERR_FILE_NOT_FOUND);
  const int result = open_block(file_data_.data(), file_data_.size());
  // open_block leaves file_data_ filled on failure; close() frees it here.
  if (result != SOUND_OK) close();
  return result;
}

int Mp3DecoderC::open_memory(const void* data, std::size_t size) {
  close();
  last_error_ = SOUND_OK;
  return open_block(data, size);
}

int Mp3DecoderC::open_block(const void* data, std::size_t size) {
  if (data == nullptr || size == 0) return fail(SOUND_ERR_INVALID_PARAM);
  initialise_library_once();

  // Until release() at the end, each early return destroys the Stream and any handle already
  // created in it.
  auto stream = std::make_unique<Stream>();
  stream->source.data = static_cast<const unsigned char*>(data);
  stream->source.size = size;

  int error = MPG123_OK;
  stream->handle = mpg123_new(nullptr, &error);
  if (stream->handle == nullptr) return fail(SOUND_ERR_MEMORY);
  mpg123_handle* mh = stream->handle;

  // Quiet: damaged input must produce an error number, not library chatter.
  // Gapless: trims encoder delay and padding so positions are exact.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
  // Float output at whatever rate and channel count the stream has; any
  // conversion is ours, done after decoding.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  std::size_t rate_count = 0;
  // Every rate the library supports is allowed, mono or stereo, but only as 32-bit float, so
  // getformat reports the stream's own rate and channels.
  mpg123_rates(&rates, &rate_count);
  for (std::size_t i = 0; i < rate_count; ++i)
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

  if (mpg123_replace_reader_handle(mh, memory_read, memory_seek, nullptr) != MPG123_OK) return fail(SOUND_ERR_MEMORY);
  if (mpg123_open_handle(mh, &stream->source) != MPG123_OK) return fail(SOUND_ERR_FILE_FORMAT);

  int encoding = 0;
  if (mpg123_getformat(mh, &stream->rate, &stream->channels, &encoding) != MPG123_OK || stream->rate <= 0 ||
      stream->channels <= 0)
    return fail(SOUND_ERR_FILE_FORMAT);
  // Pin the format so a stream whose later frames differ is converted by the
  // decoder instead of changing under us.
  mpg123_format_none(mh);
  mpg123_format(mh, stream->rate, stream->channels, MPG123_ENC_FLOAT_32);

  if (mpg123_scan(mh) != MPG123_OK) return fail(SOUND_ERR_FILE_FORMAT);
  const off_t length = mpg123_length(mh);
  if (length <= 0) return fail(SOUND_ERR_FILE_FORMAT);
  stream->length = length;
  // The read position is set to frame 0, wherever the scan left it.
  if (mpg123_seek(mh, 0, SEEK_SET) < 0) return fail(SOUND_ERR_FILE_BAD);

  stream_ = stream.release();
  return SOUND_OK;
}

int Mp3DecoderC::seek_frame(std::int64_t frame) {
  if (!stream_) return fail(SOUND_ERR_UNINITIALISED);
  // Seeking to length puts the position at the end, where read() returns 0.
  const std::int64_t target = std::clamp<std::int64_t>(frame, 0, stream_->length);
  if (mpg123_seek(stream_->handle, static_cast<off_t>(target), SEEK_SET) < 0) return fail(SOUND_ERR_FILE_BAD);
  return SOUND_OK;
}

std::int64_t Mp3DecoderC::tell_frame() const {
  return stream_ ? static_cast<std::int64_t>(mpg123_tell(stream_->handle)) : 0;
}

std::int64_t Mp3DecoderC::read(float* out, std::int64_t max_frames) {
  if (!stream_) {
    fail(SOUND_ERR_UNINITIALISED);
    return -1;
  }
  const auto frame_bytes = sizeof(float) * static_cast<std::size_t>(stream_->channels);
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  // A negative max_frames counts as 0 and returns 0. Example: stereo with 512 frames wants 512 × 8
  // = 4096 bytes.
  std::size_t wanted = static_cast<std::size_t>(std::max<std::int64_t>(max_frames, 0)) * frame_bytes;
  std::size_t filled = 0;
  while (filled < wanted) {
    std::size_t done = 0;
    const int result = mpg123_read(stream_->handle, bytes + filled, wanted - filled, &done);
    filled += done;
    // DONE stops with whatever was filled; a partial last call still counts.
    if (result == MPG123_DONE) break;
    if (result == MPG123_NEW_FORMAT || result == MPG123_OK) {
      if (done == 0 && result == MPG123_OK) break;  // defensive: no progress
      continue;
    }
    fail(result == MPG123_OUT_OF_MEM ? SOUND_ERR_MEMORY : SOUND_ERR_FILE_BAD);
    return -1;
  }
  // Integer division leaves any partial frame's bytes out of the count.
  return static_cast<std::int64_t>(filled / frame_bytes);
}

std::int64_t Mp3DecoderC::read(std::int16_t* out, std::int64_t max_frames) {
  if (!stream_) {
    fail(SOUND_ERR_UNINITIALISED);
    return -1;
  }
  const auto channels = static_cast<std::size_t>(stream_->channels);
  stream_->scratch.resize(static_cast<std::size_t>(std::max<std::int64_t>(max_frames, 0)) * channels);
  const std::int64_t frames = read(stream_->scratch.data(), max_frames);
  // End of stream (0) and errors (-1) pass through with nothing written to out.
  if (frames <= 0) return frames;
  PcmF32C block;
  block.channels = stream_->channels;
  block.sample_rate = static_cast<int>(stream_->rate);
  block.samples.assign(stream_->scratch.begin(),
                       stream_->scratch.begin() + static_cast<std::ptrdiff_t>(frames * stream_->channels));
  const PcmS16C converted = to_s16(block);
  std::copy(converted.samples.begin(), converted.samples.end(), out);
  return frames;
}

int Mp3DecoderC::decode_all(PcmF32C& out) {
  out = PcmF32C{};
  if (!stream_) return fail(SOUND_ERR_UNINITIALISED);
  out.sample_rate = static_cast<int>(stream_->rate);
  out.channels = stream_->channels;
  // Counted from the read position, so after a seek only the rest is decoded. The max guards
  // against a position past the scanned length.
  const std::int64_t remaining = std::max<std::int64_t>(stream_->length - tell_frame(), 0);
  out.samples.resize(static_cast<std::size_t>(remaining * stream_->channels));
  std::int64_t got = 0;
  while (got < remaining) {
    const std::int64_t n = read(out.samples.data() + got * stream_->channels, remaining - got);
    if (n < 0) {
      out.samples.clear();
      // A failure discards what was decoded so far; read() has already set last_error_.
      return last_error_;
    }
    // An early end of the stream stops the loop.
    if (n == 0) break;
    got += n;
  }
  // The scanned length and the decoded length agree for sound streams; a
  // damaged one may end early, and then what was decoded is the stream.
  out.samples.resize(static_cast<std::size_t>(got * stream_->channels));
  return SOUND_OK;
}

int Mp3DecoderC::decode_all(PcmS16C& out) {
  PcmF32C decoded;
  const int result = decode_all(decoded);
  // On failure out is emptied rather than left with its old contents.
  out = result == SOUND_OK ? to_s16(decoded) : PcmS16C{};
  return result;
}

int Mp3DecoderC::decode_for_playback(PcmS16C& out, int rate) {
  out = PcmS16C{};
  PcmF32C decoded;
  const int result = decode_all(decoded);
  if (result != SOUND_OK) return result;
  // Resample before widening to stereo: half the work for mono streams.
  // Steps with nothing to do are skipped rather than copied: a long stream
  // is tens of megabytes per copy.
  if (decoded.sample_rate != rate) {
    decoded = resample(decoded, rate);
    // resample reports failure with a rate other than the target, which becomes OUTPUT_FORMAT.
    // Example: a 44100 Hz mono stream played at 48000 is resampled, then duplicated to stereo,
    // then converted to 16 bit.
    if (decoded.sample_rate != rate) return fail(SOUND_ERR_OUTPUT_FORMAT);
  }
  if (decoded.channels != PLAYBACK_STEREO) decoded = to_stereo(decoded);
  out = to_s16(decoded);
  return SOUND_OK;
}

int Mp3DecoderC::decode_mono(PcmF32C& out) {
  PcmF32C decoded;
  const int result = decode_all(decoded);
  out = result == SOUND_OK ? mix_to_mono(decoded) : PcmF32C{};
  return result;
}

int Mp3DecoderC::decode_file_mono(const std::string& path, PcmF32C& out) {
  // The local decoder frees its stream and its file copy when it goes out of scope.
  Mp3DecoderC decoder;
  const int result = decoder.open_file(path);
  if (result != SOUND_OK) {
    out = PcmF32C{};
    return result;
  }
  return decoder.decode_mono(out);
}

}  // namespace Platform
