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
//
// Since the stored bytes are kept anyway, the decoded array need not be:
// release() frees it and data() decodes it again when next asked (one LZO
// pass over the array, its size allocated). Its owner is single-threaded:
// data() fills the array in place although it is const.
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

  // The decoded array, decoded from the stored bytes first when it was
  // released. Empty if they no longer decode (read() checked that they
  // did, so only a document block changed under the scene could).
  const std::vector<std::uint8_t>& data() const;
  // The decoded array's size, without decoding it.
  std::uint64_t size() const { return size_; }
  // Decodes (or copies) the array into `out`, which must hold size()
  // bytes, without keeping a decoded copy; false when it does not decode.
  bool decode_into(std::span<std::uint8_t> out) const;
  // Frees the decoded array when the stored bytes can give it again;
  // otherwise (an array set in code) keeps it.
  void release();
  // Whether the decoded array is in memory now.
  bool is_decoded() const { return held_; }
  // Replaces the array; the next write compresses it.
  void set_data(std::vector<std::uint8_t> data);
  // Whether a write reproduces the bytes that were read.
  bool keeps_stored_bytes() const { return !stored_.empty(); }

private:
  // The decoded array while `held_`; released, it is decoded again from
  // stored_ on demand.
  mutable std::vector<std::uint8_t> data_;
  mutable bool held_ = true;
  std::uint64_t size_ = 0;
  // Compressed bytes as read, empty once changed: a view into the
  // document's block or into stored_copy_.
  std::span<const std::uint8_t> stored_;
  std::vector<std::uint8_t> stored_copy_;
};

}  // namespace DemoEngine
