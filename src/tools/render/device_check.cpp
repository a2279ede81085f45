/*
 * Runs two off-screen OpenGL checks, each inside its own video session. run makes a 64x64 device,
 * takes its information text and reports whether each extension group's entry points were loaded.
 * It returns 0 only when every group is present. check_programs starts the document's own OpenGL
 * device, initialises each shader importable once so that its program is built, and checks every
 * stage. It stops at the first program that fails. Both start the session before the device and
 * return 1 when either cannot start.
 */
#include "tools/render/device_check.h"

#include "composition/import/file_handle.h"
#include "composition/import/file_list.h"
#include "composition/import/importable.h"
#include "composition/scene.h"
#include "composition/tiva_system/graphics_device.h"
#include "document/document.h"
#include "glsl/program_importable.h"
#include "glsl/shader.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/opengl_device.h"
#include "platform/video/video_system.h"
#include "runtime/device_start.h"
#include "runtime/video_session.h"

namespace Tools {

namespace {

// One report line: the group's name and whether it can be used.
struct GroupS {
  const char* name;
  bool present;
};

}  // namespace

int DeviceCheckC::run(std::string& report) {
  std::string error;
  Runtime::VideoSessionC session;
  if (!session.start(&error)) {
    report = "cannot start the window system: " + error + "\n";
    return 1;
  }
  // The status stays 1 unless every group turns out present.
  int status = 1;
  {
    TivaSystem::OpenGLDeviceC device;
    Runtime::DeviceStartS start;
    start.mode = TivaSystem::DEVICE_MODE_OFFSCREEN;
    start.width = start.height = 64;
    if (!Runtime::start_device(device, start.width, start.height, start, nullptr)) {
      report = "no OpenGL context could be made with the '" + Platform::video_driver_name() + "' driver\n";
    } else {
      std::string text = TivaSystem::OpenGLDeviceC::build_information_text();
      std::string plain;
      // Drops each '\r' that comes right before '\n', so "A\r\nB" becomes "A\nB". A lone '\r'
      // stays.
      for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
      // Entry points are loaded only after start_device has made a context.
      GLExt::load_gl_extensions();
      using namespace GLExt;
      // The two unconditional groups are "loaded" whatever the driver
      // offers; they are usable only when the entry points came back.
      const GroupS groups[] = {
          {"multitexture", multitexture_available},
          {"shader objects", shader_objects_available},
          {"blend equation", blend_equation_available},
          {"buffer objects",
           buffer_objects_loaded && glGenBuffers && glBindBuffer && glBufferData && glBufferSubData && glDeleteBuffers},
          {"framebuffer objects", framebuffer_objects_loaded && glGenFramebuffers && glBindFramebuffer &&
                                      glFramebufferTexture2D && glGenRenderbuffers && glRenderbufferStorage &&
                                      glFramebufferRenderbuffer && glCheckFramebufferStatus},
      };
      report = "DRIVER:\n" + Platform::video_driver_name() + "\n\n" + plain + "\n\nEXTENSION GROUPS:\n";
      std::string missing;
      for (const GroupS& g : groups) {
        report += std::string(g.name) + ": " + (g.present ? "present" : "MISSING") + "\n";
        // Names of missing groups are joined with ", ", for example "buffer objects, framebuffer
        // objects".
        if (!g.present) missing += missing.empty() ? g.name : std::string(", ") + g.name;
      }
      if (missing.empty()) {
        report += "\nEvery extension group the effects need is present.\n";
        status = 0;
      } else {
        report += "\nMissing extension groups: " + missing + ". Effects that need them will not draw.\n";
      }
    }
  }
  return status;
}

int DeviceCheckC::check_programs(Document::DocumentC& document, std::string& report) {
  std::string error;
  Runtime::VideoSessionC session;
  if (!session.start(&error)) {
    report = "cannot start the window system: " + error + "\n";
    return 1;
  }
  // The device is looked up in the document's device context. A document without an OpenGL device
  // cannot be checked.
  TivaSystem::OpenGLDeviceC* device = Runtime::find_opengl_device(*document.get_device_context());
  if (!device) {
    report = "the document has no OpenGL device to build its programs for\n";
    return 1;
  }
  Composition::SceneC* scene = document.get_scene();
  Runtime::DeviceStartS start;
  start.mode = TivaSystem::DEVICE_MODE_OFFSCREEN;
  start.width = 64;
  start.height = 64;
  if (!Runtime::start_device(*device, scene->get_layout_width(), scene->get_layout_height(), start,
                             document.get_device_feedback())) {
    report = "no OpenGL context could be made with the '" + Platform::video_driver_name() + "' driver\n";
    return 1;
  }
  // The device is activated before any importable is initialised, so the programs are built on
  // this context.
  device->activate();
  using StageE = DemoEngine::CShader::StageE;
  Import::FileListC* files = document.get_file_list();
  int built = 0;
  for (int i = 0; i < files->get_file_count(); ++i) {
    Import::FileHandleC* handle = files->get_file(i);
    Import::ImportableI* importable = handle ? handle->get_importable() : nullptr;
    // Null handles, null importables and every superclass other than the shader one are skipped.
    if (!importable || importable->get_super_class_id() != PluginClass::SUPERCLASS_SHADER) continue;
    // The first initialisation builds the program, as the player's does.
    importable->initialise(1, document.get_demo_interface());
    DemoEngine::CShader* program = DemoEngine::ProgramImportableI::program_of(importable);
    if (!program) continue;  // no source, nothing to build
    const std::string name = "file " + std::to_string(i) + " (" + importable->get_file_name() + ")";
    // All three stages must succeed. At the first failure the report keeps the lines of the
    // programs built so far and gets no verdict.
    for (StageE stage : {StageE::VERTEX, StageE::FRAGMENT, StageE::PROGRAM}) {
      if (!program->get_stage_succeeded(stage)) {
        report += name + ": does not build\n";
        return 1;
      }
    }
    report += name + ": builds\n";
    ++built;
  }
  // `built` counts only programs that had source, so a document without shaders reports 0.
  report += "Every program of the document builds (" + std::to_string(built) + ").\n";
  return 0;
}

}  // namespace Tools
