/*
 * Draws a fixed-width text bar with a right-aligned count, written in place on a terminal or as
 * occasional whole lines elsewhere; whether the stream is a terminal is decided once, at
 * construction.
 */
#include "tools/render/progress_bar.h"

#include <unistd.h>

#include <algorithm>

namespace Tools {

std::string ProgressBarC::render(std::int64_t done, std::int64_t total, int width) {
  total = std::max<std::int64_t>(total, 1);
  done = std::clamp<std::int64_t>(done, 0, total);
  // Example: done 45, total 100, width 30 fills 13 columns (1350 / 100, rounded down).
  const int filled = static_cast<int>(done * width / total);
  std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(width - filled), ' ') + "] ";
  const std::string total_text = std::to_string(total);
  std::string done_text = std::to_string(done);
  done_text.insert(0, total_text.size() - done_text.size(), ' ');
  return bar + done_text + "/" + total_text;
}

ProgressBarC::ProgressBarC(std::FILE* stream, std::int64_t total)
    : stream_(stream), total_(total), terminal_(stream && ::isatty(::fileno(stream)) == 1) {}

void ProgressBarC::update(std::int64_t done) {
  if (!terminal_) {
    const std::int64_t total = std::max<std::int64_t>(total_, 1);
    const std::int64_t tenth = std::clamp<std::int64_t>(done, 0, total) * 10 / total;
    // Example, total 100: done 37 is tenth 3, printed only if next_tenth_ is at most 3, then
    // next_tenth_ becomes 4.
    if (tenth < next_tenth_) return;
    next_tenth_ = tenth + 1;
    std::fprintf(stream_, "%s\n", render(done, total_).c_str());
    std::fflush(stream_);
    return;
  }
  const std::string text = render(done, total_);
  if (text == last_) return;
  last_ = text;
  std::fprintf(stream_, "\r%s", text.c_str());
  std::fflush(stream_);
}

void ProgressBarC::finish() {
  if (!terminal_ || last_.empty()) return;
  std::fputc('\n', stream_);
  std::fflush(stream_);
}

}  // namespace Tools
