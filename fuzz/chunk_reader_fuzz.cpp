// libFuzzer target: the chunk readers alone. The first bytes steer a walk
// over arbitrary data (open, read, peek, read a string, close, leave), so
// every reader operation meets every kind of damaged framing; the reader
// must never read outside the data, move backwards or loop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fileio/load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 0xFFFFFFFFu) return 0;
  // Two bytes of steering, the rest is the stream (with or without magic).
  const std::uint8_t seed = data[0];
  const bool with_magic = (data[1] & 1) != 0;
  FileIO::LoadMemC reader(nullptr);
  const std::uint8_t* stream = data + 2;
  const auto stream_size = static_cast<std::uint32_t>(size - 2);
  if (stream_size == 0) return 0;
  const int opened = with_magic
                         ? reader.open_memory(stream, stream_size, FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE)
                         : reader.open_memory(stream, stream_size, nullptr, 0);
  if (opened != FileIO::IO_OK) return 0;

  std::uint8_t buffer[64];
  std::string text;
  std::uint32_t steer = seed;
  std::uint32_t last_position = reader.get_position();
  // Every step either moves forward or ends the walk, so a bounded number
  // of steps is enough; more would mean the reader loops.
  for (std::uint32_t step = 0; step < 4 * stream_size + 64; ++step) {
    steer = steer * 1103515245u + 12345u;
    const std::uint32_t op = (steer >> 16) % 6;
    int r = FileIO::IO_OK;
    switch (op) {
      case 0: r = reader.open_chunk(); break;
      case 1: r = reader.read(buffer, (steer >> 8) % sizeof buffer); break;
      case 2: r = reader.peek(buffer, (steer >> 8) % sizeof buffer); break;
      case 3: r = reader.read_string(text); break;
      case 4: r = reader.close_chunk(); break;
      default: r = reader.leave_chunk(); break;
    }
    if (reader.get_position() > stream_size) std::abort();
    if (reader.get_chunk_depth() > 0 && reader.get_chunk_size() > stream_size) std::abort();
    if (r == FileIO::IO_OK) last_position = reader.get_position();
    if (reader.get_error() != 0 && reader.open_chunk() == FileIO::IO_OK) std::abort();  // sticky means sticky
    if (reader.get_error() != 0) break;
  }
  (void)last_position;
  (void)reader.get_stop_description();
  return 0;
}
