/*
 * Reads a chunked document from a file (LoadC) or from a caller's buffer (LoadMemC). open or
 * open_memory checks the magic, sets the decode budget for the document's size and puts the
 * position after the magic. open_chunk then reads a 12-byte header and pushes its bounds, reads
 * stay inside the innermost chunk, and close_chunk jumps to that chunk's end. The first failure is
 * kept in sticky_, so every later open, read or close returns it, and note_stop records where it
 * happened. Besides the framing, the reader collects file patches, link records, messages and
 * deferred work for whoever finishes the load.
 */
#include "fileio/load.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "fileio/decode_budget.h"

namespace FileIO {

namespace {
// Id, version and size, 4 bytes each; size counts the header itself, so the content is size - 12
// bytes.
constexpr std::uint32_t HEADER_SIZE = 12;
}

LoadC::LoadC(PluginClass::FactoryC* factory) : factory_(factory) {}

LoadC::~LoadC() {
  if (file_) std::fclose(file_);
}

int LoadC::open(const char* path, const char* magic, unsigned magic_size) {
  // A reader already open is refused rather than reopened; close() must come first.
  if (file_ || !path) return IO_ERROR;
  file_ = std::fopen(path, "rb");
  if (!file_) return IO_ERROR;
  // The size comes from seeking to the end, then the position goes back to the start for the
  // magic.
  if (std::fseek(file_, 0, SEEK_END) != 0) {
    close();
    return IO_ERROR;
  }
  const long size = std::ftell(file_);
  if (size < 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
    close();
    return IO_ERROR;
  }
  file_size_ = static_cast<std::uint64_t>(size);
  // Both start equal; take_decode_allowance spends only allowance_, so budget_ keeps the total for
  // messages.
  budget_ = allowance_ = DecodeBudgetC::for_document(file_size_);
  pos_ = 0;
  // A new document clears the sticky state and stop message an earlier one left.
  sticky_ = 0;
  stop_.clear();
  stack_.clear();
  std::vector<char> got(magic_size);
  const std::uint64_t n = copy_from(0, got.data(), magic_size);
  // A file shorter than the magic counts as the wrong format too; a zero magic_size skips the
  // compare.
  if (n != magic_size || (magic_size && std::memcmp(got.data(), magic, magic_size) != 0)) {
    close();
    return IO_WRONG_FORMAT;
  }
  pos_ = n;
  return IO_OK;
}

// Drops only the file, the position, the chunk stack and deferred work, which is discarded without
// being run; sticky_, the stop text, patches, links and messages remain.
int LoadC::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  file_size_ = 0;
  pos_ = 0;
  stack_.clear();
  deferred_.clear();
  return IO_OK;
}

bool LoadC::is_open() const { return file_ != nullptr; }
std::uint64_t LoadC::source_size() const { return file_size_; }
bool LoadC::no_header_can_start() const { return pos_ >= file_size_; }
std::uint64_t LoadC::data_end() const { return file_size_; }

// Returns how many bytes reached dest: zero at or past the end, else at most what is left from
// pos.
std::uint64_t LoadC::copy_from(std::uint64_t pos, void* dest, std::uint64_t count) {
  if (!file_ || pos >= file_size_) return 0;
  count = std::min(count, file_size_ - pos);
  if (std::fseek(file_, static_cast<long>(pos), SEEK_SET) != 0) return 0;
  return std::fread(dest, 1, static_cast<size_t>(count), file_);
}

// The value returned here is also what every later open, read and close returns.
int LoadC::fail_read() {
  sticky_ = IO_READ_ERROR;
  return sticky_;
}

namespace {

std::string hex_id(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", id);
  return text;
}

}  // namespace

// Only the first stop is kept, so the text names where reading first went wrong. Open chunks are
// listed outermost first with their header's byte, as in "reading stopped at byte 40 in chunk 0x10
// (at byte 14) > 0x20 (at byte 26): ...".
void LoadC::note_stop(std::uint64_t position, const std::string& what) {
  if (!stop_.empty()) return;
  stop_ = "reading stopped at byte " + std::to_string(position);
  if (!stack_.empty()) {
    stop_ += " in chunk ";
    for (std::size_t i = 0; i < stack_.size(); ++i) {
      const ChunkS& c = stack_[i];
      stop_ +=
          (i ? " > " : "") + hex_id(c.id) + " (at byte " + std::to_string(c.end - c.content_size - HEADER_SIZE) + ")";
    }
  }
  stop_ += ": " + what;
}

// A refusal spends nothing, so the allowance the message reports is the one that was left.
bool LoadC::take_decode_allowance(std::uint64_t bytes) {
  if (bytes > allowance_) return false;
  allowance_ -= bytes;
  return true;
}

std::string LoadC::decode_refusal(const std::string& what, std::uint64_t bytes) const {
  std::string text = what + " needs " + DecodeBudgetC::size_text(bytes) + " of decoded data, but only " +
                     DecodeBudgetC::size_text(allowance_) + " of the memory budget of " +
                     DecodeBudgetC::size_text(budget_) + " is left";
  // The document size is named only for a derived budget, since only that budget depends on it.
  if (!DecodeBudgetC::is_explicit()) text += " (for a document of " + DecodeBudgetC::size_text(get_data_size()) + ")";
  return text + "; " + DecodeBudgetC::how_to_raise() + ".";
}

void LoadC::defer_until_loaded(std::function<void(bool)> work) { deferred_.push_back(std::move(work)); }

// Swapping the list out first means work deferred during this run waits for a later run, and no
// work runs twice.
void LoadC::run_deferred(bool loaded) {
  std::vector<std::function<void(bool)>> work;
  work.swap(deferred_);
  for (auto& w : work) w(loaded);
}

// The file reader keeps no bytes in memory, so it never gives a view.
const std::uint8_t* LoadC::view(std::uint32_t) { return nullptr; }

const std::uint8_t* LoadMemC::view(std::uint32_t count) {
  // A view is given only when the block outlives the load, nothing has failed and a chunk is open;
  // it points into the caller's buffer.
  if (!block_outlives_load_ || sticky_ || !data_ || stack_.empty()) return nullptr;
  // An overlong view fails the reader like a short read instead of giving fewer bytes.
  if (count > get_remaining()) {
    note_stop(pos_, "a read of " + std::to_string(count) + " bytes found " + std::to_string(get_remaining()) +
                        " left in its chunk");
    fail_read();
    return nullptr;
  }
  const std::uint8_t* at = data_ + pos_;
  pos_ += count;
  return at;
}

std::span<const std::uint8_t> LoadC::view_open_chunk() const { return {}; }

std::span<const std::uint8_t> LoadMemC::view_open_chunk() const {
  if (!block_outlives_load_ || sticky_ || !data_ || stack_.empty()) return {};
  const ChunkS& chunk = stack_.back();
  // The header's start: content of 20 bytes ending at 100 starts its header at 68, and the span
  // holds 32 bytes.
  const std::uint64_t start = chunk.end - chunk.content_size - HEADER_SIZE;
  return {data_ + start, static_cast<std::size_t>(chunk.content_size) + HEADER_SIZE};
}

// Bounded by the innermost chunk, or by the whole source when none is open; zero once the position
// reaches that end.
std::uint64_t LoadC::get_remaining() const {
  const std::uint64_t end = stack_.empty() ? source_size() : stack_.back().end;
  return end > pos_ ? end - pos_ : 0;
}

int LoadC::push_chunk_header() {
  std::uint8_t header[HEADER_SIZE];
  // A cut-short header returns IO_READ_ERROR for this call; the checks below also make their
  // failure sticky.
  if (const std::uint64_t got = copy_from(pos_, header, HEADER_SIZE); got != HEADER_SIZE) {
    note_stop(pos_, "a chunk header is cut short (" + std::to_string(got) + " of 12 bytes)");
    return IO_READ_ERROR;
  }
  std::uint32_t id, version, size;
  // The fields are copied in host byte order.
  std::memcpy(&id, header, 4);
  std::memcpy(&version, header + 4, 4);
  std::memcpy(&size, header + 8, 4);
  const auto chunk = [&] {
    return "chunk " + hex_id(id) + " at byte " + std::to_string(pos_) + " states " + std::to_string(size) + " bytes";
  };
  // Damaged framing would otherwise move the reader backwards, loop, or let
  // a nested object read its parent's or a sibling's bytes.
  if (size < HEADER_SIZE) {
    note_stop(pos_, chunk() + ", less than its own 12-byte header");
    return fail_read();
  }
  const std::uint64_t content_start = pos_ + HEADER_SIZE;
  // A header at byte 14 stating 32 bytes has content from byte 26 and ends at byte 46.
  const std::uint64_t end = content_start + (size - HEADER_SIZE);
  if (end > source_size()) {
    note_stop(pos_, chunk() + ", past the end of the data (" + std::to_string(source_size()) + " bytes)");
    return fail_read();
  }
  // A child must end within its parent; ending exactly at the parent's end is allowed.
  if (!stack_.empty() && end > stack_.back().end) {
    note_stop(pos_, chunk() + ", past the end of the chunk it is in (byte " + std::to_string(stack_.back().end) + ")");
    return fail_read();
  }
  pos_ = content_start;
  // Keeps the content size without the header, and the absolute end that reads and leave_chunk
  // use.
  stack_.push_back({id, version, size - HEADER_SIZE, end});
  return IO_OK;
}

// A sticky state wins; then the end of the enclosing chunk gives IO_END before the end of the data
// gives IO_EOF.
int LoadC::open_chunk() {
  if (sticky_) return sticky_;
  if (!is_open()) return IO_ERROR;
  if (!stack_.empty() && pos_ >= stack_.back().end) return IO_END;
  if (no_header_can_start()) return IO_EOF;
  return push_chunk_header();
}

std::uint32_t LoadC::get_chunk_id() const { return stack_.empty() ? 0 : stack_.back().id; }
std::uint32_t LoadC::get_chunk_version() const { return stack_.empty() ? 0 : stack_.back().version; }
std::uint32_t LoadC::get_chunk_size() const { return stack_.empty() ? 0 : stack_.back().content_size; }
int LoadC::get_chunk_depth() const { return static_cast<int>(stack_.size()); }

int LoadC::leave_chunk() {
  if (sticky_) return sticky_;
  if (stack_.empty()) return IO_ERROR;
  // Jumps past whatever the chunk still holds, through clamp_position, which LoadMemC bounds to
  // its last byte.
  pos_ = clamp_position(stack_.back().end);
  stack_.pop_back();
  return IO_OK;
}

int LoadC::close_chunk() {
  if (sticky_) return sticky_;
  if (!is_open() || stack_.empty()) return IO_ERROR;
  leave_chunk();
  // A chunk that ends at the end of the data makes IO_END sticky, so the next open_chunk reports
  // the end.
  if (pos_ >= data_end()) sticky_ = IO_END;
  return IO_OK;
}

int LoadC::read(void* dest, std::uint32_t count) {
  if (sticky_) return sticky_;
  if (!is_open() || stack_.empty()) return IO_ERROR;
  // Reads never leave the innermost chunk: a read that would is short.
  const std::uint64_t allowed = std::min<std::uint64_t>(count, get_remaining());
  const std::uint64_t got = allowed ? copy_from(pos_, dest, allowed) : 0;
  if (got != count)
    note_stop(pos_, "a read of " + std::to_string(count) + " bytes found " + std::to_string(got) + " left" +
                        (stack_.empty() ? "" : " in its chunk"));
  pos_ += got;
  if (got != count) return fail_read();
  return IO_OK;
}

int LoadC::peek(void* dest, std::uint32_t count) {
  const std::uint64_t saved = pos_;
  const int result = read(dest, count);
  // The position is restored only on success; a failed peek leaves the reader failed anyway.
  if (result == IO_OK) pos_ = clamp_position(saved);
  return result;
}

int LoadC::read_string(std::string& dest) {
  dest.clear();
  // A text is stored as a 16-bit byte count followed by that many bytes, with no terminator.
  std::uint16_t length = 0;
  if (int r = read_value(length); r != IO_OK) return r;
  // Checked before the resize, so a damaged length cannot allocate more than the chunk still
  // holds.
  if (length > get_remaining()) {
    note_stop(pos_, "a text of " + std::to_string(length) + " bytes found " + std::to_string(get_remaining()) +
                        " left in its chunk");
    return fail_read();
  }
  dest.resize(length);
  return length ? read(dest.data(), length) : IO_OK;
}

// Only recorded here; close() clears neither list.
void LoadC::add_file_patch(Import::FileHandleC** address, int index) { patches_.push_back({address, index}); }
void LoadC::add_link_record(void* record, void* layer, std::int32_t index) { links_.push_back({record, layer, index}); }
int LoadC::get_file_patch_count() const { return static_cast<int>(patches_.size()); }
Import::FileHandleC** LoadC::get_file_patch_address(int i) const {
  // Out-of-range indexes answer null, -1 or 0 instead of failing.
  return i >= 0 && i < get_file_patch_count() ? patches_[static_cast<size_t>(i)].address : nullptr;
}
int LoadC::get_file_patch_index(int i) const {
  return i >= 0 && i < get_file_patch_count() ? patches_[static_cast<size_t>(i)].index : -1;
}
int LoadC::get_link_record_count() const { return static_cast<int>(links_.size()); }
void* LoadC::get_link_record_address(int i) const {
  return i >= 0 && i < get_link_record_count() ? links_[static_cast<size_t>(i)].record : nullptr;
}
void* LoadC::get_link_record_layer(int i) const {
  return i >= 0 && i < get_link_record_count() ? links_[static_cast<size_t>(i)].layer : nullptr;
}
std::int32_t LoadC::get_link_record_index(int i) const {
  return i >= 0 && i < get_link_record_count() ? links_[static_cast<size_t>(i)].index : 0;
}
int LoadC::get_error_message_count() const { return static_cast<int>(messages_.size()); }
const char* LoadC::get_error_message(int i) const {
  return i >= 0 && i < get_error_message_count() ? messages_[static_cast<size_t>(i)].c_str() : nullptr;
}
void LoadC::add_error_message(const std::string& text) { messages_.push_back(text); }
std::uint32_t LoadC::get_data_size() const { return static_cast<std::uint32_t>(file_size_); }
std::uint32_t LoadC::get_position() const { return is_open() ? static_cast<std::uint32_t>(pos_) : 0; }

// ---------------------------------------------------------------------------

LoadMemC::LoadMemC(PluginClass::FactoryC* factory) : LoadC(factory) {}
LoadMemC::~LoadMemC() = default;

// The memory reader opens only through open_memory; the path form always fails.
int LoadMemC::open(const char*, const char*, unsigned) { return IO_ERROR; }

// The buffer is only forgotten: the caller owns it.
int LoadMemC::close() {
  data_ = nullptr;
  size_ = 0;
  pos_ = 0;
  stack_.clear();
  deferred_.clear();
  return IO_OK;
}

std::uint32_t LoadMemC::get_data_size() const { return static_cast<std::uint32_t>(size_); }

int LoadMemC::open_memory(const void* data, std::uint32_t size, const char* magic, unsigned magic_size) {
  if (data_ || !data) return IO_ERROR;
  data_ = static_cast<const std::uint8_t*>(data);
  size_ = size;
  budget_ = allowance_ = DecodeBudgetC::for_document(size_);
  pos_ = 0;
  sticky_ = 0;
  stop_.clear();
  stack_.clear();
  // A buffer shorter than the magic gives n below magic_size and is refused as the wrong format.
  const std::uint64_t n = std::min<std::uint64_t>(magic_size, size_);
  if (n != magic_size || (n && std::memcmp(data_, magic, n) != 0)) {
    close();
    return IO_WRONG_FORMAT;
  }
  pos_ = n;
  return IO_OK;
}

// Copies straight from the caller's buffer, so the count it returns is exact.
std::uint64_t LoadMemC::copy_from(std::uint64_t pos, void* dest, std::uint64_t count) {
  if (!data_ || pos >= size_) return 0;
  count = std::min(count, size_ - pos);
  std::memcpy(dest, data_ + pos, static_cast<size_t>(count));
  return count;
}

bool LoadMemC::no_header_can_start() const { return size_ == 0 || pos_ >= size_ - 1; }

// Positions stay at or below the buffer's last byte; an empty buffer keeps them at 0.
std::uint64_t LoadMemC::clamp_position(std::uint64_t pos) const {
  const std::uint64_t last = size_ > 0 ? size_ - 1 : 0;
  return std::min(pos, last);
}

}  // namespace FileIO
