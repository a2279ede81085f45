#pragma once
// The engine's byte stream: what scene records are read from and written
// to. Records never see chunks; the stream they are handed decides where
// the bytes come from.
//
// Failure is the underlying stream's: once a read fails every later one
// fails too, so a record may read all its fields and check the last result.
#include <cstdint>
#include <string>
#include <type_traits>

#include "fileio/io_result.h"

namespace DemoEngine {

class DaFile {
public:
  DaFile() = default;
  DaFile(const DaFile&) = delete;
  DaFile& operator=(const DaFile&) = delete;
  virtual ~DaFile() = default;

  // Both return the stream status (FileIO::IO_OK on success).
  virtual int write(const void* data, std::uint32_t size) = 0;
  virtual int read(void* data, std::uint32_t size) = 0;
  // Bytes a reader can still deliver; counts read from the stream are
  // checked against it before anything is allocated for them.
  virtual std::uint64_t remaining() const = 0;
  // Damage the stream itself cannot see (a bad size, a bad code) is told
  // to whoever collects load errors for the user.
  virtual void add_error_message(const std::string& text) { (void)text; }
  // Takes decoded bytes from the stream's allowance for decoded data
  // (FileIO::LoadC::take_decode_allowance); false when less is left. A
  // stream without one allows everything.
  virtual bool take_decode_allowance(std::uint64_t bytes) {
    (void)bytes;
    return true;
  }
  // The message for data the allowance refused (what it needs, what is
  // left, how to raise it): FileIO::LoadC::decode_refusal.
  virtual std::string decode_refusal(const std::string& what, std::uint64_t bytes) {
    return what + " needs " + std::to_string(bytes) + " bytes of decoded data, more than is left.";
  }

  // The next `count` bytes in place, which the read then passes over, when
  // the stream's bytes outlive everything read from it
  // (FileIO::LoadC::view); null otherwise, having read nothing.
  virtual const std::uint8_t* view(std::uint32_t count) {
    (void)count;
    return nullptr;
  }

  template <typename T>
  int read_value(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return read(&v, sizeof(T));
  }
  template <typename T>
  int write_value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return write(&v, sizeof(T));
  }
};

}  // namespace DemoEngine
