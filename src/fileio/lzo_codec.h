#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace FileIO {

// LZO1X-1 compression and bounds-checked LZO1X decompression of the blocks
// stored in documents (raw pixels, shader sources, mesh arrays).
//
// Decompression never writes past the output span and never reads past the
// input span, whatever the input holds; damaged data is reported through the
// status, never by a crash. All functions are stateless and may be called
// from any thread. Cost is linear in the bytes produced or consumed.
class LzoCodecC {
public:
  enum class StatusE {
    OK,                  // stream decoded and filled the output exactly
    SHORT_OUTPUT,        // stream decoded cleanly but produced fewer bytes than the output holds
    INPUT_OVERRUN,       // stream needs more bytes than were given (truncated), or input is empty
    OUTPUT_OVERRUN,      // stream produces more bytes than the output holds
    LOOKBEHIND_OVERRUN,  // a match refers to bytes before the start of the output
    INPUT_NOT_CONSUMED,  // end marker reached before the end of the input (trailing bytes)
    CORRUPT,             // any other decoder failure
    IMPOSSIBLE_SIZE,     // the stated size cannot come from an input this small; nothing allocated
    OUT_OF_MEMORY,
  };

  struct ResultS {
    StatusE status = StatusE::CORRUPT;
    // Bytes written into the output; on failure the output holds this many
    // decoded bytes and the rest is unspecified.
    std::size_t produced = 0;

    // The stream itself was valid (the older document readers accept a clean
    // stream that stops short of the stated size).
    bool stream_ok() const { return status == StatusE::OK || status == StatusE::SHORT_OUTPUT; }
    // The stream was valid and produced exactly the expected size.
    bool complete() const { return status == StatusE::OK; }
  };

  // Worst-case compressed size of `input_size` bytes.
  static std::size_t compress_bound(std::size_t input_size);

  // Upper limit of what `input_size` compressed bytes can ever decode to; a
  // stated size above it is damage, not data.
  static std::size_t max_decompressed_size(std::size_t input_size);

  // Compresses with LZO1X-1. An empty input gives a valid stream that decodes
  // to nothing. Allocates the result and a 128 KiB work area per call;
  // returns nothing only when memory runs out or the library is unusable.
  static std::optional<std::vector<std::uint8_t>> compress(std::span<const std::uint8_t> input);

  // Decodes `input` into `output` (the caller's buffer, sized to the stated
  // decompressed size). No allocation.
  static ResultS decompress_into(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

  // Decodes `input`, which must decompress to exactly `stated_size` bytes.
  // Returns nothing on any failure, including a stream shorter or longer than
  // stated, or a stated size no input of this length could produce (refused
  // before allocating). `status` receives the detailed result when given.
  static std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> input,
                                                             std::size_t stated_size, StatusE* status = nullptr);

  // Short English text for messages and test output.
  static const char* status_text(StatusE status);
};

}  // namespace FileIO
