/*
 * Rewrites a GLSL compiler log line by line. relocate splits on newlines, keeps each separator,
 * and hands every line to relocate_line. relocate_line recognises a leading string index followed
 * by a line number and replaces the index with the file name and the number with its line in the
 * file. Any line that matches no form is copied unchanged.
 */
#include "glsl/glsl_log.h"

#include <cctype>

namespace DemoEngine {

namespace {

// Reads a decimal number at `at`; false when there is none.
bool read_number(std::string_view text, std::size_t& at, long long& value) {
  const std::size_t start = at;
  value = 0;
  // At most nine digits are read, so the value cannot overflow. A longer run leaves a digit at
  // `at`, which no form accepts, so the line is kept.
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 9)
    value = value * 10 + (text[at++] - '0');
  return at > start;
}

std::string relocate_line(std::string_view line, std::string_view file, int first_line) {
  std::string prefix;
  std::size_t at = 0;
  for (std::string_view severity : {"ERROR: ", "WARNING: "}) {
    if (line.substr(0, severity.size()) == severity) {
      prefix = std::string(severity);
      at = severity.size();
      break;
    }
  }
  long long string_index = 0, number = 0;
  if (!read_number(line, at, string_index) || at >= line.size()) return std::string(line);
  // Example: number 12 with first_line 40 gives 51.
  const auto shifted = [&](long long n) { return std::to_string(n + first_line - 1); };
  if (line[at] == ':') {
    // "0:12(5): ..." or "ERROR: 0:12: ..."
    std::size_t p = at + 1;
    if (!read_number(line, p, number) || p >= line.size() || (line[p] != '(' && line[p] != ':'))
      return std::string(line);
    // The rest from p keeps the column or colon that followed. Example: "0:12(5): x" with file
    // "a.glsl" and first_line 40 becomes "a.glsl:51(5): x".
    return prefix + std::string(file) + ":" + shifted(number) + std::string(line.substr(p));
  }
  if (line[at] == '(' && prefix.empty()) {
    // "0(12) : ..."
    std::size_t p = at + 1;
    if (!read_number(line, p, number) || p >= line.size() || line[p] != ')') return std::string(line);
    return std::string(file) + "(" + shifted(number) + std::string(line.substr(p));
  }
  return std::string(line);
}

}  // namespace

std::string GlslLogC::relocate(std::string_view log, std::string_view file, int first_line) {
  std::string out;
  out.reserve(log.size() + 64);
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string_view::npos) end = log.size();
    out += relocate_line(log.substr(start, end - start), file, first_line);
    if (end < log.size()) out += '\n';
    // A log ending in a newline yields no empty last line: start then equals the size and the loop
    // ends.
    start = end + 1;
  }
  return out;
}

}  // namespace DemoEngine
