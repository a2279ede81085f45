#pragma once
// A one-line progress bar redrawn in place on a terminal stream:
// "[#########           ]  45/100". Writes only when the drawn text
// changes, so calling it every frame costs nothing noticeable. On a stream
// that is no terminal (a log file, a pipe) it writes whole lines instead,
// one per tenth of the work, and never a carriage return.
#include <cstdint>
#include <cstdio>
#include <string>

namespace Tools {

class ProgressBarC {
public:
  ProgressBarC(std::FILE* stream, std::int64_t total);
  // `done` frames of `total` finished.
  void update(std::int64_t done);
  // Ends the line (only when something was drawn).
  void finish();
  // The text of the bar for `done` of `total`, without the carriage return.
  static std::string render(std::int64_t done, std::int64_t total, int width = 30);

private:
  std::FILE* stream_;
  std::int64_t total_;
  bool terminal_;
  std::string last_;
  // Not on a terminal: the next tenth that gets a line.
  std::int64_t next_tenth_ = 0;
};

}  // namespace Tools
