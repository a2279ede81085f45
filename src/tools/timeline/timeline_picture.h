#pragma once
// The picture `kelvanto timeline` draws of a document: time runs left to
// right over the scene's length (or the music's, when longer). From the top:
// the scene's name and tempo, a ruler in bars and beats with seconds under
// it, the markers as lines with their labels, then every layer (its name
// and its on-intervals) with one row per effect (its name, and bars where
// it is drawn; dimmer where its own segment is on but its layer's is not),
// then the music's waveform and the envelope of every audio band.
//
// Layers and effects are listed top to bottom as the document holds them;
// effect bars are coloured by class. The picture is made on the CPU; only
// the audio spectrum device is asked for its levels (update, at times
// spread over each pixel column).
//
// Cost: O(width x (bands + 1)) band reads, one pass over the samples, one
// RGB buffer of width x height.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/timeline/raster.h"

namespace Document {
class DocumentC;
}

namespace Tools {

// Mono samples of the music, full scale +-1.0.
struct TimelineMusicS {
  std::vector<float> samples;
  int sample_rate = 0;
};

class TimelinePictureC {
public:
  // Left column for names, right margin, in pixels.
  static constexpr int GUTTER = 168;
  static constexpr int RIGHT_MARGIN = 12;

  struct RowS {
    enum class KindE { LAYER, EFFECT, WAVEFORM, BAND };
    KindE kind;
    std::string label;
    int y0;  // first pixel row
    int y1;  // past the last
  };

  // Draws the picture of `document`. `height` 0: as tall as the rows need;
  // otherwise the rows are made lower (or the waveform taller) to fit.
  // `music` may be null, `music_note` says what the waveform row shows
  // instead (for example why there is no music). The document is read, and
  // its audio spectrum device updated.
  static TimelinePictureC draw(Document::DocumentC& document, int width, int height, const TimelineMusicS* music,
                               const std::string& music_note);

  const RasterC& picture() const { return picture_; }
  const std::vector<RowS>& rows() const { return rows_; }
  // The pixel column of a composition time.
  int x_of(std::int64_t ticks) const;
  std::int64_t span_ticks() const { return span_; }

private:
  TimelinePictureC(std::int64_t span, int width, std::vector<RowS> rows, RasterC picture);

  std::int64_t span_ = 1;
  int width_ = 0;
  std::vector<RowS> rows_;
  RasterC picture_;
};

}  // namespace Tools
