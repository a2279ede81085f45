/*
 * Pairs init_video with shutdown_video: the destructor shuts the video system down only when start
 * has succeeded, and repeated calls to start make no second init.
 */
#include "runtime/video_session.h"

#include "platform/video/video_system.h"

namespace Runtime {

VideoSessionC::~VideoSessionC() {
  if (started_) Platform::shutdown_video();
}

bool VideoSessionC::start(std::string* error) {
  if (started_) return true;
  return started_ = Platform::init_video(error);
}

}  // namespace Runtime
