/*
 * Holds a GLSL shader's text for the document and builds it into a DemoEngine::CShader on the
 * OpenGL device. The text comes from import_file or load and always passes through set_source,
 * which drops any built program; get_program then compiles it lazily, the part before the first
 * "//SPLIT" as the vertex shader and the rest, marker included, as the fragment shader.
 * build_failure_report gathers the stage logs, moving fragment line numbers to their place in the
 * whole text, and get_program sends the report to problem_output. A snapshot never deletes a
 * program, and save stores the text LZO-compressed.
 */
#include "plugins/shader/shader_import.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/graphics_device.h"
#include "fileio/chunk_loop.h"
#include "fileio/file_read.h"
#include "fileio/load.h"
#include "fileio/lzo_codec.h"
#include "fileio/save.h"
#include "foundation/diagnostics.h"
#include "glsl/glsl_log.h"
#include "glsl/shader.h"

namespace ShaderPlugin {

namespace {

// Load reads either chunk only at this version.
constexpr std::uint32_t CHUNK_FILE_NAME = 0x1000;
constexpr std::uint32_t CHUNK_SOURCE = 0x2000;
constexpr std::uint32_t VERSION = 1;
// The fragment part starts at the first occurrence of this text, wherever it stands on its line.
constexpr std::string_view SPLIT_MARKER = "//SPLIT";

// The demo interface joins paths by the reference platform's rules, which
// treat "/home/..." as relative; files are opened by this system's rules.
std::string resolve_path(TivaSystem::DemoInterfaceC* demo, const char* path) {
  std::string given = path ? path : "";
  // Empty and absolute paths, and calls without a demo interface, come back unchanged.
  if (given.empty() || given.front() == '/' || !demo) return given;
  std::string folder = demo->get_project_folder();
  if (folder.empty()) return given;
  // A relative path joins the project folder: "fx/a.shader" under "proj" becomes
  // "proj/fx/a.shader".
  return folder + "/" + given;
}

}  // namespace

ShaderImportC::~ShaderImportC() {
  // A snapshot never deletes the program, even when it holds one.
  if (!is_snapshot()) release_program();
}

void ShaderImportC::release_program() {
  delete program_;
  program_ = nullptr;
}

// The returned views point into source, which must outlive them.
std::pair<std::string_view, std::string_view> ShaderImportC::split_source(std::string_view source) {
  const std::size_t at = source.find(SPLIT_MARKER);
  // Without a marker the whole text is the vertex part, e.g. "A//SPLIT B" gives "A" and "//SPLIT
  // B", while "A B" gives "A B" and nothing.
  if (at == std::string_view::npos) return {source, {}};
  return {source.substr(0, at), source.substr(at)};
}

std::string ShaderImportC::no_split_text(const std::string& name) {
  return name +
         " has no \"//SPLIT\" line, so all of it was compiled as the vertex shader and the program has no "
         "fragment shader: put \"//SPLIT\" on the line where the fragment shader starts.";
}

void ShaderImportC::set_source(std::string_view source) {
  // Dropping the program makes the next get_program compile the new text; a snapshot only forgets
  // its pointer.
  if (!is_snapshot()) release_program();
  program_ = nullptr;
  // The text is handed to GL as a C string; it ends at the first zero.
  source_.assign(source.substr(0, source.find('\0')));
}

// --- storage -------------------------------------------------------------

int ShaderImportC::load(FileIO::LoadC* load) {
  using namespace FileIO;
  const int result = for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    int chunk_result = IO_OK;
    if (version == VERSION && id == CHUNK_FILE_NAME) {
      chunk_result = load->read_string(file_name_);
    } else if (version == VERSION && id == CHUNK_SOURCE) {
      // Both lengths are read before either is checked; the chunk stops here if reading them
      // failed.
      std::uint32_t source_length = 0, compressed_length = 0;
      load->read_value(source_length);
      chunk_result = load->read_value(compressed_length);
      if (chunk_result == IO_OK) {
        // Sizes no stored block could hold or produce are damage; refusing
        // them first keeps a few bad bytes from allocating gigabytes.
        if (compressed_length > load->get_remaining() ||
            source_length > LzoCodecC::max_decompressed_size(compressed_length)) {
          load->add_error_message("- Shader " + file_name_ + ": damaged source data.");
          return IO_READ_ERROR;
        }
        // The stated text size is counted against an allowance the loader keeps; a refusal is
        // reported in the loader's own wording.
        if (!load->take_decode_allowance(source_length)) {
          load->add_error_message("- " + load->decode_refusal("Shader " + file_name_ + ": the source", source_length));
          return IO_READ_ERROR;
        }
        std::vector<std::uint8_t> compressed(compressed_length);
        // An empty block reads nothing.
        if (compressed_length) chunk_result = load->read(compressed.data(), compressed_length);
        if (chunk_result != IO_OK) return chunk_result;
        // The output is sized to the stated length, and produced tells how much of it the decoder
        // filled.
        std::vector<std::uint8_t> text(source_length);
        const auto decoded = LzoCodecC::decompress_into(compressed, text);
        // A clean stream shorter than stated is the text up to where it
        // stops, as older documents were read.
        if (!decoded.stream_ok()) {
          load->add_error_message(std::string("- Shader ") + file_name_ + ": source cannot be decompressed (" +
                                  LzoCodecC::status_text(decoded.status) + ").");
          return IO_READ_ERROR;
        }
        // Only the produced bytes are kept, and set_source then also cuts at the first zero byte.
        set_source(std::string_view(reinterpret_cast<const char*>(text.data()), decoded.produced));
      }
    }
    return chunk_result;
  });
  return result == IO_END ? IO_OK : result;
}

int ShaderImportC::save(FileIO::SaveC* save) {
  using namespace FileIO;
  save->begin_chunk(CHUNK_FILE_NAME, VERSION);
  save->write_name(file_name_);
  // The name chunk is finished and checked before the text is compressed, so a failed name write
  // stops before any source chunk.
  if (int r = save->end_chunk(); r != IO_OK) return r;

  const auto* bytes = reinterpret_cast<const std::uint8_t*>(source_.data());
  auto compressed = LzoCodecC::compress(std::span<const std::uint8_t>(bytes, source_.size()));
  // A compression failure returns with the name chunk already written.
  if (!compressed) return IO_ERROR;
  save->begin_chunk(CHUNK_SOURCE, VERSION);
  // Stored in load's order: text size, compressed size, then the compressed bytes.
  save->write_value(static_cast<std::uint32_t>(source_.size()));
  save->write_value(static_cast<std::uint32_t>(compressed->size()));
  save->write(compressed->data(), static_cast<std::uint32_t>(compressed->size()));
  return save->end_chunk();
}

// --- importing and exporting ---------------------------------------------

bool ShaderImportC::import_file(const char* path, TivaSystem::DemoInterfaceC* demo) {
  // The demo interface is replaced only when one is given; without a graphics device nothing is
  // imported and false is returned.
  if (demo) set_demo_interface(demo);
  if (!find_device()) return false;
  const std::string resolved = resolve_path(get_demo_interface(), path);
  // The resolved path is kept even when reading the file then fails.
  file_name_ = resolved;
  std::vector<std::uint8_t> bytes;
  // A file that cannot be read imports as no text, as it always has.
  if (!FileIO::read_whole_file(resolved, bytes)) return true;
  const std::string text(bytes.begin(), bytes.end());

  // Lines are appended to the current text, each ending in "\r\n": "a\nb\r\nc" adds
  // "a\r\nb\r\nc\r\n".
  std::string appended;
  std::size_t start = 0;
  // An empty file adds nothing, and a final "\n" adds no empty line, since start then equals the
  // size.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    std::size_t line_end = end;
    // Only a "\r" just before the line's end is dropped; one inside a line stays.
    if (line_end > start && text[line_end - 1] == '\r') --line_end;
    appended.append(text, start, line_end - start);
    appended += "\r\n";
    start = next;
  }
  set_source(source_ + appended);
  return true;
}

bool ShaderImportC::export_file(std::vector<std::uint8_t>& bytes, std::string& extension) {
  // Re-importing turns every line end into "\r\n"; only a text already in
  // that form comes back unchanged.
  for (std::size_t i = 0; i < source_.size(); ++i) {
    const char c = source_[i];
    // "a\r\nb\r\n" passes, while "a\nb" fails at its bare "\n".
    if (c == '\r' && (i + 1 >= source_.size() || source_[i + 1] != '\n')) return false;
    if (c == '\n' && (i == 0 || source_[i - 1] != '\r')) return false;
  }
  // A text that is not empty must end in a line end, since import adds one to every line; an empty
  // text exports as no bytes.
  if (!source_.empty() && source_.back() != '\n') return false;
  bytes.assign(source_.begin(), source_.end());
  extension = "shader";
  return true;
}

// --- program -------------------------------------------------------------

TivaSystem::GraphicsDeviceI* ShaderImportC::find_device() {
  // The result is cached in device_, which get_program hands to each new program, so this must run
  // before a build; device_ becomes null when anything is missing.
  TivaSystem::DemoInterfaceC* demo = get_demo_interface();
  TivaSystem::DeviceContextC* devices = demo ? demo->get_device_context() : nullptr;
  TivaSystem::DeviceInterfaceI* device = devices ? devices->find_device(PluginClass::CLASS_OPENGL_DEVICE) : nullptr;
  // The class id names the OpenGL device, which is a graphics device.
  device_ = device && device->get_super_class_id() == PluginClass::SUPERCLASS_GRAPHICSDEVICE
                ? static_cast<TivaSystem::GraphicsDeviceI*>(device)
                : nullptr;
  return device_;
}

void ShaderImportC::initialise(int reason, TivaSystem::DemoInterfaceC* demo) {
  Import::ImportableI::initialise(reason, demo);
  TivaSystem::GraphicsDeviceI* device = find_device();
  if (!device) return;
  // Reason 1 always, and reason 2 when the device's init state is 2, discard the program so it is
  // built again; otherwise an existing program is kept.
  if (reason == 1 || (reason == 2 && device->get_init_state() == 2)) release_program();
  // Builds at once when there is text, so build problems are reported during initialise.
  get_program();
}

DemoEngine::CShader* ShaderImportC::get_program() {
  // A program that failed to build is kept as well, so its report is printed once until the text
  // changes or the program is released.
  if (!program_ && !source_.empty()) {
    const auto [vertex, fragment] = split_source(source_);
    program_ = new DemoEngine::CShader(device_);
    // Each part is copied into a string of its own, since the vertex view is not zero-terminated
    // at the marker.
    program_->build(std::string(vertex).c_str(), std::string(fragment).c_str());
    if (const std::string report = build_failure_report(); !report.empty()) Foundation::problem_output(report);
  }
  return program_;
}

std::string ShaderImportC::build_failure_report() const {
  using StageE = DemoEngine::CShader::StageE;
  if (!program_) return {};
  const StageE stages[] = {StageE::VERTEX, StageE::FRAGMENT, StageE::PROGRAM};
  bool failed = false;
  // failed becomes true when any of the three stages did not succeed.
  for (StageE stage : stages) failed = failed || !program_->get_stage_succeeded(stage);
  if (!failed) return {};
  const std::string name = file_name_.empty() ? "(unnamed shader)" : file_name_;
  // The fragment stage is compiled from the "//SPLIT" line on, so its line
  // 1 is that line of the file.
  const std::size_t split = split_source(source_).first.size();
  const int fragment_first_line = 1 + static_cast<int>(std::count(source_.begin(), source_.begin() + split, '\n'));
  std::string report = "Shader \"" + name + "\" does not build; what draws with it draws without it.\n";
  // split equals the text's size only when there is no marker.
  if (split == source_.size()) report += no_split_text(name) + "\n";
  for (StageE stage : stages) {
    const std::string& log = program_->get_stage_log(stage);
    const bool ok = program_->get_stage_succeeded(stage);
    // A stage that succeeded without a log is left out, while warnings from a successful stage are
    // still listed.
    if (ok && log.empty()) continue;
    switch (stage) {
      case StageE::VERTEX: report += ok ? "vertex shader:\n" : "vertex shader (failed):\n"; break;
      case StageE::FRAGMENT: report += ok ? "fragment shader:\n" : "fragment shader (failed):\n"; break;
      case StageE::PROGRAM: report += ok ? "program:\n" : "program (link failed):\n"; break;
    }
    const int first_line = stage == StageE::FRAGMENT ? fragment_first_line : 1;
    // The link log is added as it is; the stage logs get the file name and their first line
    // through relocate.
    report += stage == StageE::PROGRAM ? log : DemoEngine::GlslLogC::relocate(log, name, first_line);
    report += '\n';
  }
  return report;
}

}  // namespace ShaderPlugin
