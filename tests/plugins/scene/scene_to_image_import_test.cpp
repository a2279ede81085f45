// The scene-to-image picture over the recording device: its own buffer and
// a shared target, rendering only when the requested time changes, the
// steps of one rendering, scenes that show themselves through pictures, and
// storage.
#include "plugins/scene/scene_to_image_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "composition/import/file_handle.h"
#include "composition/import/file_list.h"
#include "composition/layer.h"
#include "composition/scene.h"
#include "document/document.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "plugins/scene/scene_import.h"
#include "plugins/scene/shared_buffer_import.h"
#include "runtime/nested_scene_guard.h"
#include "support/recording_device.h"

namespace {

using Composition::LayerC;
using Composition::SceneC;
using ScenePlugin::SceneImportC;
using ScenePlugin::SceneToImageImportC;
using TestSupport::RecordedEffectC;
using TestSupport::RecordingDeviceC;
using LogT = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Used as the end of every activity range and as the last time segment key, far past the scene
// lengths used here, so layers and effects stay active at each time the tests ask for.
constexpr std::int32_t ALWAYS = 100000;

// Shows a picture as image effects do: brings it to the effect's time
// first, then binds it.
class PictureUserC : public RecordedEffectC {
public:
  // Keeps the picture and device as raw pointers and deletes neither.
  PictureUserC(Import::ImportableImageI* picture, TivaSystem::GraphicsDeviceI* device)
      : picture_(picture), device_(device) {}
  // Brings the picture to time t before recording its own frame line and binds after it, so a log
  // shows this effect's "frame" line ahead of its "bind" line.
  void do_frame(std::int32_t t) override {
    picture_->eval_state(t);
    RecordedEffectC::do_frame(t);
    picture_->bind_texture(device_, 0, 0);
  }

private:
  Import::ImportableImageI* picture_;
  TivaSystem::GraphicsDeviceI* device_;
};

class SceneToImageTest : public ::testing::Test {
protected:
  // The recording device is added to the document's device context, and device_ keeps a pointer to
  // it so tests can read and clear its log.
  void SetUp() override {
    TestSupport::register_recording_classes(factory_);
    document_ = std::make_unique<Document::DocumentC>(&factory_);
    device_ = new RecordingDeviceC(640, 480);
    document_->get_device_context()->add_device(device_);
  }
  void TearDown() override {
    // scenes_ holds each scene made by add_scene_file, so each one is handed to
    // NestedSceneGuardC::forget once the test ends.
    for (const SceneC* s : scenes_) Runtime::NestedSceneGuardC::forget(s);
  }

  TivaSystem::DemoInterfaceC* demo() { return document_->get_demo_interface(); }
  Import::FileListC* files() { return document_->get_file_list(); }

  // Builds a scene importable with one layer and adds it to the document's file list. That layer's
  // time segment has keys at 0 and ALWAYS. Width, height and length set the scene's layout and
  // looping length.
  Import::FileHandleC* add_scene_file(const std::string& name, std::int32_t w = 320, std::int32_t h = 240,
                                      std::int32_t length = 1000) {
    auto* importable = new SceneImportC;
    SceneC* scene = importable->get_scene();
    scene->set_name(name);
    scene->set_layout_size(w, h);
    scene->set_length(length);
    // These four values reappear after the flags in the "clear 15 0.25 0.5 0.75 0.5" line of a
    // rendering.
    scene->set_background({0.25f, 0.5f, 0.75f, 0.5f});
    auto* layer = new LayerC(scene);
    layer->get_time_segment()->add_key(0);
    layer->get_time_segment()->add_key(ALWAYS);
    scene->add_layer(layer);
    scenes_.push_back(scene);
    return files()->add_file(importable, nullptr);
  }
  // The static_cast assumes the handle's importable is a SceneImportC, which holds for handles
  // from add_scene_file; layer 0 is the one layer that helper adds.
  static LayerC* layer_of(Import::FileHandleC* handle) {
    return static_cast<SceneImportC*>(handle->get_importable())->get_scene()->get_layer(0);
  }
  template <typename T>
  T* add_effect(LayerC* layer, T* effect, const std::string& name, std::int32_t offset = 0) {
    effect->set_name(name);
    effect->set_active(offset, ALWAYS);
    effect->get_time_segment()->set_offset(offset);
    layer->insert_effect(effect);
    return effect;
  }
  // A null target leaves the picture to make its own buffer at initialisation; a target handle
  // makes it draw into that file's buffer instead.
  SceneToImageImportC* add_picture(Import::FileHandleC* scene, Import::FileHandleC* target = nullptr) {
    auto* picture = new SceneToImageImportC;
    picture->create_empty(nullptr);
    picture->set_scene_file(scene);
    picture->set_target_file(target);
    files()->add_file(picture, nullptr);
    return picture;
  }
  // Initialises every importable in file list order with the document's demo interface; handles
  // without an importable are skipped.
  void initialise_all() {
    for (int i = 0; i < files()->get_file_count(); ++i)
      if (Import::ImportableI* imp = files()->get_file(i)->get_importable()) imp->initialise(1, demo());
  }
  // The log is moved out and then cleared, because a moved-from vector is left in a valid but
  // unspecified state; the clear makes the device start the next step with an empty log.
  LogT take_log() {
    LogT log = std::move(device_->log());
    device_->log().clear();
    return log;
  }
  // rfind with position 0 is a prefix test, so only lines beginning with "frame " are kept.
  static LogT frames_only(const LogT& log) {
    LogT out;
    for (const std::string& line : log)
      if (line.rfind("frame ", 0) == 0) out.push_back(line);
    return out;
  }

  PluginClass::FactoryC factory_;
  std::unique_ptr<Document::DocumentC> document_;
  RecordingDeviceC* device_ = nullptr;
  // Every scene created by add_scene_file, for TearDown.
  std::vector<const SceneC*> scenes_;
};

// With no scene file the picture has no size, duration or info text, and evaluating or binding it
// draws nothing.
TEST_F(SceneToImageTest, WithoutASceneItIsAnEmptyPicture) {
  SceneToImageImportC* picture = add_picture(nullptr);
  initialise_all();
  EXPECT_STREQ(picture->get_file_name(), "Scene to Image");
  EXPECT_EQ(picture->get_width(), 0.0f);
  EXPECT_EQ(picture->get_height(), 0.0f);
  EXPECT_EQ(picture->get_duration(), 0);
  EXPECT_EQ(picture->get_last_frame(), 0.0f);
  EXPECT_EQ(picture->get_info_text(), "");
  // Two references exist even when no files are set; the first reads back as null.
  EXPECT_EQ(picture->get_reference_count(), 2);
  EXPECT_EQ(picture->get_reference(0), nullptr);
  EXPECT_EQ(picture->get_own_buffer(), nullptr);
  picture->eval_state(0);
  picture->bind_texture(device_, 0, 0);
  EXPECT_TRUE(take_log().empty());
}

// Initialisation makes buffer B1 at the scene's layout size, and each eval_state at a new time
// runs one full rendering into it.
TEST_F(SceneToImageTest, RendersIntoItsOwnBufferOnlyWhenTheTimeChanges) {
  Import::FileHandleC* scene = add_scene_file("Inset", 320, 240, 1000);
  add_effect(layer_of(scene), new RecordedEffectC, "inner");
  SceneToImageImportC* picture = add_picture(scene);
  initialise_all();
  EXPECT_EQ(take_log(), LogT{"B1 init 320x240"});
  EXPECT_EQ(picture->get_info_text(), "320 x 240");
  EXPECT_EQ(picture->get_width(), 320.0f);
  EXPECT_EQ(picture->get_duration(), 1000);

  // Expected rendering: switch to B1, set layout, visible area and aspect, clear with the scene
  // background, draw the effects between push and pop, end and flush, write the three settings
  // again, then return to the screen.
  picture->eval_state(5);
  const LogT expected = {"target B1",
                         "begin_draw",
                         "B1 layout 0 0 320 240",
                         "B1 visible 0 0 320 240",
                         "B1 aspect 1",
                         "clear 15 0.25 0.5 0.75 0.5",
                         "push",
                         "frame inner@5",
                         "pop",
                         "end_draw",
                         "flush",
                         "B1 layout 0 0 320 240",
                         "B1 visible 0 0 320 240",
                         "B1 aspect 1",
                         "target screen"};
  EXPECT_EQ(take_log(), expected);
  // Two image effects showing it at one time: one rendering.
  picture->eval_state(5);
  EXPECT_TRUE(take_log().empty());
  EXPECT_EQ(picture->get_render_count(), 1);

  // Requested time, time offset, and the one frame line it must give.
  struct CaseS {
    std::int32_t t, offset;
    const char* frame;
  };
  // The scene time is t plus the offset, wrapped into the 1000 long scene: 6+0 gives 6, 0-10 gives
  // 990, 1001 gives 1, and 900+200 = 1100 gives 100.
  for (const CaseS& c : {CaseS{6, 0, "frame inner@6"}, CaseS{0, -10, "frame inner@990"},
                         CaseS{1001, 0, "frame inner@1"}, CaseS{900, 200, "frame inner@100"}}) {
    picture->set_time_offset(c.offset);
    picture->eval_state(c.t);
    EXPECT_EQ(frames_only(take_log()), LogT{c.frame}) << c.t << " + " << c.offset;
  }
  // Binding hands the stage to the buffer; the 0x30 flags do not appear in the log.
  picture->bind_texture(device_, 2, 0x30);
  EXPECT_EQ(take_log(), LogT{"bind B1 on 2"});
}

// With a shared buffer file as target, the picture draws into that file's buffer and makes none of
// its own.
TEST_F(SceneToImageTest, ASharedTargetIsUsedInsteadOfAnOwnBuffer) {
  Import::FileHandleC* scene = add_scene_file("Inset", 320, 240);
  add_effect(layer_of(scene), new RecordedEffectC, "inner");
  auto* shared = new ScenePlugin::SharedBufferImportC;
  shared->set_buffer_size(64, 32);
  Import::FileHandleC* target = files()->add_file(shared, nullptr);
  SceneToImageImportC* picture = add_picture(scene, target);
  initialise_all();
  EXPECT_EQ(take_log(), LogT{"B1 init 64x32"});  // the shared buffer's; none of its own
  EXPECT_EQ(picture->get_own_buffer(), nullptr);

  // B1 here is the shared buffer made at 64x32.
  picture->eval_state(7);
  const LogT log = take_log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "target B1");
  // The layout is the scene's whatever the buffer's size; the pixel aspect
  // makes up for the stretch.
  EXPECT_NE(std::find(log.begin(), log.end(), "B1 layout 0 0 320 240"), log.end());
  // The buffer's ratio 64/32 = 2, set against the layout's 320/240 ≈ 1.333, gives an aspect of
  // 1.5.
  EXPECT_NE(std::find(log.begin(), log.end(), "B1 aspect 1.5"), log.end());
  EXPECT_EQ(frames_only(log), LogT{"frame inner@7"});
  picture->bind_texture(device_, 0, 0);
  EXPECT_EQ(take_log(), LogT{"bind B1 on 0"});
  EXPECT_EQ(picture->get_own_buffer(), nullptr);
}

// The loop scene draws its own picture through PictureUserC, so each rendering of the picture
// meets the picture again inside itself.
TEST_F(SceneToImageTest, APictureOfItsOwnSceneEndsAfterOneLevelAndShowsThePictureBefore) {
  // "Loop" shows its own picture, at another time (the effect's offset).
  Import::FileHandleC* loop = add_scene_file("Loop");
  // The picture is made before the effects, so PictureUserC can be given it.
  SceneToImageImportC* picture = add_picture(loop);
  add_effect(layer_of(loop), new RecordedEffectC, "loop content");
  // Offset 3: at outer times 10, 20 and 30 this effect runs at 7, 17 and 27.
  add_effect(layer_of(loop), new PictureUserC(picture, device_), "loop picture", 3);
  initialise_all();
  // Drops the initialisation log, which is not checked here.
  take_log();

  // The scene is being drawn further out (a scene effect shows it, and it
  // shows its picture): the picture still renders, once per time.
  const SceneC* loop_scene = static_cast<SceneImportC*>(loop->get_importable())->get_scene();
  std::vector<LogT> renders;
  for (std::int32_t t : {10, 20, 30}) {
    // The guard is scoped to one loop pass, so the scene is marked as being drawn only while that
    // time is evaluated.
    Runtime::NestedSceneGuardC outer(*loop_scene);
    ASSERT_TRUE(outer.entered());
    picture->eval_state(t);
    LogT log = take_log();
    // Keeps only frame, target, bind and buffer init lines, the ones that show which buffer is
    // drawn and which one is shown.
    std::erase_if(log, [](const std::string& line) {
      return line.rfind("frame ", 0) != 0 && line.rfind("target ", 0) != 0 && line.rfind("bind ", 0) != 0 &&
             line.find(" init ") == std::string::npos;
    });
    renders.push_back(log);
  }
  EXPECT_EQ(picture->get_render_count(), 3);
  // The first rendering finds out that the picture is inside itself; it
  // cannot show itself while it is being drawn, so binds nothing there.
  // From then on it draws into a second buffer and shows the picture
  // before inside itself, swapping the two after each rendering.
  EXPECT_EQ(renders[0], (LogT{"target B1", "frame loop content@10", "frame loop picture@7", "target screen"}));
  ASSERT_FALSE(renders[1].empty());
  // The second buffer is created during the second rendering.
  EXPECT_EQ(renders[1].front(), "B2 init 320x240") << "the spare buffer, made once";
  // The second rendering draws into B2 and shows B1, the result of the first rendering.
  EXPECT_EQ(LogT(renders[1].begin() + 1, renders[1].end()),
            (LogT{"target B2", "frame loop content@20", "frame loop picture@17", "bind B1 on 0", "target screen"}));
  // The third rendering swaps back: it draws into B1 and shows B2.
  EXPECT_EQ(renders[2],
            (LogT{"target B1", "frame loop content@30", "frame loop picture@27", "bind B2 on 0", "target screen"}));
  // After the third rendering B1 holds the newest picture, so outside the scene it is the one
  // bound.
  picture->bind_texture(device_, 1, 0);
  EXPECT_EQ(take_log(), LogT{"bind B1 on 1"}) << "outside, the newest picture";
}

// Saving writes the scene and target files as references. Loading records one file patch per
// reference, which the test fills in before saving again.
TEST_F(SceneToImageTest, StoresItsFilesAndOffset) {
  Import::FileHandleC* scene = add_scene_file("Inset");
  auto* shared = new ScenePlugin::SharedBufferImportC;
  Import::FileHandleC* target = files()->add_file(shared, nullptr);
  SceneToImageImportC* picture = add_picture(scene, target);
  picture->set_file_name("inset picture");
  picture->set_time_offset(-250);
  // The identifiers 0 and 1 come back as the patch indices checked below.
  scene->set_identifier(0);
  target->set_identifier(1);

  // Wraps the picture's save in a 0x1000 chunk of version 1, so the load below can open that chunk
  // first.
  const auto save = [](SceneToImageImportC& p) {
    FileIO::SaveC s;
    s.begin("", 0);
    s.begin_chunk(0x1000, 1);
    p.save(&s);
    s.end_chunk();
    return s.take();
  };
  const Bytes bytes = save(*picture);
  // Opens the bytes and enters the outer chunk before handing the reader to the picture.
  const auto load = [&](SceneToImageImportC& p, const Bytes& b, FileIO::LoadMemC& reader) {
    EXPECT_EQ(reader.open_memory(b.data(), static_cast<std::uint32_t>(b.size()), "", 0), FileIO::IO_OK);
    EXPECT_EQ(reader.open_chunk(), FileIO::IO_OK);
    return p.load(&reader);
  };
  {
    SceneToImageImportC loaded;
    FileIO::LoadMemC reader(&factory_);
    EXPECT_EQ(load(loaded, bytes, reader), FileIO::IO_OK);
    // One patch per stored file reference: scene first, then target.
    ASSERT_EQ(reader.get_file_patch_count(), 2);
    EXPECT_EQ(reader.get_file_patch_index(0), 0);
    EXPECT_EQ(reader.get_file_patch_index(1), 1);
    *reader.get_file_patch_address(0) = scene;
    *reader.get_file_patch_address(1) = target;
    EXPECT_STREQ(loaded.get_file_name(), "inset picture");
    EXPECT_EQ(loaded.get_time_offset(), -250);
    // Once the patches are filled in, saving again gives the same bytes.
    EXPECT_EQ(save(loaded), bytes);
  }
  // Version 1 knew no target; a time offset chunk of any version is read.
  {
    // Builds the older stored form by hand: an inner version 1 chunk with a name and one int32,
    // then a 0x1001 chunk of version 7 holding the offset 42.
    FileIO::SaveC s;
    s.begin("", 0);
    s.begin_chunk(0x1000, 1);
    s.begin_chunk(0x1000, 1);
    s.write_name("old");
    s.write_value(std::int32_t{0});
    s.end_chunk();
    s.begin_chunk(0x1001, 7);
    s.write_value(std::int32_t{42});
    s.end_chunk();
    s.end_chunk();
    SceneToImageImportC loaded;
    FileIO::LoadMemC reader(&factory_);
    EXPECT_EQ(load(loaded, s.take(), reader), FileIO::IO_OK);
    // That form gives one patch only, and the target stays null.
    EXPECT_EQ(reader.get_file_patch_count(), 1);
    EXPECT_EQ(loaded.get_target_file(), nullptr);
    EXPECT_EQ(loaded.get_time_offset(), 42);
  }
}

}  // namespace
