#pragma once
// Chunk writer: the counterpart of LoadC. Objects write their chunks with
// begin_chunk / end_chunk (the size is patched into the header when the
// chunk ends), write and write_string. Output is built in memory; a document
// is a few megabytes of pixel data at most, and building it whole lets a
// failed save leave any existing file untouched.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "fileio/file_write.h"
#include "fileio/io_result.h"

namespace FileIO {

class SaveC {
public:
  SaveC() = default;
  SaveC(const SaveC&) = delete;
  SaveC& operator=(const SaveC&) = delete;
  virtual ~SaveC() = default;

  // Starts a stream with the given magic (the document's, or none for a
  // fragment such as a test fixture).
  void begin(const char* magic, unsigned magic_size);
  virtual int begin_chunk(std::uint32_t id, std::uint32_t version);
  // IO_ERROR when no chunk is open or the chunk outgrew 4 GiB.
  virtual int end_chunk();
  virtual int write(const void* data, std::uint32_t count);
  // uint16 length + bytes; texts longer than 65535 bytes are cut. A cut
  // never splits a UTF-8 character (so the stored text stays readable);
  // texts that fit are written byte for byte, whatever they hold.
  virtual int write_string(std::string_view text);
  // Names and labels are cut to 255 bytes by their writers, on the same
  // character boundary.
  int write_name(std::string_view text) { return write_string(cut_text(text, MAX_NAME_BYTES)); }
  // The longest prefix of at most `max_bytes` that ends on a character
  // boundary (bytes that are not UTF-8 count as characters of their own).
  static std::string_view cut_text(std::string_view text, std::size_t max_bytes);

  template <typename T>
  int write_value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return write(&v, sizeof(T));
  }

  int get_chunk_depth() const { return static_cast<int>(open_.size()); }
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::vector<std::uint8_t> take() { return std::move(data_); }
  // Writes the whole stream to a temporary file beside path and renames it
  // over path, so a failure never leaves a half-written document; only a
  // regular file or a new path is written, never one of options.inputs
  // (file_write.h). False with the reason in `error` when refused or
  // failed.
  bool save_to_file(const std::string& path, const OutputOptionsS& options = {}, std::string* error = nullptr) const;

private:
  std::vector<std::uint8_t> data_;
  std::vector<std::size_t> open_;  // header offsets of the open chunks
};

}  // namespace FileIO
