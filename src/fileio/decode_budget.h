#pragma once
// How much memory the data decoded from one document may take in all:
// pictures, decompressed blocks, shader sources, engine arrays. Every
// document reader (FileIO::LoadC) starts with this budget and its loaders
// pay from it, from the sizes stored in headers, before they allocate; a
// document whose data asks for more is refused while it loads, with a
// message that says how to raise the budget.
//
// The budget is, in this order of precedence:
//  1. what set_override() was given (the tools' and the player's
//     `--memory-budget SIZE`);
//  2. the KELVANTO_MEMORY_BUDGET environment variable;
//  3. by default, for a document of N bytes,
//       min(MACHINE, max(SMALL_DOCUMENT_FLOOR, RATIO_LIMIT x N))
//     where MACHINE is half the physical memory, at most CEILING.
//
// Why the default has a ratio: real productions decode to about 7 times
// their stored size, and a document made only of flat-colour pictures to a
// few hundred times; a few kilobytes that ask for gigabytes (a palette of
// one-bit pixels claims 32 bytes of RGBA per byte it inflates to) are
// nothing a demo needs. The floor keeps every small demo whole. A budget
// given explicitly is taken as it is, ratio or not.
//
// Sizes are written as a number of bytes with an optional suffix K, M, G
// or T (powers of 1024; "KiB", "MB", "g" and the like are read the same),
// for example 512M, 2G or 1.5G.
//
// Thread-safe: the override is an atomic; the rest reads the environment
// and the machine's size on each call (cheap: one getenv and one sysconf).
#include <cstdint>
#include <string>

namespace FileIO {

class DecodeBudgetC {
public:
  // What a default budget never exceeds, however large the machine.
  static constexpr std::uint64_t CEILING = std::uint64_t{8} << 30;
  // What a default budget always allows, however small the document.
  static constexpr std::uint64_t SMALL_DOCUMENT_FLOOR = std::uint64_t{256} << 20;
  // Decoded bytes per stored byte a default budget allows.
  static constexpr std::uint64_t RATIO_LIMIT = 4096;
  static constexpr const char* ENVIRONMENT_VARIABLE = "KELVANTO_MEMORY_BUDGET";
  static constexpr const char* OPTION = "--memory-budget";

  // The budget of a document of `document_bytes` bytes, as explained above.
  static std::uint64_t for_document(std::uint64_t document_bytes);
  // The machine's part alone: half the physical memory, at most CEILING.
  static std::uint64_t machine();
  // True when the budget was given (override or environment) rather than
  // derived from the machine and the document.
  static bool is_explicit();

  // Sets the budget for every later load in the process; 0 returns to the
  // environment and the default.
  static void set_override(std::uint64_t bytes);
  // Parses SIZE (see above) and sets it; false with a message naming the
  // option when it does not read or is 0.
  static bool set_override_text(const std::string& text, std::string& error);
  // False with a message when KELVANTO_MEMORY_BUDGET is set but does not
  // read; programs check it once at start, so a typo is not silently
  // replaced by the default.
  static bool check_environment(std::string& error);

  static bool parse_size(const std::string& text, std::uint64_t& bytes);
  // "512 MiB", "1.5 GiB", "900 KiB", "12 bytes".
  static std::string size_text(std::uint64_t bytes);
  // The end of every refusal: "raise it with --memory-budget SIZE or
  // KELVANTO_MEMORY_BUDGET=SIZE".
  static std::string how_to_raise();
};

}  // namespace FileIO
