#pragma once
// The importable that carries one GLSL program as a single text: the vertex
// shader, a line starting with "//SPLIT", then the fragment shader. The
// document stores the text LZO-compressed; the program (a CShader) is built
// from it when the OpenGL device is initialised or first asked for, and
// handed to the image and shader post-process effects through get_program.
//
// Loading touches no GL. Building needs the OpenGL device's context current
// (rendering thread). Compile and link failures do not stop anything: the
// program is still handed out, and build_failure_report() goes to standard
// error (Foundation::problem_output) when it is built. Damaged compressed
// text ends the load with IO_READ_ERROR.
//
// Ownership: the importer owns its program (a snapshot never releases it);
// the device and demo interface are not owned.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "glsl/program_importable.h"

namespace DemoEngine {
class CShader;
}
namespace TivaSystem {
class GraphicsDeviceI;
}

namespace ShaderPlugin {

class ShaderImportC : public DemoEngine::ProgramImportableI {
public:
  ShaderImportC() = default;
  explicit ShaderImportC(Edit::EditableI* snapshot_source) : DemoEngine::ProgramImportableI(snapshot_source) {}
  ~ShaderImportC() override;

  // Edit::DataBlockI / EditableI
  Edit::DataBlockI* create() override { return new ShaderImportC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ShaderImportC(source); }
  void copy(Edit::EditableI*) override {}
  void restore(Edit::EditableI*) override {}
  // Chunks 0x1000 (file name, cut to 255 bytes) and 0x2000 (source length,
  // compressed length, LZO1X-1 bytes).
  int save(FileIO::SaveC* save) override;
  // Replaces the source and drops the program, so the next get_program
  // builds from the new text.
  int load(FileIO::LoadC* load) override;

  // Import::ImportableI
  const char* get_file_name() override { return file_name_.c_str(); }
  void set_file_name(const char* name) override { file_name_ = name ? name : ""; }
  // Needs an OpenGL device in the demo interface's device context (false
  // without one). The file name becomes the absolute path; every line of
  // the file is appended to the source with "\r\n" (the file's own line
  // ends, LF or CRLF, are dropped). A file that cannot be opened adds
  // nothing and still answers true.
  bool import_file(const char* path, TivaSystem::DemoInterfaceC* demo) override;
  // The source text ("shader"); false when importing it again would not
  // give the same text (a line not ended by "\r\n").
  bool export_file(std::vector<std::uint8_t>& bytes, std::string& extension) override;
  // With an OpenGL device: reason 1 (or 2 while the device's state word is
  // 2) drops the program, then a missing program is built from the source.
  void initialise(int reason, TivaSystem::DemoInterfaceC* demo) override;
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_SHADER; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_SHADER_IMPORT; }
  const char* get_class_name() override { return "Shader"; }
  std::string get_info_text() override { return "Umm.. not yet!"; }
  PluginClass::ClassIdC get_default_effect() override { return PluginClass::CLASS_IMAGE_EFFECT; }

  // The program built from the source, building it now if needed (null
  // when the source is empty).
  DemoEngine::CShader* get_program() override;
  // When the last build of the program failed: a text naming the file and
  // giving each stage's messages with the file's own line numbers (the
  // fragment stage's counted from the file's start, not from its "//SPLIT"
  // line). Empty when there is no program or it built.
  std::string build_failure_report() const;

  const std::string& get_source() const { return source_; }
  // Replaces the text (lines should end with "\r\n") and drops the program.
  void set_source(std::string_view source);

  // Vertex text = everything before the first "//SPLIT"; fragment text =
  // everything from it on, marker line included. Without a marker the whole
  // text is the vertex source and the fragment source is empty.
  static std::pair<std::string_view, std::string_view> split_source(std::string_view source);
  // What to say about a shader file `name` without its "//SPLIT" line when
  // it does not build: the whole file went to the vertex stage.
  static std::string no_split_text(const std::string& name);

private:
  void release_program();
  // Finds the OpenGL device through the demo interface; null without one.
  TivaSystem::GraphicsDeviceI* find_device();

  std::string file_name_;
  std::string source_;
  DemoEngine::CShader* program_ = nullptr;
  TivaSystem::GraphicsDeviceI* device_ = nullptr;
};

}  // namespace ShaderPlugin
