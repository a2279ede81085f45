/*
 * Tests loading of whole documents: a byte-exact round trip of a sample document, file-reference
 * patching, which top-level chunks are skipped, the result codes and messages when a device or
 * class is missing, and behaviour on truncated or corrupted bytes. Loaded builds a factory,
 * registers the test classes and loads in its constructor. DocWriter assembles top-level chunks by
 * hand. MessageCapture collects the messages that are shown, so tests can check the text while the
 * load runs unattended.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/document.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "support/message_capture.h"
#include "support/test_classes.h"

using namespace FileIO;
using Bytes = std::vector<std::uint8_t>;

namespace {

using TestSupport::MessageCapture;

struct Loaded {
  PluginClass::FactoryC factory;
  // The factory is declared first, so it is built before the document that keeps its address. The
  // test classes are registered in the constructor body, before the load.
  Document::DocumentC document{&factory};
  int result = -1;
  explicit Loaded(const Bytes& bytes) {
    TestClasses::register_test_classes(factory);
    result = document.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
};

// Hand-made top-level chunks.
class DocWriter {
public:
  DocWriter() { s.begin(DOCUMENT_MAGIC, DOCUMENT_MAGIC_SIZE); }
  // A device chunk (0x5000) carries the class id as two words and then a display name.
  DocWriter& device(PluginClass::ClassIdC id, const char* name) {
    s.begin_chunk(0x5000, 0x00010001);
    s.write_value(id.get_first());
    s.write_value(id.get_second());
    s.write_string(name);
    s.end_chunk();
    return *this;
  }
  DocWriter& test_device() { return device(TestClasses::TEST_DEVICE_ID, "Test Device"); }
  // A file chunk (0x1000) starts with 0 where a folder chunk writes 1. Next come the parent index,
  // the class id and the class name, then a nested version 1 chunk with the file name and three
  // more words.
  DocWriter& file(PluginClass::ClassIdC id, const char* class_name, std::int32_t parent, const char* name) {
    s.begin_chunk(0x1000, 0x00010001);
    s.write_value(std::uint32_t{0});
    s.write_value(parent);
    s.write_value(id.get_first());
    s.write_value(id.get_second());
    s.write_string(class_name);
    s.begin_chunk(0x1000, 1);
    s.write_string(name);
    s.write_value(std::int32_t{1});
    s.write_value(std::int32_t{1});
    s.write_value(std::int32_t{-1});
    s.end_chunk();
    s.end_chunk();
    return *this;
  }
  DocWriter& folder(const char* name, std::int32_t parent = -1) {
    s.begin_chunk(0x1000, 0x00010001);
    s.write_value(std::uint32_t{1});
    s.write_value(parent);
    s.write_string(name);
    s.end_chunk();
    return *this;
  }
  DocWriter& raw(std::uint32_t id, std::uint32_t version, const std::string& text) {
    s.begin_chunk(id, version);
    s.write_string(text);
    s.end_chunk();
    return *this;
  }
  // A scene with one layer holding one effect of the given class.
  DocWriter& scene_with_effect(PluginClass::ClassIdC id, const char* class_name) {
    s.begin_chunk(0x2000, 0x00010001);
    s.begin_chunk(0x2000, 2);
    s.begin_chunk(0x2000, 1);
    s.write_value(id.get_first());
    s.write_value(id.get_second());
    s.write_string(class_name);
    s.end_chunk();
    s.end_chunk();
    s.end_chunk();
    return *this;
  }
  DocWriter& empty_scene() {
    s.begin_chunk(0x2000, 0x00010001);
    s.end_chunk();
    return *this;
  }
  // take() hands over the bytes written so far, so each DocWriter yields one document.
  Bytes bytes() { return s.take(); }

  SaveC s;
};

}  // namespace

TEST(DocumentLoad, RoundTripsByteForByte) {
  const Bytes original = TestClasses::build_sample_document();
  Loaded loaded(original);
  ASSERT_EQ(loaded.result, 0);
  // Saving the loaded document must reproduce every byte of the original.
  EXPECT_EQ(TestClasses::save_document(loaded.document), original);
}

TEST(DocumentLoad, ReadsFilesDevicesAndPatchesReferences) {
  Loaded loaded(TestClasses::build_sample_document());
  ASSERT_EQ(loaded.result, 0);
  Document::DocumentC& doc = loaded.document;
  EXPECT_EQ(doc.get_music_path(), "music\\track.mp3");
  EXPECT_EQ(doc.get_device_context()->get_device_count(), 1);
  ASSERT_EQ(doc.get_file_list()->get_file_count(), 2);
  EXPECT_TRUE(doc.get_file_list()->get_file(0)->is_folder());
  EXPECT_EQ(doc.get_file_list()->get_file(1)->get_parent_index(), 0);
  auto* top = static_cast<TestClasses::TestEffectC*>(doc.get_scene()->get_layer(0)->get_effect(0));
  EXPECT_EQ(top->get_name(), "top");
  // After patching, the effect's image refers to the file handle, index 1, not the folder.
  EXPECT_EQ(top->image()->get_file_handle(0), doc.get_file_list()->get_file(1));
  EXPECT_TRUE(doc.get_load_messages().empty());
}

TEST(DocumentLoad, EdgeCasesOfTheTopLevel) {
  {
    SCOPED_TRACE("a forward parent index is kept as a number");
    // No file 37 exists, but the parent index is stored as read and not checked.
    Loaded l(DocWriter().test_device().file(TestClasses::TEST_IMPORTABLE_ID, "Test Picture", 37, "a").bytes());
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.document.get_file_list()->get_file(0)->get_parent_index(), 37);
  }
  {
    SCOPED_TRACE("a newer music path chunk is skipped, an unknown id too");
    // Version 0x00010002 of the music chunk is newer than the loader reads, so it is skipped and
    // the music path stays empty. The unknown id 0x7000 is skipped without a message.
    Loaded l(DocWriter().test_device().raw(0x4000, 0x00010002, "x.mp3").raw(0x7000, 1, "?").bytes());
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.document.get_music_path(), "");
    EXPECT_TRUE(l.document.get_load_messages().empty());
  }
  {
    SCOPED_TRACE("the authoring tool's chunks are skipped");
    Loaded l(DocWriter().raw(0x3000, 0x00010001, "tool").raw(0x6000, 0x00010001, "").test_device().bytes());
    EXPECT_EQ(l.result, 0);
  }
}

TEST(DocumentLoad, WithoutAGraphicsDeviceFailsWithThree) {
  MessageCapture capture;
  // With no device chunk, the load falls back to a default device. That device is not registered
  // here, so the load fails with IO_ERROR.
  Loaded l(DocWriter().empty_scene().bytes());
  EXPECT_EQ(l.result, IO_ERROR);
  ASSERT_FALSE(capture.shown.empty());
  EXPECT_EQ(capture.shown[0], "Load Error: No default device driver.");
  // The default device class is not registered in this factory.
  ASSERT_EQ(l.document.get_load_messages().size(), 1u);
  EXPECT_EQ(l.document.get_load_messages()[0], "Load Doc: Could not initialise graphics device.");
}

TEST(DocumentLoad, MissingClassesStopTheLoadWithTheirMessages) {
  struct CaseS {
    const char* what;
    Bytes bytes;
    std::string message;
  };
  const PluginClass::ClassIdC foo(1, 2);
  const CaseS cases[] = {
      {"importer", DocWriter().file(foo, "Foo", -1, "a").bytes(),
       "- Load File: Importable Foo (0x00000001, 0x00000002) cannot be created. Propably missing DLL."},
      {"device", DocWriter().device(foo, "Foo").bytes(),
       "- Device driver: Device driver Foo (0x00000001, 0x00000002) cannot be created. Propably missing DLL."},
      {"effect", DocWriter().test_device().scene_with_effect(foo, "Foo").bytes(),
       "Load Layer: Effect Foo (0x00000001, 0x00000002)cannot be created. Propably missing DLL."},
      {"importer class in an effect slot",
       DocWriter().test_device().scene_with_effect(TestClasses::TEST_IMPORTABLE_ID, "Test Picture").bytes(),
       "Load Layer: Effect Test Picture (0x7e570000, 0x00000003)cannot be created. Propably missing DLL."},
      {"effect class as a device", DocWriter().device(TestClasses::TEST_EFFECT_ID, "Test Effect").bytes(),
       "- Device driver: Device driver Test Effect (0x7e570000, 0x00000001) cannot be created. Propably missing "
       "DLL."},
  };
  // Each case must stop with IO_READ_ERROR and record exactly one load message. That message is
  // then shown, wrapped in the fixed failure text.
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.what);
    MessageCapture capture;
    Loaded l(c.bytes);
    EXPECT_EQ(l.result, IO_READ_ERROR);
    ASSERT_EQ(l.document.get_load_messages().size(), 1u);
    EXPECT_EQ(l.document.get_load_messages()[0], c.message);
    ASSERT_EQ(capture.shown.size(), 1u);
    EXPECT_EQ(capture.shown[0], "Load Error: Loading file failed.\n\nFollowing error occured:\n" + c.message + "\n");
  }
}

TEST(DocumentLoad, AFailedPatchIsReportedButDoesNotFailTheLoad) {
  // Re-point the sample's file reference at handle 500.
  PluginClass::FactoryC factory;
  TestClasses::register_test_classes(factory);
  Document::DocumentC doc(&factory);
  const Bytes sample = TestClasses::build_sample_document();
  LoadMemC reader(&factory);
  ASSERT_EQ(
      reader.open_memory(sample.data(), static_cast<std::uint32_t>(sample.size()), DOCUMENT_MAGIC, DOCUMENT_MAGIC_SIZE),
      IO_OK);
  Import::FileHandleC* unset = nullptr;
  // Handle 500 lies far beyond the sample's two files, so the patch cannot resolve. The pointer
  // stays nullptr and an error message is logged, yet the load returns IO_OK.
  reader.add_file_patch(&unset, 500);
  EXPECT_EQ(doc.load_document(&reader), IO_OK);
  EXPECT_EQ(unset, nullptr);
  ASSERT_EQ(reader.get_error_message_count(), 1);
  EXPECT_STREQ(reader.get_error_message(0), "Load Doc: FileHandle patching failed.");
}

TEST(DocumentLoad, OpeningFailuresAreReported) {
  MessageCapture capture;
  PluginClass::FactoryC factory;
  Document::DocumentC doc(&factory);
  // Only two messages are shown over three calls, and the first is the wrong-format one, so the
  // empty input fails without showing anything.
  EXPECT_EQ(doc.load_from_memory(nullptr, 0), IO_ERROR);
  const char junk[] = "not a document at all";
  EXPECT_EQ(doc.load_from_memory(junk, sizeof junk), IO_WRONG_FORMAT);
  EXPECT_EQ(doc.load_from_file("/nonexistent/doc.kvd"), IO_ERROR);
  ASSERT_EQ(capture.shown.size(), 2u);
  EXPECT_EQ(capture.shown[0], "Load Error: File is in wrong format.");
  EXPECT_NE(capture.shown[1].find("Cannot open file for input"), std::string::npos);
}

// Every truncation of a valid document loads without crashing, and only a
// cut at a top-level chunk boundary (plus the one trailing byte the memory
// reader ignores) can still load.
TEST(DocumentLoad, EveryTruncationFailsCleanly) {
  MessageCapture quiet;
  const Bytes full = TestClasses::build_sample_document();
  std::vector<size_t> boundaries;
  // Each top-level chunk header is 12 bytes, with the chunk's full size at offset 8. Stepping by
  // that size lists every boundary, plus one byte past each.
  for (size_t at = DOCUMENT_MAGIC_SIZE; at + 12 <= full.size();) {
    std::uint32_t size = 0;
    std::memcpy(&size, full.data() + at + 8, 4);
    at += size;
    boundaries.push_back(at);
    boundaries.push_back(at + 1);
  }
  // Every prefix shorter than the whole document is loaded. Only those not cut at a boundary are
  // required to fail.
  for (size_t n = 0; n < full.size(); ++n) {
    const Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
    Loaded l(cut);
    const bool at_boundary = std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
    if (!at_boundary) {
      EXPECT_NE(l.result, 0) << "prefix of " << n << " bytes";
    }
  }
}

// Every cut document that fails tells where reading stopped: the byte, the
// chunks it was in and why; the player's message keeps its text, the
// tools' (detailed) one adds that place.
TEST(DocumentLoad, CutDocumentsSayWhereReadingStopped) {
  const Bytes full = TestClasses::build_sample_document();
  int failed = 0;
  // Even lengths turn detailed messages on, so both message styles are tried in turn.
  for (size_t n = DOCUMENT_MAGIC_SIZE + 1; n < full.size(); ++n) {
    const Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
    MessageCapture shown;
    PluginClass::FactoryC factory;
    TestClasses::register_test_classes(factory);
    Document::DocumentC document(&factory);
    document.set_detailed_messages(n % 2 == 0);
    if (document.load_from_memory(cut.data(), static_cast<std::uint32_t>(cut.size())) == 0) continue;
    // Failures that record a load message but no stop description are counted as explained and
    // skipped.
    if (document.get_stop_description().empty() && !document.get_load_messages().empty()) continue;
    ++failed;
    const std::string& stop = document.get_stop_description();
    ASSERT_EQ(stop.rfind("reading stopped at byte ", 0), 0u) << n << ": " << stop;
    EXPECT_NE(stop.find("chunk"), std::string::npos) << stop;
    ASSERT_FALSE(shown.shown.empty());
    const std::string& message = shown.shown.back();
    EXPECT_EQ(message.rfind("Load Error: Loading file failed.", 0), 0u) << message;
    EXPECT_EQ(message.find(stop) != std::string::npos, n % 2 == 0) << message;
  }
  // More than half the prefixes must reach these checks, so the skips above cannot hollow out the
  // test.
  EXPECT_GT(failed, static_cast<int>(full.size()) / 2);
}

// Sizes and counts taken from damaged documents: nothing may allocate
// beyond the data or read outside it.
TEST(DocumentLoad, HostileSizesAndCountsFailCleanly) {
  MessageCapture quiet;
  const Bytes full = TestClasses::build_sample_document();
  // 0, 11 and 12 sit at and below the 12-byte header size. The two large values test that a size
  // or count far beyond the data is refused rather than used.
  const std::uint32_t hostile[] = {0, 11, 12, 0x7FFFFFFF, 0xFFFFFFFF};
  // Overwrite every aligned 32-bit word in turn with each hostile value.
  for (size_t at = DOCUMENT_MAGIC_SIZE; at + 4 <= full.size(); at += 2) {
    // Each value goes into a fresh copy of the document. The load may succeed or fail, but only
    // with one of these four codes.
    for (std::uint32_t v : hostile) {
      Bytes b = full;
      std::memcpy(b.data() + at, &v, 4);
      Loaded l(b);
      EXPECT_TRUE(l.result == IO_OK || l.result == IO_EOF || l.result == IO_ERROR || l.result == IO_READ_ERROR)
          << "word at " << at << " = " << v << " gave " << l.result;
    }
  }
}
