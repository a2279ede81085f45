// Demo descriptions: building documents from them, exporting documents to
// them, and the round trips between the two, with the test classes.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fileio/load.h"
#include "support/test_classes.h"
#include "tools/description/compile_log.h"
#include "tools/description/description_builder.h"
#include "tools/description/description_exporter.h"
#include "tools/description/music_path.h"
#include "tools/description/time_notation.h"
#include "tools/inspect/document_info.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace TestClasses;
using Tools::DescriptionBuilderC;
using Tools::DescriptionExporterC;

// The same id is returned by get_class_id and given to the descriptor registered in SetUp, so the
// factory and the stored objects agree.
const PluginClass::ClassIdC TEXT_IMPORTABLE_ID{0x7E570000, 0x00000010};

// An importer that reads its file from disk and gives it back on export, as
// the PNG and shader importers do.
class TextImportableC : public TestImportableC {
public:
  // A new, empty instance that import_file or load then fills.
  Edit::DataBlockI* create() override { return new TextImportableC; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMAGE; }
  PluginClass::ClassIdC get_class_id() override { return TEXT_IMPORTABLE_ID; }
  const char* get_class_name() override { return "Test Text"; }
  // Reads the whole file as bytes and keeps the given path as the file name. After reading to the
  // end, failbit and eofbit are both set, so eof() is what reports success. A file that fails to
  // open sets failbit without eof, which gives false.
  bool import_file(const char* path, TivaSystem::DemoInterfaceC*) override {
    std::ifstream in(path, std::ios::binary);
    text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    set_file_name(path);
    return static_cast<bool>(in) || in.eof();
  }
  // Gives back exactly the imported text, with extension "txt".
  bool export_file(std::vector<std::uint8_t>& bytes, std::string& extension) override {
    bytes.assign(text_.begin(), text_.end());
    extension = "txt";
    return true;
  }
  // Writes the base class's chunks first, then chunk 0x2000 with the text. The result of end_chunk
  // is the save status.
  int save(FileIO::SaveC* save) override {
    TestImportableC::save(save);
    save->begin_chunk(0x2000, 1);
    save->write_string(text_);
    return save->end_chunk();
  }
  // Reads chunks until open_chunk stops returning IO_OK. Chunk 0x1000 is read as name, width,
  // height and duration, in that order. Chunk 0x2000 is the text. Any other chunk is passed over
  // by close_chunk. IO_END is a clean end and becomes IO_OK; any other status is returned as it
  // is.
  int load(FileIO::LoadC* load) override {
    int result = load->open_chunk();
    while (result == FileIO::IO_OK) {
      if (load->get_chunk_id() == 0x1000) {
        std::string name;
        std::int32_t w = 0, h = 0, d = 0;
        load->read_string(name);
        load->read_value(w);
        load->read_value(h);
        load->read_value(d);
        set_file_name(name.c_str());
        set_size(w, h);
        set_duration(d);
      }
      if (load->get_chunk_id() == 0x2000) load->read_string(text_);
      load->close_chunk();
      result = load->open_chunk();
    }
    return result == FileIO::IO_END ? FileIO::IO_OK : result;
  }
  const std::string& text() const { return text_; }

private:
  std::string text_;
};

class DescriptionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The descriptor is registered by address, so it must outlive the factory. Being static, it is
    // built once and kept for the whole run.
    static DescC<TextImportableC> text(TEXT_IMPORTABLE_ID, PluginClass::SUPERCLASS_IMAGE, "Test Text");
    register_test_classes(factory_);
    factory_.register_class(&text);
    // Parameterised test names contain '/', which is replaced so each test gets its own directory.
    // The process id keeps runs apart.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    dir_ = fs::temp_directory_path() / ("kelvanto_description_" + std::to_string(::getpid()) + "_" + test);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Every description in this file imports notes/readme.txt, so each test starts with it.
    write_text("notes/readme.txt", "hello\n");
  }
  // KEEP=1 leaves the exported directories for a look after a failure.
  void TearDown() override {
    if (!std::getenv("KEEP")) fs::remove_all(dir_);
  }

  // Returns the full path, so the caller can build from it directly.
  fs::path write_text(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // Builds the description into `doc`; the error text, empty on success.
  std::string build(Document::DocumentC& doc, const std::string& text, const std::string& name = "in.json") {
    DescriptionBuilderC builder(doc);
    const bool ok = builder.build_file(write_text(name, text));
    // Success and an empty error must always agree.
    EXPECT_EQ(ok, builder.get_error().empty());
    return builder.get_error();
  }

  std::vector<std::uint8_t> bytes_of(Document::DocumentC& doc) { return save_document(doc); }

  // Loads a saved document as the player would.
  std::unique_ptr<Document::DocumentC> load(const std::vector<std::uint8_t>& bytes) {
    auto doc = std::make_unique<Document::DocumentC>(&factory_);
    EXPECT_EQ(doc->load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
    return doc;
  }

  // Exports into a directory of its own and returns the description.
  json export_doc(Document::DocumentC& doc, const std::string& name) {
    DescriptionExporterC exporter(doc);
    // The exporter's own error is shown if export fails.
    EXPECT_TRUE(exporter.export_to(dir_ / name)) << exporter.get_error();
    std::ifstream in(dir_ / name / "description.json");
    return json::parse(in);
  }

  PluginClass::FactoryC factory_;
  fs::path dir_;
};

// A description around one layer with two test effects (so links have a
// target), the effects' fields given by the case.
std::string with_effects(const std::string& first, const std::string& second = "") {
  // Files: folder "pics" is 0, readme inside it is 1, and a second readme with id "two" is 2. The
  // scene is 16 s at 120 bpm. Each effect's extra fields are spliced in after its name, so a link
  // [1] from "a" refers to "b".
  return R"({
    "music": "music/track.mp3",
    "devices": ["Test Device"],
    "files": [
      {"folder": "Pictures", "id": "pics"},
      {"class": "Test Text", "path": "notes/readme.txt", "in": "pics"},
      {"class": "Test Text", "path": "notes/readme.txt", "name": "second.txt", "id": "two"}
    ],
    "scene": {"name": "S", "length": "16s", "bpm": 120},
    "layers": [{"name": "L", "effects": [
      {"class": "Test Effect", "name": "a")" +
         (first.empty() ? "" : ", " + first) + R"(},
      {"class": "Test Effect", "name": "b")" +
         (second.empty() ? "" : ", " + second) + R"(}
    ]}]
  })";
}

// `name` becomes the test's suffix, `description` the JSON to build.
struct RoundTripCaseS {
  const char* name;
  std::string description;
};

class DescriptionRoundTrip : public DescriptionTest, public ::testing::WithParamInterface<RoundTripCaseS> {};

// description -> document -> description -> document: both documents are
// byte-identical and both descriptions the same.
TEST_P(DescriptionRoundTrip, BuildExportBuildGivesTheSameDocument) {
  Document::DocumentC first(&factory_);
  ASSERT_EQ(build(first, GetParam().description), "");
  const std::vector<std::uint8_t> bytes = bytes_of(first);
  auto loaded = load(bytes);
  // Exports the document loaded from the saved bytes, so export sees only what a save keeps.
  const json exported = export_doc(*loaded, "out1");

  Document::DocumentC second(&factory_);
  DescriptionBuilderC builder(second);
  ASSERT_TRUE(builder.build_file(dir_ / "out1" / "description.json")) << builder.get_error();
  // The description exported from the first document must build the same bytes.
  EXPECT_EQ(bytes_of(second), bytes);
  // Exporting the second document must give the same description again.
  EXPECT_EQ(export_doc(second, "out2"), exported);
  // An empty string from verify means out1 matches the loaded document.
  EXPECT_EQ(DescriptionExporterC(*loaded).verify(dir_ / "out1"), "");
}

// Each case's `name` is used as the test name.
INSTANTIATE_TEST_SUITE_P(
    ValueKinds, DescriptionRoundTrip,
    ::testing::Values(
        RoundTripCaseS{"defaults",
                       R"({"devices": ["Test Device"], "layers": [{"effects": [{"class": "Test Effect"}]}]})"},
        RoundTripCaseS{
            "int_by_label_and_number",
            with_effects(
                R"("Attributes/Mode": "Mirror")",
                R"("Attributes/Mode": {"value": 5, "range": [0, 9], "increment": 2, "labels": [[5, "Five"], [7, "Seven"]]})")},
        RoundTripCaseS{
            "float_flags",
            with_effects(
                R"("Attributes/Opacity": {"value": 0.1, "range": [0, 2], "random": true, "audio": 3, "editor_value": 7})",
                R"("Transform/Rotation": {"value": -1.5e-7, "flags": 1153, "increment": 0.25})")},
        RoundTripCaseS{
            "vectors_quat_colour",
            with_effects(
                R"("Transform/Position": [320.5, -1e10], "Transform/Scale": {"value": [1, 2, 3], "range": [[0, 0, 0], [4, 4, 4]]}, "Transform/Orientation": [0, 0, 0.70710677, 0.70710677], "Attributes/Color": [0.2, 0.4, 0.6])")},
        RoundTripCaseS{
            "keys_of_every_interpolation",
            with_effects(
                R"("Attributes/Opacity": {"keys": [[0, 0], {"at": "1:2", "value": 1, "interp": "linear"}, {"at": "2s", "value": 0.5, "interp": "hold"}, {"at": 9000, "value": 0.25, "tension": 0.5, "continuity": -0.25, "bias": 0.125, "ease_in": 0.3, "ease_out": 0.6}], "before": "repeat", "after": "loop"})",
                R"("Transform/Position": {"keys": [[0, [0, 0]], [100, [5, 6]]], "after": 7}, "Transform/Orientation": {"keys": [[0, [0, 0, 0, 1]], {"at": 50, "value": [0, 1, 0, 0], "flags": 6, "time_scale": 2}]}, "Attributes/Color": {"keys": [[0, [1, 0, 0, 1]], [10, [0, 1, 0, 0.5]]], "animated": false}, "Attributes/Mode": {"keys": [[0, "Repeat"], [10, 2]]})")},
        RoundTripCaseS{
            "files_and_links",
            with_effects(
                R"("Attributes/Image": {"value": "two", "offset": 25, "rate": 0.5}, "Attributes/Mask": [1, 0])",
                R"("Attributes/Image": {"keys": [[0, "notes/readme.txt"], {"at": 10, "value": null, "offset": -5, "rate": 2}], "before": "loop"}, "Attributes/Mask": {"value": [], "filter": {"family": [0, 16777216], "class": [0, 0]}})")},
        // A stored link may carry the animated bit; its export must build.
        RoundTripCaseS{"link_animated_bit", with_effects(R"("Attributes/Mask": {"value": [1], "animated": true})")},
        RoundTripCaseS{
            "segments_gizmos_scene",
            R"({"devices": [[2119630848, 4]], "files": [{"class": "Test Text", "path": "notes/readme.txt", "in": 1}, {"folder": "Later"}, {"folder": "Odd", "in": 37}],
                           "scene": {"name": "Main", "layout": [320, 200], "length": "3:1", "bpm": 136, "beat_divisions": 2, "beats_per_measure": 3, "edit_accuracy": 8, "extra": 5, "background": [0.25, 0.5, 0.75, 1],
                                     "markers": [{"at": "2:1", "label": "drop", "value": 2}, {"at": 0, "label": "start"}]},
                           "layers": [{"name": "A", "flags": 21, "time": {"offset": 10, "keys": [10, {"at": "1s", "flags": 2}]}, "effects": [
                             {"class": "Test Effect", "name": "e", "flags": 4, "time": [0, 100, 200], "gizmos": {"Transform": {"name": "Moved", "flags": 65}}, "#1/#3": 0.5}]},
                             {"name": "B", "time": []}]})"}),
    [](const ::testing::TestParamInfo<RoundTripCaseS>& info) { return std::string(info.param.name); });

// The values land where the description says, not merely somewhere stable.
TEST_F(DescriptionTest, ValuesAndTimesReachTheParameters) {
  Document::DocumentC doc(&factory_);
  ASSERT_EQ(
      build(
          doc,
          with_effects(
              R"("Attributes/Mode": "Mirror", "Attributes/Opacity": {"keys": [[0, 0], ["2:1", 1]]}, "Attributes/Image": "two", "Attributes/Mask": [1], "time": {"offset": "1s", "keys": ["1s", "5s"]})")),
      "");
  Composition::LayerC* layer = doc.get_scene()->get_layer(0);
  auto* a = static_cast<TestEffectC*>(layer->get_effect(0));
  auto* b = static_cast<TestEffectC*>(layer->get_effect(1));
  EXPECT_EQ(a->get_name(), "a");
  EXPECT_EQ(b->get_name(), "b");
  // The label "Mirror" resolves to Mode value 2.
  EXPECT_EQ(a->mode()->get_int(0), 2);
  EXPECT_EQ(a->opacity()->get_controller()->get_key_time(1), 4096);  // bar 2 at 4 beats of 1024 ticks
  // Halfway, at 2048 ticks, between the key 0 at tick 0 and the key 1 at 4096.
  EXPECT_FLOAT_EQ(a->opacity()->get_float(2048), 0.5f);
  // The id "two" names file 2, the second readme.
  EXPECT_EQ(a->image()->get_file_handle(0), doc.get_file_list()->get_file(2));
  // Link [1] is effect 1 of the same layer.
  EXPECT_EQ(a->mask()->get_link(0), b);
  // The offset "1s" is 2048 ticks.
  EXPECT_EQ(a->get_time_segment()->get_offset(), 2048);
  // The second key, "5s", is 5 × 2048 = 10240 ticks.
  EXPECT_EQ(a->get_time_segment()->get_key_time(1), 10240);
  // Left out: active over the whole scene, constructor values kept.
  EXPECT_EQ(b->get_time_segment()->get_key_time(1), doc.get_scene()->get_length());
  // "16s" at 2048 ticks a second.
  EXPECT_EQ(doc.get_scene()->get_length(), 16 * 2048);
  EXPECT_FLOAT_EQ(b->opacity()->get_float(0), 1.0f);
  auto* text = static_cast<TextImportableC*>(doc.get_file_list()->get_file(1)->get_importable());
  EXPECT_EQ(text->text(), "hello\n");
  EXPECT_STREQ(text->get_file_name(), "notes/readme.txt");
  // "in": "pics" resolves to the folder at index 0.
  EXPECT_EQ(doc.get_file_list()->get_file(1)->get_parent_index(), 0);
}

TEST_F(DescriptionTest, SampleDocumentExportsAndBuildsByteIdentical) {
  // The sample document from the test classes, as saved bytes.
  const std::vector<std::uint8_t> original = build_sample_document();
  auto loaded = load(original);
  export_doc(*loaded, "sample");
  Document::DocumentC rebuilt(&factory_);
  DescriptionBuilderC builder(rebuilt);
  ASSERT_TRUE(builder.build_file(dir_ / "sample" / "description.json")) << builder.get_error();
  EXPECT_EQ(bytes_of(rebuilt), original);
  // The JSON form of the rebuilt document must also match that of the loaded original.
  EXPECT_EQ(Tools::document_to_json(rebuilt, 0), Tools::document_to_json(*loaded, 0));
}

TEST_F(DescriptionTest, ExactFloatsReadBackBitIdentical) {
  // Cases include -0, the smallest subnormal, the largest float, and 16777217.0f, which the
  // language rounds to 16777216. Each must come back with the same bits after parsing as a double
  // and narrowing to float.
  for (float f : {0.1f, 1.0f / 3.0f, -0.0f, 1e-45f, 3.4028235e38f, 16777217.0f, 0.70710678f}) {
    const json j = json::parse(DescriptionExporterC::exact_float(f).dump());
    const float back = static_cast<float>(j.get<double>());
    EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << f << " written as " << j.dump();
  }
  // The written form is the shortest one that still reads back exactly.
  EXPECT_EQ(DescriptionExporterC::exact_float(0.1f).dump(), "0.1");
}

struct TimeCaseS {
  int bpm, divisions, per_measure;
  json text;
  // INT32_MIN marks a case that must throw DescriptionErrorC.
  std::int32_t ticks;  // INT32_MIN: an error is expected
};

// At 120 bpm, 1 s is 2048 ticks and a 4/4 beat is 1024, so "2:1" is 4096 and "1:2.5" is 1536. At
// 136 bpm, 1 s is 2321 ticks. With 2 divisions and 3 beats a measure, "3:2" is 3584 = 7 × 512.
// "2000000s" would be 4.096e9 ticks, beyond int32. Bars and beats count from 1, a beat may not
// pass the measure, and a bare 1.5 is refused because plain numbers are whole ticks.
TEST(TimeNotation, TicksSecondsAndMusicalTime) {
  constexpr std::int32_t BAD = INT32_MIN;
  const TimeCaseS cases[] = {
      {120, 4, 4, 100, 100},      {120, 4, 4, -7, -7},         {120, 4, 4, "1s", 2048},    {120, 4, 4, "12.5s", 25600},
      {136, 4, 4, "1s", 2321},    {120, 4, 4, "-0.5s", -1024}, {120, 4, 4, "1:1", 0},      {120, 4, 4, "2:1", 4096},
      {120, 4, 4, "1:2.5", 1536}, {120, 2, 3, "3:2", 3584},    {120, 4, 4, 1.5, BAD},      {120, 4, 4, "abc", BAD},
      {120, 4, 4, "0:1", BAD},    {120, 4, 4, "1:0.5", BAD},   {120, 4, 4, "1.5:1", BAD},  {120, 4, 4, "2000000s", BAD},
      {120, 4, 4, "s", BAD},      {120, 4, 4, nullptr, BAD},   {120, 4, 4, "1:4.5", 3584}, {120, 4, 4, "2:5", BAD},
      {120, 4, 4, "1:5.5", BAD},  {120, 2, 3, "1:4", BAD},     {120, 2, 3, "1:3.5", 1280},
  };
  for (const TimeCaseS& c : cases) {
    const Tools::TimeNotationC notation(c.bpm, c.divisions, c.per_measure);
    // "t" is the place the node reports in its errors.
    const Tools::DescriptionNodeC node(c.text, "t");
    if (c.ticks == BAD) {
      EXPECT_THROW(notation.parse(node), Tools::DescriptionErrorC) << c.text.dump();
    } else {
      EXPECT_EQ(notation.parse(node), c.ticks) << c.text.dump();
    }
  }
}

// The same notation read from command-line text. "+5" is accepted, but surrounding spaces,
// exponents and values beyond int32 are refused. "9:1" is 8 bars × 4 beats × 1024 = 32768.
TEST(TimeNotation, CommandLineArgumentsTakeTheSameForms) {
  constexpr std::int32_t BAD = INT32_MIN;
  const struct {
    const char* text;
    std::int32_t ticks;
  } cases[] = {
      {"4096", 4096},          {"-7", -7},   {"+5", 5},   {"12.5s", 25600}, {"9:1", 32768},
      {"1:2.5", 1536},         {"1.5", BAD}, {"", BAD},   {"soon", BAD},    {"0:1", BAD},
      {"99999999999999", BAD}, {" 5", BAD},  {"5 ", BAD}, {"2e3", BAD},     {"2000000s", BAD},
  };
  const Tools::TimeNotationC notation(120, 4, 4);
  for (const auto& c : cases) {
    std::int32_t ticks = 0;
    std::string error;
    const bool ok = notation.parse_text(c.text, ticks, error);
    EXPECT_EQ(ok, c.ticks != BAD) << "\"" << c.text << "\": " << error;
    if (ok) {
      EXPECT_EQ(ticks, c.ticks) << c.text;
    } else {
      // On failure the error quotes the text that was given.
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
  EXPECT_EQ(notation.format_bar_beat(0), "1:1");
  EXPECT_EQ(notation.format_bar_beat(32768), "9:1");
  // Fractional beats are formatted with two decimals; whole beats have none.
  EXPECT_EQ(notation.format_bar_beat(1536), "1:2.50");
}

// Re-expresses a path relative to `from` as relative to `to`. For example, "music/a.mp3" beside
// root/demo becomes "../../demo/music/a.mp3" from root/out/docs.
TEST(MusicPath, RelocatedFromTheDescriptionToTheDocument) {
  const fs::path root = fs::temp_directory_path() / "kelvanto_music_path";
  const struct {
    std::string path;
    fs::path from, to;
    std::string expected;
  } cases[] = {
      {"music/a.mp3", root / "demo", root / "demo", "music/a.mp3"},
      {"music/a.mp3", root / "demo", root, "demo/music/a.mp3"},
      {"music/a.mp3", root / "demo", root / "out" / "docs", "../../demo/music/a.mp3"},
      {"../a.mp3", root / "demo" / "src", root / "out", "../demo/a.mp3"},
      // Kept as written: nothing to re-express, or a form whose bytes a
      // round trip could not give back.
      {"", root / "a", root / "b", ""},
      {"/music/a.mp3", root / "a", root / "b", "/music/a.mp3"},
      {"music\\a.mp3", root / "a", root / "b", "music\\a.mp3"},
      {"./a.mp3", root / "a", root / "b", "./a.mp3"},
      {"music//a.mp3", root / "a", root / "b", "music//a.mp3"},
  };
  for (const auto& c : cases) {
    const std::string moved = Tools::relocate_relative_path(c.path, c.from, c.to);
    EXPECT_EQ(moved, c.expected) << c.path << " from " << c.from << " to " << c.to;
    // And back again, as export and build do in turn.
    EXPECT_EQ(Tools::relocate_relative_path(moved, c.to, c.from), c.path) << c.path;
  }
}

// Joins a stored music path onto the document's folder. Backslashes become slashes, absolute paths
// are kept, and ".." is not collapsed, so "..\\a.mp3" gives "/x/demos/../a.mp3".
TEST(MusicPath, StoredPathsPointFromTheDocumentsFolder) {
  const struct {
    const char* stored;
    const char* document;
    const char* expected;
  } cases[] = {
      {"", "demos/a.kvd", ""},
      {"music/a.mp3", "demos/a.kvd", "demos/music/a.mp3"},
      {"music\\a.mp3", "demos/a.kvd", "demos/music/a.mp3"},
      {"a.mp3", "a.kvd", "a.mp3"},
      {"/music/a.mp3", "demos/a.kvd", "/music/a.mp3"},
      {"..\\a.mp3", "/x/demos/a.kvd", "/x/demos/../a.mp3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Tools::stored_music_path(c.stored, c.document), c.expected) << c.stored << " beside " << c.document;
}

TEST(CompileLog, DriverMessagesGetTheShaderFilesLines) {
  // The fragment part starts on line 10 of the file.
  const std::string log =
      "vertex shader:\n0:3(7): warning: `x' unused\n"
      "fragment shader (failed):\n0:4(12): error: `foo' undeclared\nERROR: 0:5: 'bar' : syntax error\n"
      "0(6) : error C1008: undefined variable \"baz\"\nsomething without a place\n"
      "program (link failed):\nerror: linking with uncompiled shader\n";
  const std::string out = Tools::CompileLogC::with_file_lines("fx/wave.shader", log, 10);
  EXPECT_EQ(out,
            "fx/wave.shader: messages of the vertex shader:\n"
            "fx/wave.shader:3:7: warning: `x' unused\n"
            "fx/wave.shader: the fragment shader does not compile:\n"
            "fx/wave.shader:13:12: error: `foo' undeclared\n"
            "fx/wave.shader:14: error: 'bar' : syntax error\n"
            "fx/wave.shader:15: error C1008: undefined variable \"baz\"\n"
            "fx/wave.shader: something without a place\n"
            "fx/wave.shader: the program does not link:\n"
            "fx/wave.shader: error: linking with uncompiled shader");
}

struct ErrorCaseS {
  const char* name;
  std::string description;
  const char* expected;  // part of the message
};

class DescriptionErrors : public DescriptionTest, public ::testing::WithParamInterface<ErrorCaseS> {};

// The error must start its place with the input path and ": ", contain the case's text, and leave
// no output file.
TEST_P(DescriptionErrors, NameThePlaceAndWriteNothing) {
  const fs::path input = write_text("bad.json", GetParam().description);
  const fs::path output = dir_ / "out.dmo";
  std::string error;
  EXPECT_FALSE(DescriptionBuilderC::build_to_file(factory_, input, output, nullptr, error));
  EXPECT_NE(error.find(input.string() + ": "), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(output));
}

// Each case's `name` is used as the test name.
INSTANTIATE_TEST_SUITE_P(
    Malformed, DescriptionErrors,
    ::testing::Values(
        ErrorCaseS{"syntax", "{\n  \"layers\": [\n    {,}\n  ]\n}", "not valid JSON: parse error at line 3"},
        ErrorCaseS{"unknown_class", with_effects("", "\"class\": \"Nope\""),
                   "layers[0].effects[1].class: \"Nope\" is not a registered effect class (known: \"Test Effect\")"},
        ErrorCaseS{"wrong_family", with_effects("", "\"class\": \"Test Picture\""),
                   "is a registered class, but not an effect class"},
        ErrorCaseS{"wrong_value_type", with_effects("\"Attributes/Opacity\": \"high\""),
                   "layers[0].effects[0].Attributes/Opacity: expected a number, found \"high\""},
        ErrorCaseS{"unknown_parameter", with_effects("\"Attributes/Opacityy\": 1"), "has no parameter \"Opacityy\""},
        ErrorCaseS{"unknown_gizmo", with_effects("\"Colour/Red\": 1"), "has no gizmo \"Colour\""},
        ErrorCaseS{"bad_key_time", with_effects("\"Attributes/Opacity\": {\"keys\": [[\"soon\", 1]]}"),
                   "layers[0].effects[0].Attributes/Opacity.keys[0][0]: expected a time"},
        ErrorCaseS{"vector_size", with_effects("\"Transform/Position\": [1, 2, 3]"), "expected an array of 2 numbers"},
        ErrorCaseS{"missing_file", with_effects("\"Attributes/Image\": \"nothing.png\""),
                   "no file has the id \"nothing.png\""},
        ErrorCaseS{"link_out_of_range", with_effects("\"Attributes/Mask\": [2]"),
                   "Attributes/Mask[0]: the layer has no effect 2"},
        ErrorCaseS{"misspelt_field", R"({"devices": ["Test Device"], "scene": {"tempo": 120}})",
                   "scene.tempo: unknown field"},
        ErrorCaseS{"no_graphics_device", R"({"devices": []})", "devices: no graphics device"},
        ErrorCaseS{"import_missing",
                   R"({"devices": ["Test Device"], "files": [{"class": "Test Text", "path": "gone.txt"}]})",
                   "files[0].path: file not found"},
        ErrorCaseS{"analyse_unavailable",
                   R"({"music": "a.mp3", "devices": ["Test Device", {"class": "Test Device", "analyse": true}]})",
                   "devices[1].analyse: this tool cannot analyse music"},
        // Members of the full form apply to the kinds that have them.
        ErrorCaseS{"labels_on_a_float", with_effects(R"("Attributes/Opacity": {"labels": [[0, "zero"]]})"),
                   "Attributes/Opacity.labels: unknown field"},
        ErrorCaseS{"random_on_a_vector", with_effects(R"("Transform/Position": {"random": true})"),
                   "Transform/Position.random: unknown field"},
        ErrorCaseS{"keys_on_a_link", with_effects(R"("Attributes/Mask": {"keys": [[0, [1]]]})"),
                   "Attributes/Mask.keys: unknown field"},
        ErrorCaseS{"colour_range", with_effects("\"Attributes/Color\": [2, 0, 0, 1]"),
                   "colour components lie from 0 to 1"}),
    [](const ::testing::TestParamInfo<ErrorCaseS>& info) { return std::string(info.param.name); });

TEST_F(DescriptionTest, AnalyseHookGetsTheMusicAndBands) {
  Document::DocumentC doc(&factory_);
  DescriptionBuilderC builder(doc);
  Tools::AnalyseRequestS seen;
  // Records the request it receives and reports success by returning true.
  builder.set_analyse_hook([&](TivaSystem::DeviceInterfaceI& device, const Tools::AnalyseRequestS& r, std::string&) {
    EXPECT_EQ(device.get_class_id(), TEST_DEVICE_ID);
    seen = r;
    return true;
  });
  ASSERT_TRUE(builder.build_file(write_text(
      "a.json", R"({"music": "sound\\track.mp3", "devices": [{"class": "Test Device", "analyse": {"bands": 4}}]})")))
      << builder.get_error();
  // The request's path has the backslash turned into a slash and is resolved against the
  // description's folder.
  EXPECT_EQ(seen.music, dir_ / "sound/track.mp3");
  EXPECT_EQ(seen.bands, 4);
  // The document keeps the music path as the description wrote it.
  EXPECT_EQ(doc.get_music_path(), "sound\\track.mp3");
}

}  // namespace
