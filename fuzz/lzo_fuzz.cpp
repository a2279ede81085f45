// libFuzzer target: the LZO wrapper. Arbitrary bytes are decompressed with
// a stated size taken from the input (both APIs: into a buffer, and to an
// exact size); whatever decompresses must compress and decompress back to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fileio/lzo_codec.h"

using FileIO::LzoCodecC;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes state the decompressed size (small, so the fuzzer
  // spends its time in the decoder, not in allocation).
  std::uint16_t stated = 0;
  std::memcpy(&stated, data, 2);
  const std::span<const std::uint8_t> input(data + 2, size - 2);

  std::vector<std::uint8_t> out(stated);
  const LzoCodecC::ResultS r = LzoCodecC::decompress_into(input, out);
  if (r.produced > out.size()) std::abort();

  LzoCodecC::StatusE status = LzoCodecC::StatusE::OK;
  const auto exact = LzoCodecC::decompress(input, stated, &status);
  if (exact && (exact->size() != stated || !r.complete())) std::abort();
  if (!exact) return 0;

  const auto packed = LzoCodecC::compress(*exact);
  if (!packed) std::abort();
  const auto again = LzoCodecC::decompress(*packed, exact->size());
  if (!again || *again != *exact) std::abort();
  return 0;
}
