#pragma once
// An LZO1X-compressed array as scene blocks store it: u32 compressed size,
// u32 decompressed size, then the compressed bytes.
//
// Reading checks every size against the data before allocating, decodes
// with the bounds-checked decompressor into exactly the stated size, and
// refuses a stream that decodes to any other size or a stated size that is
// not the one the caller expects. The stored bytes are kept, so an array
// that was not changed is written back exactly as it was read; a changed
// one is compressed anew with LZO1X-1. They are kept as a view into the
// document's block when the stream's bytes outlive the scene
// (DaFile::view), else as a copy of their own.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/da_file.h"

namespace DemoEngine {

class CompressedBlock {
public:
  CompressedBlock() = default;
  CompressedBlock(const CompressedBlock& other) { *this = other; }
  CompressedBlock& operator=(const CompressedBlock& other);
  // A moved vector keeps its buffer, so a view into it stays good.
  CompressedBlock(CompressedBlock&&) noexcept = default;
  CompressedBlock& operator=(CompressedBlock&&) noexcept = default;

  // `expected_size` is what the record's counts say the array holds. On
  // damage the message (prefixed with `what`) goes to the stream and the
  // result is IO_READ_ERROR; a stream that ends early gives its own error.
  int read(DaFile& file, std::uint64_t expected_size, const std::string& what);
  int write(DaFile& file) const;

  const std::vector<std::uint8_t>& data() const { return data_; }
  // Replaces the array; the next write compresses it.
  void set_data(std::vector<std::uint8_t> data);
  // Whether a write reproduces the bytes that were read.
  bool keeps_stored_bytes() const { return !stored_.empty(); }

private:
  std::vector<std::uint8_t> data_;
  // Compressed bytes as read, empty once changed: a view into the
  // document's block or into stored_copy_.
  std::span<const std::uint8_t> stored_;
  std::vector<std::uint8_t> stored_copy_;
};

}  // namespace DemoEngine
