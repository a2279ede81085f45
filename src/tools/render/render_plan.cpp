/*
 * Turns render options into a RenderPlanS before any document is loaded. The output kind comes
 * from the file name. The timing choice and the encoder options are then checked against each
 * other, and only after that are the output path, the --fps rate and the --frames range parsed.
 * The first problem found is left in the caller's error string and ends the parse. Times written
 * in document notations stay in the options, for the job to read once the tempo is known.
 */
#include "tools/render/render_plan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <vector>

#include "tools/render/video_pipe.h"

namespace Tools {

namespace {

// Splits the text at every colon and reads each field as plain decimal digits. For example,
// "0:3840:256" gives first 0, last 3840 and step 256, while "0:3840" gives step 1. Nothing here
// checks that first comes before last or that step is above 0.
bool parse_frames(const std::string& text, std::int64_t& first, std::int64_t& last, std::int64_t& step) {
  std::vector<std::int64_t> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Ten digits at most keep std::stoll below 10^10, so it cannot throw. A sign, a space or an
    // empty field such as "5::9" fails the digit test instead.
    if (part.empty() || part.size() > 10 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    parts.push_back(std::stoll(part));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // A lone field such as "100", or four fields, fails only after every field has been read.
  if (parts.size() < 2 || parts.size() > 3) return false;
  first = parts[0];
  last = parts[1];
  step = parts.size() == 3 ? parts[2] : 1;
  return true;
}

// The timing options alone: exactly one timing, and --from/--to only
// with a rate. Empty when they agree.
std::string check_timing(const RenderOptionsS& options, bool video) {
  // Each timing that is present counts as one, so giving none, or two such as --time with --fps,
  // is refused.
  const int timings = (options.time ? 1 : 0) + (options.frames ? 1 : 0) + (options.fps ? 1 : 0);
  if (timings != 1) return "give exactly one of --time, --frames and --fps";
  if ((options.from || options.to) && !options.fps) return "--from and --to need --fps";
  // A single --time makes exactly one frame, which cannot make a video.
  if (video && options.time) return "a video needs several frames: use --fps or --frames";
  return {};
}

// The encoder options against the kind of output.
std::string check_encoding(const RenderOptionsS& options, bool video, bool webm) {
  static constexpr const char* PRESETS[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                            "medium",    "slow",      "slower",   "veryslow", "placebo"};
  // The checks run in order and the first failure wins, so --crf 70 with a PNG output reports the
  // wrong output kind, not the range.
  if ((options.crf || !options.preset.empty()) && !video) return "--crf and --preset are for videos";
  if (options.png_level && video) return "--png-level is for PNG output";
  // VP9 allows 0..63 and H.264 allows 0..51, so --crf 60 passes for .webm but fails for .mp4.
  if (options.crf && (*options.crf < 0 || *options.crf > (webm ? 63 : 51)))
    return std::string("--crf must be 0..") + (webm ? "63 for VP9" : "51 for H.264");
  if (!options.preset.empty()) {
    if (webm) return "--preset is for H.264 (.mp4, .mkv)";
    // Names must match exactly, so case matters: "Slow" is refused.
    if (std::find(std::begin(PRESETS), std::end(PRESETS), options.preset) == std::end(PRESETS))
      return "--preset '" + options.preset +
             "' is not one of ultrafast, superfast, veryfast, faster, fast, "
             "medium, slow, slower, veryslow, placebo";
  }
  if (options.png_level && (*options.png_level < 0 || *options.png_level > 9)) return "--png-level must be 0..9";
  return {};
}

}  // namespace

std::optional<RenderPlanS> RenderPlanS::parse(const RenderOptionsS& options, std::string* error) {
  const bool video = VideoPipeC::is_video_path(options.out);
  std::string extension = std::filesystem::path(options.out).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // is_video_path lowers the extension on its own; this second lowering only serves the .webm
  // test, so OUT.WEBM counts as a VP9 video.
  const bool webm = video && extension == ".webm";
  *error = check_timing(options, video);
  // Encoding is checked only when the timing passed, so error holds at most one message.
  if (error->empty()) *error = check_encoding(options, video, webm);
  if (!error->empty()) return std::nullopt;

  // FramePathC::parse fills error itself when it fails.
  const std::optional<FramePathC> path = FramePathC::parse(options.out, error);
  if (!path) return std::nullopt;
  // rate starts empty, and first, last and step keep 0, 0 and 1 unless --frames sets them.
  RenderPlanS plan{*path, video, webm, std::nullopt};
  // The assignment inside the test stores the parsed rate; only a given --fps that does not parse
  // stops here.
  if (options.fps && !(plan.rate = FrameScheduleC::parse_rate(*options.fps))) {
    *error = "--fps '" + *options.fps + "' is not a rate such as 25, 29.97 or 60000/1001";
    return std::nullopt;
  }
  if (options.frames && !parse_frames(*options.frames, plan.first, plan.last, plan.step)) {
    *error = "--frames '" + *options.frames + "' is not FIRST:LAST[:STEP] in ticks";
    return std::nullopt;
  }
  return plan;
}

}  // namespace Tools
