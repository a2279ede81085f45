/*
 * Rewrites a GLSL build log line by line. with_file_lines walks the log and tracks which section
 * it is in (vertex, fragment or program) to choose a line offset. It hands every other line to
 * split_location, which parses the driver's location forms with the two digit and space helpers.
 * Lines with no location keep their text, with the file's name in front.
 */
#include "tools/description/compile_log.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace Tools {

namespace {

// Reads digits at `at`; false without any.
bool read_number(std::string_view text, std::size_t& at, int& out) {
  // Reads at most nine digits, so the value always fits in an int. For "0:1234567890: msg" it
  // reads 123456789 and stops at the last '0', which then fails the colon check below.
  const std::size_t start = at;
  long value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 9)
    value = value * 10 + (text[at++] - '0');
  out = static_cast<int>(value);
  return at > start;
}

std::string_view trim_front(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

}  // namespace

bool CompileLogC::split_location(const std::string& line, int& source_line, int& column, std::string& message) {
  std::string_view text = trim_front(line);
  std::string prefix;
  // "ERROR: 0:12: msg" and "WARNING: 0:12: msg" keep their word.
  for (const char* word : {"ERROR:", "WARNING:"}) {
    const std::string_view w(word);
    if (text.substr(0, w.size()) == w) {
      // "ERROR:" becomes "error: " and "WARNING:" becomes "warning: ", put in front of the
      // message.
      prefix = std::string(word).substr(0, w.size() - 1);
      for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      prefix += ": ";
      text = trim_front(text.substr(w.size()));
      break;
    }
  }
  std::size_t at = 0;
  int string_index = 0;
  // The first number is the driver's source string index; it is read only to move past it.
  if (!read_number(text, at, string_index)) return false;
  // Stays -1 unless a "(N)" follows the line number.
  column = -1;
  if (at < text.size() && text[at] == ':') {
    // "0:12(5):" or "0:12:"
    ++at;
    if (!read_number(text, at, source_line)) return false;
    if (at < text.size() && text[at] == '(') {
      ++at;
      if (!read_number(text, at, column) || at >= text.size() || text[at] != ')') return false;
      ++at;
    }
  } else if (at < text.size() && text[at] == '(') {
    // "0(12) :"
    ++at;
    if (!read_number(text, at, source_line) || at >= text.size() || text[at] != ')') return false;
    ++at;
  } else {
    return false;
  }
  text = trim_front(text.substr(at));
  // A location counts only when a colon follows it, so text such as "0:12 something" stays plain
  // text.
  if (text.empty() || text.front() != ':') return false;
  message = prefix + std::string(trim_front(text.substr(1)));
  return true;
}

std::string CompileLogC::with_file_lines(const std::string& file, const std::string& log, int fragment_first_line) {
  const std::string name = file.empty() ? std::string("(stored shader)") : file;
  std::string out;
  int offset = 0;  // added to the driver's line numbers in this section
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    start = end + 1;
    // Logs with CRLF line ends read the same as LF ones; blank lines are dropped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // A heading is a line that starts with one of the three section words and ends with ':'.
    const bool heading = line.back() == ':' && (line.rfind("vertex shader", 0) == 0 ||
                                                line.rfind("fragment shader", 0) == 0 || line.rfind("program", 0) == 0);
    if (heading) {
      const bool fragment = line.rfind("fragment shader", 0) == 0;
      const bool program = line.rfind("program", 0) == 0;
      offset = fragment ? fragment_first_line - 1 : 0;
      const std::string stage = fragment ? "fragment shader" : program ? "program" : "vertex shader";
      if (line.find("(link failed)") != std::string::npos)
        out += name + ": the program does not link:\n";
      else if (line.find("(failed)") != std::string::npos)
        out += name + ": the " + stage + " does not compile:\n";
      else
        out += name + ": messages of the " + stage + ":\n";
      continue;
    }
    int source_line = 0, column = -1;
    std::string message;
    if (split_location(line, source_line, column, message)) {
      // Lines before any heading use offset 0.
      out += name + ":" + std::to_string(source_line + offset) + ":";
      if (column >= 0) out += std::to_string(column) + ":";
      out += " " + message + "\n";
    } else {
      out += name + ": " + std::string(trim_front(line)) + "\n";
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace Tools
