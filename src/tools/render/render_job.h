#pragma once
// Renders a document's frames to PNG files or a video with a fixed-step
// clock, through the same device, layout, letterboxing and frame walk as
// the player. The device draws into an off-screen surface of the requested
// size; no window appears and no display is needed (the window system falls
// back to its headless driver).
//
// One job per run; it starts and stops the window system itself.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace PluginClass {
class FactoryC;
}

namespace Document {
class DocumentC;
}

namespace Tools {

// A time for the render, read once the document's tempo is known: text in
// the document's notations (time_notation.h: ticks, "12.5s", "bar:beat"),
// or a whole number of ticks. Seconds as a bare floating-point number are
// refused at compile time, so no caller mistakes them for ticks.
struct TimeArgumentS {
  TimeArgumentS(std::int64_t ticks) : text(std::to_string(ticks)) {}
  TimeArgumentS(std::string notation) : text(std::move(notation)) {}
  TimeArgumentS(const char* notation) : text(notation ? notation : "") {}
  template <typename F, typename = std::enable_if_t<std::is_floating_point_v<F>>>
  TimeArgumentS(F) = delete;
  std::string text;
};

struct RenderOptionsS {
  std::string document;
  // 0 x 0: the scene's layout size.
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Exactly one timing: a single time, a tick range, or a frame rate.
  std::optional<TimeArgumentS> time;
  std::optional<std::string> frames;  // "FIRST:LAST[:STEP]" in ticks
  std::optional<std::string> fps;     // "25", "29.97", "60000/1001"
  std::optional<TimeArgumentS> from;  // with fps; default 0
  std::optional<TimeArgumentS> to;    // with fps, excluded; default: the scene's length
  std::string out;
  // Video only: the music to mux; empty means the document's stored path.
  std::string music;
  // Video only: the encoder's constant rate factor (H.264 0..51, default
  // 18; VP9 0..63, default 30) and, for H.264, its preset (ultrafast ..
  // veryslow; default ffmpeg's, medium).
  std::optional<int> crf;
  std::string preset;
  // PNG only: the zlib compression level 0..9. Default: 6 with adaptive
  // filters for a single frame; for sequences the fast encoding (see
  // PNGPlugin::PNGEncoderC::SourceS::fast).
  std::optional<int> png_level;
  bool progress = true;
  // Loads `document` into the fresh document (0 on success, after saying
  // why otherwise); unset, it is read as a document file. The command sets
  // one that also builds descriptions.
  std::function<int(Document::DocumentC& document, const std::string& path)> load;
};

class RenderJobC {
public:
  // The factory must hold every class the document names. Messages go to
  // `err`. Returns the exit status: 0 done, 1 the render failed, 2 the
  // options make no sense.
  static int run(PluginClass::FactoryC& factory, const RenderOptionsS& options, std::FILE* err);

  // "WxH" with both at least 1; nothing otherwise.
  static bool parse_size(const std::string& text, std::int32_t& width, std::int32_t& height);
};

}  // namespace Tools
