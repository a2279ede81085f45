#pragma once
// The window system for the lifetime of one object: started by start(),
// stopped by the destructor. Whatever opens windows or contexts (a player
// run, a render job, a driver check) holds one for its whole life and lets
// its document, and so its devices, go first. The window system counts its
// starts, so sessions may nest.
#include <string>

namespace Runtime {

class VideoSessionC {
public:
  VideoSessionC() = default;
  VideoSessionC(const VideoSessionC&) = delete;
  VideoSessionC& operator=(const VideoSessionC&) = delete;
  ~VideoSessionC();

  // False, with the reason in `error` when given, when no driver starts.
  bool start(std::string* error);
  bool started() const { return started_; }

private:
  bool started_ = false;
};

}  // namespace Runtime
