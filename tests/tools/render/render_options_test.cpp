// Frame timing, output names, the progress bar and the options of file
// renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/render/frame_path.h"
#include "tools/render/frame_schedule.h"
#include "tools/render/progress_bar.h"
#include "tools/render/render_job.h"
#include "tools/render/render_plan.h"

namespace {

using Tools::FramePathC;
using Tools::FrameScheduleC;

// At this rate one second is 2048 ticks, so a frame at 32 fps spans 2048 / 32 = 64 ticks, which
// the exact cases below rely on.
constexpr double TICKS_PER_SECOND = 2048.0;  // 120 bpm, 4 divisions

// Each accepted rate comes back reduced to lowest terms: "50/2" gives 25/1, "29.97" gives 2997/100
// and ".5" gives 1/2.
TEST(FrameScheduleTest, RatesParseExactly) {
  struct CaseS {
    const char* text;
    std::int64_t num, den;
  };
  for (const CaseS& c : {CaseS{"25", 25, 1}, CaseS{"60000/1001", 60000, 1001}, CaseS{"29.97", 2997, 100},
                         CaseS{"50/2", 25, 1}, CaseS{".5", 1, 2}}) {
    const auto rate = FrameScheduleC::parse_rate(c.text);
    ASSERT_TRUE(rate) << c.text;
    EXPECT_EQ(rate->num, c.num) << c.text;
    EXPECT_EQ(rate->den, c.den) << c.text;
  }
  // Refused: an empty rate, a zero rate, a negative rate, a zero denominator, more than one slash
  // or point, letters and exponent notation.
  for (const char* bad : {"", "0", "-25", "25/0", "abc", "1/2/3", "2.5.1", "1e3"})
    EXPECT_FALSE(FrameScheduleC::parse_rate(bad)) << bad;
}

// Frame i's tick is computed from i itself rather than by adding one frame's length each time, so
// rounding does not pile up over a long run.
TEST(FrameScheduleTest, FrameRateTimesAreComputedPerFrameWithoutDrift) {
  const auto s = FrameScheduleC::frame_rate({60000, 1001}, 0.0, 10.0, TICKS_PER_SECOND, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->count(), 600);  // 599.4 frames started before 10 s
  EXPECT_EQ(s->tick_at(0), 0);
  EXPECT_EQ(s->tick_at(1), 34);  // 2048 * 1001 / 60000 = 34.17
  // The expected value uses truncating 64-bit arithmetic: 599 * 1001 * 2048 = 1227978752, and
  // dividing by 60000 gives 20466.31, which truncates to 20466.
  EXPECT_EQ(s->tick_at(599), static_cast<std::int32_t>(599 * 1001 * 2048LL / 60000));
  // A frame that lands exactly on a tick is not rounded below it, and one
  // exactly at --to is not drawn.
  const auto exact = FrameScheduleC::frame_rate({32, 1}, 1.0, 2.0, TICKS_PER_SECOND, nullptr);
  ASSERT_TRUE(exact);
  // Frames fall at 1 + i/32 s. Frame 32 would sit exactly on the 2 s end, which is excluded, so i
  // runs from 0 to 31.
  EXPECT_EQ(exact->count(), 32);
  // The start of 1 s becomes 1 * 2048 ticks, and each later frame adds 64.
  EXPECT_EQ(exact->tick_at(0), 2048);
  EXPECT_EQ(exact->tick_at(31), 2048 + 31 * 64);
  EXPECT_DOUBLE_EQ(exact->start_seconds(), 1.0);
  std::string error;
  // An end before the start is refused, and the message is written when an error string is given.
  EXPECT_FALSE(FrameScheduleC::frame_rate({25, 1}, 2.0, 1.0, TICKS_PER_SECOND, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(FrameScheduleC::frame_rate({25, 1}, -1.0, 1.0, TICKS_PER_SECOND, nullptr));
  // An end of 2e6 s is 4.096e9 ticks at this rate, past the int32 range of tick_at, and it is
  // refused.
  EXPECT_FALSE(FrameScheduleC::frame_rate({25, 1}, 0.0, 2e6, TICKS_PER_SECOND, nullptr));
}

// Stepping from 100 by 64 gives 100, 164, 228 and 292. The next step, 356, passes 300, so four
// frames are made. The rate reported is ticks per second over the step: 2048 / 64 = 32/1.
TEST(FrameScheduleTest, TickRangesIncludeTheLastTickAndGiveTheirVideoRate) {
  const auto s = FrameScheduleC::tick_range(100, 300, 64, TICKS_PER_SECOND, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->count(), 4);  // 100 164 228 292
  EXPECT_EQ(s->tick_at(3), 292);
  EXPECT_EQ(s->rate().num, 32);
  EXPECT_EQ(s->rate().den, 1);
  // When first equals last, the schedule still holds that one tick.
  const auto one = FrameScheduleC::tick_range(5, 5, 1, TICKS_PER_SECOND, nullptr);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->count(), 1);
  // A last tick before the first, a zero step and a last tick of 2^32 are each refused.
  EXPECT_FALSE(FrameScheduleC::tick_range(5, 4, 1, TICKS_PER_SECOND, nullptr));
  EXPECT_FALSE(FrameScheduleC::tick_range(0, 4, 0, TICKS_PER_SECOND, nullptr));
  EXPECT_FALSE(FrameScheduleC::tick_range(0, 1LL << 32, 1, TICKS_PER_SECOND, nullptr));
}

// A pattern may hold at most one %d or %i, with flags and width. A %% is a literal percent. A
// pattern with no conversion gives the same name for every index.
TEST(FramePathTest, PatternsTakeOneIntegerConversion) {
  struct CaseS {
    const char* pattern;
    std::int64_t index;
    const char* expected;
  };
  for (const CaseS& c : {CaseS{"out/frame_%05d.png", 42, "out/frame_00042.png"}, CaseS{"f%d.png", 7, "f7.png"},
                         CaseS{"100%%_%3i.png", 5, "100%_  5.png"}, CaseS{"plain.png", 3, "plain.png"}}) {
    std::string error;
    const auto path = FramePathC::parse(c.pattern, &error);
    ASSERT_TRUE(path) << c.pattern << ": " << error;
    EXPECT_EQ(path->format(c.index), c.expected);
  }
  // Refused: a non-integer conversion, two conversions, a trailing lone %, %f and %n. Each refusal
  // must also fill the error.
  for (const char* bad : {"a%s.png", "%d_%d.png", "x%", "%f.png", "%n"}) {
    std::string error;
    EXPECT_FALSE(FramePathC::parse(bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(RenderOptionsTest, SizesAndProgress) {
  std::int32_t w = 0, h = 0;
  // A size is width 'x' height, both positive integers. A missing part, zero, a negative value, a
  // too-large value or a fraction is refused.
  EXPECT_TRUE(Tools::RenderJobC::parse_size("320x200", w, h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  for (const char* bad : {"320", "0x10", "x10", "10x", "-5x5", "99999x5", "3.5x2"})
    EXPECT_FALSE(Tools::RenderJobC::parse_size(bad, w, h)) << bad;
  // Done is clamped to the total (12 of 10 shows 10/10). The count is right-aligned to the total's
  // width, hence " 5/10".
  EXPECT_EQ(Tools::ProgressBarC::render(5, 10, 10), "[#####     ]  5/10");
  EXPECT_EQ(Tools::ProgressBarC::render(12, 10, 4), "[####] 10/10");

  // Into a file (a log, not a terminal): a line per tenth, no carriage return.
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  // Across 1001 updates and finish, a file output gets eleven newline-ended lines and never a
  // carriage return.
  Tools::ProgressBarC bar(log, 1000);
  for (int done = 0; done <= 1000; ++done) bar.update(done);
  bar.finish();
  // Writing left the position at the end of the temporary file, so it is rewound before it is read
  // back.
  std::rewind(log);
  std::string written;
  for (int c = std::fgetc(log); c != EOF; c = std::fgetc(log)) written.push_back(static_cast<char>(c));
  std::fclose(log);
  EXPECT_EQ(written.find('\r'), std::string::npos);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 11) << written;
  EXPECT_NE(written.find("1000/1000\n"), std::string::npos) << written;
}

// What the options alone can tell, before any document is loaded: each
// contradiction is refused with the option it concerns, and a good set is
// read into the plan.
TEST(RenderPlanTest, OptionsAreCheckedBeforeTheDocument) {
  using Tools::RenderOptionsS;
  struct CaseS {
    const char* what;
    RenderOptionsS options;
    // The message only has to contain this text, so cases stay stable if the wording around it
    // changes.
    const char* error;  // a part of the message; null: accepted
  };
  // A still at 1 s, or a sequence at 25 fps into `out`, each changed by `set`.
  const auto still = [](auto set) {
    // The generic lambda takes any callable, so each case edits a fresh default rather than
    // sharing one options object.
    RenderOptionsS o;
    o.out = "frame.png";
    o.time = std::string("1s");
    set(o);
    return o;
  };
  const auto clip = [](const char* out, auto set) {
    RenderOptionsS o;
    o.out = out;
    o.fps = "25";
    set(o);
    return o;
  };
  const auto as_is = [](RenderOptionsS&) {};
  // The crf limit depends on the container: an .mkv past 51 is refused while .WEBM accepts 63. The
  // upper-case extension shows the check ignores case.
  const CaseS cases[] = {
      {"one frame", still(as_is), nullptr},
      {"no timing", still([](RenderOptionsS& o) { o.time.reset(); }), "exactly one of"},
      {"two timings", still([](RenderOptionsS& o) { o.fps = "25"; }), "exactly one of"},
      {"--from without --fps", still([](RenderOptionsS& o) { o.from = std::string("1s"); }), "--from and --to"},
      {"a video of one time", still([](RenderOptionsS& o) { o.out = "a.mp4"; }), "several frames"},
      {"--crf for PNG", still([](RenderOptionsS& o) { o.crf = 20; }), "for videos"},
      {"--png-level 10", still([](RenderOptionsS& o) { o.png_level = 10; }), "0..9"},
      {"two numbers in the name", still([](RenderOptionsS& o) { o.out = "f%d_%d.png"; }), "%"},
      {"a PNG sequence", clip("f%04d.png", as_is), nullptr},
      {"a bad rate", clip("f%04d.png", [](RenderOptionsS& o) { o.fps = "fast"; }), "--fps 'fast'"},
      {"a bad range",
       clip("f%04d.png",
            [](RenderOptionsS& o) {
              o.fps.reset();
              o.frames = "10";
            }),
       "FIRST:LAST"},
      {"--png-level for a video", clip("a.mp4", [](RenderOptionsS& o) { o.png_level = 3; }), "for PNG output"},
      {"--crf past H.264's range", clip("a.mkv", [](RenderOptionsS& o) { o.crf = 52; }), "0..51"},
      {"--crf within VP9's range", clip("a.WEBM", [](RenderOptionsS& o) { o.crf = 63; }), nullptr},
      {"--preset for VP9", clip("a.webm", [](RenderOptionsS& o) { o.preset = "fast"; }), "for H.264"},
      {"an unknown preset", clip("a.mp4", [](RenderOptionsS& o) { o.preset = "quick"; }), "is not one of"},
  };
  // A refusal passes only if parse returns nothing and the message contains the expected text.
  for (const CaseS& c : cases) {
    std::string error;
    const std::optional<Tools::RenderPlanS> plan = Tools::RenderPlanS::parse(c.options, &error);
    if (!c.error) {
      EXPECT_TRUE(plan) << c.what << ": " << error;
    } else {
      EXPECT_FALSE(plan) << c.what;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
  }

  RenderOptionsS video;
  video.out = "clip.webm";
  // The FIRST:LAST:STEP form sets the timing by itself. The plan keeps the three numbers and no
  // frame rate, and the .webm name marks it as a WebM video.
  video.frames = "0:4096:8";
  std::string error;
  const std::optional<Tools::RenderPlanS> plan = Tools::RenderPlanS::parse(video, &error);
  ASSERT_TRUE(plan) << error;
  EXPECT_TRUE(plan->video);
  EXPECT_TRUE(plan->webm);
  EXPECT_EQ(plan->first, 0);
  EXPECT_EQ(plan->last, 4096);
  EXPECT_EQ(plan->step, 8);
  EXPECT_FALSE(plan->rate);
}

}  // namespace
