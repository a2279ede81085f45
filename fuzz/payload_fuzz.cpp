// libFuzzer target: the packed player's payload reader. Arbitrary bytes are
// read both as a whole executable (image end from its ELF headers) and as a
// payload behind an image of 64 bytes; a payload that parses must hold a
// document and music inside the bytes, and one we append must parse back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "player/payload.h"

using Player::PayloadC;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  if (const auto end = PayloadC::executable_image_end(file)) {
    if (*end > size) std::abort();
    (void)PayloadC::parse(file, *end);
  }
  const std::size_t image = size < 64 ? size : 64;
  const PayloadC::ReadResultS r = PayloadC::parse(file, image);
  if (r.status == PayloadC::StatusE::OK) {
    if (r.payload.document.empty() || r.payload.music.empty()) std::abort();
    if (r.payload.document.size() + r.payload.music.size() > size) std::abort();
  }

  // Round trip: the bytes as a document and as music behind a fake image.
  if (size == 0) return 0;
  Player::PayloadS payload;
  payload.document.assign(data, data + size);
  payload.music.assign(data, data + (size + 1) / 2);
  std::vector<std::uint8_t> packed(64, 0);
  PayloadC::append(payload, packed);
  const PayloadC::ReadResultS back = PayloadC::parse(packed, 64);
  if (back.status != PayloadC::StatusE::OK || back.payload.document != payload.document ||
      back.payload.music != payload.music)
    std::abort();
  return 0;
}
