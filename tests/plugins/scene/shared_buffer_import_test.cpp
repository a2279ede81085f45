// The shared buffer importable over a recording graphics device: when it
// makes, re-initialises and releases its buffer, and its storage.
#include "plugins/scene/shared_buffer_import.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/graphics_buffer.h"
#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/time_context.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "plugins/scene/shared_buffer_import_desc.h"

namespace {

using ScenePlugin::SharedBufferImportC;
using Bytes = std::vector<std::uint8_t>;

// Counters shared by every recording buffer and the device that makes them. created counts
// constructions and alive counts live buffers. inits records each init size in order and binds
// counts texture binds. fail_init makes init report failure.
struct RecordS {
  int created = 0;
  int alive = 0;
  std::vector<std::pair<int, int>> inits;  // sizes, in order
  int binds = 0;
  bool fail_init = false;
};

// A graphics buffer that only records what is done to it in the shared RecordS.
class RecordingBufferC : public TivaSystem::GraphicsBufferI {
public:
  explicit RecordingBufferC(RecordS& record) : record_(record) {
    ++record_.created;
    ++record_.alive;
  }
  ~RecordingBufferC() override { --record_.alive; }
  Edit::DataBlockI* create() override { return nullptr; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_GRAPHICSBUFFER; }
  PluginClass::ClassIdC get_class_id() override { return {0x7E570000, 0x201}; }
  const char* get_class_name() override { return "Recording Buffer"; }
  std::uint32_t save(FileIO::SaveC*) override { return 0; }
  std::uint32_t load(FileIO::LoadC*) override { return 0; }
  void set_device(TivaSystem::GraphicsDeviceI*) override {}
  // The size is recorded and the texture rectangle set even when init then reports failure.
  bool init(std::int32_t, std::int32_t width, std::int32_t height) override {
    record_.inits.emplace_back(width, height);
    // This {0.5, 0.25} maximum is what the shared buffer's get_tex_rect passes on in the first
    // test.
    rect_ = {{0, 0}, {0.5f, 0.25f}};
    return !record_.fail_init;
  }
  std::int32_t get_init_flags() override { return 2; }
  void begin_draw() override {}
  void end_draw() override {}
  void flush() override {}
  const TivaTypes::BBox2C& get_tex_rect() override { return rect_; }
  void bind_texture(TivaSystem::GraphicsDeviceI*, int, std::uint32_t) override { ++record_.binds; }
  void bind_target() override {}

private:
  RecordS& record_;
  TivaTypes::BBox2C rect_;
};

// A device whose one working member is create_graphics_buffer, which makes recording buffers over
// the same RecordS.
class RecordingDeviceC : public TivaSystem::GraphicsDeviceI {
public:
  explicit RecordingDeviceC(RecordS& record) : record_(record) {}
  Edit::DataBlockI* create() override { return nullptr; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_GRAPHICSDEVICE; }
  PluginClass::ClassIdC get_class_id() override { return {0x7E570000, 0x202}; }
  const char* get_class_name() override { return "Recording Device"; }
  bool is_driver() override { return true; }
  std::uint32_t save(FileIO::SaveC*) override { return 0; }
  std::uint32_t load(FileIO::LoadC*) override { return 0; }
  bool init(TivaSystem::InstanceHandle, TivaSystem::WindowHandle, std::int32_t, std::int32_t, std::int32_t,
            std::int32_t, std::int32_t, TivaSystem::DeviceFeedbackC*) override {
    return true;
  }
  bool close() override { return true; }
  void flush() override {}
  void activate() override {}
  TivaSystem::WindowHandle get_window() override { return nullptr; }
  bool configure() override { return false; }
  bool set_fullscreen(std::int32_t, std::int32_t, std::int32_t) override { return false; }
  bool set_windowed() override { return false; }
  void clear_device(std::uint32_t, float, float, float, float, float, std::int32_t) override {}
  bool begin_draw() override { return true; }
  void end_draw() override {}
  void push_state() override {}
  void pop_state() override {}
  void set_size(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  TivaSystem::GraphicsBufferI* create_graphics_buffer() override { return new RecordingBufferC(record_); }
  void notify_layout_size(std::int32_t, std::int32_t) override {}
  TivaSystem::GraphicsBufferI* get_main_buffer(std::int32_t) override { return nullptr; }
  void discard_graphics_buffer(TivaSystem::GraphicsBufferI*) override {}
  TivaSystem::GraphicsBufferI* set_render_target(TivaSystem::GraphicsBufferI*) override { return nullptr; }
  TivaSystem::GraphicsBufferI* get_render_target() override { return nullptr; }
  TivaSystem::DcHandle get_dc() override { return nullptr; }
  TivaSystem::ContextHandle get_main_context() override { return nullptr; }

private:
  RecordS& record_;
};

class SharedBufferImportTest : public ::testing::Test {
protected:
  // demo_ is declared after time_ and devices_, so both exist when their addresses are taken here.
  SharedBufferImportTest() : demo_(nullptr, nullptr, &devices_, &time_) {
    devices_.add_device(new RecordingDeviceC(record_));
  }

  RecordS record_;
  TivaSystem::TimeContextC time_{120, 4, 2};
  TivaSystem::DeviceContextC devices_;
  TivaSystem::DemoInterfaceC demo_;
};

// set_buffer_size builds or re-initialises the buffer once a demo interface is known and the size
// changes. Later initialisation and rebuild requests re-initialise the same buffer.
TEST_F(SharedBufferImportTest, BuildsItsBufferAtInitialisationAndResizesOnlyOnChange) {
  SharedBufferImportC shared;
  ASSERT_TRUE(shared.create_empty(&demo_));
  EXPECT_STREQ(shared.get_file_name(), "Shared Buffer");
  EXPECT_EQ(shared.get_info_text(), "") << "nothing before the first rebuild";
  // create_empty has already passed the demo interface, so this call builds the buffer.
  shared.set_buffer_size(64, 32);
  ASSERT_NE(shared.get_render_buffer(), nullptr) << "a new size rebuilds once a demo interface is known";
  EXPECT_EQ(record_.inits, (std::vector<std::pair<int, int>>{{64, 32}}));
  EXPECT_EQ(shared.get_info_text(), "64 x 32");
  EXPECT_EQ(shared.get_tex_rect().max.x, 0.5f) << "texture bounds come from the buffer";
  EXPECT_EQ(shared.get_width(), 64.0f);
  EXPECT_EQ(shared.get_data(), nullptr);

  // Unchanged size: the record still holds one init.
  shared.set_buffer_size(64, 32);
  EXPECT_EQ(record_.inits.size(), 1u) << "the same size rebuilds nothing";
  TivaSystem::GraphicsBufferI* buffer = shared.get_render_buffer();
  // A new size re-initialises the existing buffer, so created stays 1.
  shared.set_buffer_size(80, 32);
  EXPECT_EQ(shared.get_render_buffer(), buffer) << "the buffer is re-initialised, not replaced";
  EXPECT_EQ(record_.inits.back(), (std::pair<int, int>{80, 32}));
  EXPECT_EQ(record_.created, 1);

  // Initialisation re-initialises the existing buffer at its current size, which makes the third
  // init.
  shared.initialise(1, &demo_);
  EXPECT_EQ(record_.inits.size(), 3u);
  shared.eval_state(0);
  EXPECT_EQ(record_.inits.size(), 3u) << "no rebuild requested";
  // A request is served by the next eval_state and then cleared, so two evaluations give one init.
  shared.request_rebuild();
  shared.eval_state(0);
  shared.eval_state(0);
  EXPECT_EQ(record_.inits.size(), 4u) << "one rebuild per request";

  // Binding is forwarded to the buffer; a null device is accepted here.
  shared.bind_texture(nullptr, 0, Import::IMAGE_LINEAR);
  EXPECT_EQ(record_.binds, 1);
}

// When init fails, the buffer is deleted (alive is 0). The info text stays as it was after the
// last successful build, and binding then does nothing.
TEST_F(SharedBufferImportTest, AFailedInitReleasesTheBufferAndKeepsTheLastText) {
  SharedBufferImportC shared;
  shared.initialise(1, &demo_);
  shared.set_buffer_size(8, 8);
  EXPECT_EQ(shared.get_info_text(), "8 x 8");
  record_.fail_init = true;
  shared.set_buffer_size(16, 16);
  EXPECT_EQ(shared.get_render_buffer(), nullptr);
  EXPECT_EQ(record_.alive, 0);
  EXPECT_EQ(shared.get_info_text(), "8 x 8");
  shared.bind_texture(nullptr, 0, 0);
  EXPECT_EQ(record_.binds, 0);
}

// With no demo interface, or with a demo interface whose device context is empty, no buffer is
// made.
TEST_F(SharedBufferImportTest, WithoutADeviceOrDemoInterfaceNothingIsMade) {
  SharedBufferImportC lone;
  lone.set_buffer_size(4, 4);
  lone.initialise(1, nullptr);
  EXPECT_EQ(lone.get_render_buffer(), nullptr);

  TivaSystem::DeviceContextC empty;
  TivaSystem::DemoInterfaceC demo(nullptr, nullptr, &empty, &time_);
  lone.initialise(1, &demo);
  EXPECT_EQ(lone.get_render_buffer(), nullptr);
  EXPECT_EQ(record_.created, 0);
}

// A snapshot holds the original's buffer pointer but neither re-initialises nor deletes it. A copy
// makes its own buffer at the copied size.
TEST_F(SharedBufferImportTest, SnapshotsShareTheBufferAndNeverTouchIt) {
  auto shared = std::make_unique<SharedBufferImportC>();
  shared->initialise(1, &demo_);
  shared->set_buffer_size(10, 10);
  const std::size_t inits = record_.inits.size();
  std::unique_ptr<Edit::EditableI> image(shared->snapshot());
  auto* snapshot = static_cast<SharedBufferImportC*>(image.get());
  EXPECT_EQ(snapshot->get_render_buffer(), shared->get_render_buffer());
  // The snapshot ignores resizing and initialising: the init count does not change.
  snapshot->set_buffer_size(20, 20);
  snapshot->initialise(1, &demo_);
  EXPECT_EQ(record_.inits.size(), inits);
  image.reset();
  EXPECT_EQ(record_.alive, 1) << "the snapshot released nothing";

  // A copy draws into a buffer of its own.
  SharedBufferImportC copy;
  copy.initialise(0, &demo_);
  copy.copy(shared.get());
  EXPECT_NE(copy.get_render_buffer(), nullptr);
  EXPECT_NE(copy.get_render_buffer(), shared->get_render_buffer());
  EXPECT_EQ(copy.get_buffer_width(), 10);
  // Destroying the original deletes its buffer, so only the copy's buffer stays alive.
  shared.reset();
  EXPECT_EQ(record_.alive, 1);
}

TEST_F(SharedBufferImportTest, StoresNameAndSize) {
  SharedBufferImportC shared;
  // A 300 character name is cut to 255 characters by the save and load pair.
  shared.set_file_name(std::string(300, 'n').c_str());
  shared.set_buffer_size(640, 480);
  FileIO::SaveC save;
  save.begin_chunk(0x1000, 1);
  shared.save(&save);
  // A second 0x1000 chunk of version 2 follows the stored data inside the outer chunk. Loading
  // must skip it and still read name and size.
  save.begin_chunk(0x1000, 2);  // another version, skipped
  save.write_value<std::int32_t>(1);
  save.end_chunk();
  save.end_chunk();
  const Bytes bytes = save.take();

  SharedBufferImportC loaded;
  FileIO::LoadMemC load(nullptr);
  ASSERT_EQ(load.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), "", 0), FileIO::IO_OK);
  ASSERT_EQ(load.open_chunk(), FileIO::IO_OK);
  ASSERT_EQ(loaded.load(&load), FileIO::IO_OK);
  EXPECT_EQ(std::string(loaded.get_file_name()), std::string(255, 'n'));
  EXPECT_EQ(loaded.get_buffer_width(), 640);
  EXPECT_EQ(loaded.get_buffer_height(), 480);
  // Loading keeps the size but makes no buffer, since no device is involved.
  EXPECT_EQ(loaded.get_render_buffer(), nullptr) << "loading makes no buffer";

  FileIO::SaveC again;
  loaded.save(&again);
  FileIO::SaveC first;
  shared.save(&first);
  // Saving the loaded object gives the same bytes as saving the original, with the shortened name.
  EXPECT_EQ(again.data(), first.data());
}

// Two shared buffers never compare equal, and the duration is -1.
TEST(SharedBufferImport, Identity) {
  auto* desc = ScenePlugin::SharedBufferImportDescC::instance();
  EXPECT_STREQ(desc->get_name(), "Shared Buffer");
  EXPECT_EQ(desc->get_class_type(), PluginClass::CLASS_TYPE_GENERATED_IMAGE);
  EXPECT_EQ(desc->get_required_device_count(), 0);
  SharedBufferImportC a, b;
  EXPECT_TRUE(a.is_generated());
  EXPECT_FALSE(a.equals(&b));
  EXPECT_EQ(a.get_class_id(), PluginClass::CLASS_SHARED_BUFFER_IMPORT);
  EXPECT_EQ(a.get_super_class_id(), PluginClass::SUPERCLASS_IMAGE);
  EXPECT_EQ(a.get_duration(), -1);
}

}  // namespace
