/*
 * Builds a chunked document in memory. begin clears the buffer and writes the magic; begin_chunk
 * writes a 12-byte header whose size word is 0 and records where it starts; end_chunk later
 * patches that word with the chunk's full size. Chunks nest through the stack of open offsets and
 * must close in reverse order. save_to_file writes the buffer only once every chunk is closed.
 */
#include "fileio/save.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "foundation/utf8_text.h"

namespace FileIO {

void SaveC::begin(const char* magic, unsigned magic_size) {
  data_.clear();
  open_.clear();
  data_.insert(data_.end(), magic, magic + magic_size);
}

int SaveC::begin_chunk(std::uint32_t id, std::uint32_t version) {
  // The offset is taken before the header is written, so the patched size includes the header: a
  // chunk starting at byte 20 and ending at 52 stores 32.
  open_.push_back(data_.size());
  const std::uint32_t header[3] = {id, version, 0};
  return write(header, sizeof(header));
}

int SaveC::end_chunk() {
  if (open_.empty()) return IO_ERROR;
  const std::size_t start = open_.back();
  open_.pop_back();
  const std::size_t size = data_.size() - start;
  if (size > std::numeric_limits<std::uint32_t>::max()) return IO_ERROR;
  const auto size32 = static_cast<std::uint32_t>(size);
  // The size word is the header's third uint32, at offset 8.
  std::memcpy(data_.data() + start + 8, &size32, 4);
  return IO_OK;
}

int SaveC::write(const void* data, std::uint32_t count) {
  if (count == 0) return IO_OK;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  data_.insert(data_.end(), bytes, bytes + count);
  return IO_OK;
}

std::string_view SaveC::cut_text(std::string_view text, std::size_t max_bytes) {
  return text.substr(0, Foundation::utf8_prefix_length(text, max_bytes));
}

int SaveC::write_string(std::string_view text) {
  // Cutting to 0xFFFF bytes first keeps the uint16 cast below from wrapping.
  text = cut_text(text, 0xFFFF);
  const auto length = static_cast<std::uint16_t>(text.size());
  write_value(length);
  return write(text.data(), length);
}

bool SaveC::save_to_file(const std::string& path, const OutputOptionsS& options, std::string* error) const {
  // An open chunk still holds 0 as its size, which would leave the framing damaged.
  if (!open_.empty()) {
    if (error) *error = "cannot write " + path + ": a chunk is still open";
    return false;
  }
  return write_output_file(path, data_, options, error);
}

}  // namespace FileIO
