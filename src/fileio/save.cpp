#include "fileio/save.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

namespace FileIO {

void SaveC::begin(const char* magic, unsigned magic_size) {
  data_.clear();
  open_.clear();
  data_.insert(data_.end(), magic, magic + magic_size);
}

int SaveC::begin_chunk(std::uint32_t id, std::uint32_t version) {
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
  std::memcpy(data_.data() + start + 8, &size32, 4);
  return IO_OK;
}

int SaveC::write(const void* data, std::uint32_t count) {
  if (count == 0) return IO_OK;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  data_.insert(data_.end(), bytes, bytes + count);
  return IO_OK;
}

int SaveC::write_string(std::string_view text) {
  if (text.size() > 0xFFFF) text = text.substr(0, 0xFFFF);
  const auto length = static_cast<std::uint16_t>(text.size());
  write_value(length);
  return write(text.data(), length);
}

int SaveC::save_to_file(const std::string& path) const {
  if (!open_.empty()) return IO_ERROR;
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return IO_ERROR;
  const bool ok = std::fwrite(data_.data(), 1, data_.size(), f) == data_.size();
  if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return IO_ERROR;
  }
  return IO_OK;
}

}  // namespace FileIO
