// Runs the real `kelvanto` executable on documents written here and checks
// what users see: exit status, standard output and standard error.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fileio/save.h"
#include "foundation/plugin_class/class_id.h"
#include "plugins/png/png_encoder.h"

namespace {

namespace fs = std::filesystem;

// Result of one run of the executable. status holds the exit code, or -1 when the process did not
// exit normally; out and err hold everything written to standard output and standard error.
struct RunS {
  int status = -1;
  std::string out, err;
};

// Reads the whole file into a string. A file that cannot be opened gives an empty string rather
// than an error, so a missing output shows up as a failed expectation on its contents.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fixture giving each test a scratch folder, a way to run the executable with captured streams,
// and a builder for a small binary document.
class KelvantoCli : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder name carries the process id, so test processes running at once get separate
    // folders. Tests in one process reuse the same name, which works because TearDown removes the
    // folder after each test.
    dir_ = fs::temp_directory_path() / ("kelvanto_cli_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the executable through the shell with args appended as given, so args must already be
  // shell-safe. Both streams go to files in the scratch folder, which each call overwrites; they
  // are read back after the command ends.
  RunS run(const std::string& args) {
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
    const std::string command = std::string(KELVANTO_EXE) + " " + args + " > " + out.string() + " 2> " + err.string();
    const int raw = std::system(command.c_str());
    RunS r;
    // WIFEXITED is false when the child was killed by a signal, for example by a crash. The -1
    // then never matches an expected status of 0, 1 or 2.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  // Writes the bytes unchanged under dir_ and returns the full path, ready to be placed in a
  // command line.
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  // Music path, the graphics device and an empty scene, optionally with
  // one effect of an unknown class.
  std::vector<std::uint8_t> document(bool unknown_effect) {
    // The stream begins with the document magic. Three top-level chunks follow in this order:
    // 0x4000 with the music path, 0x5000 with the device's class id halves and name, and 0x2000
    // holding a nested 0x2000 chunk at version 2.
    FileIO::SaveC s;
    s.begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
    s.begin_chunk(0x4000, 0x00010001);
    s.write_string("song.mp3");
    s.end_chunk();
    s.begin_chunk(0x5000, 0x00010001);
    s.write_value(PluginClass::CLASS_OPENGL_DEVICE.get_first());
    s.write_value(PluginClass::CLASS_OPENGL_DEVICE.get_second());
    s.write_string("OpenGL Device Driver");
    s.end_chunk();
    s.begin_chunk(0x2000, 0x00010001);
    s.begin_chunk(0x2000, 2);
    // With unknown_effect set, the nested chunk gains a version 1 0x2000 chunk with class id
    // halves 1 and 2 and the name Foo. InfoOfADocumentWithAMissingClassFails expects that no
    // effect can be created from it.
    if (unknown_effect) {
      s.begin_chunk(0x2000, 1);
      s.write_value(std::uint32_t{1});
      s.write_value(std::uint32_t{2});
      s.write_string("Foo");
      s.end_chunk();
    }
    // Each end_chunk closes the most recently opened chunk, so these two close the nested 0x2000
    // chunk and then the top-level one. The order of the begin and end calls alone sets the
    // nesting.
    s.end_chunk();
    s.end_chunk();
    return s.take();
  }

  // Scratch folder, set in SetUp and removed with its contents in TearDown.
  fs::path dir_;
};

}  // namespace

// One run checks the machine-readable form and a second run checks the human-readable form of the
// same document.
TEST_F(KelvantoCli, InfoOfAPlayableDocument) {
  const std::string doc = write("ok.kvd", document(false));
  RunS r = run("info --json " + doc);
  // ASSERT stops the test here on failure, because parsing out as JSON below would throw on empty
  // or partial output.
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["result"], 0);
  EXPECT_EQ(j["music_path"], "song.mp3");
  // The class id is printed as an array of its two halves, in the order first then second, as
  // document() writes them.
  EXPECT_EQ(j["devices"][0]["class_id"], nlohmann::json::array({0, 0x2710}));
  // The single nested 0x2000 chunk written by document(false) is expected to read back as one
  // layer.
  EXPECT_EQ(j["scene"]["layers"].size(), 1u);
  r = run("info " + doc);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Music:   song.mp3"), std::string::npos);
}

// The JSON result and first message go to standard output. The same message and a general load
// error also go to standard error, so both streams are checked.
TEST_F(KelvantoCli, InfoOfADocumentWithAMissingClassFails) {
  const std::string doc = write("bad.kvd", document(true));
  const RunS r = run("info --json " + doc);
  EXPECT_EQ(r.status, 1);
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["result"], 5);
  // Compared byte for byte with the program's wording, spacing and spelling included. The two
  // hexadecimal numbers are the class id halves 1 and 2 written by document(true), padded to eight
  // digits.
  const std::string message = "Load Layer: Effect Foo (0x00000001, 0x00000002)cannot be created. Propably missing DLL.";
  EXPECT_EQ(j["messages"][0], message);
  EXPECT_NE(r.err.find("Load Error: Loading file failed."), std::string::npos);
  EXPECT_NE(r.err.find(message), std::string::npos);
}

// Table of command lines, each with the exit status and a piece of standard error it must produce.
// In this table 1 is a failure on the files given and 2 is bad usage.
TEST_F(KelvantoCli, ErrorsAndUsage) {
  struct CaseS {
    std::string args;
    int status;
    std::string err;
  };
  const std::string doc = write("ok.kvd", document(false));
  // Four bytes that cannot start a document, used to reach the wrong-format message in info and
  // timeline.
  const std::string junk = write("junk.kvd", {'n', 'o', 'p', 'e'});
  const std::string folder = dir_.string();  // given where a file belongs
  // The same directory is passed to each command that reads a document, so that each reports it in
  // its own words. The eval rows check time parsing: "1.5" is refused as bad usage with status 2,
  // while an effect index with nothing there is a failure with status 1.
  const CaseS cases[] = {
      {"info " + (dir_ / "missing.kvd").string(), 1, "Cannot open file for input"},
      {"info " + folder, 1, "Cannot open file for input: " + folder + " is a directory"},
      {"build " + folder + " -o " + (dir_ / "built.kvd").string(), 1,
       "Cannot open file for input: " + folder + " is a directory"},
      {"play " + folder, 1, "cannot read the document"},
      {"check " + folder, 1, "is a directory"},
      {"timeline " + folder + " -o " + (dir_ / "t.png").string(), 1, "is a directory"},
      {"pack " + folder + " " + folder + " -o " + (dir_ / "packed").string(), 1, "cannot read the document"},
      {"analyse " + folder + " --out " + (dir_ / "bands.bin").string(), 1, "File not found"},
      {"info " + junk, 1, "File is in wrong format."},
      {"eval " + doc + " 0 0 Transform/Position 0", 1, "no effect 0"},
      {"eval " + doc + " 0 0 Transform/Position soon", 2, "expected a time: ticks (a whole number), seconds"},
      {"eval " + doc + " 0 0 Transform/Position 1.5", 2, "found \"1.5\""},
      {"info", 2, "DOCUMENT is required"},
      {"frobnicate", 2, "unknown command 'frobnicate' (commands: info, eval,"},
      {"timeline " + doc + " -o " + (dir_ / "t.png").string() + " --size 10x10", 2, "too small"},
      {"timeline " + junk + " -o " + (dir_ / "t.png").string(), 1, "File is in wrong format."},
  };
  // SCOPED_TRACE adds the command line to any failure inside the loop, so a failing row can be
  // told apart from the others.
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.args);
    const RunS r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // This is a substring match, so each row names only the part of the message it is about.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // Help exits 0 and writes to standard output, unlike the usage errors above.
  const RunS help = run("eval --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("GIZMO/PARAM"), std::string::npos);
  const RunS version = run("--version");
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 only looks for a match at the start, so this checks that the version
  // line begins with the program name.
  EXPECT_EQ(version.out.rfind("kelvanto ", 0), 0u) << version.out;
}

// Each command here is given a JSON description where it would take a built document, and must
// behave as it would on the document built from it.
TEST_F(KelvantoCli, CommandsTakeADescriptionWhereverTheyTakeADocument) {
  const std::string description = (dir_ / "demo.json").string();
  // The effect's position is a constant pair, so evaluating it at any time gives 10 and 20.
  std::ofstream(description) << R"({"scene": {"name": "Described", "layout": [320, 200], "length": "2s"},
    "layers": [{"name": "Main", "effects": [{"class": "Image", "name": "card", "Transform/Position": [10, 20]}]}]})";
  RunS r = run("info " + description);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Described"), std::string::npos) << r.out;
  // The time 1:1 is bar and beat. Because the position is constant, the exact time does not change
  // the result, which is the two values separated by a space and ending in a newline.
  r = run("eval " + description + " 0 0 Transform/Position 1:1");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "10 20\n");
  r = run("timeline " + description + " -o " + (dir_ / "t.png").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(dir_ / "t.png"));
  // A description's errors are said as build says them, and nothing runs.
  std::ofstream(description) << R"({"layers": [{"name": 3}]})";
  r = run("info " + description);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("layers[0].name"), std::string::npos) << r.err;
  // A beat past the bar's last is an error, not a time in the next bar.
  r = run("eval " + write("ok.kvd", document(false)) + " 0 0 Transform/Position 2:5");
  // With 4 beats to a bar, 2:5 is refused with status 2 as bad usage instead of being read as bar
  // 3, beat 1.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("a bar has 4 beats"), std::string::npos) << r.err;
}

// Every command that loads documents takes the decoded-data budget; a
// picture over it is refused with a message that says how to raise it, and
// a size that does not read is bad usage, given as an option or in the
// environment. The render's encoder options are checked the same way.
TEST_F(KelvantoCli, MemoryBudgetAndEncoderOptions) {
  // 256 by 256 pixels at 4 bytes each is 262144 bytes, which is 256.0 KiB. That is the figure in
  // the expected message, and it lies above a 200K budget and below 1M.
  std::vector<std::uint8_t> rgba(256 * 256 * 4, 90);
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = source.height = 256;
  source.channels = 4;
  source.pixels = rgba;
  const auto png = PNGPlugin::PNGEncoderC::encode(source);
  ASSERT_TRUE(png.ok);
  // The bytes from document(false) are followed by a separately written file-handle chunk. begin
  // gets no magic here, because these bytes are appended after the document's own.
  std::vector<std::uint8_t> bytes = document(false);
  FileIO::SaveC s;
  s.begin(nullptr, 0);
  // The handle chunk carries the importer's class id halves and name, then the importer's own
  // chunks. One holds the file name; the other holds the PNG's length followed by its bytes, so
  // the picture is stored inside the document.
  s.begin_chunk(0x1000, 0x00010001);
  s.write_value(std::uint32_t{0});
  s.write_value(std::int32_t{-1});
  s.write_value(PluginClass::CLASS_PNG_IMPORT.get_first());
  s.write_value(PluginClass::CLASS_PNG_IMPORT.get_second());
  s.write_string("PNG Image");
  s.begin_chunk(0x1000, 1);
  s.write_string("grey.png");
  s.end_chunk();
  s.begin_chunk(0x4000, 1);
  s.write_value(std::uint32_t{1});
  s.write_value(static_cast<std::uint32_t>(png.bytes.size()));
  s.write(png.bytes.data(), static_cast<std::uint32_t>(png.bytes.size()));
  s.end_chunk();
  s.end_chunk();
  const std::vector<std::uint8_t> handle = s.take();
  bytes.insert(bytes.end(), handle.begin(), handle.end());
  const std::string doc = write("picture.kvd", bytes);
  // Each row gives a command, its expected status and a piece of standard error. An empty err
  // means only the status is checked, because every string contains the empty string.
  struct CaseS {
    std::string args;
    int status;
    std::string err;
  };
  // Shared text for every command given an unreadable size. A size of 0 and a number with two
  // points are both expected to be refused this way.
  const std::string not_a_size = "is not a size";
  // The output kind decides which encoder options are allowed: --crf and --preset only when
  // rendering to the MP4 video, --png-level only when rendering to the PNG frame.
  const std::string frame = (dir_ / "f.png").string(), video = (dir_ / "v.mp4").string();
  // The first row spells out the whole message with its numbers: the picture needs 256.0 KiB, and
  // all 200.0 KiB of the budget is still left. The fourth row sets 200K in the environment and 1M
  // as an option, and expects success, so the option takes precedence.
  const CaseS cases[] = {
      {"info " + doc + " --memory-budget 200K", 1,
       "- PNG Image grey.png: the picture (256 x 256) needs 256.0 KiB of decoded data, but only 200.0 KiB of the "
       "memory budget of 200.0 KiB is left; raise it with --memory-budget SIZE or KELVANTO_MEMORY_BUDGET=SIZE."},
      {"KELVANTO_MEMORY_BUDGET=200K " + std::string(KELVANTO_EXE) + " info " + doc, 1, "budget of 200.0 KiB"},
      {"info " + doc + " --memory-budget 1M", 0, ""},
      {"KELVANTO_MEMORY_BUDGET=200K " + std::string(KELVANTO_EXE) + " info " + doc + " --memory-budget 1M", 0, ""},
      {"KELVANTO_MEMORY_BUDGET=lots " + std::string(KELVANTO_EXE) + " info " + doc, 2, "KELVANTO_MEMORY_BUDGET='lots'"},
      {"info " + doc + " --memory-budget lots", 2, not_a_size},
      {"eval " + doc + " 0 0 Transform/Position 0 --memory-budget 0", 2, not_a_size},
      {"render " + doc + " --time 0 --out " + frame + " --memory-budget 1.5.5", 2, not_a_size},
      {"check " + doc + " --memory-budget x", 2, not_a_size},
      {"export " + doc + " -o " + dir_.string() + "/e --memory-budget x", 2, not_a_size},
      {"timeline " + doc + " -o " + frame + " --memory-budget x", 2, not_a_size},
      {"play " + doc + " --memory-budget x", 2, not_a_size},
      {"pack " + doc + " " + doc + " -o " + dir_.string() + "/p --memory-budget x", 2, not_a_size},
      {"build " + doc + " -o " + dir_.string() + "/b.kvd --memory-budget x", 2, not_a_size},
      {"render " + doc + " --fps 25 --to 1s --out " + video + " --crf 52", 2, "--crf must be 0..51 for H.264"},
      {"render " + doc + " --fps 25 --to 1s --out " + video + " --preset warp", 2, "is not one of ultrafast"},
      {"render " + doc + " --time 0 --out " + frame + " --crf 20", 2, "--crf and --preset are for videos"},
      {"render " + doc + " --time 0 --out " + frame + " --png-level 10", 2, "--png-level must be 0..9"},
      {"render " + doc + " --fps 25 --to 1s --out " + video + " --png-level 3", 2, "--png-level is for PNG output"},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.args);
    // A leading VARIABLE=... runs the whole line through the shell as given.
    const bool with_environment = c.args.rfind("KELVANTO_MEMORY_BUDGET=", 0) == 0;
    RunS r;
    // run() would put the executable before the variable assignment. These rows already name the
    // executable, so they go to the shell directly, and only status and standard error are read
    // back.
    if (with_environment) {
      const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
      const int raw = std::system((c.args + " > " + out.string() + " 2> " + err.string()).c_str());
      r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      r.err = slurp(err);
    } else {
      r = run(c.args);
    }
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// Looks up the Image class in the class list by name. The parameter at index 2 of its first gizmo
// must be Rotation with the given unit text, so reordering the parameters fails this test.
TEST_F(KelvantoCli, ClassesListEveryParameterWithItsMeaning) {
  RunS r = run("classes --json");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  nlohmann::json image;
  for (const auto& c : j["classes"])
    if (c["name"] == "Image") image = c;
  // Fails when no class is named Image, because image then stays a null JSON value.
  ASSERT_TRUE(image.is_object()) << r.out;
  EXPECT_EQ(image["family"], "effect");
  EXPECT_EQ(image["gizmos"][0]["params"][2]["name"], "Rotation");
  EXPECT_EQ(image["gizmos"][0]["params"][2]["unit"], "degrees, counter-clockwise");
  // The plain form is checked only for one parameter meaning being present.
  r = run("classes");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Zoom speed"), std::string::npos);
}

// Draws the timeline of a built document and checks the PNG's size in its header rather than its
// pixels.
TEST_F(KelvantoCli, TimelineDrawsAPictureOfTheDocument) {
  const std::string doc = write("ok.kvd", document(false));
  const fs::path png = dir_ / "timeline.png";
  RunS r = run("timeline " + doc + " -o " + png.string() + " --size 640x200");
  ASSERT_EQ(r.status, 0) << r.err;
  // The stored music is not beside the document: said, and drawn without.
  EXPECT_NE(r.err.find("music not found"), std::string::npos) << r.err;
  const std::string bytes = slurp(png);
  // At least 24 bytes are needed so that the height field at offsets 20 to 23 can be read below.
  ASSERT_GT(bytes.size(), 24u);
  // A PNG starts with an 8-byte signature whose bytes 1 to 3 are the letters PNG. The IHDR chunk
  // follows with a 4-byte length and a 4-byte type, which puts the big-endian width at offset 16
  // and the height at offset 20.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // Reads the four bytes at `at` as an unsigned big-endian number. Each byte goes through unsigned
  // char first, so a byte above 127 does not sign-extend.
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
  };
  EXPECT_EQ(be32(16), 640);
  EXPECT_EQ(be32(20), 200);
}

// A description is built, exported back to a folder holding description.json, and built again; the
// two documents must be equal byte for byte.
TEST_F(KelvantoCli, BuildAndExportRoundTripAndRefuseBadDescriptions) {
  const fs::path good = dir_ / "demo.json";
  std::ofstream(good) << R"({"music": "song.mp3", "scene": {"name": "Demo", "layout": [320, 200], "length": "2s"},
                              "layers": [{"name": "Main"}]})";
  const fs::path doc = dir_ / "demo.kvd";
  RunS r = run("build " + good.string() + " -o " + doc.string());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run("export " + doc.string() + " -o " + (dir_ / "out").string());
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path again = dir_ / "again.kvd";
  r = run("build " + (dir_ / "out" / "description.json").string() + " -o " + again.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(doc), slurp(again));

  // Built into another folder, the music path is stored relative to the
  // document, so render and play find it from there.
  fs::create_directories(dir_ / "src");
  std::ofstream(dir_ / "src" / "demo.json") << R"({"music": "music/song.mp3"})";
  fs::create_directories(dir_ / "out" / "docs");
  // The description is in dir_/src and the document goes to dir_/out/docs. Going up two levels
  // from the document's folder reaches dir_, so the stored path is ../../src/music/song.mp3.
  r = run("build " + (dir_ / "src" / "demo.json").string() + " -o " + (dir_ / "out" / "docs" / "x.kvd").string());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run("info " + (dir_ / "out" / "docs" / "x.kvd").string());
  EXPECT_NE(r.out.find("Music:   ../../src/music/song.mp3"), std::string::npos) << r.out;

  const fs::path bad = dir_ / "bad.json";
  std::ofstream(bad) << R"({"layers": [{"name": 3}]})";
  const fs::path nothing = dir_ / "nothing.kvd";
  // A description that fails its checks must leave no output file at all, neither an empty one nor
  // a partial one.
  r = run("build " + bad.string() + " -o " + nothing.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("layers[0].name"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(nothing));
}

namespace {

// Runs a description through `build`; the document's bytes, or empty.
class KelvantoCliBytes : public KelvantoCli {
protected:
  // Helpers for tests whose paths go on the command line quoted and whose files hold bytes that
  // must not change.
  std::string text(const fs::path& p) { return slurp(p); }
  void put(const fs::path& p, const std::string& content) { std::ofstream(p, std::ios::binary) << content; }
  // Wraps a path in single quotes, so the shell passes it as one argument with no expansion.
  std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }
  // True when any file or folder below `folder`, at any depth, has a name starting with
  // .kelvanto-. Used after failed writes to check that no temporary file was left behind.
  bool exists_any_temporary(const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.path().filename().string().rfind(".kelvanto-", 0) == 0) return true;
    return false;
  }
};

// Lower-case hexadecimal of each byte, high digit first. For example "\xE9" gives "e9", so the
// output is twice as long as the input.
std::string hex_of(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

// Texts in documents are bytes: shown safely, cut on a character
// boundary, and kept byte for byte through export and build.
TEST_F(KelvantoCliBytes, DocumentTextsAreBytes) {
  // Holds an invalid UTF-8 byte (E9) and the control bytes ESC and BEL. It goes into the
  // description through hex_of, so the description itself stays valid JSON.
  const std::string latin = "caf\xE9 \x1B]0;owned\x07";
  // The scene name expected below is the 254 n's alone: both bytes of é are dropped rather than
  // leaving one of them behind.
  const std::string long_name = std::string(254, 'n') + "\xC3\xA9";  // 256 bytes, the cut falls inside the é
  const fs::path description = dir_ / "texts.json";
  put(description, R"({"scene": {"name": ")" + long_name + R"(", "markers": [{"at": 0, "label": {"hex": "ff41"}}]},
                       "layers": [{"name": {"hex": ")" +
                       hex_of(latin) + R"("}}]})");
  const fs::path doc = dir_ / "texts.kvd";
  RunS r = run("build " + quoted(description) + " -o " + quoted(doc));
  ASSERT_EQ(r.status, 0) << r.err;

  r = run("info --json " + quoted(doc));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["scene"]["name"], std::string(254, 'n'));
  // In JSON the byte E9 becomes the replacement character EF BF BD, while ESC and BEL stay as
  // characters for the JSON encoder to escape.
  EXPECT_EQ(j["scene"]["layers"][0]["name"], "caf\xEF\xBF\xBD \x1B]0;owned\x07");
  // The marker label's hex ff41 is the bytes FF and 41. FF is not UTF-8 and becomes the
  // replacement character, and 41 is A.
  EXPECT_EQ(j["scene"]["markers"][0]["label"],
            "\xEF\xBF\xBD"
            "A");

  r = run("info " + quoted(doc));
  ASSERT_EQ(r.status, 0) << r.err;
  // The plain form must not pass ESC or BEL to the terminal. It prints them, and the E9 byte, as
  // backslash-x escapes instead.
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_NE(r.out.find("caf\\xE9 \\x1B]0;owned\\x07"), std::string::npos) << r.out;

  r = run("export " + quoted(doc) + " -o " + quoted(dir_ / "out"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // the rebuilt document is identical
  // The exported description keeps the raw bytes as hex rather than as repaired UTF-8 text, which
  // is what lets the rebuild below give the same bytes.
  EXPECT_NE(text(dir_ / "out" / "description.json").find(hex_of(latin)), std::string::npos);
  const fs::path again = dir_ / "again.kvd";
  r = run("build " + quoted(dir_ / "out" / "description.json") + " -o " + quoted(again));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text(doc), text(again));
}

// Each description must end build with status 1, a message naming the problem, and no document
// written.
TEST_F(KelvantoCliBytes, HostileDescriptionsEndInAMessage) {
  struct CaseS {
    const char* name;
    std::string json;
    std::string message;
  };
  // The rows cover four cases. First, 70000 opening brackets against a depth limit of 64. Second,
  // a number too large for a double. Third, 60 levels of nesting where a string is expected,
  // reported with the field path and the start of what was found. Fourth, a hex text with an odd
  // count of digits.
  const CaseS cases[] = {
      {"nested 70000 deep", std::string(70000, '[') + std::string(70000, ']'), "nested more than 64 levels deep"},
      {"a number no double holds", R"({"scene": {"bpm": 1e400}})", "not valid JSON"},
      {"deep inside a field", R"({"scene": {"name": )" + std::string(60, '[') + std::string(60, ']') + "}}",
       "scene.name: expected a string, found [[[[[[[[["},
      {"a bad hex text", R"({"music": {"hex": "4"}})", "music.hex: expected pairs of hexadecimal digits"},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path description = dir_ / "hostile.json";
    put(description, c.json);
    const fs::path doc = dir_ / "hostile.kvd";
    const RunS r = run("build " + quoted(description) + " -o " + quoted(doc));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(doc));
  }
}

// Outputs go only to regular files or new paths, never over an input,
// keep the target's permissions, and never leave half a file.
TEST_F(KelvantoCliBytes, OutputsAreRegularFilesAndNeverInputs) {
  // A document is built first, so that its bytes can be compared after each refused command.
  const fs::path description = dir_ / "demo.json";
  put(description, R"({"music": "song.mp3", "layers": [{"name": "Main"}]})");
  const fs::path doc = dir_ / "demo.kvd";
  ASSERT_EQ(run("build " + quoted(description) + " -o " + quoted(doc)).status, 0);
  const std::string doc_bytes = text(doc);
  const fs::path pipe = dir_ / "pipe";
  // A named pipe at dir_/pipe. Opening a pipe for writing blocks until a reader appears, so each
  // command must refuse it rather than write to it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path music = fs::path(KELVANTO_SOURCE_DIR) / "assets/sample/music/sample.mp3";
  const std::string player = std::string(" --player ") + quoted(KELVANTO_PLAYER_EXE);
  // pack writes FOLDER/FOLDER: a document lying there, or a pipe.
  fs::create_directories(dir_ / "held");
  // pack writes its output under the folder it is given, with the folder's own name.
  // dir_/held/held is therefore both the input document and the would-be output.
  fs::copy_file(doc, dir_ / "held" / "held");
  fs::create_directories(dir_ / "piped");
  ASSERT_EQ(::mkfifo((dir_ / "piped" / "piped").c_str(), 0600), 0);

  struct CaseS {
    std::string args;
    std::string message;
  };
  // Every row must fail with status 1. Afterwards the pipes must still be pipes, both copies of
  // the document must be unchanged, and no temporary file may be left anywhere below dir_.
  const CaseS refused[] = {
      {"build " + quoted(description) + " -o " + quoted(pipe), "not a regular file"},
      {"build " + quoted(description) + " -o " + quoted(description), "is also an input"},
      {"build " + quoted(description) + " -o " + quoted(dir_), "is a directory"},
      {"analyse " + quoted(music) + " --bands 2 --out " + quoted(pipe), "not a regular file"},
      {"timeline " + quoted(doc) + " -o " + quoted(pipe), "not a regular file"},
      {"timeline " + quoted(doc) + " -o " + quoted(doc), "is also an input"},
      {"pack " + quoted(dir_ / "held" / "held") + " " + quoted(music) + " -o " + quoted(dir_ / "held") + player,
       "is also an input"},
      {"pack " + quoted(doc) + " " + quoted(music) + " -o " + quoted(dir_ / "piped") + player, "not a regular file"},
      {"pack " + quoted(doc) + " " + quoted(music) + " -o " + quoted(doc) + player, "is not a folder"},
  };
  for (const CaseS& c : refused) {
    SCOPED_TRACE(c.args);
    const RunS r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_fifo(dir_ / "piped" / "piped"));
  EXPECT_EQ(text(doc), doc_bytes);
  EXPECT_EQ(text(dir_ / "held" / "held"), doc_bytes);
  EXPECT_FALSE(exists_any_temporary(dir_));

  // Replacing a file keeps its permissions; a packed player gains execute
  // permission where it could be read.
  const fs::path packed = dir_ / "packed" / "packed";
  fs::create_directories(packed.parent_path());
  put(packed, "old");
  // Permissions are 0640 (owner read and write, group read) before the pack.
  fs::permissions(packed, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  RunS r = run("pack " + quoted(doc) + " " + quoted(music) + " -o " + quoted(packed.parent_path()) + player);
  ASSERT_EQ(r.status, 0) << r.err;
  // Execute is added wherever read was set. Owner read gives owner execute and group read gives
  // group execute, while others had no read and gain nothing, so the result is 0750.
  EXPECT_EQ(fs::status(packed).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  // Through a link, the file it names is replaced and the link stays.
  const fs::path link = dir_ / "link.kvd";
  // The link points at target.kvd, which put then fills with other content. build, given the link,
  // must write into target.kvd and leave link.kvd a link.
  fs::create_symlink(dir_ / "target.kvd", link);
  put(dir_ / "target.kvd", "old");
  r = run("build " + quoted(description) + " -o " + quoted(link));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(text(dir_ / "target.kvd"), doc_bytes);
}

// A file-size limit makes each writing command fail partway through. The old contents of each
// target must survive, and no temporary file may remain.
TEST_F(KelvantoCliBytes, AFullDiskLeavesNoPartialOutput) {
  const fs::path description = dir_ / "demo.json";
  // A picture of noise does not compress: its file and the document are
  // larger than the file size limit below.
  std::vector<std::uint8_t> noise(256 * 256 * 4);
  std::uint32_t x = 12345;
  // A linear congruential step per byte, keeping the top 8 bits of the state, so the noise is the
  // same on every run.
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  PNGPlugin::PNGEncoderC::SourceS picture;
  picture.width = picture.height = 256;
  picture.channels = 4;
  picture.pixels = noise;
  // encode_to_file returns an empty string on success; comparing against it puts any message into
  // the failure output.
  ASSERT_EQ(PNGPlugin::PNGEncoderC::encode_to_file(picture, (dir_ / "noise.png").string()), "");
  put(description, R"({"files": [{"class": "PNG Image", "path": "noise.png"}], "layers": [{"name": "Main"}]})");
  const fs::path doc = dir_ / "demo.kvd";
  ASSERT_EQ(run("build " + quoted(description) + " -o " + quoted(doc)).status, 0);
  const fs::path music = fs::path(KELVANTO_SOURCE_DIR) / "assets/sample/music/sample.mp3";

  // 128 blocks of 512 bytes: less than any of the outputs. A process that
  // passes the limit gets an error instead of the signal.
  const std::string limited = "ulimit -f 128; trap '' XFSZ; ";
  const fs::path packed = dir_ / "packed" / "packed";
  fs::create_directories(packed.parent_path());
  put(packed, "old");
  const fs::path rebuilt = dir_ / "rebuilt.kvd";
  put(rebuilt, "old");
  const fs::path exported = dir_ / "exported";
  struct CaseS {
    std::string args;
    fs::path target;
  };
  const CaseS cases[] = {
      {"pack " + quoted(doc) + " " + quoted(music) + " -o " + quoted(packed.parent_path()) + " --player " +
           quoted(KELVANTO_PLAYER_EXE),
       packed},
      {"build " + quoted(description) + " -o " + quoted(rebuilt), rebuilt},
      {"export " + quoted(doc) + " -o " + quoted(exported), exported},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.args);
    // The parentheses run a subshell, so the limit and the ignored signal apply only to this
    // command and not to the shell running the test. 2>&1 puts both streams into one log.
    const std::string command = limited + std::string(KELVANTO_EXE) + " " + c.args + " 2>&1";
    const int raw = std::system(("(" + command + ") > " + quoted(dir_ / "log.txt")).c_str());
    // Status 1 must come from the program's own error, since the trap keeps the signal from ending
    // the process.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << text(dir_ / "log.txt");
    EXPECT_NE(text(dir_ / "log.txt").find("cannot write"), std::string::npos) << text(dir_ / "log.txt");
  }
  // The files written beforehand must still read "old", and export's output folder must not exist.
  EXPECT_EQ(text(packed), "old");
  EXPECT_EQ(text(rebuilt), "old");
  EXPECT_FALSE(fs::exists(exported));
  EXPECT_FALSE(exists_any_temporary(dir_));
}

// Two file entries have the same path and the same 252-byte name and differ only by id. Export
// must still write both without a word on standard error, and the rebuild must match.
TEST_F(KelvantoCliBytes, ExportsLongAndEqualFileNames) {
  PNGPlugin::PNGEncoderC::SourceS picture;
  picture.width = picture.height = 1;
  picture.channels = 1;
  const std::vector<std::uint8_t> grey = {128};
  picture.pixels = grey;
  ASSERT_EQ(PNGPlugin::PNGEncoderC::encode_to_file(picture, (dir_ / "p.png").string()), "");
  // 248 'a's plus ".png" make 252 bytes.
  const std::string long_name = std::string(248, 'a') + ".png";  // 252 bytes
  put(dir_ / "demo.json", R"({"files": [{"class": "PNG Image", "path": "p.png", "name": ")" + long_name +
                              R"(", "id": "a"}, {"class": "PNG Image", "path": "p.png", "name": ")" + long_name +
                              R"(", "id": "b"}]})");
  const fs::path doc = dir_ / "demo.kvd";
  ASSERT_EQ(run("build " + quoted(dir_ / "demo.json") + " -o " + quoted(doc)).status, 0);
  RunS r = run("export " + quoted(doc) + " -o " + quoted(dir_ / "out"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const fs::path again = dir_ / "again.kvd";
  r = run("build " + quoted(dir_ / "out" / "description.json") + " -o " + quoted(again));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text(doc), text(again));
}

// The last 5 bytes are dropped. document() ends by closing its 0x2000 chunks, so the cut lands
// inside one of them, and each command must name that chunk and the byte where reading stopped.
TEST_F(KelvantoCliBytes, CutDocumentsSayWhereReadingStopped) {
  const std::vector<std::uint8_t> full = document(false);
  const std::vector<std::uint8_t> cut(full.begin(), full.end() - 5);
  const std::string doc = write("cut.kvd", cut);
  for (const char* command : {"info ", "eval ", "export "}) {
    SCOPED_TRACE(command);
    std::string args = std::string(command) + doc;
    // eval and export take extra arguments so that the command gets as far as loading the
    // document.
    if (std::string(command) == "eval ") args += " 0 0 Transform/Position 0";
    if (std::string(command) == "export ") args += " -o " + quoted(dir_ / "never");
    const RunS r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Load Error: Loading file failed."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("reading stopped at byte"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("chunk 0x2000"), std::string::npos) << r.err;
  }
}
