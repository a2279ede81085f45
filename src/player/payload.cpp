/*
 * Builds and reads the production appended behind the player's ELF image. append() writes the
 * blocks, then one directory entry per block, then the trailer, with a CRC-32 over each block,
 * over the directory and over the trailer itself. parse() walks the same layout backwards from the
 * file's end: first the trailer, then the sizes, then the directory, then each block before it is
 * copied. executable_image_end() decides where the appended bytes begin. read_executable() chains
 * file reading, that function and parse(), and write_packed_player() strips any earlier production
 * before appending the new one.
 */
#include "player/payload.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "document/document.h"
#include "fileio/file_read.h"
#include "fileio/file_write.h"

namespace Player {

namespace {

constexpr char MAGIC[8] = {'K', 'E', 'L', 'V', 'P', 'A', 'C', 'K'};
constexpr std::uint32_t VERSION = 1;
constexpr std::uint32_t KIND_DOCUMENT = 1;
constexpr std::uint32_t KIND_MUSIC = 2;
constexpr std::uint32_t KIND_TITLE = 3;
constexpr std::uint32_t KIND_PICTURE = 4;
// More blocks than any payload of ours has: a count beyond it is damage,
// refused before the directory is even looked at.
constexpr std::uint32_t MAX_BLOCKS = 64;

// Integers are written least significant byte first, matching get32/get64 below: put32(out,
// 0x01020304) appends 04 03 02 01.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
// The low 32-bit half comes first in the file, so it is joined as the low word.
std::uint64_t get64(const std::uint8_t* p) { return std::uint64_t{get32(p)} | std::uint64_t{get32(p + 4)} << 32; }
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The byte-wise table is built on first use and kept for the rest of the process; each entry is
// its index shifted through eight single-bit steps in the reflected form.
const std::array<std::uint32_t, 256>& crc_table() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Every refusal goes through here, so a damaged result always carries its reason and an empty
// payload.
PayloadC::ReadResultS damaged(std::string why) {
  PayloadC::ReadResultS r;
  r.status = PayloadC::StatusE::DAMAGED;
  r.error = std::move(why);
  return r;
}

}  // namespace

// Table-driven CRC-32: start from all ones, fold each byte in through the table, and invert at the
// end; an empty span gives 0.
std::uint32_t PayloadC::crc32(std::span<const std::uint8_t> bytes) {
  const auto& table = crc_table();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PayloadC::append(const PayloadS& payload, std::vector<std::uint8_t>& out) {
  struct BlockS {
    std::uint32_t kind;
    std::span<const std::uint8_t> bytes;
  };
  // The title is stored and checksummed as its raw bytes, without a terminator.
  const std::span<const std::uint8_t> title(reinterpret_cast<const std::uint8_t*>(payload.title.data()),
                                            payload.title.size());
  // This order fixes the order of blocks and entries in the file; parse() goes by each entry's
  // kind, not its position.
  const BlockS blocks[] = {{KIND_DOCUMENT, payload.document},
                           {KIND_MUSIC, payload.music},
                           {KIND_TITLE, title},
                           {KIND_PICTURE, payload.picture}};
  // Offsets are measured from where the payload starts, not from the file's start, so the payload
  // can follow an image of any size.
  const std::size_t start = out.size();
  std::vector<std::uint8_t> directory;
  for (const BlockS& b : blocks) {
    put32(directory, b.kind);
    // The zero words pad each entry to 32 bytes and keep its 64-bit fields at offsets 8 and 16.
    put32(directory, 0);
    // Worked layout: a document of 100 bytes, music of 5000, a title of 4 and no picture give
    // offsets 0, 100, 5100 and 5104, a 128-byte directory and a payload size of 5232.
    put64(directory, out.size() - start);
    put64(directory, b.bytes.size());
    put32(directory, crc32(b.bytes));
    put32(directory, 0);
    out.insert(out.end(), b.bytes.begin(), b.bytes.end());
  }
  out.insert(out.end(), directory.begin(), directory.end());
  // Blocks plus directory, 5232 in that example; the trailer then adds 32 more bytes.
  const std::size_t payload_size = out.size() - start;

  std::vector<std::uint8_t> trailer(std::begin(MAGIC), std::end(MAGIC));
  put32(trailer, VERSION);
  put32(trailer, static_cast<std::uint32_t>(std::size(blocks)));
  put64(trailer, payload_size);
  put32(trailer, crc32(directory));
  // This checksum covers the 28 bytes written so far: the magic, the version, the count, the size
  // and the directory checksum.
  put32(trailer, crc32(trailer));
  out.insert(out.end(), trailer.begin(), trailer.end());
}

PayloadC::ReadResultS PayloadC::parse(std::span<const std::uint8_t> file, std::size_t image_end) {
  // An image_end past the file means the ELF headers describe bytes that are not there.
  if (image_end > file.size()) return damaged("the player file is shorter than its program image (truncated)");
  const std::span<const std::uint8_t> tail = file.subspan(image_end);
  // Nothing behind the image is the normal unpacked player: NONE, with no error.
  if (tail.empty()) return {};
  if (tail.size() < TRAILER_SIZE) return damaged("the data behind the program is too short to be a production");

  // The trailer is the last 32 bytes of the tail; its fields sit at 8 (version), 12 (count), 16
  // (size), 24 (directory CRC) and 28 (trailer CRC).
  const std::uint8_t* t = tail.data() + tail.size() - TRAILER_SIZE;
  if (std::memcmp(t, MAGIC, sizeof MAGIC) != 0)
    return damaged("the data behind the program has no production trailer (truncated or overwritten)");
  // The trailer's own checksum is checked before any of its fields is trusted.
  if (get32(t + 28) != crc32({t, 28})) return damaged("the production trailer is corrupt");
  if (get32(t + 8) != VERSION) return damaged("the production was packed in an unknown format version");
  const std::uint32_t count = get32(t + 12);
  const std::uint64_t payload_size = get64(t + 16);
  if (count == 0 || count > MAX_BLOCKS) return damaged("the production's block count is impossible");
  // The recorded size must fill the tail exactly: a tail of 5264 bytes needs a payload size of
  // 5232.
  if (payload_size != tail.size() - TRAILER_SIZE)
    return damaged("the production's size does not match the file (truncated or extended)");
  // count is at most MAX_BLOCKS here, so this product cannot overflow.
  const std::uint64_t directory_size = std::uint64_t{count} * DIRECTORY_ENTRY_SIZE;
  if (directory_size > payload_size) return damaged("the production's directory does not fit");
  // The directory sits right after the blocks, so blocks_size is also the directory's offset
  // within the tail.
  const std::size_t blocks_size = static_cast<std::size_t>(payload_size - directory_size);
  const std::span<const std::uint8_t> directory = tail.subspan(blocks_size, static_cast<std::size_t>(directory_size));
  if (get32(t + 24) != crc32(directory)) return damaged("the production's directory is corrupt");

  ReadResultS result;
  bool have_document = false, have_music = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = directory.data() + std::size_t{i} * DIRECTORY_ENTRY_SIZE;
    const std::uint32_t kind = get32(e);
    const std::uint64_t offset = get64(e + 8);
    const std::uint64_t size = get64(e + 16);
    // Written as size > blocks_size - offset so that offset plus size cannot wrap around; offset
    // is checked first, so the subtraction cannot underflow.
    if (offset > blocks_size || size > blocks_size - offset)
      return damaged("a block of the production lies outside it");
    // The document limit is checked before the block is checksummed or copied.
    if (kind == KIND_DOCUMENT && size > Document::DocumentC::MAX_DOCUMENT_BYTES)
      return damaged("the production's document is larger than a document can be");
    const auto bytes = tail.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    // Every entry, of a known kind or not, must pass its checksum, so damage to a block this
    // player ignores still refuses the production.
    if (crc32(bytes) != get32(e + 24)) return damaged("a block of the production is corrupt (checksum mismatch)");
    // A later entry of the same kind replaces an earlier one, and the have_ flags follow the last
    // such entry.
    switch (kind) {
      case KIND_DOCUMENT:
        result.payload.document.assign(bytes.begin(), bytes.end());
        have_document = !bytes.empty();
        break;
      case KIND_MUSIC:
        result.payload.music.assign(bytes.begin(), bytes.end());
        have_music = !bytes.empty();
        break;
      case KIND_TITLE: result.payload.title.assign(bytes.begin(), bytes.end()); break;
      case KIND_PICTURE: result.payload.picture.assign(bytes.begin(), bytes.end()); break;
      default: break;  // a later packer's extra block; this player has no use for it
    }
  }
  // The title and the picture may be absent or empty; the document and the music may not.
  if (!have_document) return damaged("the production holds no document");
  if (!have_music) return damaged("the production holds no music");
  result.status = StatusE::OK;
  return result;
}

std::optional<std::size_t> PayloadC::executable_image_end(std::span<const std::uint8_t> file) {
  constexpr std::size_t HEADER = 64;
  if (file.size() < HEADER) return std::nullopt;
  const std::uint8_t* h = file.data();
  if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') return std::nullopt;
  if (h[4] != 2 || h[5] != 1) return std::nullopt;  // 64-bit, little-endian
  // Fields of the 64-bit ELF header: the table offsets are at 0x20 and 0x28, the entry sizes and
  // counts at 0x36 to 0x3C.
  const std::uint64_t phoff = get64(h + 0x20), shoff = get64(h + 0x28);
  const std::uint16_t phentsize = get16(h + 0x36), phnum = get16(h + 0x38);
  const std::uint16_t shentsize = get16(h + 0x3A), shnum = get16(h + 0x3C);
  const std::uint64_t size = file.size();
  std::uint64_t end = HEADER;

  // A table's extent, refused when it leaves the file; entries are read
  // only from tables that passed.
  const auto table = [&](std::uint64_t off, std::uint16_t entsize, std::uint16_t num, std::size_t min_entsize) -> bool {
    // An absent table adds nothing, and its offset is not checked.
    if (num == 0) return true;
    // The minimum entry sizes, 56 for program headers and 64 for section headers, keep the fields
    // read in the loops below inside each entry.
    if (entsize < min_entsize) return false;
    const std::uint64_t bytes = std::uint64_t{entsize} * num;
    // Checked as bytes > size - off so that off + bytes cannot wrap around.
    if (off > size || bytes > size - off) return false;
    end = std::max(end, off + bytes);
    return true;
  };
  // Both tables pass before either loop reads an entry, so every entry read lies inside the file.
  if (!table(phoff, phentsize, phnum, 56) || !table(shoff, shentsize, shnum, 64)) return std::nullopt;

  const auto extent = [&](std::uint64_t off, std::uint64_t bytes) -> bool {
    if (off > size || bytes > size - off) return false;
    end = std::max(end, off + bytes);
    return true;
  };
  for (std::uint16_t i = 0; i < phnum; ++i) {
    const std::uint8_t* p = h + phoff + std::uint64_t{i} * phentsize;
    if (!extent(get64(p + 0x08), get64(p + 0x20))) return std::nullopt;  // p_offset, p_filesz
  }
  constexpr std::uint32_t SECTION_NO_BITS = 8;
  for (std::uint16_t i = 0; i < shnum; ++i) {
    const std::uint8_t* s = h + shoff + std::uint64_t{i} * shentsize;
    // Type 8 sections (no bits) have a size but take no space in the file, so they must not push
    // the end outwards.
    if (get32(s + 0x04) == SECTION_NO_BITS) continue;                    // occupies no file bytes
    if (!extent(get64(s + 0x18), get64(s + 0x20))) return std::nullopt;  // sh_offset, sh_size
  }
  return static_cast<std::size_t>(end);
}

PayloadC::ReadResultS PayloadC::read_executable(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  // An unreadable file is damaged with the reader's message rather than NONE, so it is not
  // mistaken for a player without a production.
  if (!FileIO::read_whole_file(path, bytes, &error)) return damaged(error);
  const auto end = executable_image_end(bytes);
  if (!end) return damaged(path + " is not an executable this player can read its production from");
  return parse(bytes, *end);
}

std::string PayloadC::write_packed_player(const std::string& player, const PayloadS& payload, const std::string& output,
                                          const std::vector<std::string>& inputs) {
  // These refusals match what parse() would reject: an empty or oversized document, or empty
  // music.
  if (payload.document.empty()) return "the document is empty";
  if (payload.document.size() > Document::DocumentC::MAX_DOCUMENT_BYTES)
    return "the document is larger than a document can be";
  if (payload.music.empty()) return "the music is empty";
  // The target is checked before the player is read: a refusal costs nothing.
  FileIO::OutputOptionsS options;
  options.inputs = inputs;
  // The player itself counts as an input, so the output cannot replace the file being read.
  options.inputs.push_back(player);
  options.executable = true;
  FileIO::OutputFileC out;
  std::string error;
  if (!out.create(output, options, &error)) return error;
  std::vector<std::uint8_t> bytes;
  if (!FileIO::read_whole_file(player, bytes, &error)) return error;
  const auto end = executable_image_end(bytes);
  if (!end) return player + " is not a player executable (no ELF image)";
  // A player that already carries a production gives only its program.
  bytes.resize(*end);
  append(payload, bytes);
  // Per file_write.h, nothing replaces the output until commit() succeeds.
  if (!out.write(bytes.data(), bytes.size(), &error) || !out.commit(&error)) return error;
  return {};
}

}  // namespace Player
