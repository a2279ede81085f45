// The launcher's pure parts: the resolution list, the command line and the
// production appended to a packed player.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/launch_options.h"
#include "player/mode_list.h"
#include "player/payload.h"

namespace {

using Platform::DisplayModeS;
using Player::PayloadC;

// Builds a display mode from width, height, depth and refresh, with the fifth field always zero.
// The defaults of 32 bits and 60 Hz let a case spell out only the values it is testing.
DisplayModeS mode(int w, int h, int bpp = 32, int hz = 60) { return {w, h, bpp, hz, 0}; }

// Gathers the labels in list order so that a whole list can be compared against the expected
// strings in one assertion.
std::vector<std::string> labels(const Player::ModeListS& list) {
  std::vector<std::string> out;
  for (const auto& e : list.entries) out.push_back(e.label);
  return out;
}

// The windowed list is expected to hold the same four 16:9 sizes whatever desktop mode is passed
// in. Entry 0 is the default, and every entry carries -1 instead of a depth, which the test name
// ties to the desktop's own depth.
TEST(FillModeList, WindowedOffersFourSixteenByNineSizesAtTheDesktopDepth) {
  const auto list = Player::fill_mode_list({mode(1920, 1080)}, false);
  EXPECT_EQ(labels(list), (std::vector<std::string>{"640 x 360", "1280 x 720", "1920 x 1080", "2560 x 1440"}));
  EXPECT_EQ(list.default_index, 0);
  for (const auto& e : list.entries) EXPECT_EQ(e.bits_per_pixel, -1);
}

// The cases pin down the full-screen rule. 16-bit modes are dropped. The first listed mode starts
// as the default. A later mode takes over if it is wider and at least as close to 16:9, or if it
// is 1920x1080. For 1280x1024 (1.25), 1920x1200 (1.6) and 2560x1440 (1.78), each step is closer,
// so the default is 2. 1600x1200 (1.33) after 1280x720 is wider but further from 16:9, so the
// default stays 0. 800x450 is exact 16:9 but narrower, so it does not take over.
TEST(FillModeList, FullScreenDefaults) {
  struct CaseS {
    const char* name;
    std::vector<DisplayModeS> modes;
    std::size_t listed;
    int default_index;
  };
  const CaseS cases[] = {
      {"only 16-bit modes give an empty list", {mode(1920, 1080, 16), mode(1024, 768, 16)}, 0, 0},
      {"no modes at all", {}, 0, 0},
      {"each wider mode at least as close to 16:9 takes over",
       {mode(1280, 1024), mode(1920, 1200), mode(2560, 1440)},
       3,
       2},
      {"1920x1080 after a wider mode wins", {mode(2560, 1440), mode(1920, 1080)}, 2, 1},
      {"the last 1920x1080 wins", {mode(1920, 1080, 32, 60), mode(1920, 1080, 32, 50), mode(1280, 720)}, 3, 1},
      {"a wider but squarer mode does not take over", {mode(1280, 720), mode(1600, 1200)}, 2, 0},
      {"shallow modes are skipped and do not count", {mode(800, 600, 16), mode(1024, 576), mode(1280, 720)}, 2, 1},
      {"24-bit modes are listed", {mode(1024, 768, 24)}, 1, 0},
      {"the first mode is the default until another takes over", {mode(2560, 1600), mode(800, 450)}, 2, 0},
  };
  // Each assertion streams the case name so a failure says which row broke.
  for (const CaseS& c : cases) {
    const auto list = Player::fill_mode_list(c.modes, true);
    EXPECT_EQ(list.entries.size(), c.listed) << c.name;
    EXPECT_EQ(list.default_index, c.default_index) << c.name;
  }
}

// The full-screen label is width x height x depth @ rate. A rate of 0 drops the whole "@ …hz" part
// rather than printing 0.
TEST(FillModeList, FullScreenLinesCarryDepthAndRefresh) {
  const auto list = Player::fill_mode_list({mode(1920, 1080, 32, 144)}, true);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].label, "1920 x 1080 x 32 @ 144hz");
  EXPECT_EQ(list.entries[0].bits_per_pixel, 32);
  // A display that does not say its rate: none is shown.
  const auto unknown = Player::fill_mode_list({mode(1920, 1080, 32, 0)}, true);
  ASSERT_EQ(unknown.entries.size(), 1u);
  EXPECT_EQ(unknown.entries[0].label, "1920 x 1080 x 32");
}

// Rows that should fail give only args and ok, leaving every other field at its default. The
// expectations: with no size given, width is 0 and height is -1. --fullscreen alone is 0x0 with
// size_given set. An uppercase X separator is accepted. --window needs a WxH value with a nonzero
// width and cannot be combined with --fullscreen. Unknown tokens such as "%U" or "-psn_0_1" do not
// fail the parse.
TEST(LaunchOptions, ParsesWhatThePlayerAccepts) {
  struct CaseS {
    std::vector<std::string> args;
    bool ok = false, play = false, size_given = false, fullscreen = false;
    int width = 0, height = 0;
  };
  const CaseS cases[] = {
      {{}, true, false, false, false, 0, -1},
      {{"--play"}, true, true, false, false, 0, -1},
      {{"--window", "320x180"}, true, false, true, false, 320, 180},
      {{"--fullscreen"}, true, false, true, true, 0, 0},
      {{"--fullscreen", "1920X1080", "--play"}, true, true, true, true, 1920, 1080},
      {{"--fullscreen", "--play"}, true, true, true, true, 0, 0},
      {{"--window"}, false},
      {{"--window", "320"}, false},
      {{"--window", "0x10"}, false},
      {{"--window", "320x180", "--fullscreen"}, false},
      {{"--bogus"}, true, false, false, false, 0, -1},
      {{"%U", "--play", "-psn_0_1"}, true, true, false, false, 0, -1},
  };
  for (const CaseS& c : cases) {
    Player::LaunchOptionsS o;
    std::string error;
    const bool ok = Player::parse_launch_options(c.args, o, error);
    // Joins the arguments into one string for the failure messages, since a case has no name
    // field.
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    ASSERT_EQ(ok, c.ok) << name << error;
    // On a refused command line only a non-empty error text is required. The option fields are not
    // checked.
    if (!ok) {
      EXPECT_FALSE(error.empty()) << name;
      continue;
    }
    EXPECT_EQ(o.play, c.play) << name;
    EXPECT_EQ(o.size_given, c.size_given) << name;
    EXPECT_EQ(o.choice.fullscreen, c.fullscreen) << name;
    EXPECT_EQ(o.choice.width, c.width) << name;
    EXPECT_EQ(o.choice.height, c.height) << name;
  }
}

// Unknown arguments are kept in their original order. The value that follows --window is consumed
// by the option and does not appear in ignored.
TEST(LaunchOptions, UnknownArgumentsAreCollectedNotRefused) {
  Player::LaunchOptionsS o;
  std::string error;
  ASSERT_TRUE(Player::parse_launch_options({"--bogus", "--window", "320x180", "/home/x/demo file"}, o, error));
  EXPECT_EQ(o.ignored, (std::vector<std::string>{"--bogus", "/home/x/demo file"}));
  EXPECT_TRUE(o.size_given);
  EXPECT_EQ(o.choice.width, 320);
}

// A G suffix scales by 2^30, so "2G" becomes 2147483648. A bare number is taken as bytes. Leaving
// the option out gives 0. A missing value, a non-number or zero is refused, and the error text
// must name the option.
TEST(LaunchOptions, MemoryBudgetTakesASize) {
  struct CaseS {
    std::vector<std::string> args;
    bool ok;
    std::uint64_t bytes;
  };
  const CaseS cases[] = {
      {{"--memory-budget", "2G", "--play"}, true, std::uint64_t{2} << 30},
      {{"--memory-budget", "1500000000"}, true, 1500000000},
      {{"--play"}, true, 0},
      {{"--memory-budget"}, false, 0},
      {{"--memory-budget", "lots"}, false, 0},
      {{"--memory-budget", "0"}, false, 0},
  };
  for (const CaseS& c : cases) {
    Player::LaunchOptionsS o;
    std::string error;
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    ASSERT_EQ(Player::parse_launch_options(c.args, o, error), c.ok) << name << error;
    if (c.ok)
      EXPECT_EQ(o.memory_budget, c.bytes) << name;
    else
      EXPECT_NE(error.find("--memory-budget"), std::string::npos) << name << error;
  }
}

// The usage text must mention Escape and spell out exactly the three exit-status phrases.
TEST(LaunchOptions, UsageTellsHowToStopAndWhatTheExitStatusMeans) {
  const std::string usage = Player::launch_usage("kelvanto-player");
  EXPECT_NE(usage.find("Escape"), std::string::npos) << usage;
  for (const char* status : {"0 played", "1 something failed", "2 bad usage"})
    EXPECT_NE(usage.find(status), std::string::npos) << status << "\n" << usage;
}

// The fixed payload has four blocks. The title mixes non-ASCII letters and double quotes, so the
// round trip exercises text that is not plain ASCII.
Player::PayloadS sample_payload() {
  Player::PayloadS p;
  p.document = {'V', 'O', 'R', 'N', 'A', 1, 2, 3};
  p.music = std::vector<std::uint8_t>(1000, 0x55);
  p.title = "Déjà \"vu\"";
  p.picture = {0x89, 'P', 'N', 'G'};
  return p;
}

// Fills program_size bytes of 0xCC ahead of the payload. parse is then given that size as the
// offset where the payload begins.
std::vector<std::uint8_t> packed(std::size_t program_size) {
  std::vector<std::uint8_t> file(program_size, 0xCC);
  PayloadC::append(sample_payload(), file);
  return file;
}

// The program sizes include 0, so a payload with nothing in front of it must parse too.
TEST(Payload, RoundTripsEveryBlockBehindAnyProgram) {
  for (std::size_t program : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
    const auto file = packed(program);
    const auto r = PayloadC::parse(file, program);
    ASSERT_EQ(r.status, PayloadC::StatusE::OK) << r.error;
    const auto expected = sample_payload();
    EXPECT_EQ(r.payload.document, expected.document);
    EXPECT_EQ(r.payload.music, expected.music);
    EXPECT_EQ(r.payload.title, expected.title);
    EXPECT_EQ(r.payload.picture, expected.picture);
  }
}

// A file that ends exactly at the program size reports NONE, which is kept distinct from DAMAGED.
TEST(Payload, NothingBehindTheProgramIsNoPayload) {
  const std::vector<std::uint8_t> program(100, 0xCC);
  const auto r = PayloadC::parse(program, program.size());
  EXPECT_EQ(r.status, PayloadC::StatusE::NONE);
}

// Flips the lowest bit of each byte from the payload's start to the end of the file, one byte per
// trial. Every trial must come back DAMAGED with a message, never OK or NONE.
TEST(Payload, EveryDamagedByteIsReported) {
  const std::size_t program = 64;
  const auto good = packed(program);
  // Flipping any byte of the payload is caught by a checksum or a bound.
  for (std::size_t i = program; i < good.size(); ++i) {
    auto bad = good;
    bad[i] ^= 0x01;
    const auto r = PayloadC::parse(bad, program);
    ASSERT_EQ(r.status, PayloadC::StatusE::DAMAGED) << "byte " << i;
    EXPECT_FALSE(r.error.empty());
  }
}

// Every prefix longer than the program but shorter than the whole file must be DAMAGED. Seven
// bytes inserted before the payload break it, so parse reads at the given offset and does not
// search for the payload. An offset one past the end of the file is DAMAGED, not NONE.
TEST(Payload, EveryTruncationOrExtensionIsReported) {
  const std::size_t program = 64;
  const auto good = packed(program);
  for (std::size_t size = program + 1; size < good.size(); ++size) {
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    ASSERT_EQ(PayloadC::parse(cut, program).status, PayloadC::StatusE::DAMAGED) << "cut at " << size;
  }
  auto extended = good;
  extended.insert(extended.begin() + program, 7, 0);  // bytes slipped in before the payload
  EXPECT_EQ(PayloadC::parse(extended, program).status, PayloadC::StatusE::DAMAGED);
  EXPECT_EQ(PayloadC::parse(good, good.size() + 1).status, PayloadC::StatusE::DAMAGED);
}

// append still writes a payload whose document or music is empty, but parse refuses it, and the
// error names the missing block.
TEST(Payload, DocumentAndMusicAreRequired) {
  for (int missing = 0; missing < 2; ++missing) {
    auto p = sample_payload();
    (missing == 0 ? p.document : p.music).clear();
    std::vector<std::uint8_t> file;
    PayloadC::append(p, file);
    const auto r = PayloadC::parse(file, 0);
    EXPECT_EQ(r.status, PayloadC::StatusE::DAMAGED);
    EXPECT_NE(r.error.find(missing == 0 ? "document" : "music"), std::string::npos) << r.error;
  }
}

// 0xCBF43926 is the published check value of the common CRC-32 over the ASCII digits 1 to 9.
TEST(Payload, Crc32MatchesTheStandardCheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(PayloadC::crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
}

// Reads its own executable through the Linux /proc/self/exe link. Nothing is appended to that
// file, so the end computed from its ELF headers must equal the file size, and read_executable
// must find no payload. Truncating to 0, 16, 63 or 64 bytes (64 is a full ELF64 header with no
// tables after it), or to half the file, must give no value. So must bytes that are not ELF.
TEST(Payload, ThisTestProgramEndsWhereItsElfHeadersSay) {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  const std::vector<std::uint8_t> self((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto end = PayloadC::executable_image_end(self);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, self.size());
  EXPECT_EQ(PayloadC::read_executable("/proc/self/exe").status, PayloadC::StatusE::NONE);

  // Cut headers or tables never read outside the bytes.
  for (std::size_t size : {std::size_t{0}, std::size_t{16}, std::size_t{63}, std::size_t{64}, self.size() / 2})
    EXPECT_FALSE(PayloadC::executable_image_end({self.data(), size}).has_value()) << size;
  const std::vector<std::uint8_t> not_elf(200, 0x7F);
  EXPECT_FALSE(PayloadC::executable_image_end(not_elf).has_value());
}

}  // namespace
