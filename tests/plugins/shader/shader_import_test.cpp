// The shader source importer without a GL context: splitting, storage,
// damaged data and importing from disk.
#include "plugins/shader/shader_import.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/time_context.h"
#include "fileio/load.h"
#include "fileio/lzo_codec.h"
#include "fileio/save.h"
#include "opengl/opengl_device.h"
#include "plugins/shader/shader_import_desc.h"
#include "support/wrapped_chunks.h"

namespace {

using TestSupport::load_wrapped;
using TestSupport::save_wrapped;
using TestSupport::wrap;

using Bytes = std::vector<std::uint8_t>;
using ShaderPlugin::ShaderImportC;

// The stored form must keep this text exactly, byte-order mark and CRLF endings included.
const std::string SOURCE =
    "\xEF\xBB\xBF#version 100\r\nattribute vec4 Vertex;\r\nvoid main() { gl_Position = Vertex; }\r\n"
    "//SPLIT\r\n#version 100\r\nvoid main() { gl_FragColor = vec4(1.0); }\r\n";

// A 0x2000 chunk with the given stated length and compressed bytes.
Bytes source_chunk(std::uint32_t stated, const Bytes& compressed, std::uint32_t compressed_length) {
  FileIO::SaveC save;
  save.begin_chunk(0x2000, 1);
  save.write_value(stated);
  save.write_value(compressed_length);
  save.write(compressed.data(), static_cast<std::uint32_t>(compressed.size()));
  save.end_chunk();
  return save.take();
}

// Compresses the text's bytes and dereferences the codec's result, which assumes compression
// succeeded.
Bytes lzo(const std::string& text) {
  return *FileIO::LzoCodecC::compress(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The source is cut at the first "//SPLIT" anywhere in it, even inside a comment on a vertex line.
// The marker starts the fragment part. With no full marker, everything is the vertex part and the
// fragment part is empty.
TEST(ShaderImport, SplitsAtTheFirstMarker) {
  const struct {
    const char* source;
    const char* vertex;
    const char* fragment;
  } cases[] = {
      {"v\r\n//SPLIT\r\nf\r\n", "v\r\n", "//SPLIT\r\nf\r\n"},
      {"v // see //SPLIT below\r\nw\r\n//SPLIT\r\nf", "v // see ", "//SPLIT below\r\nw\r\n//SPLIT\r\nf"},
      {"//SPLIT\r\nf", "", "//SPLIT\r\nf"},
      {"no marker at all", "no marker at all", ""},
      {"//SPLI", "//SPLI", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const auto [vertex, fragment] = ShaderImportC::split_source(c.source);
    EXPECT_EQ(vertex, c.vertex) << c.source;
    EXPECT_EQ(fragment, c.fragment) << c.source;
  }
}

// Name and source survive a save and load, and loading into an object that already has a source
// replaces it.
TEST(ShaderImport, SavesAndLoadsTheSourceByteForByte) {
  ShaderImportC source;
  source.set_file_name("C:\\demo\\blur.shader");
  source.set_source(SOURCE);
  const Bytes saved = save_wrapped(source);

  ShaderImportC loaded;
  ASSERT_EQ(load_wrapped(loaded, saved), FileIO::IO_OK);
  EXPECT_EQ(loaded.get_source(), SOURCE) << "the byte-order mark is kept";
  EXPECT_STREQ(loaded.get_file_name(), "C:\\demo\\blur.shader");
  EXPECT_EQ(save_wrapped(loaded), saved);

  // Loading again replaces the text.
  ShaderImportC other;
  other.set_source("//SPLIT\r\n");
  ASSERT_EQ(load_wrapped(loaded, save_wrapped(other)), FileIO::IO_OK);
  EXPECT_EQ(loaded.get_source(), "//SPLIT\r\n");

  // An empty source is stored and read back as empty.
  ShaderImportC empty;
  ASSERT_EQ(load_wrapped(loaded, save_wrapped(empty)), FileIO::IO_OK);
  EXPECT_EQ(loaded.get_source(), "");
  EXPECT_EQ(loaded.get_program(), nullptr) << "an empty source builds nothing";
}

// Each damaged chunk is wrapped and loaded into a fresh importer and must give the listed result.
TEST(ShaderImport, DamagedSourcesFailWithReadErrorsAndShortStreamsAreKept) {
  const std::string text = "void main() {}\r\n";
  const Bytes good = lzo(text);
  const Bytes garbage = {0x12, 0x34, 0x56, 0x78, 0x9A};
  const struct {
    const char* name;
    Bytes content;
    int result;
    const char* source;  // null: not checked
  } cases[] = {
      {"stream that does not decode", source_chunk(16, garbage, 5), FileIO::IO_READ_ERROR, nullptr},
      {"compressed length beyond the chunk", source_chunk(16, good, 100000), FileIO::IO_READ_ERROR, nullptr},
      {"stated length no stream of this size gives",
       source_chunk(0xFFFFFFF0u, good, static_cast<std::uint32_t>(good.size())), FileIO::IO_READ_ERROR, nullptr},
      {"stream longer than stated", source_chunk(4, good, static_cast<std::uint32_t>(good.size())),
       FileIO::IO_READ_ERROR, nullptr},
      {"stream shorter than stated is the text it gives",
       source_chunk(static_cast<std::uint32_t>(text.size() + 50), good, static_cast<std::uint32_t>(good.size())),
       FileIO::IO_OK, "void main() {}\r\n"},
      {"text ends at a zero byte",
       source_chunk(5, lzo(std::string("ab\0cd", 5)), static_cast<std::uint32_t>(lzo(std::string("ab\0cd", 5)).size())),
       FileIO::IO_OK, "ab"},
      {"unknown version skipped",
       [] {
         // A 0x2000 chunk of version 7 is skipped whatever it contains, so the source stays empty
         // and loading succeeds.
         FileIO::SaveC s;
         s.begin_chunk(0x2000, 7);
         s.write_value<std::uint32_t>(0xFFFFFFFF);
         s.end_chunk();
         return s.take();
       }(),
       FileIO::IO_OK, ""},
  };
  for (const auto& c : cases) {
    ShaderImportC importer;
    EXPECT_EQ(load_wrapped(importer, wrap(c.content)), c.result) << c.name;
    if (c.source) {
      EXPECT_EQ(importer.get_source(), c.source) << c.name;
    }
  }

  // Every cut of a valid stored form loads or fails cleanly.
  ShaderImportC source;
  source.set_source(SOURCE);
  const Bytes saved = save_wrapped(source);
  // The first 12 bytes of the saved form are dropped, and each shorter prefix of the rest is
  // wrapped again.
  const Bytes content(saved.begin() + 12, saved.end());
  for (std::size_t n = 0; n < content.size(); ++n) {
    ShaderImportC importer;
    const int result =
        load_wrapped(importer, wrap(Bytes(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(n))));
    // Each cut must end with OK, a read error or end of file.
    EXPECT_TRUE(result == FileIO::IO_OK || result == FileIO::IO_READ_ERROR || result == FileIO::IO_EOF)
        << "cut at " << n << ": " << result;
  }
}

class ShaderImportFiles : public ::testing::Test {
protected:
  ShaderImportFiles() : demo_(nullptr, nullptr, &devices_, &time_) {
    // mkdtemp replaces the trailing XXXXXX in the buffer and creates the directory, which the
    // destructor removes with its contents.
    char pattern[] = "/tmp/kelvanto_shader_import_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~ShaderImportFiles() override { std::filesystem::remove_all(dir_); }

  // Written in binary mode, so the line endings reach the file exactly as given.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  }

  TivaSystem::TimeContextC time_{120, 4, 2};
  TivaSystem::DeviceContextC devices_;
  TivaSystem::DemoInterfaceC demo_;
  std::string dir_;
};

// Importing needs an OpenGL device in the demo interface's device context. Each imported line is
// appended with CRLF, whether it ended in LF, CRLF or nothing, and the byte-order mark is kept.
TEST_F(ShaderImportFiles, ImportingNeedsTheOpenGLDeviceAndEndsEveryLineWithCRLF) {
  ShaderImportC importer;
  EXPECT_FALSE(importer.import_file(write("a.shader", "x\n").c_str(), &demo_)) << "no OpenGL device";
  EXPECT_EQ(importer.get_source(), "");

  devices_.add_device(new TivaSystem::OpenGLDeviceC);  // creating the device touches no GL
  const std::string path = write("a.shader", "\xEF\xBB\xBFv1\nv2\r\n//SPLIT\nf1");
  ASSERT_TRUE(importer.import_file(path.c_str(), &demo_));
  EXPECT_EQ(importer.get_source(), "\xEF\xBB\xBFv1\r\nv2\r\n//SPLIT\r\nf1\r\n");
  EXPECT_EQ(importer.get_file_name(), path);

  // Relative paths are taken from the project folder; more lines append.
  demo_.set_project_folder(dir_.c_str());
  write("b.shader", "more\n");
  ASSERT_TRUE(importer.import_file("b.shader", &demo_));
  EXPECT_EQ(importer.get_source(), "\xEF\xBB\xBFv1\r\nv2\r\n//SPLIT\r\nf1\r\nmore\r\n");
  EXPECT_EQ(importer.get_file_name(), dir_ + "/b.shader");

  // A file that cannot be opened adds nothing and is not an error.
  EXPECT_TRUE(importer.import_file("missing.shader", &demo_));
  EXPECT_EQ(importer.get_source(), "\xEF\xBB\xBFv1\r\nv2\r\n//SPLIT\r\nf1\r\nmore\r\n");
}

// Exporting writes text that imports back to the same source. It refuses sources whose endings
// importing would change: a bare LF, a bare CR, or a last line without CRLF.
TEST_F(ShaderImportFiles, ExportGivesTextThatImportsToTheSameSource) {
  devices_.add_device(new TivaSystem::OpenGLDeviceC);
  ShaderImportC original;
  original.set_source(SOURCE);
  Bytes bytes;
  std::string extension;
  ASSERT_TRUE(original.export_file(bytes, extension));
  EXPECT_EQ(extension, "shader");
  ShaderImportC again;
  ASSERT_TRUE(again.import_file(write("x.shader", std::string(bytes.begin(), bytes.end())).c_str(), &demo_));
  EXPECT_EQ(again.get_source(), SOURCE);

  for (const char* text : {"a\nb\r\n", "a\r\nb", "a\rb\r\n"}) {
    ShaderImportC odd;
    odd.set_source(text);
    EXPECT_FALSE(odd.export_file(bytes, extension)) << "importing would change " << text;
  }
}

// The descriptor lists one extension, so index 1 gives null, and the importer requires the OpenGL
// device class.
TEST(ShaderImport, DescriptorAndIdentity) {
  auto* desc = ShaderPlugin::ShaderImportDescC::instance();
  EXPECT_STREQ(desc->get_name(), "Shader");
  EXPECT_STREQ(desc->get_description(), "Importer for Shader sources");
  EXPECT_STREQ(desc->get_extension(0), "shader");
  EXPECT_EQ(desc->get_extension(1), nullptr);
  EXPECT_EQ(*desc->get_required_device(0), PluginClass::CLASS_OPENGL_DEVICE);
  ShaderImportC importer;
  EXPECT_EQ(importer.get_super_class_id(), PluginClass::SUPERCLASS_SHADER);
  EXPECT_EQ(importer.get_info_text(), "Umm.. not yet!");
  EXPECT_EQ(importer.get_duration(), -1);
  EXPECT_EQ(importer.get_default_effect(), PluginClass::CLASS_IMAGE_EFFECT);
}

}  // namespace
