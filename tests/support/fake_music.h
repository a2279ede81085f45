#pragma once
// A music clock's parts that only move when a test says so: a counter in
// milliseconds, and a sound source whose stream plays along that counter,
// can be paused and sought, and records every seek. Position and counter
// agree exactly, so a clock over them never steers and every time it reads
// is known in advance.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "player/high_res_counter.h"
#include "player/sound_source.h"

namespace FakeMusic {

struct CounterS final : Player::HighResCounterI {
  std::uint64_t ms = 1000;  // an arbitrary non-zero origin
  std::uint64_t counter() const override { return ms; }
  std::uint64_t frequency() const override { return 1000; }
};

struct SourceS final : Player::SoundSourceI {
  SourceS(const CounterS& counter, std::int64_t length) : counter_(counter), length_(length) {}

  int init() override { return 0; }
  void shutdown() override {}
  bool open_memory(const void*, std::int32_t size) override { return stream_ = size > 0; }
  bool open_file(const std::string&) override { return false; }
  void close_stream() override { stream_ = playing_ = false; }
  bool has_stream() const override { return stream_; }
  void play_from_start() override {
    playing_ = true;
    paused_ = false;
    base_ = 0;
    since_ = now();
  }
  void stop() override {
    base_ = position_ms();
    playing_ = false;
  }
  std::int64_t position_ms() override {
    if (!stream_) return 0;
    const std::int64_t running = playing_ && !paused_ ? now() - since_ : 0;
    return std::min(base_ + running, length_);
  }
  std::int64_t length_ms() override { return stream_ ? length_ : 0; }
  bool set_position_ms(std::int64_t ms) override {
    if (!playing_) return false;
    base_ = std::clamp<std::int64_t>(ms, 0, length_);
    since_ = now();
    seeks.push_back(base_);
    return true;
  }
  void set_paused(bool paused) override {
    if (paused == paused_ || !playing_) return;
    if (paused) base_ = position_ms();
    since_ = now();
    paused_ = paused;
  }

  bool paused() const { return paused_; }
  std::vector<std::int64_t> seeks;

private:
  std::int64_t now() const { return static_cast<std::int64_t>(counter_.ms); }

  const CounterS& counter_;
  std::int64_t length_;
  bool stream_ = false;
  bool playing_ = false;
  bool paused_ = false;
  std::int64_t base_ = 0;
  std::int64_t since_ = 0;
};

}  // namespace FakeMusic
