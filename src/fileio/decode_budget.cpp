/*
 * Computes the per-document decode budget and reads and prints the sizes that set it. for_document
 * tries the atomic override first, then the environment variable, then the default min(machine(),
 * max(floor, ratio x document size)). parse_size serves both the option text and the environment
 * value, and size_text with how_to_raise builds the text of a refusal.
 */
#include "fileio/decode_budget.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace FileIO {

namespace {

// Shared by every thread and every reader; for_document and is_explicit read zero as unset.
std::atomic<std::uint64_t> override_bytes{0};

// The environment's budget, 0 when it is not set or does not read.
std::uint64_t environment_bytes() {
  const char* text = std::getenv(DecodeBudgetC::ENVIRONMENT_VARIABLE);
  std::uint64_t bytes = 0;
  // An empty value or one parse_size rejects counts as unset here; check_environment is what
  // reports it.
  if (!text || !*text || !DecodeBudgetC::parse_size(text, bytes)) return 0;
  return bytes;
}

}  // namespace

std::uint64_t DecodeBudgetC::machine() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  // A system that does not say gets the ceiling; it is still bounded.
  if (pages <= 0 || page_size <= 0) return CEILING;
  // Both are positive here, so the casts keep their values: 4,194,304 pages of 4096 bytes give 16
  // GiB.
  const std::uint64_t physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
  // Half of 16 GiB is 8 GiB, equal to CEILING; 32 GiB would give 16 GiB, cut to 8 GiB.
  return std::min(physical / 2, CEILING);
}

std::uint64_t DecodeBudgetC::for_document(std::uint64_t document_bytes) {
  if (const std::uint64_t given = override_bytes.load(); given != 0) return given;
  if (const std::uint64_t given = environment_bytes(); given != 0) return given;
  // The product saturates instead of wrapping: above UINT64_MAX / 4096 it is UINT64_MAX, which the
  // min below cuts to machine().
  const std::uint64_t by_ratio = document_bytes > UINT64_MAX / RATIO_LIMIT ? UINT64_MAX : document_bytes * RATIO_LIMIT;
  // A 10 KiB document gives 40 MiB by ratio, raised to the 256 MiB floor; a 1 MiB one gives 4 GiB,
  // which stands when machine() is 8 GiB.
  return std::min(machine(), std::max(SMALL_DOCUMENT_FLOOR, by_ratio));
}

// The environment is read afresh on each call, so a variable set later in the process counts.
bool DecodeBudgetC::is_explicit() { return override_bytes.load() != 0 || environment_bytes() != 0; }

void DecodeBudgetC::set_override(std::uint64_t bytes) { override_bytes.store(bytes); }

bool DecodeBudgetC::set_override_text(const std::string& text, std::string& error) {
  std::uint64_t bytes = 0;
  if (!parse_size(text, bytes)) {
    error = std::string(OPTION) + ": '" + text + "' is not a size (bytes, or a number with K, M, G or T: 512M, 2G)";
    return false;
  }
  set_override(bytes);
  return true;
}

bool DecodeBudgetC::check_environment(std::string& error) {
  const char* text = std::getenv(ENVIRONMENT_VARIABLE);
  std::uint64_t bytes = 0;
  // An unset variable passes; any set value, an empty one included, must parse.
  if (!text || parse_size(text, bytes)) return true;
  error = std::string(ENVIRONMENT_VARIABLE) + "='" + text +
          "' is not a size (bytes, or a number with K, M, G or T: 512M, 2G)";
  return false;
}

bool DecodeBudgetC::parse_size(const std::string& text, std::uint64_t& bytes) {
  std::size_t i = 0;
  std::string number;
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) number += text[i++];
  // Rejects no digits, a lone dot and two dots such as "1.2.3"; "5." and ".5" pass.
  if (number.empty() || std::count(number.begin(), number.end(), '.') > 1 || number == ".") return false;
  std::string unit;
  for (; i < text.size(); ++i) {
    // Spaces before the unit are skipped so "512 M" reads; a space after the unit stays in it and
    // makes it unknown.
    if (text[i] == ' ' && unit.empty()) continue;
    unit += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  int shift = 0;
  if (!unit.empty()) {
    static constexpr struct {
      char letter;
      int shift;
    } UNITS[] = {{'k', 10}, {'m', 20}, {'g', 30}, {'t', 40}};
    // Without a unit, or with "b" or "bytes", the shift stays 0 and the number is bytes.
    bool known = unit == "b" || unit == "bytes";
    for (const auto& u : UNITS) {
      const std::string letter(1, u.letter);
      // Each letter takes three spellings, so "m", "mb" and "mib" all shift by 20: powers of 1024
      // even for "MB".
      if (unit == letter || unit == letter + "b" || unit == letter + "ib") {
        shift = u.shift;
        known = true;
      }
    }
    if (!known) return false;
  }
  // "1.5G" becomes 1.5 x 2^30 = 1,610,612,736 bytes.
  const double value = std::strtod(number.c_str(), nullptr) * std::ldexp(1.0, shift);
  // Whole bytes, at least one, and nothing a 64-bit count cannot hold.
  if (!std::isfinite(value) || value < 1.0 || value >= 1.8e19) return false;
  // The cast drops any fraction: "1.5" with no unit becomes 1 byte.
  bytes = static_cast<std::uint64_t>(value);
  return true;
}

std::string DecodeBudgetC::size_text(std::uint64_t bytes) {
  static constexpr const char* UNITS[] = {"KiB", "MiB", "GiB", "TiB"};
  // Below 1 KiB the count is exact; from there, one decimal in the largest unit up to TiB.
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // Stopping at unit 3 keeps TiB as the largest: 2^50 bytes prints as "1024.0 TiB".
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  // %.1f rounds, so 1,048,575 bytes prints as "1024.0 KiB" rather than moving to MiB.
  std::snprintf(text, sizeof text, "%.1f %s", value, UNITS[unit]);
  return text;
}

std::string DecodeBudgetC::how_to_raise() {
  return std::string("raise it with ") + OPTION + " SIZE or " + ENVIRONMENT_VARIABLE + "=SIZE";
}

}  // namespace FileIO
