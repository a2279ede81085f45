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

namespace {

namespace fs = std::filesystem;

struct RunS {
  int status = -1;
  std::string output;  // standard output and error together
};

RunS run(const std::string& command) {
  RunS r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

int frames_drawn(const std::string& output) {
  std::smatch m;
  if (!std::regex_search(output, m, std::regex("Frames drawn: ([0-9]+)"))) return -1;
  return std::stoi(m[1]);
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class PlayerProgramsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // No dialog may wait for a click, the music plays silently in real time
    // whatever the machine has, and the player reports what it drew.
    setenv("KELVANTO_NO_DIALOGS", "1", 1);
    setenv("KELVANTO_SILENT_AUDIO", "1", 1);
    setenv("KELVANTO_DEBUG", "1", 1);
    unsetenv("KELVANTO_AUTOPLAY");
  }

  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_player_programs_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  RunS pack(const fs::path& output) {
    return run(std::string(KELVANTO_TOOL) + " pack " + quoted(KELVANTO_FIXTURE_DOCUMENT) + " " +
               quoted(KELVANTO_FIXTURE_MUSIC) + " -o " + quoted(output) + " --title Short --picture " +
               quoted(KELVANTO_FIXTURE_PICTURE) + " --player " + quoted(KELVANTO_PLAYER));
  }

  fs::path dir_;
};

TEST_F(PlayerProgramsTest, BuiltInProductionPlaysToItsEnd) {
  const RunS r = run(std::string(KELVANTO_PLAYER) + " --play --window 160x90");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_GT(frames_drawn(r.output), 0) << r.output;
}

TEST_F(PlayerProgramsTest, PackedPlayerPlaysItsOwnProduction) {
  const fs::path packed = dir_ / "short-demo";
  const RunS p = pack(packed);
  ASSERT_EQ(p.status, 0) << p.output;
  const RunS r = run(quoted(packed) + " --play --window 160x90");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_GT(frames_drawn(r.output), 0) << r.output;

  // Packing a packed player replaces its production instead of stacking.
  const fs::path repacked = dir_ / "repacked";
  const RunS again = run(std::string(KELVANTO_TOOL) + " pack " + quoted(KELVANTO_FIXTURE_DOCUMENT) + " " +
                         quoted(KELVANTO_FIXTURE_MUSIC) + " -o " + quoted(repacked) + " --player " + quoted(packed));
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_LT(fs::file_size(repacked), fs::file_size(packed) + 64);
}

TEST_F(PlayerProgramsTest, DamagedOrTruncatedPackedPlayerSaysSo) {
  const fs::path packed = dir_ / "demo";
  ASSERT_EQ(pack(packed).status, 0);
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
    EXPECT_FALSE(fs::exists(dir_ / "out")) << args;
  }
}

TEST_F(PlayerProgramsTest, PlayPlaysADocumentFileToItsEnd) {
  const RunS r = run(std::string(KELVANTO_TOOL) + " play " + quoted(KELVANTO_FIXTURE_DOCUMENT) + " --music " +
                     quoted(KELVANTO_FIXTURE_MUSIC) + " --window 160x90");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_GT(frames_drawn(r.output), 0) << r.output;
}

TEST_F(PlayerProgramsTest, BadInputGivesAMessageAndAnError) {
  struct CaseS {
    std::string command;
    int status;
    const char* says;
  };
  const std::string tool = KELVANTO_TOOL, player = KELVANTO_PLAYER;
  const CaseS cases[] = {
      {player + " --bogus", 2, "unknown argument"},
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

}  // namespace
