// Every command against a corpus of damaged and hostile inputs made here:
// each must end in a message and a status (never a crash or a hang), peak
// memory at most 4 x the input's size + 256 MiB, and a damaged input must be
// rejected within one second of processor time. The second corpus (3D in
// nested scenes, self-references, huge sizes and counts) holds each run to
// the document loader's budget, or to 16 x the document + 256 MiB where the
// output is proportional to the document, and leaves nothing behind when a
// command fails. Processor time, not wall
// time, so that a busy machine does not decide the outcome; peak memory is
// the child's maximum resident set.
//
// Under AddressSanitizer the memory and time bounds are not checked (its
// shadow memory and checks are no part of the program's own cost); the
// statuses are.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "fileio/decode_budget.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/plugin_class/class_id.h"
#include "plugins/png/png_test_writer.h"
#include "tools/commands/limits_corpus.h"

#if defined(__SANITIZE_ADDRESS__)
#define KELVANTO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVANTO_UNDER_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

[[maybe_unused]] constexpr double REJECT_SECONDS = 1.0;
// Inputs that are hostile but well formed are worked through, not
// rejected; they must still finish without quadratic costs. The heaviest,
// five frames of 20,000 fountains filled up to the particle cap, is the
// software renderer's fill work: about 9.5 s of processor time alone and
// 11.4 s beside another test on two cores, so twice that is the bound.
[[maybe_unused]] constexpr double FINISH_SECONDS = 20.0;
constexpr double WALL_LIMIT_SECONDS = 120.0;

struct MeasureS {
  int status = -1;  // exit status, or -1 after a signal or the wall limit
  int signal = 0;
  double cpu_seconds = 0;
  long peak_kib = 0;
  std::string err;
  std::string out;  // standard output, when asked for
};

Bytes read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Runs the program with these arguments (no shell), output to files.
MeasureS measure(const std::vector<std::string>& args, const fs::path& scratch, bool keep_stdout = false) {
  MeasureS m;
  const fs::path err_path = scratch / "stderr.txt";
  const fs::path out_path = keep_stdout ? scratch / "stdout.txt" : fs::path("/dev/null");
  std::fflush(nullptr);  // the child must not write our buffered output again
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* out = std::freopen(out_path.c_str(), "w", stdout);
    std::FILE* err = std::freopen(err_path.c_str(), "w", stderr);
    (void)out;
    (void)err;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const auto start = std::chrono::steady_clock::now();
  int raw = 0;
  struct rusage usage {};
  while (true) {
    const pid_t done = ::wait4(pid, &raw, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(WALL_LIMIT_SECONDS)) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &raw, 0, &usage);
      m.err = "killed after the wall limit";
      return m;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  m.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  m.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.peak_kib = usage.ru_maxrss;
  m.err = std::string(std::istreambuf_iterator<char>(std::ifstream(err_path).rdbuf()), {});
  if (keep_stdout) m.out = std::string(std::istreambuf_iterator<char>(std::ifstream(out_path).rdbuf()), {});
  return m;
}

// --- the corpus -----------------------------------------------------------

class DocumentWriterC {
public:
  explicit DocumentWriterC(std::int32_t layout = 640) {
    s_.begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
    s_.begin_chunk(0x5000, 0x00010001);
    s_.write_value(PluginClass::CLASS_OPENGL_DEVICE.get_first());
    s_.write_value(PluginClass::CLASS_OPENGL_DEVICE.get_second());
    s_.write_string("OpenGL Device Driver");
    s_.end_chunk();
    layout_ = layout;
  }
  // One PNG importer holding these PNG files as its frames.
  DocumentWriterC& pictures(const std::vector<Bytes>& frames) {
    s_.begin_chunk(0x1000, 0x00010001);
    s_.write_value(std::uint32_t{0});
    s_.write_value(std::int32_t{-1});
    s_.write_value(PluginClass::CLASS_PNG_IMPORT.get_first());
    s_.write_value(PluginClass::CLASS_PNG_IMPORT.get_second());
    s_.write_string("PNG Image");
    s_.begin_chunk(0x1000, 1);
    s_.write_string("bomb.png");
    s_.end_chunk();
    s_.begin_chunk(0x4000, 1);
    s_.write_value(static_cast<std::uint32_t>(frames.size()));
    for (const Bytes& f : frames) {
      s_.write_value(static_cast<std::uint32_t>(f.size()));
      s_.write(f.data(), static_cast<std::uint32_t>(f.size()));
    }
    s_.end_chunk();
    s_.end_chunk();
    return *this;
  }
  DocumentWriterC& markers(int count) {
    markers_ = count;
    return *this;
  }
  DocumentWriterC& layer_name(std::string name) {
    layer_name_ = std::move(name);
    return *this;
  }
  // `count` more layers, each with one image effect of default settings or
  // none at all.
  DocumentWriterC& layers(int count, bool with_effect) {
    extra_layers_ = count;
    layer_effects_ = with_effect;
    return *this;
  }
  Bytes bytes() {
    s_.begin_chunk(0x2000, 0x00010001);
    s_.begin_chunk(0x1000, 2);
    s_.write_string("Limits");
    for (std::int32_t v : {layout_, layout_, 20480, 120, 4, 4, 2}) s_.write_value(v);
    s_.end_chunk();
    s_.begin_chunk(0x2000, 2);
    s_.begin_chunk(0x1000, 1);
    s_.write_string(layer_name_);
    s_.write_value(std::uint32_t{0x14});
    s_.end_chunk();
    s_.end_chunk();
    for (int i = 0; i < extra_layers_; ++i) {
      s_.begin_chunk(0x2000, 2);
      s_.begin_chunk(0x1000, 1);
      s_.write_string("layer " + std::to_string(i));
      s_.write_value(std::uint32_t{0x14});
      s_.end_chunk();
      if (layer_effects_) {
        s_.begin_chunk(0x2000, 1);
        s_.write_value(PluginClass::CLASS_IMAGE_EFFECT.get_first());
        s_.write_value(PluginClass::CLASS_IMAGE_EFFECT.get_second());
        s_.write_string("Image");
        s_.end_chunk();
      }
      s_.end_chunk();
    }
    // Keys in an order that made inserting each in place cost the most.
    for (int i = 0; i < markers_; ++i) {
      s_.begin_chunk(0x3000, 2);
      s_.write_string("m");
      s_.write_value(static_cast<std::int32_t>((i * 7919) % markers_));
      s_.write_value(std::int32_t{0});
      s_.end_chunk();
    }
    s_.end_chunk();
    return s_.take();
  }

private:
  FileIO::SaveC s_;
  std::int32_t layout_ = 640;
  int markers_ = 0;
  std::string layer_name_ = "Main";
  int extra_layers_ = 0;
  bool layer_effects_ = false;
};

// A palette picture of 8192 x 4096 one-bit pixels: a few kilobytes that
// decode to 128 MiB of RGBA.
Bytes pixel_bomb() {
  PngTestSpecS spec;
  spec.width = 8192;
  spec.height = 4096;
  spec.colour_type = PNG_COLOR_TYPE_PALETTE;
  spec.bit_depth = 1;
  spec.palette = {0, 0, 0, 255, 255, 255};
  spec.alphas = {255, 128};
  spec.rows.assign(static_cast<std::size_t>(spec.height), Bytes(static_cast<std::size_t>(spec.width) / 8, 0));
  return write_test_png(spec);
}

// A 1 x 1 picture with `count` zTXt chunks that each inflate to 8 MiB.
Bytes text_bomb(int count) {
  PngTestSpecS spec;
  spec.width = spec.height = 1;
  spec.colour_type = PNG_COLOR_TYPE_GRAY;
  spec.rows = {Bytes{7}};
  Bytes png = write_test_png(spec);
  const Bytes zeros(8u << 20, 'a');
  uLongf packed_size = compressBound(static_cast<uLong>(zeros.size()));
  Bytes packed(packed_size);
  compress2(packed.data(), &packed_size, zeros.data(), static_cast<uLong>(zeros.size()), 9);
  packed.resize(packed_size);
  Bytes chunks;
  for (int i = 0; i < count; ++i) {
    const std::size_t start = chunks.size();
    Bytes data = {'k', 'e', 'y', 0, 0};
    data.insert(data.end(), packed.begin(), packed.end());
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) chunks.push_back(static_cast<std::uint8_t>(length >> shift));
    for (char c : std::string("zTXt")) chunks.push_back(static_cast<std::uint8_t>(c));
    chunks.insert(chunks.end(), data.begin(), data.end());
    chunks.insert(chunks.end(), 4, 0);
    Bytes one(chunks.begin() + static_cast<long>(start), chunks.end());
    fix_chunk_crc(one, 0);
    std::copy(one.begin(), one.end(), chunks.begin() + static_cast<long>(start));
  }
  const std::size_t iend = find_chunk(png, "IEND");
  png.insert(png.begin() + static_cast<long>(iend), chunks.begin(), chunks.end());
  return png;
}

class LimitsGlTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ::setenv("KELVANTO_NO_DIALOGS", "1", 1);
    ::setenv("KELVANTO_SILENT_AUDIO", "1", 1);
  }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_limits_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path put(const std::string& name, const Bytes& bytes) {
    const fs::path p = dir_ / name;
    write_bytes(p, bytes);
    return p;
  }

  // What a run's peak memory is held to, besides 256 MiB for the process
  // itself (the driver, the libraries).
  enum class BoundE {
    FOUR_TIMES_INPUT,  // the first corpus: 4 x the inputs
    LOADER_BUDGET,     // the loader's allowance for decoded data of the inputs
    PROPORTIONAL,      // output proportional to the document: 16 x the inputs
  };

  struct CaseS {
    CaseS(std::string n, std::vector<std::string> a, std::vector<fs::path> i, bool r = true,
          BoundE b = BoundE::FOUR_TIMES_INPUT, std::vector<fs::path> o = {})
        : name(std::move(n)), args(std::move(a)), inputs(std::move(i)), rejected(r), bound(b), outputs(std::move(o)) {}
    std::string name;
    std::vector<std::string> args;  // after the program
    std::vector<fs::path> inputs;   // whose sizes make the memory bound
    bool rejected;                  // damaged: status 1 within REJECT_SECONDS
    BoundE bound;
    std::vector<fs::path> outputs;  // none may exist after a failed run
  };

  static double bound_mib(BoundE bound, std::uintmax_t input) {
    const double mib = static_cast<double>(input) / (1 << 20);
    switch (bound) {
      case BoundE::FOUR_TIMES_INPUT: return 4.0 * mib + 256.0;
      case BoundE::LOADER_BUDGET: return static_cast<double>(FileIO::DecodeBudgetC::for_document(input) >> 20) + 256.0;
      case BoundE::PROPORTIONAL: return 16.0 * mib + 256.0;
    }
    return 0;
  }

  // Temporary outputs (".kelvanto-XXXX...") left anywhere under the folder.
  std::vector<fs::path> leftovers() const {
    std::vector<fs::path> found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir_))
      if (e.path().filename().string().rfind(".kelvanto-", 0) == 0) found.push_back(e.path());
    return found;
  }

  void check(const CaseS& c) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {KELVANTO_TOOL};
    args.insert(args.end(), c.args.begin(), c.args.end());
    for (const fs::path& p : c.outputs) fs::remove_all(p);
    const MeasureS m = measure(args, dir_);
    std::uintmax_t input = 0;
    for (const fs::path& p : c.inputs) input += fs::file_size(p);
    const double bound_mib = LimitsGlTest::bound_mib(c.bound, input);
    std::printf("limits: %-44s status %d, %6.2f s processor, peak %7.1f MiB (bound %7.1f MiB)\n", c.name.c_str(),
                m.status, m.cpu_seconds, static_cast<double>(m.peak_kib) / 1024.0, bound_mib);
    EXPECT_EQ(m.signal, 0) << m.err;
    if (c.rejected)
      EXPECT_EQ(m.status, 1) << m.err;
    else
      EXPECT_EQ(m.status, 0) << m.err;
    EXPECT_FALSE(m.err.empty() && m.status != 0) << "failed without a message";
    if (m.status != 0) {
      for (const fs::path& p : c.outputs) EXPECT_FALSE(fs::exists(p)) << p << " was left by a failed run";
    }
    // A run killed at the wall limit has no chance to clean up; that it
    // had to be killed is the failure then.
    if (m.status != -1) {
      const std::vector<fs::path> left = leftovers();
      EXPECT_TRUE(left.empty()) << left.front();
    }
    for (const fs::path& p : leftovers()) fs::remove_all(p);
#ifndef KELVANTO_UNDER_ASAN
    EXPECT_LE(static_cast<double>(m.peak_kib) / 1024.0, bound_mib);
    EXPECT_LE(m.cpu_seconds, c.rejected ? REJECT_SECONDS : FINISH_SECONDS);
#endif
  }

  fs::path dir_;
};

TEST_F(LimitsGlTest, DamagedAndHostileDocuments) {
  const Bytes bomb = pixel_bomb();
  const fs::path pixels = put("pixel_bomb.kvd", DocumentWriterC().pictures(std::vector<Bytes>(40, bomb)).bytes());
  const fs::path text = put("text_bomb.kvd", DocumentWriterC().pictures({text_bomb(50)}).bytes());
  const fs::path layout = put("layout.kvd", DocumentWriterC(16384).bytes());
  const fs::path markers = put("markers.kvd", DocumentWriterC().markers(100000).bytes());
  const fs::path names = put("names.kvd", DocumentWriterC().layer_name("caf\xE9 \x1B[2J\xC3").bytes());
  PngTestSpecS dot;
  dot.width = dot.height = 1;
  dot.colour_type = PNG_COLOR_TYPE_GRAY;
  dot.rows = {Bytes{9}};
  DocumentWriterC many;
  for (int i = 0; i < 16000; ++i) many.pictures({write_test_png(dot)});
  const fs::path equal = put("equal_names.kvd", many.bytes());
  const Bytes sample = read_bytes(KELVANTO_SAMPLE_DOCUMENT);
  ASSERT_FALSE(sample.empty());
  std::vector<fs::path> cuts;
  for (int i = 1; i <= 8; ++i)
    cuts.push_back(put(
        "cut" + std::to_string(i) + ".kvd",
        Bytes(sample.begin(), sample.begin() + static_cast<long>(sample.size() * static_cast<std::size_t>(i) / 9))));
  const fs::path out = dir_ / "out";
  const fs::path frame = dir_ / "frame.png";

  std::vector<CaseS> cases;
  // Frames that would decode to more than the document may ask for are
  // refused; the others are hostile but well formed.
  for (const auto& [doc, rejected] : {std::pair{pixels, true}, std::pair{text, false}, std::pair{layout, false},
                                      std::pair{markers, false}, std::pair{names, false}, std::pair{equal, false}}) {
    const std::string n = doc.filename().string();
    cases.push_back({"info " + n, {"info", doc}, {doc}, rejected});
    cases.push_back({"info --json " + n, {"info", "--json", doc}, {doc}, rejected});
    cases.push_back({"export " + n, {"export", doc, "-o", out / n}, {doc}, rejected});
  }
  cases.push_back({"render pixel_bomb.kvd", {"render", pixels, "--time", "0", "--out", frame}, {pixels}, true});
  cases.push_back({"render layout.kvd", {"render", layout, "--time", "0", "--out", frame}, {layout}, false});
  // A window of the layout's size would ask for gigabytes; the music (its
  // first frames) plays a moment.
  const Bytes music = read_bytes(KELVANTO_SAMPLE_MUSIC);
  const fs::path moment = put("moment.mp3", Bytes(music.begin(), music.begin() + 8000));
  cases.push_back({"play layout.kvd", {"play", layout, "--music", moment}, {layout, moment}, false});
  for (const fs::path& doc : cuts) {
    const std::string n = doc.filename().string();
    cases.push_back({"info " + n, {"info", doc}, {doc}, true});
    cases.push_back({"eval " + n, {"eval", doc, "0", "0", "Transform/Position", "0"}, {doc}, true});
    cases.push_back({"export " + n, {"export", doc, "-o", out / n}, {doc}, true});
    cases.push_back({"render " + n, {"render", doc, "--time", "0", "--out", frame}, {doc}, true});
    cases.push_back({"play " + n, {"play", doc, "--music", doc}, {doc}, true});
    cases.push_back({"pack " + n, {"pack", doc, doc, "-o", dir_ / "packed"}, {doc}, true});
  }
  for (const CaseS& c : cases) check(c);
}

TEST_F(LimitsGlTest, DamagedDescriptionsAndMusic) {
  const fs::path deep = put("deep.json", Bytes(70000, '['));
  const std::string huge = R"({"scene": {"bpm": 1e400}})";
  const fs::path number = put("number.json", Bytes(huge.begin(), huge.end()));
  const std::string bad_hex = R"({"layers": [{"name": {"hex": "zz"}}]})";
  const fs::path hex = put("hex.json", Bytes(bad_hex.begin(), bad_hex.end()));
  Bytes noise(200000);
  std::uint32_t x = 1;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  const fs::path junk = put("junk.mp3", noise);
  const Bytes music = read_bytes(KELVANTO_SAMPLE_MUSIC);
  ASSERT_FALSE(music.empty());
  const fs::path cut = put("cut.mp3", Bytes(music.begin(), music.begin() + 5000));
  const fs::path doc = dir_ / "built.kvd";

  std::vector<CaseS> cases;
  for (const fs::path& d : {deep, number, hex})
    cases.push_back({"build " + d.filename().string(), {"build", d, "-o", doc}, {d}, true});
  cases.push_back({"analyse junk.mp3", {"analyse", junk, "--out", dir_ / "bands.bin"}, {junk}, true});
  cases.push_back({"analyse cut.mp3", {"analyse", cut, "--out", dir_ / "bands.bin"}, {cut}, false});
  for (const CaseS& c : cases) check(c);
}

// A description of 3D inside nested scenes: one engine scene shown by an
// engine effect in two scene files (drawn one after the other), in a scene
// picture and in the document's own scene.
std::string engine_description(const fs::path& assets) {
  const std::string a = assets.string();
  return R"({
  "devices": ["OpenGL Device Driver"],
  "files": [
    {"class": "PNG Image", "path": ")" +
         a + R"(/pictures/glow.png", "id": "glow"},
    {"class": "Shader", "path": ")" +
         a + R"(/shaders/lit.shader", "id": "lit"},
    {"class": "Shader", "path": ")" +
         a + R"(/shaders/blob.shader", "id": "blob"},
    {"engine": ")" +
         a + R"(/models/flight.gltf", "id": "flight", "program": "lit", "programs": {"Blob": "blob"},
     "glowSun_Attribs/ParticleTexture": "glow", "partiFountain_Attribs/ParticleTexture": "glow",
     "partiFountain_Attribs/ParticleCount": 300},
    {"class": "Scene", "id": "inner", "scene": {"name": "Inner", "layout": [160, 120], "length": "1s"},
     "layers": [{"effects": [{"class": "Simple Engine", "Transform/Position": [80, 60],
                              "Attributes/Model": "flight", "Attributes/Camera": 0}]}]},
    {"class": "Scene", "id": "inner2", "scene": {"name": "Inner2", "layout": [160, 120], "length": "1s"},
     "layers": [{"effects": [{"class": "Simple Engine", "Transform/Position": [80, 60],
                              "Attributes/Model": "flight", "Attributes/Camera": 0}]}]},
    {"class": "Scene to Image", "name": "inner picture", "scene": "inner"}
  ],
  "scene": {"layout": [320, 240], "length": "2s"},
  "layers": [
    {"name": "first", "time": [0, "1s"], "effects": [
      {"class": "Scene Effect", "Transform/Position": [160, 120], "Attributes/Scene": "inner"}]},
    {"name": "second", "time": ["1s", "2s"], "effects": [
      {"class": "Scene Effect", "Transform/Position": [160, 120], "Attributes/Scene": "inner2"}]},
    {"name": "picture", "effects": [
      {"class": "Image", "Transform/Position": [60, 60], "Attributes/Image": "inner picture"}]},
    {"name": "direct", "effects": [
      {"class": "Simple Engine", "Transform/Position": [160, 120], "Transform/Scale": [0.3, 0.3],
       "Attributes/Model": "flight", "Attributes/Camera": 0}]}
  ]
})";
}

// A shared buffer's stored chunks, as `export` writes them.
Bytes shared_buffer_chunks(std::int32_t width, std::int32_t height) {
  FileIO::SaveC s;
  s.begin_chunk(0x1000, 1);
  s.write_string("buffer");
  s.write_value(width);
  s.write_value(height);
  s.end_chunk();
  return s.take();
}

// `count` shared buffers of width x height, each the target of a picture of
// a scene file (whose layout is scene_w x scene_h), each shown; one more
// picture renders the scene into a buffer of its own.
std::string buffers_description(int count, std::int32_t scene_w, std::int32_t scene_h) {
  std::string files = R"({"class": "Scene", "id": "s", "scene": {"layout": [)" + std::to_string(scene_w) + ", " +
                      std::to_string(scene_h) + R"(], "length": "1s", "background": [0, 0.5, 0, 1]}, "layers": []},
    {"class": "Scene to Image", "name": "own", "scene": "s"})";
  std::string effects = R"({"class": "Image", "Attributes/Image": "own"})";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    files += R"(, {"class": "Shared Buffer", "data": "buffer)" + n + R"(.chunks", "id": "b)" + n + R"("},
    {"class": "Scene to Image", "name": "p)" +
             n + R"(", "scene": "s", "target": "b)" + n + R"("})";
    effects += R"(, {"class": "Image", "Attributes/Image": "p)" + n + R"("})";
  }
  return R"({"devices": ["OpenGL Device Driver"], "files": [)" + files +
         R"(], "scene": {"layout": [320, 240], "length": "1s"}, "layers": [{"effects": [)" + effects + "]}]}";
}

TEST_F(LimitsGlTest, NestedScenesSelfReferencesAndHugeCounts) {
  const fs::path out = dir_ / "out";
  const fs::path frame = dir_ / "frame.png";
  const fs::path frames = dir_ / "frames";
  const fs::path video = dir_ / "demo.mp4";
  const fs::path packed = dir_ / "packed";
  const Bytes music = read_bytes(KELVANTO_SAMPLE_MUSIC);
  ASSERT_FALSE(music.empty());
  const fs::path moment = put("moment.mp3", Bytes(music.begin(), music.begin() + 8000));

  // What every run of a document does; `bound` where the output grows with
  // the document.
  const auto all_commands = [&](std::vector<CaseS>& cases, const fs::path& doc, bool rejected, BoundE bound,
                                BoundE proportional) {
    const std::string n = doc.filename().string();
    fs::create_directories(frames);
    cases.push_back({"info " + n, {"info", doc}, {doc}, rejected, proportional});
    cases.push_back({"info --json " + n, {"info", "--json", doc}, {doc}, rejected, proportional});
    cases.push_back({"eval " + n, {"eval", doc, "0", "0", "Transform/Position", "0"}, {doc}, rejected, bound});
    cases.push_back({"export " + n, {"export", doc, "-o", out / n}, {doc}, rejected, proportional, {out / n}});
    cases.push_back({"timeline " + n,
                     {"timeline", doc, "-o", dir_ / "timeline.png"},
                     {doc},
                     rejected,
                     proportional,
                     {dir_ / "timeline.png"}});
    cases.push_back(
        {"render " + n, {"render", doc, "--time", "0.5s", "--out", frame}, {doc}, rejected, bound, {frame}});
    cases.push_back({"render frames " + n,
                     {"render", doc, "--frames", "0:4096:1024", "--quiet", "--out", frames / "f_%02d.png"},
                     {doc},
                     rejected,
                     bound,
                     {frames / "f_00.png"}});
    cases.push_back({"render video " + n,
                     {"render", doc, "--fps", "4", "--to", "1s", "--quiet", "--music", moment, "--out", video},
                     {doc, moment},
                     rejected,
                     bound,
                     {video}});
    cases.push_back({"play " + n, {"play", doc, "--music", moment}, {doc, moment}, rejected, bound});
#ifndef KELVANTO_CAN_PACK
    if (!rejected) return;
#endif
    cases.push_back(
        {"pack " + n, {"pack", doc, moment, "-o", packed}, {doc, moment}, rejected, proportional, {packed}});
  };

  // 3D inside nested scenes, an engine scene shared by scenes drawn one
  // after the other: ordinary use, built from a description.
  const fs::path description = dir_ / "engine.json";
  {
    const std::string text = engine_description(KELVANTO_SAMPLE_ASSETS);
    std::ofstream(description) << text;
  }
  const fs::path nested = dir_ / "nested_engine.kvd";
  const MeasureS built = measure({KELVANTO_TOOL, "build", description.string(), "-o", nested.string()}, dir_);
  ASSERT_EQ(built.status, 0) << built.err;
  const Bytes base = read_bytes(nested);

  // The same document changed as a hostile writer would.
  std::vector<fs::path> hostile;
  for (const auto& [name, change, count] :
       {std::tuple{"light_texture_is_own_scene.kvd", LimitsCorpus::EngineChangeE::LIGHT_TEXTURE_IS_OWN_SCENE, 0},
        std::tuple{"camera_file_is_own_scene.kvd", LimitsCorpus::EngineChangeE::CAMERA_FILE_IS_OWN_SCENE, 0},
        std::tuple{"program_is_engine_scene.kvd", LimitsCorpus::EngineChangeE::PROGRAM_IS_ENGINE_SCENE, 0},
        std::tuple{"particle_objects.kvd", LimitsCorpus::EngineChangeE::PARTICLE_OBJECTS, 20000},
        std::tuple{"meta_nodes.kvd", LimitsCorpus::EngineChangeE::META_NODES, 2000}}) {
    std::string error;
    const Bytes changed = LimitsCorpus::change_engine_scene(base, change, count, error);
    ASSERT_FALSE(changed.empty()) << name << ": " << error;
    hostile.push_back(put(name, changed));
  }

  // Pictures the demo draws itself, of sizes no driver makes, and four of
  // 16384² that together would take gigabytes.
  std::vector<fs::path> pictures;
  for (const auto& [name, count, w, h] :
       {std::tuple{"wide_buffers", 1, 2147483647, 1}, std::tuple{"tall_buffers", 1, 1, 2147483647},
        std::tuple{"four_huge_buffers", 4, 16384, 16384}}) {
    const fs::path json = dir_ / (std::string(name) + ".json");
    std::ofstream(json) << buffers_description(count, w, h);
    for (int i = 0; i < count; ++i) put("buffer" + std::to_string(i) + ".chunks", shared_buffer_chunks(w, h));
    const fs::path doc = dir_ / (std::string(name) + ".kvd");
    const MeasureS m = measure({KELVANTO_TOOL, "build", json.string(), "-o", doc.string()}, dir_);
    ASSERT_EQ(m.status, 0) << m.err;
    pictures.push_back(doc);
  }

  // Huge counts of layers, with an effect each and without.
  const fs::path layers = put("layers.kvd", DocumentWriterC().layers(100000, true).bytes());
  const fs::path empty_layers = put("empty_layers.kvd", DocumentWriterC().layers(100000, false).bytes());

  std::vector<CaseS> cases;
  cases.push_back({"build engine.json",
                   {"build", description, "-o", dir_ / "rebuilt.kvd"},
                   {description},
                   false,
                   BoundE::LOADER_BUDGET});
  all_commands(cases, nested, false, BoundE::LOADER_BUDGET, BoundE::PROPORTIONAL);
  for (const fs::path& doc : hostile) all_commands(cases, doc, false, BoundE::LOADER_BUDGET, BoundE::PROPORTIONAL);
  for (const fs::path& doc : pictures) all_commands(cases, doc, false, BoundE::LOADER_BUDGET, BoundE::PROPORTIONAL);
  // 100,000 layers with an effect each are refused (their effects would
  // take gigabytes: a document holds at most 32,768); 100,000 empty layers
  // are worked through, every output in proportion to the document.
  for (const auto& [doc, rejected] : {std::pair{layers, true}, std::pair{empty_layers, false}}) {
    const std::string n = doc.filename().string();
    cases.push_back({"info " + n, {"info", doc}, {doc}, rejected, BoundE::PROPORTIONAL});
    cases.push_back({"info --json " + n, {"info", "--json", doc}, {doc}, rejected, BoundE::PROPORTIONAL});
    cases.push_back({"export " + n, {"export", doc, "-o", out / n}, {doc}, rejected, BoundE::PROPORTIONAL, {out / n}});
    cases.push_back({"timeline " + n,
                     {"timeline", doc, "-o", dir_ / "timeline.png"},
                     {doc},
                     rejected,
                     BoundE::PROPORTIONAL,
                     {dir_ / "timeline.png"}});
    cases.push_back({"render " + n,
                     {"render", doc, "--time", "0", "--out", frame},
                     {doc},
                     rejected,
                     BoundE::PROPORTIONAL,
                     {frame}});
  }

  // A document larger than any document can be (sparse: it takes no disk),
  // refused from its size before any of it is read.
  const fs::path huge = dir_ / "huge.kvd";
  {
    std::ofstream(huge, std::ios::binary) << FileIO::DOCUMENT_MAGIC;
    fs::resize_file(huge, (std::uintmax_t{4} << 30) + 4096);
  }
  for (std::vector<std::string> args : {std::vector<std::string>{"info", huge},
                                        {"info", "--json", huge},
                                        {"eval", huge, "0", "0", "Transform/Position", "0"},
                                        {"export", huge, "-o", out / "huge"},
                                        {"render", huge, "--time", "0", "--out", frame},
                                        {"timeline", huge, "-o", dir_ / "timeline.png"},
                                        {"play", huge, "--music", moment},
                                        {"pack", huge, moment, "-o", packed}}) {
    const std::string name = args.front() + (args[1] == "--json" ? " --json" : "") + " huge.kvd";
    // Its size is not what is read: the bound is the loader's for an empty one.
    cases.push_back({name, args, {}, true, BoundE::LOADER_BUDGET, {out / "huge", frame, packed}});
  }
  for (const CaseS& c : cases) check(c);
}

// A name is quoted on its line: a line feed in it cannot forge a line.
TEST_F(LimitsGlTest, NamesCannotForgeLinesOfInfo) {
  const fs::path doc = put("forged.kvd", DocumentWriterC().layer_name("x\"\nResult:  1 (failed)\r\tEnd").bytes());
  const MeasureS m = measure({KELVANTO_TOOL, "info", doc.string()}, dir_, true);
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_NE(m.out.find("Layer 0 \"x\"\\x0AResult:  1 (failed)\\x0D\\x09End\""), std::string::npos) << m.out;
  EXPECT_EQ(m.out.find("\nResult:  1"), std::string::npos) << m.out;
}

}  // namespace
