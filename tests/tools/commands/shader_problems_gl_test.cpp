// A shader file that does not compile, end to end: a document holding it
// (as documents from elsewhere may), renders it (the player's own start-up path)
// and checks it. The compiler's messages reach standard error without any
// debug switch, name the file, and count lines as the file is written, also
// in the fragment half that is compiled from its "//SPLIT" line on.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "document/document.h"
#include "fileio/save.h"
#include "plugins/builtin_classes.h"
#include "plugins/shader/shader_import.h"

namespace {

namespace fs = std::filesystem;

struct RunS {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A vertex half that builds and a fragment half with an undeclared name on
// line 6 of the file (line 4 of the fragment source).
constexpr const char* BROKEN_FRAGMENT =
    "#version 110\n"
    "void main() { gl_Position = vec4(0.0); }\n"
    "//SPLIT\n"
    "#version 110\n"
    "void main() {\n"
    "  gl_FragColor = vec4(undeclared_thing);\n"
    "}\n";
// The same with the fault on line 2, in the vertex half.
constexpr const char* BROKEN_VERTEX =
    "#version 110\n"
    "void main() { gl_Position = vec4(missing_vertex_thing); }\n"
    "//SPLIT\n"
    "#version 110\n"
    "void main() { gl_FragColor = vec4(1.0); }\n";
constexpr const char* GOOD =
    "#version 110\n"
    "void main() { gl_Position = vec4(0.0); }\n"
    "//SPLIT\n"
    "#version 110\n"
    "void main() { gl_FragColor = vec4(1.0); }\n";

class ShaderProblems : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_shader_problems_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    unsetenv("KELVANTO_DEBUG");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  RunS run(const std::string& args) {
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
    const std::string command = "cd '" + dir_.string() + "' && " + std::string(KELVANTO_TOOL) + " " + args + " > '" +
                                out.string() + "' 2> '" + err.string() + "'";
    const int raw = std::system(command.c_str());
    RunS r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  // A document of the given shader files (in that order) and nothing else,
  // written through the library: `build` refuses programs that do not
  // compile, but documents from elsewhere may hold them.
  std::string build(const std::vector<std::pair<std::string, std::string>>& shaders) {
    PluginClass::FactoryC factory;
    Plugins::register_builtin_classes(factory);
    Document::DocumentC document(&factory);
    document.get_device_context()->add_device(
        static_cast<TivaSystem::DeviceInterfaceI*>(factory.create(PluginClass::CLASS_OPENGL_DEVICE)));
    document.get_scene()->set_layout_size(64, 36);
    for (const auto& [name, text] : shaders) {
      auto* shader = new ShaderPlugin::ShaderImportC;
      shader->set_file_name(name.c_str());
      std::string crlf;
      for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      shader->set_source(crlf);
      document.get_file_list()->add_file(shader, nullptr);
    }
    FileIO::SaveC save;
    EXPECT_EQ(document.save_document(&save), 0);
    EXPECT_TRUE(save.save_to_file((dir_ / "demo.kvd").string()));
    return "demo.kvd";
  }

  fs::path dir_;
};

TEST_F(ShaderProblems, RenderReportsTheLogWithTheFilesLineNumbers) {
  const std::string doc = build({{"broken.shader", BROKEN_FRAGMENT}, {"vertex.shader", BROKEN_VERTEX}});
  const RunS r = run("render " + doc + " --time 0 --out frame.png");
  // The demo goes on as it always has: the frame is written.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "frame.png"));
  EXPECT_NE(r.err.find("Shader \"broken.shader\" does not build"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("fragment shader (failed):"), std::string::npos) << r.err;
  // Line 6 of the file, whatever the driver's message looks like around it.
  EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(broken\.shader[:(]6\b)"))) << r.err;
  EXPECT_EQ(r.err.find("undeclared_thing"), r.err.rfind("undeclared_thing")) << "reported once\n" << r.err;
  EXPECT_NE(r.err.find("Shader \"vertex.shader\" does not build"), std::string::npos) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(vertex\.shader[:(]2\b)"))) << r.err;
}

TEST_F(ShaderProblems, CheckBuildsEveryProgramAndStopsAtTheFirstFailure) {
  const RunS good = run("check " + build({{"a.shader", GOOD}, {"b.shader", GOOD}}));
  EXPECT_EQ(good.status, 0) << good.out << good.err;
  EXPECT_NE(good.out.find("a.shader): builds"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("Every program of the document builds (2)"), std::string::npos) << good.out;

  const RunS bad = run("check " + build({{"a.shader", GOOD}, {"broken.shader", BROKEN_FRAGMENT}, {"c.shader", GOOD}}));
  EXPECT_EQ(bad.status, 1) << bad.out << bad.err;
  EXPECT_NE(bad.out.find("(broken.shader): does not build"), std::string::npos) << bad.out;
  EXPECT_EQ(bad.out.find("c.shader"), std::string::npos) << "stops at the first failure\n" << bad.out;
  EXPECT_TRUE(std::regex_search(bad.err, std::regex(R"(broken\.shader[:(]6\b)"))) << bad.err;

  const RunS missing = run("check no-such.kvd");
  EXPECT_EQ(missing.status, 1);
}

}  // namespace
