#pragma once
// Tempo record of a document: the tick rate effects convert with, and the
// number of the frame being drawn.
#include <cstdint>

namespace TivaSystem {

class TimeContextC {
public:
  TimeContextC(std::int32_t beats_per_minute, std::int32_t beat_divisions, std::int32_t edit_accuracy);
  virtual ~TimeContextC() = default;

  virtual double convert_to_ticks(double value, double units_per_second) const;
  virtual double convert_from_ticks(double ticks, double units_per_second) const;
  virtual std::int32_t get_beats_per_minute() const { return bpm_; }
  virtual std::int32_t get_beat_divisions() const { return divisions_; }
  virtual std::int32_t get_edit_accuracy() const { return accuracy_; }
  // 256 / edit accuracy; 256 when the accuracy is not positive.
  virtual std::int32_t get_ticks_per_edit_step() const;
  virtual std::int32_t get_frame() const { return frame_; }
  virtual void set_frame(std::int32_t frame) { frame_ = frame; }
  virtual void set_tempo(std::int32_t beats_per_minute, std::int32_t beat_divisions, std::int32_t edit_accuracy);
  virtual double get_ticks_per_second() const { return ticks_per_second_; }
  virtual double get_seconds_per_tick() const { return seconds_per_tick_; }

  // bpm x divisions x 256/60, with 256/60 as the double 4.266666666666667.
  static double ticks_per_second(std::int32_t beats_per_minute, std::int32_t beat_divisions);

private:
  std::int32_t bpm_ = 120;
  std::int32_t divisions_ = 4;
  std::int32_t accuracy_ = 2;
  double ticks_per_second_ = 2048.0;
  double seconds_per_tick_ = 1.0 / 2048.0;
  std::int32_t frame_ = 0;
};

}  // namespace TivaSystem
