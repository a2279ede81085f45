// The scene file (scene importable) without a graphics device: what it
// reports, the reference walk, change notification (also when the scene
// shows itself), storage, loading through a document, snapshots.
#include "plugins/scene/scene_import.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/import/file_handle.h"
#include "composition/import/file_list.h"
#include "composition/key.h"
#include "composition/layer.h"
#include "composition/scene.h"
#include "document/document.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "plugins/scene/scene_effect.h"
#include "plugins/scene/scene_effect_desc.h"
#include "plugins/scene/scene_import_desc.h"
#include "support/test_classes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ScenePlugin::SceneEffectC;
using ScenePlugin::SceneImportC;

// Counts the notifications a file handle passes on to it.
class NotifySpyC : public Edit::EditableI {
public:
  // Only update_notify does anything: it counts each call and returns 0. The other overrides are
  // empty or return null, so the spy can act as a referrer without storing data.
  Edit::DataBlockI* create() override { return new NotifySpyC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI*) override { return nullptr; }
  void copy(Edit::EditableI*) override {}
  void restore(Edit::EditableI*) override {}
  PluginClass::SuperClassIdC get_type_id() const override { return {0x7E570000, 99}; }
  int update_notify(Edit::EditableI*) override {
    ++count;
    return 0;
  }
  int save(FileIO::SaveC*) override { return 0; }
  int load(FileIO::LoadC*) override { return 0; }
  int count = 0;
};

// Fixture over a document that owns the file list the helpers add to; no graphics device exists
// unless a test adds one.
class SceneImportTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestClasses::register_test_classes(factory_);
    factory_.register_class(ScenePlugin::SceneImportDescC::instance());
    factory_.register_class(ScenePlugin::SceneEffectDescC::instance());
  }

  Import::FileListC& files() { return *document_.get_file_list(); }

  // A scene file in the document's list with one layer, on from 0 to 1000.
  Import::FileHandleC* add_scene_file(const std::string& name) {
    // The name becomes the file name that reports and storage show; the layer's keys put it on
    // from 0 to 1000.
    auto* importable = new SceneImportC;
    importable->set_file_name(name.c_str());
    auto* layer = new Composition::LayerC(importable->get_scene());
    layer->get_time_segment()->add_key(0);
    layer->get_time_segment()->add_key(1000);
    importable->get_scene()->add_layer(layer);
    return files().add_file(importable, nullptr);
  }
  static SceneImportC& scene_file(Import::FileHandleC* handle) {
    return *static_cast<SceneImportC*>(handle->get_importable());
  }
  static Composition::LayerC& layer_of(Import::FileHandleC* handle) {
    return *scene_file(handle).get_scene()->get_layer(0);
  }
  // A scene effect in the scene file `in`, showing the scene file `shows`.
  static SceneEffectC* add_scene_effect(Import::FileHandleC* in, Import::FileHandleC* shows) {
    // The effect gets no time keys and is not initialised, since these tests never draw it.
    auto* effect = new SceneEffectC;
    layer_of(in).insert_effect(effect);
    effect->set_default_file(0, shows);
    return effect;
  }
  // A non-scene importable, used as a plain file that effects can refer to.
  Import::FileHandleC* add_picture(const std::string& name) {
    auto* picture = new TestClasses::TestImportableC;
    picture->set_file_name(name.c_str());
    return files().add_file(picture, nullptr);
  }

  // Wraps the importable's own data in a chunk with id 0x1000, version 1. A failed save is
  // reported to the test, but the bytes are still returned.
  Bytes save(SceneImportC& importable) {
    FileIO::SaveC save;
    save.begin("", 0);
    save.begin_chunk(0x1000, 1);
    EXPECT_EQ(importable.save(&save), FileIO::IO_OK);
    save.end_chunk();
    return save.take();
  }
  // Returns -1 if the bytes can't be opened, open_chunk's own code if the outer chunk can't be
  // opened, and otherwise the importable's load result. The reader stays open, so its error
  // messages can still be read.
  int load(SceneImportC& importable, const Bytes& bytes, FileIO::LoadMemC& reader) {
    if (reader.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), "", 0) != FileIO::IO_OK) return -1;
    if (int r = reader.open_chunk(); r != FileIO::IO_OK) return r;
    return importable.load(&reader);
  }

  // factory_ is declared before document_, so it is built first and the document can take its
  // address. The scene classes are registered in SetUp, after the document is built.
  PluginClass::FactoryC factory_;
  Document::DocumentC document_{&factory_};
};

TEST_F(SceneImportTest, ReportsItsSceneLikeAFile) {
  SceneImportC importable;
  // A fresh importable reports the default 640 x 480 scene and no name. create_empty names both
  // the file and its scene Scene, and makes the importable the scene's parent.
  EXPECT_EQ(importable.get_info_text(), "640 x 480, 0 layers");
  EXPECT_STREQ(importable.get_file_name(), "");
  EXPECT_TRUE(importable.create_empty(document_.get_demo_interface()));
  EXPECT_STREQ(importable.get_file_name(), "Scene");
  EXPECT_EQ(importable.get_scene()->get_name(), "Scene");
  EXPECT_EQ(importable.get_scene()->get_parent(), &importable);
  EXPECT_FALSE(importable.import_file("scene.dmo", nullptr));
  EXPECT_TRUE(importable.is_generated());
  // equals is false even when compared with the same object.
  EXPECT_FALSE(importable.equals(&importable));
  EXPECT_EQ(importable.get_default_effect(), PluginClass::CLASS_SCENE_EFFECT);
  EXPECT_EQ(importable.get_super_class_id(), PluginClass::SUPERCLASS_IMPORT);
  // scene_of gives the scene only for a scene importable; a plain importable or null gives null.
  EXPECT_EQ(Import::SceneImportableI::scene_of(&importable), importable.get_scene());
  TestClasses::TestImportableC picture;
  EXPECT_EQ(Import::SceneImportableI::scene_of(&picture), nullptr);
  EXPECT_EQ(Import::SceneImportableI::scene_of(nullptr), nullptr);

  struct CaseS {
    std::int32_t length, accuracy;
    float last_frame;
  };
  // Duration is the length itself. Length 20480 at accuracy 2 gives 160 and 1000 at accuracy 3
  // gives 11, the values of length × accuracy / 256 rounded down. Length 0x7FFFFFFF at accuracy 8
  // is checked too; there that product does not fit in 32 bits.
  for (const CaseS& c : {CaseS{20480, 2, 160.0f}, CaseS{1000, 3, 11.0f}, CaseS{0x7FFFFFFF, 8, 67108864.0f}}) {
    importable.get_scene()->set_length(c.length);
    importable.get_scene()->set_edit_accuracy(c.accuracy);
    EXPECT_EQ(importable.get_duration(), c.length);
    EXPECT_FLOAT_EQ(importable.get_last_frame(), c.last_frame) << c.length << " x " << c.accuracy;
  }
  importable.get_scene()->set_layout_size(320, 200);
  importable.get_scene()->add_layer(new Composition::LayerC(importable.get_scene()));
  // The info text follows the layout size and the layer count.
  EXPECT_EQ(importable.get_info_text(), "320 x 200, 1 layers");
}

TEST_F(SceneImportTest, ReferenceWalkListsEveryUseInOrder) {
  Import::FileHandleC* scene = add_scene_file("Inset");
  Import::FileHandleC* p = add_picture("p.png");
  Import::FileHandleC* q = add_picture("q.png");
  Composition::LayerC& layer = layer_of(scene);
  // Inserted at the front: the list ends up constant, constant, animated.
  auto* animated = new TestClasses::TestEffectC;
  layer.insert_effect(animated);
  animated->image()->set_file(0, q);  // once animated, the keys count instead
  Composition::ControllerC* keys = animated->image()->get_controller();
  keys->add_key_at_time(0, false)->as_file_key()->set_file(p);
  keys->add_key_at_time(10, false)->as_file_key()->set_file(nullptr);
  keys->add_key_at_time(20, false)->as_file_key()->set_file(q);
  animated->image()->add_flags(Composition::PARAM_ANIMATED);
  for (int i = 0; i < 2; ++i) {
    auto* constant = new TestClasses::TestEffectC;
    layer.insert_effect(constant);
    constant->image()->set_file(0, p);
  }

  SceneImportC& importable = scene_file(scene);
  // Four uses: the two constant effects' p, then the animated keys p and q. The null key adds no
  // entry.
  ASSERT_EQ(importable.get_reference_count(), 4);
  const Import::FileHandleC* expected[] = {p, p, p, q};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(importable.get_reference(i), expected[i]) << i;
  // Indices out of range on either side give null.
  EXPECT_EQ(importable.get_reference(4), nullptr);
  EXPECT_EQ(importable.get_reference(-1), nullptr);

  // After registration each file counts one referrer per listed use: three for p, one for q.
  importable.register_references();
  EXPECT_EQ(p->get_referrer_count(), 3);
  EXPECT_EQ(q->get_referrer_count(), 1);
}

TEST_F(SceneImportTest, OnlyChangesOfTheSceneReachTheFilesUsers) {
  Import::FileHandleC* scene = add_scene_file("Inset");
  NotifySpyC spy;
  scene->add_referrer(&spy);
  SceneImportC& importable = scene_file(scene);
  // A layer handed straight to the importable is not passed on; only the importable's own scene,
  // as the changed object, reaches the handle's referrers.
  importable.update_notify(&layer_of(scene));
  EXPECT_EQ(spy.count, 0);
  importable.update_notify(importable.get_scene());
  EXPECT_EQ(spy.count, 1);
  // A layer passes a change up; its scene hands itself on as the changed one.
  layer_of(scene).update_notify(&layer_of(scene));
  EXPECT_EQ(spy.count, 2);
}

TEST_F(SceneImportTest, NotificationsEndWhenScenesShowThemselves) {
  // A shows itself; B and C show each other.
  Import::FileHandleC* a = add_scene_file("A");
  Import::FileHandleC* b = add_scene_file("B");
  Import::FileHandleC* c = add_scene_file("C");
  // A, B and C each hold one effect showing a scene file, so each lists one reference, and A's
  // points at its own handle.
  add_scene_effect(a, a);
  add_scene_effect(b, c);
  add_scene_effect(c, b);
  NotifySpyC spy_a, spy_b;
  a->add_referrer(&spy_a);
  b->add_referrer(&spy_b);
  for (Import::FileHandleC* h : {a, b, c}) {
    // For all three files, the scene's references and then the file's references are registered
    // before any change is sent.
    scene_file(h).get_scene()->register_all_references();
    scene_file(h).register_references();
    EXPECT_EQ(scene_file(h).get_reference_count(), 1);
  }
  EXPECT_EQ(scene_file(a).get_reference(0), a);

  // Each change reaches every user once and stops.
  scene_file(a).get_scene()->update_notify(&layer_of(a));
  EXPECT_EQ(spy_a.count, 1);
  scene_file(b).get_scene()->update_notify(&layer_of(b));
  EXPECT_EQ(spy_b.count, 1);
  scene_file(c).get_scene()->update_notify(&layer_of(c));
  EXPECT_EQ(spy_b.count, 2);  // through C's effect that shows B
  // Started at the handle itself, the change goes round the loop once more.
  a->update_notify(&scene_file(a));
  // From 1 to 3: the spy hears the handle's own notification, and then hears it again once it has
  // come round through A's effect.
  EXPECT_EQ(spy_a.count, 3);
}

TEST_F(SceneImportTest, SavesAndLoadsItsScene) {
  Import::FileHandleC* handle = add_scene_file("Inset");
  SceneImportC& original = scene_file(handle);
  Composition::SceneC* scene = original.get_scene();
  // Layout size, length, background, a marker and an inner effect are set so that the round trip
  // covers each of them.
  scene->set_layout_size(320, 200);
  scene->set_length(4096);
  scene->set_background({0.25f, 0.5f, 0.75f, 0.5f});
  scene->add_marker(100, "drop", 3);
  auto* effect = new TestClasses::TestEffectC;
  effect->set_name("inner");
  layer_of(handle).insert_effect(effect);
  const Bytes bytes = save(original);

  SceneImportC loaded;
  FileIO::LoadMemC reader(&factory_);
  EXPECT_EQ(load(loaded, bytes, reader), FileIO::IO_END);
  // The reader is built over the full factory, so it can recreate the test effect; saving the
  // loaded copy gives identical bytes.
  EXPECT_EQ(save(loaded), bytes);
  EXPECT_STREQ(loaded.get_file_name(), "Inset");
  ASSERT_EQ(loaded.get_scene()->get_layer_count(), 1);
  EXPECT_EQ(loaded.get_scene()->get_layer(0)->get_effect(0)->get_name(), "inner");
  // The loaded layer points back at the loaded scene, not at the original.
  EXPECT_EQ(loaded.get_scene()->get_layer(0)->get_scene(), loaded.get_scene());
}

TEST_F(SceneImportTest, LoadSkipsWhatItDoesNotKnowAndStopsAtTheFirstFailure) {
  // A version-2 scene chunk and an unknown chunk are skipped.
  {
    FileIO::SaveC s;
    s.begin("", 0);
    s.begin_chunk(0x1000, 1);
    // The version-2 chunk holds one int32 inside the outer version-1 chunk. None of it reaches the
    // scene, which keeps its defaults.
    s.begin_chunk(0x1000, 2);
    s.write_value(std::int32_t{7});
    s.end_chunk();
    s.begin_chunk(0x4321, 1);
    s.end_chunk();
    s.end_chunk();
    SceneImportC loaded;
    FileIO::LoadMemC reader(&factory_);
    EXPECT_EQ(load(loaded, s.take(), reader), FileIO::IO_END);
    EXPECT_EQ(loaded.get_info_text(), "640 x 480, 0 layers");
  }
  // An effect of an unknown class inside the nested scene fails the load
  // with the layer's message.
  {
    SceneImportC original;
    auto* layer = new Composition::LayerC(original.get_scene());
    original.get_scene()->add_layer(layer);
    layer->insert_effect(new TestClasses::TestEffectC);
    // A factory with nothing registered cannot create the test effect that the saved layer holds,
    // so the load stops with one error message.
    PluginClass::FactoryC bare;
    SceneImportC loaded;
    FileIO::LoadMemC reader(&bare);
    EXPECT_EQ(load(loaded, save(original), reader), FileIO::IO_READ_ERROR);
    ASSERT_EQ(reader.get_error_message_count(), 1);
    EXPECT_NE(std::string(reader.get_error_message(0)).find("cannot be created"), std::string::npos);
  }
}

TEST_F(SceneImportTest, DeeplyNestedChunksLoadWithoutDescending) {
  // 100000 chunks inside one another in the scene's chunk: the loader skips
  // what it does not know without opening it, so depth costs nothing.
  constexpr int DEPTH = 100000;
  Bytes bytes;
  const auto put = [&](std::uint32_t v) {
    // Writes each value as four bytes, lowest first.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // Each header is 12 bytes (id, version, size), and each size includes its own header. The outer
  // chunk covers all 12 × 100002 = 1200024 bytes, and each chunk inside is 12 bytes shorter than
  // the one around it.
  const std::uint32_t total = 12u * (DEPTH + 2);
  put(0x1000), put(1), put(total);       // the outer chunk
  put(0x1000), put(1), put(total - 12);  // the scene
  for (int i = 0; i < DEPTH; ++i) put(0x2000), put(2), put(total - 24 - 12u * static_cast<std::uint32_t>(i));
  SceneImportC loaded;
  FileIO::LoadMemC reader(&factory_);
  // The scene takes the first as a layer (version 2 is one it reads), the
  // layer skips the second (its effects are version 1), and that is all.
  EXPECT_EQ(load(loaded, bytes, reader), FileIO::IO_END);
  EXPECT_EQ(loaded.get_scene()->get_layer_count(), 1);
}

TEST_F(SceneImportTest, DocumentPatchesAFileThatShowsItself) {
  Import::FileHandleC* a = add_scene_file("Loop");
  Import::FileHandleC* b = add_scene_file("Other");
  // Loop shows itself and Other, and Other shows Loop; the loaded document must point each
  // reference at its own loaded handles.
  add_scene_effect(a, a);
  add_scene_effect(a, b);
  add_scene_effect(b, a);
  document_.get_device_context()->add_device(new TestClasses::TestDeviceC);
  const Bytes bytes = TestClasses::save_document(document_);

  Document::DocumentC loaded(&factory_);
  ASSERT_EQ(loaded.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
  Import::FileHandleC* la = loaded.get_file_list()->get_file(0);
  Import::FileHandleC* lb = loaded.get_file_list()->get_file(1);
  SceneImportC& loop = scene_file(la);
  ASSERT_EQ(loop.get_reference_count(), 2);
  // The layer's list order, as built: the effect showing B, then A itself.
  EXPECT_EQ(loop.get_reference(0), lb);
  EXPECT_EQ(loop.get_reference(1), la);
  EXPECT_EQ(scene_file(lb).get_reference(0), la);
  // Saving the loaded document gives identical bytes.
  EXPECT_EQ(TestClasses::save_document(loaded), bytes);
}

TEST_F(SceneImportTest, SnapshotsShareTheLayersAndRestoreThem) {
  Import::FileHandleC* handle = add_scene_file("Inset");
  NotifySpyC spy;
  handle->add_referrer(&spy);
  SceneImportC& importable = scene_file(handle);
  Composition::LayerC* first = &layer_of(handle);
  // The snapshot shares the scene's layer object rather than copying it.
  Edit::EditableI* image = importable.snapshot();
  ASSERT_NE(image, nullptr);
  auto* snapshot = static_cast<SceneImportC*>(image);
  EXPECT_TRUE(snapshot->is_snapshot());
  EXPECT_EQ(snapshot->get_scene()->get_layer(0), first);

  // Changes made after the snapshot: a second layer and a new name, both undone by restore, which
  // also notifies the handle's users.
  importable.get_scene()->add_layer(new Composition::LayerC(importable.get_scene()));
  importable.set_file_name("Renamed");
  Composition::LayerC* added = importable.get_scene()->get_layer(1);
  importable.restore(snapshot);
  EXPECT_EQ(importable.get_scene()->get_layer_count(), 1);
  EXPECT_STREQ(importable.get_file_name(), "Inset");
  EXPECT_GE(spy.count, 1);
  Edit::release(snapshot);  // leaves the shared layer alone
  EXPECT_EQ(importable.get_scene()->get_layer(0), first);
  // The added layer left the scene on restore, so the test releases it itself.
  Edit::release(added);

  // A copy owns duplicates of the layers.
  SceneImportC copy;
  // copy duplicates the layers, and each duplicate points back at the copy's scene.
  copy.copy(&importable);
  ASSERT_EQ(copy.get_scene()->get_layer_count(), 1);
  EXPECT_NE(copy.get_scene()->get_layer(0), first);
  EXPECT_EQ(copy.get_scene()->get_layer(0)->get_scene(), copy.get_scene());
}

}  // namespace
