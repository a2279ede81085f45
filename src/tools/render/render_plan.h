#pragma once
// What a render's options ask for, read and checked before anything is
// loaded: the kind of output, its file names, and the timing in the forms
// that need no document. Times in the document's notations (--time, --from,
// --to) wait for its tempo and are read by the job.
//
// Value type.
#include <cstdint>
#include <optional>
#include <string>

#include "tools/render/frame_path.h"
#include "tools/render/frame_schedule.h"
#include "tools/render/render_job.h"

namespace Tools {

struct RenderPlanS {
  FramePathC path;
  bool video = false;                         // the output is a video file (VideoPipeC::is_video_path)
  bool webm = false;                          // ... and a VP9 one
  std::optional<FrameScheduleC::RateS> rate;  // with --fps
  // With --frames, in ticks.
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t step = 1;

  // Nothing, with what is wrong in `error` (a sentence without the
  // command's name), for options that contradict each other or a value out
  // of range.
  static std::optional<RenderPlanS> parse(const RenderOptionsS& options, std::string* error);
};

}  // namespace Tools
