#pragma once
// Pictures that come with 3D models, made into what the document's picture
// importer stores: PNG files. A PNG is kept byte for byte; a JPEG (or any
// other format the stb image decoder reads: BMP, TGA, GIF's first frame)
// is decoded and written as a lossless PNG of exactly the decoder's pixels,
// with the alpha channel only when the picture has one.
//
// Stateless. Cost: one decode and one deflate pass for a converted picture;
// the decoded pixels live only during the call.
#include <cstdint>
#include <string>
#include <vector>

namespace Tools {

class PictureConvertC {
public:
  // Larger pictures than this on either side are refused: no graphics
  // driver takes them as a texture.
  static constexpr int MAX_SIDE = 16384;

  static bool is_png(const std::vector<std::uint8_t>& bytes);
  // The picture as PNG bytes; false with the reason when it is not a
  // picture the decoder reads, or too large.
  static bool to_png(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& png, std::string& error);
};

}  // namespace Tools
