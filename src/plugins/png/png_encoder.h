#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace PNGPlugin {

// Writes 8-bit pixels as a PNG file (grey, grey + alpha, RGB or RGBA), for
// the render tool's screenshots and the document exporter. The encoder reads
// the caller's pixels and does not keep them.
//
// Stateless; safe to call from several threads. Cost: one deflate pass over
// the pixels; the result is built in memory.
class PNGEncoderC {
public:
  enum class RowOrderE {
    TOP_DOWN,   // first row in memory is the top of the picture (screenshots after a flip, most tools)
    BOTTOM_UP,  // first row in memory is the bottom (decoded importer images, glReadPixels)
  };

  struct SourceS {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    std::size_t stride = 0;     // bytes from one row to the next; 0 means width * channels
    RowOrderE order = RowOrderE::TOP_DOWN;
    std::span<const std::uint8_t> pixels;  // at least stride * (height - 1) + width * channels bytes
    // Four channels in memory written as RGB: the fourth byte of each pixel
    // is left out on the way, so frames read back as RGBA need no copy.
    bool drop_alpha = false;
    // Speed before size: rows filtered by their left neighbour and only
    // Huffman-coded, several times faster than the default and about as
    // small as zlib's fastest level on rendered frames.
    bool fast = false;
    // The zlib level 0..9, in place of what `fast` chooses: levels up to 3
    // filter rows by their left neighbour, higher ones adaptively. -1:
    // as `fast` says.
    int level = -1;
  };

  struct ResultS {
    bool ok = false;
    std::string error;                // empty on success
    std::vector<std::uint8_t> bytes;  // the complete PNG file
  };

  static ResultS encode(const SourceS& source);

  // Encodes and writes the file at `path`, replacing it. Returns an empty
  // string on success, else a message naming the path.
  static std::string encode_to_file(const SourceS& source, const std::string& path);
};

}  // namespace PNGPlugin
