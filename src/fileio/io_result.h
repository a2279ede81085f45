#pragma once
// Result codes of every load and save operation.
namespace FileIO {

enum IOResultE : int {
  IO_OK = 0,
  IO_END = 1,           // no further chunk here / sticky end of data
  IO_EOF = 2,           // no chunk header can start here
  IO_ERROR = 3,         // not open, opened twice, or no open chunk
  IO_READ_ERROR = 5,    // short read, damaged framing, or uncreatable class
  IO_WRONG_FORMAT = 6,  // magic mismatch
};

// The document's magic: 14 bytes, no terminator.
inline constexpr char DOCUMENT_MAGIC[] = "VORNA|KELVANTO";
inline constexpr unsigned DOCUMENT_MAGIC_SIZE = 14;

// Names and labels are cut to this many bytes when written.
inline constexpr unsigned MAX_NAME_BYTES = 255;

}  // namespace FileIO
