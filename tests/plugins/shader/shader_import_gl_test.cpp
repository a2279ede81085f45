// The shader importer builds its program for the document's OpenGL device.
#include "plugins/shader/shader_import.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fileio/load.h"
#include "fileio/save.h"
#include "glsl/shader.h"
#include "support/offscreen_gl_fixture.h"

namespace {

using ShaderPlugin::ShaderImportC;

// Written as authoring tools store them: CRLF lines, a byte-order mark, and
// the marker line at the head of the fragment part.
std::string program_text(const char* colour) {
  // The byte-order mark and CRLF endings come first, and the fragment part starts at "//SPLIT".
  // The given colour is multiplied by the uniform level, so drawing with level 1 shows the colour
  // unchanged.
  return std::string(
             "\xEF\xBB\xBF#version 130\r\nin vec4 Vertex;\r\n"
             "void main() { gl_Position = gl_ModelViewProjectionMatrix * Vertex; }\r\n"
             "//SPLIT\r\n#version 130\r\nuniform float level;\r\nout vec4 MyFragColor;\r\n"
             "void main() { MyFragColor = ") +
         colour + " * level; }\r\n";
}

// Builds shader programs on the offscreen GL device; release_objects destroys the importer.
class ShaderImportGlTest : public OffscreenGlTest {
protected:
  void release_objects() override { importer_.reset(); }

  // Puts the text into the importer through a save and load, since the importer takes new source
  // from its stored form.
  void reload(const std::string& text) {
    ShaderImportC source;
    source.set_source(text);
    FileIO::SaveC save;
    save.begin_chunk(0x1000, 1);
    source.save(&save);
    save.end_chunk();
    const auto bytes = save.take();
    FileIO::LoadMemC load(nullptr);
    ASSERT_EQ(load.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), "", 0), FileIO::IO_OK);
    ASSERT_EQ(load.open_chunk(), FileIO::IO_OK);
    ASSERT_EQ(importer_->load(&load), FileIO::IO_OK);
  }

  // Records a failure and returns a default Pixel when there is no program; otherwise it draws a
  // full-surface quad with level 1 and reads one pixel.
  Pixel draw() {
    DemoEngine::CShader* program = importer_->get_program();
    EXPECT_NE(program, nullptr);
    if (!program) return {};
    clear(0, 0, 0, 0);
    program->bind();
    program->set_float("level", 1.0f);
    quad(0, 0, SURFACE_W, SURFACE_H);
    program->unbind();
    return pixel(4, 4);
  }

  std::unique_ptr<ShaderImportC> importer_ = std::make_unique<ShaderImportC>();
};

// Initialisation builds the program on the fixture's device, and repeated get_program calls return
// the same object. After a reload, the next get_program builds from the new text.
TEST_F(ShaderImportGlTest, InitialisationBuildsTheProgramAndLoadingReplacesIt) {
  reload(program_text("vec4(1.0, 0.0, 0.0, 1.0)"));
  importer_->initialise(1, demo());
  DemoEngine::CShader* program = importer_->get_program();
  ASSERT_NE(program, nullptr);
  EXPECT_TRUE(program->get_build_succeeded()) << program->get_build_log();
  EXPECT_EQ(program->get_device(), device_);
  EXPECT_EQ(importer_->get_program(), program) << "the same program every time";
  EXPECT_EQ(draw(), (Pixel{255, 0, 0, 255}));

  reload(program_text("vec4(0.0, 1.0, 0.0, 1.0)"));
  EXPECT_EQ(draw(), (Pixel{0, 255, 0, 255})) << "the next get_program builds from the new text";
}

// A program whose vertex part does not compile is still returned. Its build log names the failed
// vertex shader, and setting a uniform on it returns false.
TEST_F(ShaderImportGlTest, AProgramThatFailsToCompileIsStillHandedOut) {
  reload("#version 130\r\nvoid main() { nonsense }\r\n//SPLIT\r\n#version 130\r\nvoid main() {}\r\n");
  importer_->initialise(1, demo());
  DemoEngine::CShader* program = importer_->get_program();
  ASSERT_NE(program, nullptr);
  EXPECT_FALSE(program->get_build_succeeded());
  EXPECT_NE(program->get_build_log().find("vertex shader (failed)"), std::string::npos) << program->get_build_log();
  program->bind();
  EXPECT_FALSE(program->set_float("level", 1.0f));
  program->unbind();
}

}  // namespace
