#pragma once
// An object's chunks inside one outer chunk, as a document holds an
// importer's data inside its file handle's chunk, and loading them back
// through a buffer that faults on any read past its end.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/guarded_buffer.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace TestSupport {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t OUTER_CHUNK = 0x1000;

// Hand-written content inside the outer chunk.
inline Bytes wrap(const Bytes& content) {
  FileIO::SaveC save;
  save.begin("", 0);
  save.begin_chunk(OUTER_CHUNK, 1);
  save.write(content.data(), static_cast<std::uint32_t>(content.size()));
  save.end_chunk();
  return save.take();
}

// What the object saves, inside the outer chunk.
template <typename T>
Bytes save_wrapped(T& object) {
  FileIO::SaveC save;
  save.begin("", 0);
  save.begin_chunk(OUTER_CHUNK, 1);
  EXPECT_EQ(object.save(&save), FileIO::IO_OK);
  save.end_chunk();
  return save.take();
}

// The object's load result, or -1 when the bytes are not even a stream.
template <typename T>
int load_wrapped(T& object, const Bytes& bytes) {
  GuardedBufferC guarded(bytes);
  FileIO::LoadMemC load(nullptr);
  if (load.open_memory(guarded.span().data(), static_cast<std::uint32_t>(bytes.size()), "", 0) != FileIO::IO_OK)
    return -1;
  if (int r = load.open_chunk(); r != FileIO::IO_OK) return r;
  return object.load(&load);
}

}  // namespace TestSupport
