/*
 * Decodes an LZO-compressed array after checking its sizes against the stream and the caller's
 * expectation. The compressed bytes are kept, either as a view into the stream or as a copy of
 * their own, so an unchanged array is written back byte for byte. release() frees the decoded
 * array, and data() decodes it again on demand. set_data() drops the stored bytes, so the next
 * write compresses afresh.
 */
#include "engine/compressed_block.h"

#include <algorithm>

#include "fileio/lzo_codec.h"

namespace DemoEngine {

using FileIO::IO_OK;
using FileIO::IO_READ_ERROR;
using FileIO::LzoCodecC;

int CompressedBlock::read(DaFile& file, std::uint64_t expected_size, const std::string& what) {
  // Every field is reset first, so a failed read leaves an empty, held block rather than the
  // previous contents.
  data_.clear();
  held_ = true;
  size_ = 0;
  stored_ = {};
  stored_copy_.clear();
  std::uint32_t compressed_size = 0, size = 0;
  file.read_value(compressed_size);
  if (int r = file.read_value(size); r != IO_OK) return r;
  if (compressed_size > file.remaining()) {
    file.add_error_message(what + ": compressed data runs past the end of the scene.");
    return IO_READ_ERROR;
  }
  if (size != expected_size) {
    file.add_error_message(what + ": stored size " + std::to_string(size) + " does not match the expected " +
                           std::to_string(expected_size) + " bytes.");
    return IO_READ_ERROR;
  }
  // A size no stored block of this length could decompress to is damage.
  if (size > LzoCodecC::max_decompressed_size(compressed_size)) {
    file.add_error_message(what + ": " + std::to_string(compressed_size) + " compressed bytes cannot hold the " +
                           std::to_string(size) + " bytes stated.");
    return IO_READ_ERROR;
  }
  // The allowance is charged the decoded size before decompression allocates anything.
  if (!file.take_decode_allowance(size)) {
    file.add_error_message(file.decode_refusal(what, size));
    return IO_READ_ERROR;
  }
  std::span<const std::uint8_t> compressed;
  std::vector<std::uint8_t> copy;
  // A stream that lends its bytes in place avoids a copy. Zero compressed bytes skip the view and
  // give an empty span.
  if (const std::uint8_t* stored = compressed_size ? file.view(compressed_size) : nullptr) {
    compressed = std::span<const std::uint8_t>(stored, compressed_size);
  } else {
    copy.resize(compressed_size);
    if (compressed_size)
      if (int r = file.read(copy.data(), compressed_size); r != IO_OK) return r;
    compressed = copy;
  }
  LzoCodecC::StatusE status = LzoCodecC::StatusE::OK;
  auto decoded = LzoCodecC::decompress(compressed, size, &status);
  if (!decoded) {
    file.add_error_message(what + ": " + LzoCodecC::status_text(status) + ".");
    return IO_READ_ERROR;
  }
  data_ = std::move(*decoded);
  size_ = size;
  // An empty copy means the bytes came from view() (or there were none), so stored_ points into
  // the stream's storage.
  if (copy.empty()) {
    stored_ = compressed;
  } else {
    stored_copy_ = std::move(copy);
    stored_ = stored_copy_;
  }
  return IO_OK;
}

CompressedBlock& CompressedBlock::operator=(const CompressedBlock& other) {
  if (this == &other) return *this;
  data_ = other.data_;
  held_ = other.held_;
  size_ = other.size_;
  stored_copy_ = other.stored_copy_;
  // A view into the other block's own copy must point into ours.
  const bool own = !other.stored_copy_.empty() && other.stored_.data() == other.stored_copy_.data();
  stored_ = own ? std::span<const std::uint8_t>(stored_copy_) : other.stored_;
  return *this;
}

int CompressedBlock::write(DaFile& file) const {
  std::vector<std::uint8_t> fresh;
  std::span<const std::uint8_t> bytes = stored_;
  // With no stored bytes (set in code, or an empty stream), the array is compressed here on every
  // write.
  if (stored_.empty()) {
    auto compressed = LzoCodecC::compress(data_);
    if (!compressed) return FileIO::IO_ERROR;
    fresh = std::move(*compressed);
    bytes = fresh;
  }
  file.write_value(static_cast<std::uint32_t>(bytes.size()));
  file.write_value(static_cast<std::uint32_t>(size_));
  return file.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void CompressedBlock::set_data(std::vector<std::uint8_t> data) {
  data_ = std::move(data);
  held_ = true;
  size_ = data_.size();
  stored_ = {};
  stored_copy_.clear();
}

const std::vector<std::uint8_t>& CompressedBlock::data() const {
  if (held_) return data_;
  // The array is decoded into exactly size_ bytes. On failure it is left empty but still marked
  // held, so later calls do not retry.
  data_.resize(static_cast<std::size_t>(size_));
  if (!decode_into(data_)) data_.clear();
  held_ = true;
  return data_;
}

bool CompressedBlock::decode_into(std::span<std::uint8_t> out) const {
  if (out.size() != size_) return false;
  if (held_) {
    if (data_.size() != size_) return false;
    std::copy(data_.begin(), data_.end(), out.begin());
    return true;
  }
  if (size_ == 0) return true;
  return LzoCodecC::decompress_into(stored_, out).complete();
}

void CompressedBlock::release() {
  // The array is freed only when there are stored bytes to decode it from again.
  if (stored_.empty() || !held_) return;
  std::vector<std::uint8_t>().swap(data_);
  held_ = false;
}

}  // namespace DemoEngine
