#pragma once
// A production appended to a copy of the player executable: the document,
// the music, the title and the dialog picture, followed by a directory and a
// fixed-size trailer at the very end of the file. `kelvanto pack` writes it;
// the player looks for it at start and, when present, plays it instead of
// the production compiled into it.
//
// Layout behind the executable image (all integers little-endian):
//   block bytes, one after the other
//   directory: per block { u32 kind, u32 0, u64 offset from the first
//              block, u64 size, u32 crc32, u32 0 }            (32 bytes each)
//   trailer:   "KELVPACK", u32 version, u32 block count,
//              u64 bytes of blocks + directory, u32 crc32 of the directory,
//              u32 crc32 of the trailer's first 28 bytes       (32 bytes)
//
// Where the executable image ends is read from its own ELF headers, so any
// byte behind it must be a whole, intact payload: a truncated or damaged one
// is reported instead of being taken for "no payload".
//
// Stateless; every call is safe on any input (no read outside the given
// bytes, sizes checked before allocating). Cost: one CRC pass over the
// payload and one copy of each block.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Player {

struct PayloadS {
  std::vector<std::uint8_t> document;  // required, non-empty
  std::vector<std::uint8_t> music;     // required, non-empty (an MP3 stream)
  std::string title;                   // may be empty
  std::vector<std::uint8_t> picture;   // a PNG file, may be empty
};

class PayloadC {
public:
  enum class StatusE {
    NONE,     // nothing behind the image: the player plays its own production
    OK,       // a whole payload was read
    DAMAGED,  // something is behind the image, but not an intact payload
  };
  struct ReadResultS {
    StatusE status = StatusE::NONE;
    std::string error;  // set when damaged: what is wrong, for the user
    PayloadS payload;
  };

  static constexpr std::size_t TRAILER_SIZE = 32;
  static constexpr std::size_t DIRECTORY_ENTRY_SIZE = 32;

  // Appends the blocks, directory and trailer of `payload` to `out`.
  static void append(const PayloadS& payload, std::vector<std::uint8_t>& out);

  // Reads the payload held in file[image_end, file.size()). An empty range
  // is `none`; anything else must be exactly one payload.
  static ReadResultS parse(std::span<const std::uint8_t> file, std::size_t image_end);

  // End of the program image of an ELF executable held in `file`: the
  // furthest byte any header, segment or section describes. Nothing when
  // the bytes are not a 64-bit little-endian ELF file or its tables lie
  // outside the bytes.
  static std::optional<std::size_t> executable_image_end(std::span<const std::uint8_t> file);

  // Reads the executable at `path` (normally /proc/self/exe) and parses what
  // lies behind its image. An unreadable file or one that is not an ELF
  // executable is `damaged` with a reason.
  static ReadResultS read_executable(const std::string& path);

  // Writes `player`'s program image (without any payload it already
  // carries) followed by `payload` to `output`, executable (file_write.h:
  // whole or not at all, only over a regular file, never over the player or
  // one of `inputs`, the files the payload was read from). Returns an empty
  // string or what went wrong.
  static std::string write_packed_player(const std::string& player, const PayloadS& payload, const std::string& output,
                                         const std::vector<std::string>& inputs = {});

  // CRC-32 (the zlib / PNG polynomial) of `bytes`.
  static std::uint32_t crc32(std::span<const std::uint8_t> bytes);
};

}  // namespace Player
