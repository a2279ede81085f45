#pragma once
// A one-line progress bar redrawn in place on a terminal stream:
// "[#########           ]  45/100". Writes only when the drawn text
// changes, so calling it every frame costs nothing noticeable.
#include <cstdint>
#include <cstdio>
#include <string>

namespace Tools {

class ProgressBarC {
public:
  ProgressBarC(std::FILE* stream, std::int64_t total) : stream_(stream), total_(total) {}
  // `done` frames of `total` finished.
  void update(std::int64_t done);
  // Ends the line (only when something was drawn).
  void finish();
  // The text of the bar for `done` of `total`, without the carriage return.
  static std::string render(std::int64_t done, std::int64_t total, int width = 30);

private:
  std::FILE* stream_;
  std::int64_t total_;
  std::string last_;
};

}  // namespace Tools
