// The programs end to end: kelvanto-player with its built-in production,
// `kelvanto pack` and the player it writes (intact and damaged), and
// `kelvanto play`. Each plays a short production to its end on the silent
// sound output; nothing here depends on how fast the machine is.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

using RunCommand::quoted;
using RunCommand::run;
using RunCommand::RunS;

// Returns the number from the first "Frames drawn: N" line, e.g. 42 for "Frames drawn: 42". It
// returns -1 when there is no such line, so a player that never reported stays distinct from one
// that reported zero frames.
int frames_drawn(const std::string& output) {
  std::smatch m;
  if (!std::regex_search(output, m, std::regex("Frames drawn: ([0-9]+)"))) return -1;
  return std::stoi(m[1]);
}

class PlayerProgramsTest : public ::testing::Test {
protected:
  // Runs once before the suite's tests. Every program the tests start through run inherits the
  // variables set here. KELVANTO_AUTOPLAY is removed so that only a command which sets it itself
  // has it.
  static void SetUpTestSuite() {
    // No dialog may wait for a click, the music plays silently in real time
    // whatever the machine has, and the player reports what it drew.
    setenv("KELVANTO_NO_DIALOGS", "1", 1);
    setenv("KELVANTO_SILENT_AUDIO", "1", 1);
    setenv("KELVANTO_DEBUG", "1", 1);
    unsetenv("KELVANTO_AUTOPLAY");
  }

  // Each test gets its own folder, named by process id and test name, so parallel runs and
  // separate tests do not share packed players or rendered frames.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_player_programs_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // The error_code overload keeps a failed removal from throwing during teardown.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Packs the fixture document, music and picture with the title Short into a player written
  // inside the folder output. The tests then find the player at output / the folder's own name.
  // Every path is quoted for the shell.
  RunS pack(const fs::path& output) {
    return run(std::string(KELVANTO_TOOL) + " pack " + quoted(KELVANTO_FIXTURE_DOCUMENT) + " " +
               quoted(KELVANTO_FIXTURE_MUSIC) + " -o " + quoted(output) + " --title Short --picture " +
               quoted(KELVANTO_FIXTURE_PICTURE) + " --player " + quoted(KELVANTO_PLAYER));
  }

  // Per-test scratch folder, made in SetUp and removed with all its contents in TearDown.
  fs::path dir_;
};

// With no document or music given, the player plays its built-in production. Success means exit 0
// and at least one frame drawn.
TEST_F(PlayerProgramsTest, BuiltInProductionPlaysToItsEnd) {
  const RunS r = run(std::string(KELVANTO_PLAYER) + " --play --window 160x90");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_GT(frames_drawn(r.output), 0) << r.output;
}

TEST_F(PlayerProgramsTest, PackedPlayerPlaysItsOwnProduction) {
  const fs::path folder = dir_ / "short-demo";
  const RunS p = pack(folder);
  ASSERT_EQ(p.status, 0) << p.output;
  const fs::path packed = folder / "short-demo";
  // What a desktop launcher may add is ignored, with one line saying so.
  const RunS r = run(quoted(packed) + " --bogus --play --window 160x90 %U");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_GT(frames_drawn(r.output), 0) << r.output;
  EXPECT_NE(r.output.find("ignoring what it does not know: '--bogus' '%U'\n"), std::string::npos) << r.output;

  // Packing a packed player replaces its production instead of stacking.
  const fs::path repacked = dir_ / "repacked";
  // The packed player from above is passed as --player, so the tool starts from a player that
  // already carries a production.
  const RunS again = run(std::string(KELVANTO_TOOL) + " pack " + quoted(KELVANTO_FIXTURE_DOCUMENT) + " " +
                         quoted(KELVANTO_FIXTURE_MUSIC) + " -o " + quoted(repacked) + " --player " + quoted(packed));
  ASSERT_EQ(again.status, 0) << again.output;
  // Had the old production been kept and the new one added, the file would grow by a whole
  // production. The 64-byte margin allows only small differences around it.
  EXPECT_LT(fs::file_size(repacked / "repacked"), fs::file_size(packed) + 64);
}

// Makes two copies of a packed player: one with a byte overwritten 2000 bytes before the end, one
// with its last 100 bytes cut off. Either copy must exit with 1 and mention damage instead of
// playing.
TEST_F(PlayerProgramsTest, DamagedOrTruncatedPackedPlayerSaysSo) {
  const fs::path folder = dir_ / "demo";
  ASSERT_EQ(pack(folder).status, 0);
  const fs::path packed = folder / "demo";
  const auto size = fs::file_size(packed);
  for (const bool truncate : {false, true}) {
    const fs::path bad = dir_ / (truncate ? "truncated" : "flipped");
    fs::copy_file(packed, bad);
    if (truncate) {
      fs::resize_file(bad, size - 100);
    } else {
      std::fstream f(bad, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(size) - 2000);  // inside the music
      f.put('\x5A');
    }
    const RunS r = run(quoted(bad) + " --play --window 160x90");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("damaged"), std::string::npos) << r.output;
  }
}

// Each argument set has exactly one wrong input: an MP3 given as the document, a document as the
// music, an MP3 as the picture, or music that does not exist. pack must exit 1 every time.
TEST_F(PlayerProgramsTest, PackRefusesWhatCannotPlay) {
  const std::string tool = KELVANTO_TOOL;
  const std::string out = quoted(dir_ / "out");
  const std::string doc = quoted(KELVANTO_FIXTURE_DOCUMENT), mp3 = quoted(KELVANTO_FIXTURE_MUSIC);
  for (const std::string& args : {mp3 + " " + mp3 + " -o " + out,                        // not a document
                                  doc + " " + doc + " -o " + out,                        // not music
                                  doc + " " + mp3 + " -o " + out + " --picture " + mp3,  // not a picture
                                  doc + " missing.mp3 -o " + out}) {
    const RunS r = run(tool + " pack " + args + " --player " + quoted(KELVANTO_PLAYER));
    EXPECT_EQ(r.status, 1) << args << "\n" << r.output;
    // A refused pack must not leave a partial output folder behind.
    EXPECT_FALSE(fs::exists(dir_ / "out")) << args;
  }
}

// play takes a document file and its music separately. Success means exit 0 with at least one
// frame drawn.
TEST_F(PlayerProgramsTest, PlayPlaysADocumentFileToItsEnd) {
  const RunS r = run(std::string(KELVANTO_TOOL) + " play " + quoted(KELVANTO_FIXTURE_DOCUMENT) + " --music " +
                     quoted(KELVANTO_FIXTURE_MUSIC) + " --window 160x90");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_GT(frames_drawn(r.output), 0) << r.output;
}

// Scenes that show themselves, directly ("loop") and through each other
// ("ping" shows "pong" as a scene and as a picture, "pong" shows "ping"):
// info, render and the player all finish, and each scene refused inside
// itself is said once on the diagnostics.
TEST_F(PlayerProgramsTest, ScenesThatShowThemselvesEndEverywhere) {
  // The tool's build command turns this JSON description into a document before info, render or
  // play read anything.
  const fs::path description = dir_ / "loops.json";
  // The ofstream is a temporary, so it is closed and its text flushed at the end of this
  // statement, before build reads the file.
  std::ofstream(description) << R"({
    "devices": ["OpenGL Device Driver"],
    "files": [
      {"class": "Scene", "scene": {"name": "loop", "background": [1, 0, 0, 1]},
       "layers": [{"effects": [{"class": "Scene Effect", "Attributes/Scene": "loop", "Transform/Scale": [0.5, 0.5]}]}]},
      {"class": "Scene", "scene": {"name": "ping"},
       "layers": [{"effects": [{"class": "Scene Effect", "Attributes/Scene": "pong"},
                               {"class": "Image", "Attributes/Image": "pong picture"}]}]},
      {"class": "Scene", "scene": {"name": "pong"},
       "layers": [{"effects": [{"class": "Scene Effect", "Attributes/Scene": "ping"}]}]},
      {"class": "Scene to Image", "name": "pong picture", "scene": "pong", "offset": 7}
    ],
    "scene": {"length": "1s"},
    "layers": [{"effects": [
      {"class": "Scene Effect", "Attributes/Scene": "loop", "Transform/Position": [160, 120], "Transform/Scale": [0.5, 0.5]},
      {"class": "Scene Effect", "Attributes/Scene": "ping", "Transform/Position": [480, 360], "Transform/Scale": [0.5, 0.5]}
    ]}]
  })";
  const std::string tool = KELVANTO_TOOL;
  const fs::path document = dir_ / "loops.kvd";
  const RunS built = run(tool + " build " + quoted(description) + " -o " + quoted(document));
  ASSERT_EQ(built.status, 0) << built.output;

  // info must finish on the self-showing scenes and list the layers.
  const RunS info = run(tool + " info --json " + quoted(document));
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("\"layers\""), std::string::npos);

  // True only when the message occurs exactly once. The second search starts just past the first
  // hit, so zero occurrences and two occurrences both give false.
  const auto said_once = [](const std::string& output, const std::string& scene) {
    const std::string text = "Nested scene \"" + scene + "\" not drawn";
    const std::size_t first = output.find(text);
    return first != std::string::npos && output.find(text, first + 1) == std::string::npos;
  };
  // From 0 to 2048 in steps of 256 there are nine frames (0, 256, …, 2048). The check below
  // expects a file numbered 008.
  const RunS render = run(tool + " render " + quoted(document) + " --quiet --size 64x48 --frames 0:2048:256 --out " +
                          quoted(dir_ / "frame_%03d.png"));
  EXPECT_EQ(render.status, 0) << render.output;
  EXPECT_TRUE(fs::exists(dir_ / "frame_008.png")) << render.output;
  EXPECT_TRUE(said_once(render.output, "loop")) << render.output;
  EXPECT_TRUE(said_once(render.output, "ping")) << render.output;

  // The player must also end on this document and report each refused scene once.
  const RunS play =
      run(tool + " play " + quoted(document) + " --music " + quoted(KELVANTO_FIXTURE_MUSIC) + " --window 160x90");
  EXPECT_EQ(play.status, 0) << play.output;
  EXPECT_GT(frames_drawn(play.output), 0) << play.output;
  EXPECT_TRUE(said_once(play.output, "loop")) << play.output;
  EXPECT_TRUE(said_once(play.output, "ping")) << play.output;
}

// Each case pairs a command with its exit status and part of its message. Status 2 is for an
// argument that does not parse: a size without a height, 0x0, or a time given as a word. Status 1
// is for a document that is missing, has no music, or is of the wrong kind.
TEST_F(PlayerProgramsTest, BadInputGivesAMessageAndAnError) {
  struct CaseS {
    std::string command;
    int status;
    const char* says;
  };
  const std::string tool = KELVANTO_TOOL, player = KELVANTO_PLAYER;
  const CaseS cases[] = {
      {player + " --window 12", 2, "not a size"},
      {tool + " play " + quoted(dir_ / "missing.kvd"), 1, "cannot read the document"},
      {tool + " play " + quoted(KELVANTO_FIXTURE_DOCUMENT), 1, "give --music"},
      {tool + " play " + quoted(KELVANTO_FIXTURE_MUSIC) + " --music " + quoted(KELVANTO_FIXTURE_MUSIC), 1,
       "wrong format"},
      {tool + " play " + quoted(KELVANTO_FIXTURE_DOCUMENT) + " --window 0x0", 2, "not a size"},
      {tool + " play " + quoted(KELVANTO_FIXTURE_DOCUMENT) + " --from soon --debug", 2, "expected a time"},
  };
  for (const CaseS& c : cases) {
    const RunS r = run(c.command);
    EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.command << "\n" << r.output;
  }
}

TEST_F(PlayerProgramsTest, MusicThatDoesNotPlayIsAnErrorNotAnEmptyDemo) {
  // A picture and a document are no MP3: the player says so and fails
  // instead of drawing nothing and ending as if it had played.
  const std::string tool = KELVANTO_TOOL;
  // The picture fixture and the document fixture are each passed as --music in turn.
  for (const char* music : {KELVANTO_FIXTURE_PICTURE, KELVANTO_FIXTURE_DOCUMENT}) {
    const RunS r =
        run(tool + " play " + quoted(KELVANTO_FIXTURE_DOCUMENT) + " --music " + quoted(music) + " --window 160x90");
    EXPECT_EQ(r.status, 1) << music << "\n" << r.output;
    EXPECT_NE(r.output.find("Error: The music cannot be played"), std::string::npos) << r.output;
    // LE 0 accepts both no frame report at all (-1) and a report of zero frames.
    EXPECT_LE(frames_drawn(r.output), 0) << r.output;
  }
}

TEST_F(PlayerProgramsTest, WithoutADisplayNothingPlaysUnseen) {
  // env -u clears the display variables and any chosen video driver for the started program, so it
  // finds no display.
  const std::string headless = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";
  const std::string player = KELVANTO_PLAYER, tool = KELVANTO_TOOL;
  const std::string play = tool + " play " + quoted(KELVANTO_FIXTURE_DOCUMENT) + " --music " +
                           quoted(KELVANTO_FIXTURE_MUSIC) + " --window 160x90";
  // The player asked to play, the player alone, the player with KELVANTO_AUTOPLAY set, and the
  // tool's play command must all refuse in the same way.
  for (const std::string& command : {player + " --play", player, "KELVANTO_AUTOPLAY=1 " + player, play}) {
    const RunS r = run(headless + command);
    EXPECT_EQ(r.status, 1) << command << "\n" << r.output;
    EXPECT_NE(r.output.find("There is no display to play the demo on"), std::string::npos) << command << "\n"
                                                                                           << r.output;
    // -1 means there was no frame report at all, so nothing was drawn unseen.
    EXPECT_EQ(frames_drawn(r.output), -1) << command << "\n" << r.output;
  }
  // Asking for the off-screen driver by name is a choice, and it plays.
  const RunS r = run("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen " + play);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_GT(frames_drawn(r.output), 0) << r.output;
}

}  // namespace
