#pragma once
// Chunk readers. A document is a tree of chunks (12-byte header: id, version,
// size including the header; little-endian). LoadC reads it from a file,
// LoadMemC from a memory block. A reader also carries what every loading
// object needs: the class factory, the file-handle patches resolved after
// loading, link records, and the error messages collected for the user.
//
// Failure is sticky: after a short read or damaged framing every operation
// returns IO_READ_ERROR at once, so a loader may issue several reads and
// check only the last result. Chunks whose stored size is below 12, or that
// reach past their enclosing chunk or past the data, are rejected that way;
// a damaged document can therefore never move the reader backwards, make it
// loop, or make it read outside the data.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "fileio/io_result.h"

namespace PluginClass {
class FactoryC;
}
namespace Import {
class FileHandleC;
}

namespace FileIO {

class LoadC {
public:
  explicit LoadC(PluginClass::FactoryC* factory);
  LoadC(const LoadC&) = delete;
  LoadC& operator=(const LoadC&) = delete;
  virtual ~LoadC();

  // File reader only. IO_ERROR when already open or unreadable,
  // IO_WRONG_FORMAT when the first magic_size bytes differ from magic.
  virtual int open(const char* path, const char* magic, unsigned magic_size);
  virtual int close();
  virtual int open_chunk();
  virtual std::uint32_t get_chunk_id() const;
  virtual std::uint32_t get_chunk_version() const;
  // Content size (stored size - 12); 0 when no chunk is open.
  virtual std::uint32_t get_chunk_size() const;
  virtual int get_chunk_depth() const;
  virtual int leave_chunk();
  // Skips what was not read of the innermost chunk; sets the sticky IO_END
  // when that reaches the end of the data.
  virtual int close_chunk();
  virtual int read(void* dest, std::uint32_t count);
  virtual int peek(void* dest, std::uint32_t count);
  // uint16 length + bytes. Any stored length is accepted.
  virtual int read_string(std::string& dest);
  virtual int get_error() const { return sticky_; }

  virtual void add_file_patch(Import::FileHandleC** address, int index);
  virtual void add_link_record(void* record, void* layer, std::int32_t index);
  virtual int get_file_patch_count() const;
  virtual Import::FileHandleC** get_file_patch_address(int index) const;
  virtual int get_file_patch_index(int index) const;
  virtual int get_link_record_count() const;
  virtual void* get_link_record_address(int index) const;
  virtual void* get_link_record_layer(int index) const;
  virtual std::int32_t get_link_record_index(int index) const;
  virtual PluginClass::FactoryC* get_factory() const { return factory_; }
  virtual int get_error_message_count() const;
  virtual const char* get_error_message(int index) const;
  virtual void add_error_message(const std::string& text);
  virtual std::uint32_t get_data_size() const;
  virtual std::uint32_t get_position() const;

  // Bytes left in the innermost open chunk (or in the data when none is
  // open). Loaders use it to refuse counts that could not possibly fit
  // before allocating for them.
  std::uint64_t get_remaining() const;

  // Memory that data decoded from this stream may take in all: pictures,
  // decompressed blocks, sources, engine arrays (FileIO::DecodeBudgetC,
  // which opening asks for the data's size). Loaders take their share from
  // stored sizes before they allocate, and refuse the data when it is not
  // there, so a document of a few kilobytes cannot claim gigabytes.
  std::uint64_t get_decode_budget() const { return budget_; }
  // What is left of it.
  std::uint64_t get_decode_allowance() const { return allowance_; }
  // Takes `bytes` from the allowance; false, taking nothing, when less is left.
  bool take_decode_allowance(std::uint64_t bytes);
  // Sets the whole budget and what is left of it (tests, and readers of
  // blocks nested in a document that pay from their parent's).
  void set_decode_allowance(std::uint64_t bytes) { budget_ = allowance_ = bytes; }
  // The message for data the allowance refused: "`what` needs 7.9 MiB of
  // decoded data, but only 1.2 MiB of the memory budget of 655.4 MiB is
  // left; raise it with --memory-budget SIZE or ...". `what` names the
  // object and its data ("PNG Image a.png: the picture (1920 x 1080)").
  std::string decode_refusal(const std::string& what, std::uint64_t bytes) const;

  // Effects one document may hold in all its scenes together. An effect
  // chunk of a few bytes makes an object of kilobytes (its gizmos and
  // parameters: about 7 KiB for an image effect), so 100,000 of them would
  // take gigabytes whatever the decode budget; productions hold hundreds,
  // the largest a few thousand.
  static constexpr std::uint32_t MAX_EFFECTS = 32768;
  // Counts one more effect made by this load; false once there are more
  // than MAX_EFFECTS.
  bool count_effect() { return ++effects_ <= MAX_EFFECTS; }
  bool passed_effect_limit() const { return effects_ > MAX_EFFECTS; }

  // Work that is worth doing only for a document that loads whole (the
  // decoding of pictures, which would otherwise run, and allocate, for
  // documents refused a moment later). The document loader calls it with
  // true once the load has succeeded, with false when it failed (what was
  // kept for the work can go); a reader closed or destroyed before either
  // drops it uncalled. Whoever defers must cope with that too.
  void defer_until_loaded(std::function<void(bool loaded)> work);
  void run_deferred(bool loaded);

  // A view of the next `count` bytes, which the read then passes over:
  // only a memory reader whose block outlives everything loaded from it
  // (LoadMemC::set_block_outlives_load) gives one; others answer null and
  // read nothing, and the caller copies with read(). Null too when the
  // read would fail, which then fails the reader as read() would.
  virtual const std::uint8_t* view(std::uint32_t count);
  // The innermost open chunk as stored, its header included, in place:
  // only where view() would hand out pointers; empty otherwise. Reads
  // nothing. Lets a nested reader (an engine scene's) read a chunk from
  // the document's own bytes instead of a copy of them.
  virtual std::span<const std::uint8_t> view_open_chunk() const;

  // Where and why reading stopped, for messages: empty until a read ran
  // short or damaged framing was met, then for example "reading stopped at
  // byte 9012 in chunk 0x2000 (at byte 14) > 0x2000 (at byte 80): chunk
  // 0x1000 at byte 9000 states 4096 bytes, past the end of the data (9500
  // bytes)". Only the first stop is kept.
  const std::string& get_stop_description() const { return stop_; }

  // Typed little-endian reads of plain values.
  template <typename T>
  int read_value(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return read(&v, sizeof(T));
  }

protected:
  struct ChunkS {
    std::uint32_t id;
    std::uint32_t version;
    std::uint32_t content_size;
    std::uint64_t end;
  };

  // Source-specific primitives; the chunk logic above is shared.
  virtual bool is_open() const;
  virtual std::uint64_t source_size() const;
  // Copies up to count bytes from pos; returns how many were copied.
  virtual std::uint64_t copy_from(std::uint64_t pos, void* dest, std::uint64_t count);
  virtual bool no_header_can_start() const;
  virtual std::uint64_t data_end() const;
  virtual std::uint64_t clamp_position(std::uint64_t pos) const { return pos; }

  int push_chunk_header();
  int fail_read();
  // Records the first stop: the position, the open chunks and `what`.
  void note_stop(std::uint64_t position, const std::string& what);

  PluginClass::FactoryC* factory_;
  int sticky_ = 0;
  std::uint64_t pos_ = 0;
  std::vector<ChunkS> stack_;
  std::string stop_;
  std::uint64_t budget_ = 0;
  std::uint64_t allowance_ = 0;
  std::uint32_t effects_ = 0;
  std::vector<std::function<void(bool)>> deferred_;

private:
  std::FILE* file_ = nullptr;
  std::uint64_t file_size_ = 0;

  struct PatchS {
    Import::FileHandleC** address;
    int index;
  };
  struct LinkS {
    void* record;
    void* layer;
    std::int32_t index;
  };
  std::vector<PatchS> patches_;
  std::vector<LinkS> links_;
  std::vector<std::string> messages_;
};

class LoadMemC : public LoadC {
public:
  explicit LoadMemC(PluginClass::FactoryC* factory);
  ~LoadMemC() override;

  int open(const char* path, const char* magic, unsigned magic_size) override;
  int close() override;
  std::uint32_t get_data_size() const override;
  // The block is not copied and must outlive the reader.
  virtual int open_memory(const void* data, std::uint32_t size, const char* magic, unsigned magic_size);
  // Promises that the block outlives every object loaded from it, so that
  // view() may hand out pointers into it. Off by default.
  void set_block_outlives_load(bool on) { block_outlives_load_ = on; }
  const std::uint8_t* view(std::uint32_t count) override;
  std::span<const std::uint8_t> view_open_chunk() const override;

protected:
  bool is_open() const override { return data_ != nullptr; }
  std::uint64_t source_size() const override { return size_; }
  std::uint64_t copy_from(std::uint64_t pos, void* dest, std::uint64_t count) override;
  bool no_header_can_start() const override;
  std::uint64_t data_end() const override { return size_ > 0 ? size_ - 1 : 0; }
  std::uint64_t clamp_position(std::uint64_t pos) const override;

private:
  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  bool block_outlives_load_ = false;
};

}  // namespace FileIO
