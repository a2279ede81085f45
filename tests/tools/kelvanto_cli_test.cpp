// Runs the real `kelvanto` executable on documents written here and checks
// what users see: exit status, standard output and standard error.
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
#include "foundation/class_id.h"

namespace {

namespace fs = std::filesystem;

// status stays -1 when the process did not exit normally.
struct RunS {
  int status = -1;
  std::string out, err;
};

// Reads the whole file as text. A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KelvantoCli : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder is keyed by process id only. TearDown removes it after every test, so successive
    // tests in one process start from an empty folder of the same name.
    dir_ = fs::temp_directory_path() / ("kelvanto_cli_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the command through the shell, sending standard output and standard error to files in the
  // scratch folder. Each run overwrites them, and they are read back whole.
  RunS run(const std::string& args) {
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
    const std::string command = std::string(KELVANTO_EXE) + " " + args + " > " + out.string() + " 2> " + err.string();
    const int raw = std::system(command.c_str());
    RunS r;
    // A normal exit gives its exit code. A process ended by a signal gives -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  // Music path, the graphics device and an empty scene, optionally with
  // one effect of an unknown class.
  std::vector<std::uint8_t> document(bool unknown_effect) {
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
    if (unknown_effect) {
      s.begin_chunk(0x2000, 1);
      s.write_value(std::uint32_t{1});
      s.write_value(std::uint32_t{2});
      s.write_string("Foo");
      s.end_chunk();
    }
    s.end_chunk();
    s.end_chunk();
    return s.take();
  }

  fs::path dir_;
};

}  // namespace

TEST_F(KelvantoCli, InfoOfAPlayableDocument) {
  const std::string doc = write("ok.kvd", document(false));
  RunS r = run("info --json " + doc);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["result"], 0);
  EXPECT_EQ(j["music_path"], "song.mp3");
  // These are the device class id words written into the 0x5000 chunk.
  EXPECT_EQ(j["devices"][0]["class_id"], nlohmann::json::array({0, 0x2710}));
  EXPECT_EQ(j["scene"]["layers"].size(), 1u);
  r = run("info " + doc);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Music:   song.mp3"), std::string::npos);
}

TEST_F(KelvantoCli, InfoOfADocumentWithAMissingClassFails) {
  const std::string doc = write("bad.kvd", document(true));
  const RunS r = run("info --json " + doc);
  // The load fails with status 1, yet the JSON is still written to standard output with result 5
  // and the load messages. The same message also goes to standard error.
  EXPECT_EQ(r.status, 1);
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["result"], 5);
  // The message must match byte for byte, including its wording and spacing.
  const std::string message = "Load Layer: Effect Foo (0x00000001, 0x00000002)cannot be created. Propably missing DLL.";
  EXPECT_EQ(j["messages"][0], message);
  EXPECT_NE(r.err.find("Load Error: Loading file failed."), std::string::npos);
  EXPECT_NE(r.err.find(message), std::string::npos);
}

TEST_F(KelvantoCli, ErrorsAndUsage) {
  struct CaseS {
    std::string args;
    int status;
    std::string err;
  };
  const std::string doc = write("ok.kvd", document(false));
  // These four bytes lack the document magic that document() writes first.
  const std::string junk = write("junk.kvd", {'n', 'o', 'p', 'e'});
  const std::string folder = dir_.string();  // given where a file belongs
  // Status 1 marks inputs that cannot be read or used. Status 2 marks usage mistakes: a bad time,
  // a missing argument, an unknown command or a size that is too small.
  const CaseS cases[] = {
      {"info " + (dir_ / "missing.kvd").string(), 1, "Cannot open file for input"},
      {"info " + folder, 1, "Cannot open file for input: " + folder + " is a directory"},
      {"build " + folder + " -o " + (dir_ / "built.kvd").string(), 1, "cannot open the description"},
      {"play " + folder, 1, "cannot read the document"},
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
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.args);
    const RunS r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  const RunS help = run("eval --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("GIZMO/PARAM"), std::string::npos);
  const RunS version = run("--version");
  EXPECT_EQ(version.status, 0);
  // rfind with start 0 only matches at position 0, so this checks that the output begins with
  // "kelvanto ".
  EXPECT_EQ(version.out.rfind("kelvanto ", 0), 0u) << version.out;
}

TEST_F(KelvantoCli, ClassesListEveryParameterWithItsMeaning) {
  RunS r = run("classes --json");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  nlohmann::json image;
  for (const auto& c : j["classes"])
    if (c["name"] == "Image") image = c;
  ASSERT_TRUE(image.is_object()) << r.out;
  EXPECT_EQ(image["family"], "effect");
  // Rotation is parameter 2 of the Image effect's first gizmo, Transform.
  EXPECT_EQ(image["gizmos"][0]["params"][2]["name"], "Rotation");
  EXPECT_EQ(image["gizmos"][0]["params"][2]["unit"], "degrees, counter-clockwise");
  r = run("classes");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Zoom speed"), std::string::npos);
}

TEST_F(KelvantoCli, TimelineDrawsAPictureOfTheDocument) {
  const std::string doc = write("ok.kvd", document(false));
  const fs::path png = dir_ / "timeline.png";
  RunS r = run("timeline " + doc + " -o " + png.string() + " --size 640x200");
  ASSERT_EQ(r.status, 0) << r.err;
  // The stored music is not beside the document: said, and drawn without.
  EXPECT_NE(r.err.find("music not found"), std::string::npos) << r.err;
  const std::string bytes = slurp(png);
  ASSERT_GT(bytes.size(), 24u);
  // Bytes 1 to 3 of the PNG signature spell "PNG".
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // Reads a big-endian 32-bit number. In a PNG, the IHDR chunk follows the 8-byte signature with a
  // 4-byte length and a 4-byte type. This puts the width at byte 16 and the height at byte 20.
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
  };
  EXPECT_EQ(be32(16), 640);
  EXPECT_EQ(be32(20), 200);
}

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
  // Rebuilding the exported description must give a byte-identical document.
  EXPECT_EQ(slurp(doc), slurp(again));

  // Built into another folder, the music path is stored relative to the
  // document, so render and play find it from there.
  fs::create_directories(dir_ / "src");
  std::ofstream(dir_ / "src" / "demo.json") << R"({"music": "music/song.mp3"})";
  fs::create_directories(dir_ / "out" / "docs");
  r = run("build " + (dir_ / "src" / "demo.json").string() + " -o " + (dir_ / "out" / "docs" / "x.kvd").string());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run("info " + (dir_ / "out" / "docs" / "x.kvd").string());
  // From out/docs, two levels up reach the scratch folder, and src/music/song.mp3 follows from
  // there.
  EXPECT_NE(r.out.find("Music:   ../../src/music/song.mp3"), std::string::npos) << r.out;

  const fs::path bad = dir_ / "bad.json";
  std::ofstream(bad) << R"({"layers": [{"name": 3}]})";
  const fs::path nothing = dir_ / "nothing.kvd";
  r = run("build " + bad.string() + " -o " + nothing.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("layers[0].name"), std::string::npos) << r.err;
  // A failed build must leave no document behind.
  EXPECT_FALSE(fs::exists(nothing));
}
