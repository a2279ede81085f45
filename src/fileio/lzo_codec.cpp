#include "fileio/lzo_codec.h"

#include <lzo/lzo1x.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

namespace FileIO {

namespace {

// The library checks at start-up that it was built for this ABI; once per
// process is enough, and a function-local static makes that thread-safe.
bool library_ready() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

LzoCodecC::StatusE status_from_lzo(int code) {
  switch (code) {
    case LZO_E_OK: return LzoCodecC::StatusE::OK;
    case LZO_E_INPUT_OVERRUN: return LzoCodecC::StatusE::INPUT_OVERRUN;
    case LZO_E_OUTPUT_OVERRUN: return LzoCodecC::StatusE::OUTPUT_OVERRUN;
    case LZO_E_LOOKBEHIND_OVERRUN: return LzoCodecC::StatusE::LOOKBEHIND_OVERRUN;
    case LZO_E_INPUT_NOT_CONSUMED: return LzoCodecC::StatusE::INPUT_NOT_CONSUMED;
    case LZO_E_OUT_OF_MEMORY: return LzoCodecC::StatusE::OUT_OF_MEMORY;
    default: return LzoCodecC::StatusE::CORRUPT;
  }
}

}  // namespace

std::size_t LzoCodecC::compress_bound(std::size_t input_size) {
  // The library's documented worst case for incompressible data.
  return input_size + input_size / 16 + 64 + 3;
}

std::size_t LzoCodecC::max_decompressed_size(std::size_t input_size) {
  // Every LZO1X instruction emits either literals it carries itself or a
  // match whose length grows by at most 255 per extra input byte, so no
  // stream expands by more than 256 times its own length.
  constexpr std::size_t ratio = 256;
  if (input_size > std::numeric_limits<std::size_t>::max() / ratio) {
    return std::numeric_limits<std::size_t>::max();
  }
  return input_size * ratio;
}

std::optional<std::vector<std::uint8_t>> LzoCodecC::compress(std::span<const std::uint8_t> input) {
  if (!library_ready()) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> output;
  std::unique_ptr<std::uint64_t[]> work;
  try {
    output.resize(compress_bound(input.size()));
    // uint64_t storage gives the work area the alignment the compressor's
    // dictionary of pointers needs.
    work = std::make_unique<std::uint64_t[]>((LZO1X_1_MEM_COMPRESS + 7) / 8);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  lzo_uint out_len = output.size();
  // The compressor never reads through a null pointer for a zero length, but
  // it does not accept one either; give it a valid address.
  static const std::uint8_t empty = 0;
  const std::uint8_t* src = input.empty() ? &empty : input.data();
  const int code = lzo1x_1_compress(src, input.size(), output.data(), &out_len, work.get());
  if (code != LZO_E_OK) {
    // LZO1X-1 has no failure path for valid arguments; reaching this is a
    // library fault, not bad data.
    return std::nullopt;
  }
  output.resize(out_len);
  return output;
}

LzoCodecC::ResultS LzoCodecC::decompress_into(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  ResultS result;
  if (!library_ready()) {
    result.status = StatusE::CORRUPT;
    return result;
  }
  // No stream fits in zero bytes; answer without handing the library a
  // pointer that may not point anywhere.
  if (input.empty()) {
    result.status = StatusE::INPUT_OVERRUN;
    return result;
  }
  std::uint8_t scratch = 0;
  std::uint8_t* dst = output.empty() ? &scratch : output.data();
  lzo_uint out_len = output.size();
  const int code = lzo1x_decompress_safe(input.data(), input.size(), dst, &out_len, nullptr);
  result.produced = out_len <= output.size() ? out_len : output.size();
  result.status = status_from_lzo(code);
  if (result.status == StatusE::OK && result.produced != output.size()) {
    result.status = StatusE::SHORT_OUTPUT;
  }
  return result;
}

std::optional<std::vector<std::uint8_t>> LzoCodecC::decompress(std::span<const std::uint8_t> input,
                                                               std::size_t stated_size, StatusE* status) {
  auto report = [status](StatusE value) {
    if (status != nullptr) {
      *status = value;
    }
  };
  // Refuse before allocating: a hostile size field must not cost gigabytes.
  if (stated_size > max_decompressed_size(input.size())) {
    report(input.empty() ? StatusE::INPUT_OVERRUN : StatusE::IMPOSSIBLE_SIZE);
    return std::nullopt;
  }
  std::vector<std::uint8_t> output;
  try {
    output.resize(stated_size);
  } catch (const std::bad_alloc&) {
    report(StatusE::OUT_OF_MEMORY);
    return std::nullopt;
  }
  const ResultS result = decompress_into(input, output);
  report(result.status);
  if (!result.complete()) {
    return std::nullopt;
  }
  return output;
}

const char* LzoCodecC::status_text(StatusE status) {
  switch (status) {
    case StatusE::OK: return "ok";
    case StatusE::SHORT_OUTPUT: return "compressed data ends before the stated size";
    case StatusE::INPUT_OVERRUN: return "compressed data is truncated";
    case StatusE::OUTPUT_OVERRUN: return "compressed data exceeds the stated size";
    case StatusE::LOOKBEHIND_OVERRUN: return "compressed data refers before its start";
    case StatusE::INPUT_NOT_CONSUMED: return "compressed data has trailing bytes";
    case StatusE::CORRUPT: return "compressed data is damaged";
    case StatusE::IMPOSSIBLE_SIZE: return "stated size is impossible for the compressed length";
    case StatusE::OUT_OF_MEMORY: return "out of memory";
  }
  return "unknown";
}

}  // namespace FileIO
