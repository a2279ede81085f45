// What `kelvanto play` plays from: telling documents from descriptions, the
// files a description names, the jobs that make documents of both, and
// where the music is found.
#include "tools/play/play_source.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "plugins/builtin_classes.h"
#include "tools/description/description_builder.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class PlaySourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The pid and the test's name keep concurrent runs and separate tests from sharing one folder.
    dir_ = fs::temp_directory_path() / ("kelvanto_play_source_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Calls a job as the reloader would, with a progress callback that appends each reported
  // fraction to `seen` when one is given; returns the job's own result.
  static bool run(const Tools::DocumentJobF& job, Tools::BuiltDocumentS& out, std::string& error,
                  std::vector<float>* seen = nullptr) {
    return job(
        out,
        [&](float f) {
          if (seen) seen->push_back(f);
        },
        error);
  }

  fs::path dir_;
};

TEST_F(PlaySourceTest, DocumentsAndDescriptionsAreToldApartByTheirFirstBytes) {
  const struct {
    const char* name;
    std::string content;
    bool ok;
    Tools::PlaySourceE kind;
    const char* says;
  } cases[] = {
      {"doc.kvd", std::string("VORNA|KELVANTO") + '\0' + "rest", true, Tools::PlaySourceE::DOCUMENT, ""},
      {"demo.json", "\n  {\"layers\": []}", true, Tools::PlaySourceE::DESCRIPTION, ""},
      {"bom.json", "\xEF\xBB\xBF{}", true, Tools::PlaySourceE::DESCRIPTION, ""},
      {"music.mp3", "\xFF\xFB\x90\x00{", false, {}, "wrong format"},
      {"short.kvd", "VORNA|", false, {}, "wrong format"},
      {"empty.json", "", false, {}, "is empty"},
  };
  for (const auto& c : cases) {
    write(dir_ / c.name, c.content);
    Tools::PlaySourceE kind{};
    std::string error;
    // The kind is compared only for accepted files, since a rejected file leaves nothing defined
    // to check.
    EXPECT_EQ(Tools::play_source_kind(dir_ / c.name, kind, error), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(kind, c.kind) << c.name;
    }
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
  // Besides unreadable content, a path that is absent and a path that is a directory are both
  // rejected, each with its own message.
  Tools::PlaySourceE kind{};
  std::string error;
  EXPECT_FALSE(Tools::play_source_kind(dir_ / "missing.json", kind, error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  EXPECT_FALSE(Tools::play_source_kind(dir_, kind, error));
  EXPECT_NE(error.find("is not a file"), std::string::npos) << error;
}

TEST_F(PlaySourceTest, DescriptionInputsAreTheExistingFilesItsStringsName) {
  write(dir_ / "gfx" / "logo.png", "png");
  write(dir_ / "shaders" / "wave.shader", "glsl");
  write(dir_ / "music" / "tune.mp3", "mp3");
  const nlohmann::json description = nlohmann::json::parse(R"({
    "music": "music/tune.mp3",
    "devices": ["OpenGL Device Driver", {"class": "Audio Spectrum", "analyse": {"music": "music\\tune.mp3"}}],
    "files": [{"folder": "Pictures"},
              {"class": "PNG Image", "path": "gfx/logo.png", "id": "logo"},
              {"class": "Shader", "path": "shaders\\wave.shader"},
              {"class": "PNG Image", "path": "gfx/missing.png"}],
    "scene": {"name": "gfx", "markers": [{"at": "1s", "label": "music/tune.mp3"}]},
    "layers": [{"name": "x", "effects": [{"class": "Image", "Attributes/Image": "logo"}]}]
  })");
  const std::vector<fs::path> inputs = Tools::description_inputs(description, dir_);
  // Each existing file appears once, in order of first mention: the backslash spellings resolve to
  // the same files as the slash ones, while gfx/missing.png, the Pictures folder and the "gfx"
  // directory named by the scene are left out.
  const std::vector<fs::path> expected = {(dir_ / "music/tune.mp3").lexically_normal(),
                                          (dir_ / "gfx/logo.png").lexically_normal(),
                                          (dir_ / "shaders/wave.shader").lexically_normal()};
  // Vectors compare element by element, so the order of the inputs is checked as well as their
  // set.
  EXPECT_EQ(inputs, expected);
}

TEST_F(PlaySourceTest, JobsMakeDocumentsOrSayWhyNot) {
  write(dir_ / "fx.shader", "void main() {}\n//SPLIT\nvoid main() {}\n");
  write(dir_ / "demo.json", R"({
    "files": [{"class": "Shader", "path": "fx.shader"}],
    "scene": {"name": "Built", "layout": [320, 180]},
    "layers": [{"name": "Main", "effects": [{"class": "Image", "name": "card"}]}]
  })");
  Tools::BuiltDocumentS built;
  std::string error;
  std::vector<float> seen;
  // The description is built directly, without a document file; the progress it reports must reach
  // 1.0 at the end.
  ASSERT_TRUE(run(Tools::description_job(dir_ / "demo.json"), built, error, &seen)) << error;
  ASSERT_NE(built.document, nullptr);
  EXPECT_EQ(built.document->get_scene()->get_name(), "Built");
  EXPECT_EQ(built.document->get_scene()->get_layout_width(), 320);
  // The description itself comes first, then the shader file it names, normalised as
  // description_inputs returns it.
  EXPECT_EQ(built.inputs, (std::vector<fs::path>{dir_ / "demo.json", (dir_ / "fx.shader").lexically_normal()}));
  ASSERT_FALSE(seen.empty());
  EXPECT_FLOAT_EQ(seen.back(), 1.0f);

  // The same description as a document file.
  PluginClass::FactoryC factory;
  // Built-in classes are registered so that build_to_file can resolve the classes the description
  // names when writing demo.kvd.
  Plugins::register_builtin_classes(factory);
  ASSERT_TRUE(Tools::DescriptionBuilderC::build_to_file(factory, dir_ / "demo.json", dir_ / "demo.kvd", {}, error))
      << error;
  Tools::BuiltDocumentS loaded;
  seen.clear();
  ASSERT_TRUE(run(Tools::document_job(dir_ / "demo.kvd"), loaded, error, &seen)) << error;
  EXPECT_EQ(loaded.document->get_scene()->get_name(), "Built");
  EXPECT_EQ(loaded.inputs, std::vector<fs::path>{dir_ / "demo.kvd"});
  // Loading a document must report progress that never goes backwards.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  EXPECT_FLOAT_EQ(seen.back(), 1.0f);

  // Failures name the place and leave the inputs to watch for a fix.
  write(dir_ / "broken.json", R"({"layers": [{"name": 5}]})");
  Tools::BuiltDocumentS broken;
  // A layer name that is a number is invalid, and the error points at the offending element by its
  // path in the description.
  EXPECT_FALSE(run(Tools::description_job(dir_ / "broken.json"), broken, error));
  EXPECT_NE(error.find("layers[0]"), std::string::npos) << error;
  EXPECT_EQ(broken.document, nullptr);
  // The input list still holds the broken description even though nothing was built, so a watcher
  // can rebuild once the file is fixed.
  EXPECT_EQ(broken.inputs, std::vector<fs::path>{dir_ / "broken.json"});

  // The leading signature lets this file pass the kind check, so the failure comes from loading
  // the bytes that follow.
  write(dir_ / "junk.kvd", std::string("VORNA|KELVANTO") + "\x01\x02\x03");
  EXPECT_FALSE(run(Tools::document_job(dir_ / "junk.kvd"), broken, error));
  EXPECT_NE(error.find("does not load"), std::string::npos) << error;
  // A path that does not exist fails at the read, before any loading, with a different message.
  EXPECT_FALSE(run(Tools::document_job(dir_ / "gone.kvd"), broken, error));
  EXPECT_NE(error.find("cannot read the document"), std::string::npos) << error;
}

TEST_F(PlaySourceTest, StoredMusicIsFoundBesideTheSourceFirst) {
  write(dir_ / "music" / "tune.mp3", "mp3");
  const fs::path source = dir_ / "demo.json";
  // A relative name with backslashes is looked up beside the source file's directory.
  EXPECT_EQ(Tools::find_stored_music("music\\tune.mp3", source), (dir_ / "music/tune.mp3").string());
  // An absolute path that exists is returned as it is, whatever the source file.
  EXPECT_EQ(Tools::find_stored_music((dir_ / "music/tune.mp3").string(), "elsewhere/demo.json"),
            (dir_ / "music/tune.mp3").string());
  // A name that matches no existing file, or an empty name, yields an empty string rather than a
  // guess.
  EXPECT_EQ(Tools::find_stored_music("C:\\party\\nothing.mp3", source), "");
  EXPECT_EQ(Tools::find_stored_music("", source), "");
}

}  // namespace
