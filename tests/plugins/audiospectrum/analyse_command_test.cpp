// `kelvanto analyse` end to end: decode an MP3, analyse it, and write a file
// that loads as the audio spectrum device's chunks.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugins/audiospectrum/band_chunks.h"

namespace {

// Fixture music; the first test expects two seconds of it, with a different tone in each second.
const std::string MUSIC = std::string(KELVANTO_SPECTRUM_FIXTURE_DIR) + "/two_tones.mp3";

// Holds the exit status, or -1 when the tool did not exit normally, with stdout and stderr kept
// apart.
struct RunS {
  int status;
  std::string out;
  std::string err;
};

// Reads the whole file byte for byte. A file that cannot be opened gives an empty string.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts the current test's name in front of each file name so that tests do not overwrite each
// other's files.
std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

// Runs the tool's analyse command through the shell with stdout and stderr redirected to per-test
// files, then reads both back. The tool path is quoted here, but callers must quote the paths
// inside args themselves.
RunS run(const std::string& args) {
  const std::string out = temp_path("stdout.txt"), err = temp_path("stderr.txt");
  const std::string command =
      std::string("'") + KELVANTO_TOOL + "' analyse " + args + " >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  const std::string text = read_text(path);
  return {text.begin(), text.end()};
}

// Mean level of one band over frames first to last inclusive; for example, frames 10 to 55 are 46
// frames.
double mean(AudioSpectrumPlugin::AudioSpectrumC& s, int band, std::uint32_t first, std::uint32_t last) {
  double sum = 0;
  for (std::uint32_t j = first; j <= last; ++j) sum += s.get_band_data(band)[j];
  return sum / (last - first + 1);
}

TEST(AnalyseCommand, WritesTheDeviceChunksOfTheMusic) {
  const std::string out = temp_path("music.spectrum");
  const RunS r = run("'" + MUSIC + "' --out '" + out + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // The summary on stdout must state the default of eight bands.
  EXPECT_NE(r.out.find("8 bands"), std::string::npos) << r.out;

  const std::vector<std::uint8_t> bytes = read_bytes(out);
  BandChunks::LoadedS loaded = BandChunks::load_chunks(bytes);
  ASSERT_EQ(loaded.result, FileIO::IO_END);
  AudioSpectrumPlugin::AudioSpectrumC& s = *loaded.spectrum;
  ASSERT_EQ(s.get_band_count(), 8);
  // Two seconds decoded sample-exactly: 120 envelope frames.
  ASSERT_EQ(s.get_frame_count(), 120u);
  // Exactly the device's own stored form, nothing around it.
  EXPECT_EQ(BandChunks::save_chunks(s), bytes);
  // The 364 Hz band carries the first second, the 3118 Hz band the second,
  // and the other falls silent.
  EXPECT_GT(mean(s, 1, 10, 55), 60.0);
  EXPECT_LT(mean(s, 3, 10, 55), 30.0);
  // At 60 frames per second, the 120 frames split into 0–59 and 60–119. The ranges 10–55 and
  // 70–118 leave out frames near the start, the switch and the end.
  EXPECT_GT(mean(s, 3, 70, 118), 150.0);
  EXPECT_LT(mean(s, 1, 70, 118), 60.0);
}

TEST(AnalyseCommand, HonoursTheBandCount) {
  const std::string out = temp_path("four.spectrum");
  const RunS r = run("'" + MUSIC + "' --bands 4 --out '" + out + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  BandChunks::LoadedS loaded = BandChunks::load_chunks(read_bytes(out));
  ASSERT_EQ(loaded.result, FileIO::IO_END);
  EXPECT_EQ(loaded.spectrum->get_band_count(), 4);
  // The frame count follows the music's length, not the band count, so it stays 120.
  EXPECT_EQ(loaded.spectrum->get_frame_count(), 120u);
}

// Failures reading or writing files must exit 1, and argument errors must exit 2. Every case must
// print something to stderr and must not create the output file.
TEST(AnalyseCommand, BadInputFailsWithAMessage) {
  const std::string not_music = temp_path("not_music.mp3");
  // The temporary stream is flushed and closed at the end of the statement, before the tool runs.
  std::ofstream(not_music) << "this is plain text, not an MPEG audio stream\n";
  const std::string out = temp_path("never.spectrum");
  struct CaseS {
    const char* what;
    std::string args;
    int status;
  };
  const CaseS cases[] = {
      {"missing music file", "'" + temp_path("missing.mp3") + "' --out '" + out + "'", 1},
      {"not an MP3", "'" + not_music + "' --out '" + out + "'", 1},
      {"unwritable output", "'" + MUSIC + "' --out '" + temp_path("no/such/dir/x") + "'", 1},
      {"no output option", "'" + MUSIC + "'", 2},
      {"zero bands", "'" + MUSIC + "' --bands 0 --out '" + out + "'", 2},
      {"too many bands", "'" + MUSIC + "' --bands 100000 --out '" + out + "'", 2},
      {"bands not a number", "'" + MUSIC + "' --bands many --out '" + out + "'", 2},
  };
  for (const CaseS& c : cases) {
    const RunS r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << c.what;
    // An ifstream that opens successfully means a leftover output file exists.
    EXPECT_FALSE(std::ifstream(out).good()) << c.what << " left an output file";
  }
}

}  // namespace
