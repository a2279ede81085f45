/*
 * Opens an off-screen OpenGL context once and builds shader programs in it, turning a failed build
 * into an error with the source file's line numbers. open() tries only once: it starts the window
 * session, makes a small off-screen device and activates it, keeping any failure text in failure_
 * for later calls. check_program() refuses until a device exists, then hands over to
 * check_built_program(), which builds with the importer's own reports held back and maps the
 * driver's log onto the file's lines.
 */
#include "tools/render/program_context.h"

#include <algorithm>

#include "composition/import/importable.h"
#include "foundation/plugin_class/class_id.h"
#include "foundation/problem_capture.h"
#include "glsl/program_importable.h"
#include "glsl/shader.h"
#include "opengl/opengl_device.h"
#include "platform/video/video_system.h"
#include "plugins/shader/shader_import.h"
#include "runtime/device_start.h"
#include "tools/description/compile_log.h"

namespace Tools {

OffscreenProgramContextC::OffscreenProgramContextC() = default;

// The device (and its context) goes before the window system.
OffscreenProgramContextC::~OffscreenProgramContextC() { device_.reset(); }

bool OffscreenProgramContextC::open(std::string& error) {
  // Later calls give back the first outcome, so a context that failed to start is never retried.
  if (tried_) {
    error = failure_;
    return failure_.empty();
  }
  tried_ = true;
  std::string reason;
  if (!session_.start(&reason)) {
    failure_ = "the window system does not start: " + reason;
  } else {
    device_ = std::make_unique<TivaSystem::OpenGLDeviceC>();
    Runtime::DeviceStartS start;
    start.mode = TivaSystem::DEVICE_MODE_OFFSCREEN;
    start.width = start.height = 64;
    if (!Runtime::start_device(*device_, start.width, start.height, start, nullptr)) {
      failure_ = "no OpenGL context could be made with the '" + Platform::video_driver_name() + "' driver";
      // A null device_ is what check_program() reads as not open.
      device_.reset();
    } else {
      // Activated once; later builds rely on it staying current on this thread.
      device_->activate();
    }
  }
  error = failure_;
  return failure_.empty();
}

bool OffscreenProgramContextC::check_program(Import::ImportableI& importable, const std::string& file,
                                             std::string& error) {
  if (!device_) {
    // A failed open gives its own reason; an open never tried gives the generic one.
    error = failure_.empty() ? "no graphics context is open" : failure_;
    return false;
  }
  return check_built_program(importable, file, error);
}

bool check_built_program(Import::ImportableI& importable, const std::string& file, std::string& error) {
  const std::string name = file.empty() ? std::string("the stored shader") : file;
  DemoEngine::CShader* program = nullptr;
  {
    // A failed build is reported once, below, as the error that stops the
    // build; the importer's own report says the demo goes on, which is not
    // so here.
    Foundation::ProblemCaptureC quiet;
    program = DemoEngine::ProgramImportableI::program_of(&importable);
  }
  if (!program) return true;  // an empty source: nothing to compile, nothing drawn
  // A program object of 0 is reported as missing GLSL support, before any build log is read.
  if (program->get_program() == 0) {
    error = "the graphics driver offers no GLSL shader objects, so " + name + " cannot be compiled";
    return false;
  }
  if (program->get_build_succeeded()) return true;
  // The fragment part starts on the line of the "//SPLIT" marker.
  int fragment_first_line = 1;
  // Stays true for other importables, so only a shader import can get the missing-marker note.
  bool split = true;
  if (importable.get_class_id() == PluginClass::CLASS_SHADER_IMPORT) {
    const std::string& source = static_cast<ShaderPlugin::ShaderImportC&>(importable).get_source();
    const auto [vertex, fragment] = ShaderPlugin::ShaderImportC::split_source(source);
    split = !fragment.empty();
    // Example: a vertex part holding 12 newlines gives fragment_first_line 13.
    if (split) fragment_first_line += static_cast<int>(std::count(vertex.begin(), vertex.end(), '\n'));
  }
  error = CompileLogC::with_file_lines(file, program->get_build_log(), fragment_first_line);
  // An empty mapped log still gets a message, so a failed build never returns false with nothing
  // said.
  if (error.empty()) error = name + ": the program does not build (the driver gave no log)";
  if (!split) error = ShaderPlugin::ShaderImportC::no_split_text(name) + "\n" + error;
  return false;
}

}  // namespace Tools
