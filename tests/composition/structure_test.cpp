/*
 * Exercises the structural pieces of the composition layer: key-pair activity and legacy loading
 * of time segments, tempo-based tick rates, effect flags and listener notification, layer order
 * across a save and load, scene markers, snapshots against duplicates, the import file list's
 * teardown order, demo paths and levels, and the device context. Several tests write a stream by
 * hand with SaveC (magic, then nested chunks each with an id and a version). They read it back
 * through LoadMemC after one open_chunk, so each loader meets an exact byte layout. Recorder and
 * ListWatcherC are probes that log what the code under test calls on them.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composition/import/file_list.h"
#include "composition/scene.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/time_context.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "support/test_classes.h"

using namespace Composition;
using TestClasses::TestEffectC;

namespace {

// Records update_notify calls.
class Recorder : public Edit::EditableI {
public:
  // result_ is what every update_notify returns, so a test can give each listener a different
  // answer and see what the notifier reports back.
  explicit Recorder(int result = 0) : result_(result) {}
  Edit::DataBlockI* create() override { return new Recorder; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI*) override { return new Recorder; }
  void copy(Edit::EditableI*) override {}
  void restore(Edit::EditableI*) override {}
  PluginClass::SuperClassIdC get_type_id() const override { return {}; }
  // The changed object is logged before returning, so a test can count notifications and check
  // which object announced itself.
  int update_notify(Edit::EditableI* changed) override {
    seen.push_back(changed);
    return result_;
  }
  int save(FileIO::SaveC*) override { return 0; }
  int load(FileIO::LoadC*) override { return 0; }
  std::vector<Edit::EditableI*> seen;

private:
  int result_;
};

// Keys are given relative to the offset and stored absolute: segment(50, {100, 200}) sets offset
// 50 and adds keys 150 and 250.
std::unique_ptr<TimeSegmentC> segment(std::int32_t offset, std::vector<std::int32_t> keys) {
  auto s = std::make_unique<TimeSegmentC>();
  s->set_offset(offset);
  for (std::int32_t k : keys) s->add_key(k + offset);
  return s;
}

}  // namespace

// Keys pair up in time order, and each pair is active from its first key up to but not including
// its second. A lone key opens nothing. Keys added as 300, 100, 400, 200 read back sorted, giving
// [100, 200) and [300, 400).
TEST(TimeSegment, ActiveIntervalsFollowKeyPairsAndOffset) {
  EXPECT_FALSE(segment(0, {})->is_active(0));
  EXPECT_FALSE(segment(0, {5})->is_active(10));
  auto s = segment(50, {100, 200});
  EXPECT_FALSE(s->is_active(149));
  EXPECT_TRUE(s->is_active(150));
  EXPECT_TRUE(s->is_active(249));
  EXPECT_FALSE(s->is_active(250));
  auto two = segment(0, {300, 100, 400, 200});
  EXPECT_EQ(two->get_key_time(0), 100);
  EXPECT_EQ(two->get_key_time(3), 400);
  EXPECT_TRUE(two->is_active(150));
  EXPECT_FALSE(two->is_active(250));
  EXPECT_TRUE(two->is_active(350));
}

// Chunk 9 wraps a version 1 segment chunk holding the offset 77 and then a further word, -1. The
// load must still report IO_OK with offset 77.
TEST(TimeSegment, VersionOneOffsetCarriesAnUnusedWord) {
  FileIO::SaveC s;
  s.begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
  s.begin_chunk(9, 1);
  s.begin_chunk(0x1000, 1);
  s.write_value(std::int32_t{77});
  s.write_value(std::int32_t{-1});
  s.end_chunk();
  s.end_chunk();
  FileIO::LoadMemC r(nullptr);
  r.open_memory(s.data().data(), static_cast<std::uint32_t>(s.data().size()), FileIO::DOCUMENT_MAGIC,
                FileIO::DOCUMENT_MAGIC_SIZE);
  r.open_chunk();
  TimeSegmentC seg;
  EXPECT_EQ(seg.load(&r), FileIO::IO_OK);
  EXPECT_EQ(seg.get_offset(), 77);
}

// Both rates fit 1024 ticks per beat: 120 / 60 * 1024 = 2048 and 136 / 60 * 1024 ≈ 2321.07.
// convert_to_ticks(1.5, 1.0) is then 1.5 seconds at that rate.
TEST(TimeContext, TickRates) {
  TivaSystem::TimeContextC t(120, 4, 8);
  EXPECT_DOUBLE_EQ(t.get_ticks_per_second(), 2048.0);
  EXPECT_EQ(t.get_ticks_per_edit_step(), 32);
  t.set_tempo(136, 4, 2);
  EXPECT_NEAR(t.get_ticks_per_second(), 2321.0666, 1e-3);
  EXPECT_DOUBLE_EQ(t.convert_to_ticks(1.5, 1.0), 1.5 * t.get_ticks_per_second());
}

TEST(Effect, DefaultsFlagsAndNotification) {
  TestEffectC e;
  // The defaults are bits 0x04 and 0x20. Toggling 0x04 clears it, leaving 0x20, and removing 0x20
  // leaves nothing.
  EXPECT_EQ(e.get_flags(), 0x24u);
  EXPECT_EQ(e.get_name(), "");
  EXPECT_FALSE(e.get_time_segment()->is_active(0));
  e.toggle_flags(0x04);
  EXPECT_EQ(e.get_flags(), 0x20u);
  e.remove_flags(0x20);
  EXPECT_EQ(e.get_flags(), 0u);
  EXPECT_EQ(e.get_default_param(5), nullptr);
  Recorder zero(0), seven(7);
  e.add_listener(&zero);
  e.add_listener(&seven);
  // With listeners answering 0 and 7, the effect reports 7, and each listener sees the effect
  // itself as the changed object.
  EXPECT_EQ(e.update_notify(&e), 7);
  ASSERT_EQ(zero.seen.size(), 1u);
  EXPECT_EQ(zero.seen[0], &e);
  // A parameter change travels gizmo -> effect -> listeners.
  e.opacity()->set_value(0, 0.5f);
  // The second entry comes from the opacity change, on top of the direct notify above.
  EXPECT_EQ(seven.seen.size(), 2u);
}

// insert_effect puts each new effect at index 0, so A, B, C end up as C, B, A. The factory
// registers the test classes so that loading can create the effects again from their class ids.
TEST(Layer, InsertPutsOnTopAndSaveKeepsTheOrder) {
  PluginClass::FactoryC factory;
  TestClasses::register_test_classes(factory);
  SceneC scene;
  auto* layer = new LayerC(&scene);
  scene.add_layer(layer);
  for (const char* name : {"A", "B", "C"}) {
    auto* e = new TestEffectC;
    e->set_name(name);
    layer->insert_effect(e);
  }
  EXPECT_EQ(layer->get_effect(0)->get_name(), "C");
  EXPECT_EQ(layer->get_effect(0)->get_parent(), layer);

  FileIO::SaveC s;
  s.begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
  s.begin_chunk(1, 1);
  scene.save(&s);
  s.end_chunk();
  FileIO::LoadMemC r(&factory);
  r.open_memory(s.data().data(), static_cast<std::uint32_t>(s.data().size()), FileIO::DOCUMENT_MAGIC,
                FileIO::DOCUMENT_MAGIC_SIZE);
  r.open_chunk();
  SceneC back;
  ASSERT_EQ(back.load(&r), FileIO::IO_OK);
  ASSERT_EQ(back.get_layer(0)->get_effect_count(), 3);
  EXPECT_EQ(back.get_layer(0)->get_effect(0)->get_name(), "C");
  EXPECT_EQ(back.get_layer(0)->get_effect(2)->get_name(), "A");
}

// The fourth add reuses key 10 with 1 as its last argument and replaces "a" with "A", so three
// markers remain, sorted by key.
TEST(Scene, MarkersAreUniqueAndSorted) {
  SceneC scene;
  scene.add_marker(30, "c", 0);
  scene.add_marker(10, "a", 0);
  scene.add_marker(20, "b", 0);
  scene.add_marker(10, "A", 1);
  FileIO::SaveC s;
  s.begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
  s.begin_chunk(1, 1);
  scene.save(&s);
  s.end_chunk();
  FileIO::LoadMemC r(nullptr);
  r.open_memory(s.data().data(), static_cast<std::uint32_t>(s.data().size()), FileIO::DOCUMENT_MAGIC,
                FileIO::DOCUMENT_MAGIC_SIZE);
  r.open_chunk();
  SceneC back;
  ASSERT_EQ(back.load(&r), FileIO::IO_OK);
  ASSERT_EQ(back.get_markers().size(), 3u);
  EXPECT_EQ(back.get_markers()[0].key, 10);
  EXPECT_EQ(back.get_markers()[0].label, "A");
  EXPECT_EQ(back.get_markers()[2].key, 30);
}

// Each 0x3000 chunk, version 2, holds a label, a key and one more word. Loading keeps one marker
// per key, sorted: 10 ends as "a3" and 30 as "c2".
TEST(Scene, StoredMarkersKeepTheLastOfEachKeyInKeyOrder) {
  // As stored: unsorted, with keys repeated; the one stored last wins.
  const std::pair<std::int32_t, const char*> stored[] = {{30, "c"}, {10, "a"},  {20, "b"}, {10, "a2"},
                                                         {-5, "m"}, {30, "c2"}, {10, "a3"}};
  FileIO::SaveC s;
  s.begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
  s.begin_chunk(1, 1);
  for (const auto& [key, label] : stored) {
    s.begin_chunk(0x3000, 2);
    s.write_string(label);
    s.write_value(key);
    s.write_value(std::int32_t{7});
    s.end_chunk();
  }
  s.end_chunk();
  FileIO::LoadMemC r(nullptr);
  r.open_memory(s.data().data(), static_cast<std::uint32_t>(s.data().size()), FileIO::DOCUMENT_MAGIC,
                FileIO::DOCUMENT_MAGIC_SIZE);
  r.open_chunk();
  SceneC scene;
  ASSERT_EQ(scene.load(&r), FileIO::IO_OK);
  std::vector<std::pair<std::int32_t, std::string>> got;
  for (const MarkerS& m : scene.get_markers()) got.emplace_back(m.key, m.label);
  const std::vector<std::pair<std::int32_t, std::string>> expected = {{-5, "m"}, {10, "a3"}, {20, "b"}, {30, "c2"}};
  EXPECT_EQ(got, expected);
  // Adding keeps the order and replaces.
  scene.add_marker(15, "x", 0);
  scene.add_marker(20, "b2", 1);
  got.clear();
  for (const MarkerS& m : scene.get_markers()) got.emplace_back(m.key, m.label);
  const std::vector<std::pair<std::int32_t, std::string>> after = {
      {-5, "m"}, {10, "a3"}, {15, "x"}, {20, "b2"}, {30, "c2"}};
  EXPECT_EQ(got, after);
}

// The 0x1000 chunk carries version 3, which is newer than the loader reads. The scene skips it,
// keeps its defaults (640 wide, 120 bpm, empty name) and still returns IO_OK.
TEST(Scene, NewerSceneHeaderIsSkipped) {
  FileIO::SaveC s;
  s.begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
  s.begin_chunk(1, 1);
  s.begin_chunk(0x1000, 3);
  s.write_string("future");
  s.end_chunk();
  s.end_chunk();
  FileIO::LoadMemC r(nullptr);
  r.open_memory(s.data().data(), static_cast<std::uint32_t>(s.data().size()), FileIO::DOCUMENT_MAGIC,
                FileIO::DOCUMENT_MAGIC_SIZE);
  r.open_chunk();
  SceneC scene;
  ASSERT_EQ(scene.load(&r), FileIO::IO_OK);
  EXPECT_EQ(scene.get_layout_width(), 640);
  EXPECT_EQ(scene.get_beats_per_minute(), 120);
  EXPECT_EQ(scene.get_name(), "");
}

// The scene's parent is a Recorder so the test can see what reaches the top of the hierarchy.
TEST(Editable, SnapshotsShareAndDuplicatesCopy) {
  SceneC scene;
  Recorder owner;
  scene.set_parent(&owner);
  auto* layer = new LayerC(&scene);
  scene.add_layer(layer);
  auto* effect = new TestEffectC;
  effect->set_name("e");
  layer->insert_effect(effect);

  Edit::EditableI* snap = layer->snapshot();
  snap->release();  // must not release the shared effect or segment
  EXPECT_EQ(layer->get_effect(0), effect);
  EXPECT_EQ(effect->get_name(), "e");

  // Unlike a snapshot, a duplicate owns a new effect with the same name, so releasing it leaves
  // the original alone.
  auto* copy = static_cast<LayerC*>(layer->duplicate());
  ASSERT_EQ(copy->get_effect_count(), 1);
  EXPECT_NE(copy->get_effect(0), effect);
  EXPECT_EQ(copy->get_effect(0)->get_name(), "e");
  copy->release();

  // Restoring from a snapshot announces the change once, up to the scene's owner.
  Edit::EditableI* before = layer->snapshot();
  owner.seen.clear();
  layer->restore(before);
  ASSERT_EQ(owner.seen.size(), 1u);
  // The notification reaching the owner names the scene, not the layer.
  EXPECT_EQ(owner.seen[0], &scene);
  before->release();
  EXPECT_EQ(layer->attach_undo(nullptr), nullptr);
}

// get_file at the count is one past the end and yields nullptr. The list is handed a and c, but b
// is never added and the test releases it itself.
TEST(FileList, HandlesFoldersAndEquality) {
  Import::FileListC files;
  auto* a = new TestClasses::TestImportableC;
  a->set_file_name("A.PNG");
  auto* b = new TestClasses::TestImportableC;
  b->set_file_name("A.PNG");
  auto* c = new TestClasses::TestImportableC;
  c->set_file_name("a.png");
  files.add_file(a, nullptr);
  Import::FileHandleC* folder = files.add_folder("Pictures", nullptr);
  files.add_file(c, nullptr);
  EXPECT_EQ(files.get_file(files.get_file_count()), nullptr);
  EXPECT_TRUE(folder->is_folder());
  EXPECT_EQ(folder->get_importable(), nullptr);
  EXPECT_EQ(folder->get_name(), "Pictures");
  EXPECT_EQ(a->get_file_handle(), files.get_file(0));
  // Equality goes by file name, and case counts: "A.PNG" equals "A.PNG" but not "a.png". That is
  // also how find_file(b) lands on a's handle.
  EXPECT_TRUE(a->equals(b));
  EXPECT_FALSE(a->equals(c));
  EXPECT_EQ(files.find_file(b), files.get_file(0));
  b->release();
}

// An importable that, like an effect of a nested scene, looks through the
// whole file list while it is torn down, and records what it met.
class ListWatcherC : public TestClasses::TestImportableC {
public:
  // The probe keeps references to the list, the shared log and the live set, so all three must
  // outlive it.
  ListWatcherC(const Import::FileListC& files, std::vector<std::string>& log, std::vector<const void*>& alive)
      : files_(files), log_(log), alive_(alive) {
    alive_.push_back(this);
  }
  // The probe leaves the live set before taking its census. A handle still pointing at it would
  // therefore read X, and the "-" in the expected log shows the list cleared the handle before
  // deleting.
  ~ListWatcherC() override {
    std::erase(alive_, static_cast<const void*>(this));
    log_.push_back("gone " + std::string(get_file_name()) + ": " + census());
  }
  void release_file_users() override { log_.push_back("users " + std::string(get_file_name()) + ": " + census()); }

private:
  // Per handle: L a live importable, - none, X one already released.
  std::string census() const {
    std::string s;
    for (int i = 0; i < files_.get_file_count(); ++i) {
      const Import::ImportableI* imp = files_.get_file(i)->get_importable();
      // An importable still on a handle but gone from the live set reads X, which would show a
      // handle left dangling.
      s += !imp ? '-' : std::find(alive_.begin(), alive_.end(), imp) != alive_.end() ? 'L' : 'X';
    }
    return s;
  }
  const Import::FileListC& files_;
  std::vector<std::string>& log_;
  std::vector<const void*>& alive_;
};

TEST(FileList, TearsDownUsersFirstThenImportablesOffTheirHandles) {
  std::vector<std::string> log;
  std::vector<const void*> alive;
  {
    // The list sits in its own scope so that its destructor, which drives the logged teardown,
    // runs before the log is checked.
    Import::FileListC files;
    for (const char* name : {"a", "b", "c"}) {
      auto* watcher = new ListWatcherC(files, log, alive);
      watcher->set_file_name(name);
      files.add_file(watcher, nullptr);
    }
  }
  // Every file still exists while any lets go of its users; a released
  // importable is never met again, only an empty handle.
  EXPECT_EQ(log, (std::vector<std::string>{"users a: LLL", "users b: LLL", "users c: LLL", "gone a: -LL", "gone b: --L",
                                           "gone c: ---"}));
  EXPECT_TRUE(alive.empty());
}

TEST(DemoInterface, PathsAndLevels) {
  TivaSystem::DemoInterfaceC demo(nullptr, nullptr, nullptr, nullptr);
  // The trailing separator is dropped when the folder is stored.
  demo.set_project_folder("C:\\demo\\");
  EXPECT_STREQ(demo.get_project_folder(), "C:\\demo");
  EXPECT_EQ(std::string(demo.make_absolute_path("a.png")), "C:\\demo\\a.png");
  // The folder prefix matches without regard to case ("C:\\DEMO" against "C:\\demo") and is
  // stripped, leaving "gfx\\a.png".
  EXPECT_EQ(std::string(demo.make_relative_path("C:\\DEMO\\gfx\\a.png")), "gfx\\a.png");
  // UNC paths and drive-letter paths count as absolute with either slash, while bare names and
  // forward-slash subpaths are relative.
  EXPECT_FALSE(demo.is_relative_path("\\\\server\\x"));
  EXPECT_FALSE(demo.is_relative_path("D:/x"));
  EXPECT_TRUE(demo.is_relative_path("ab"));
  EXPECT_TRUE(demo.is_relative_path("x/y"));
  const std::int32_t id = demo.push_level();
  demo.set_level_value(5);
  // Popping an id that was never pushed leaves the level in place, and only popping the returned
  // id takes the depth back to 0.
  demo.pop_level(id + 1);
  EXPECT_EQ(demo.get_level_depth(), 1);
  demo.pop_level(id);
  EXPECT_EQ(demo.get_level_depth(), 0);
}

TEST(DeviceContext, FindsAndRemovesByClass) {
  TivaSystem::DeviceContextC devices;
  devices.add_device(new TestClasses::TestDeviceC);
  EXPECT_EQ(devices.get_device(1), nullptr);
  EXPECT_NE(devices.find_device_by_family(PluginClass::SUPERCLASS_GRAPHICSDEVICE), nullptr);
  EXPECT_EQ(devices.get_device(0)->get_init_state(), 0u);
  EXPECT_EQ(devices.get_device(0)->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT), nullptr);
  // An id matching no device changes nothing.
  devices.remove_device({9, 9});
  EXPECT_EQ(devices.get_device_count(), 1);
  devices.remove_device(TestClasses::TEST_DEVICE_ID);
  EXPECT_EQ(devices.get_device_count(), 0);
}

TEST(DeviceContext, ReplaceHandsTheOldDeviceBackUnreleased) {
  TivaSystem::DeviceContextC devices;
  auto* first = new TestClasses::TestDeviceC;
  auto* second = new TestClasses::TestDeviceC;
  devices.add_device(first);
  devices.add_device(second);
  auto* moved_in = new TestClasses::TestDeviceC;
  // replace_device returns the old device without releasing it, and the new one takes its index.
  EXPECT_EQ(devices.replace_device(0, moved_in), first);
  EXPECT_EQ(devices.get_device(0), moved_in) << "the new device takes the old one's place";
  EXPECT_EQ(devices.get_device(1), second);
  // Index 2 is past the end, so nothing is replaced, nullptr comes back and the count stays at 2.
  EXPECT_EQ(devices.replace_device(2, first), nullptr);
  EXPECT_EQ(devices.get_device_count(), 2);
  // Taking out without a replacement; the caller owns what comes back.
  EXPECT_EQ(devices.replace_device(1, nullptr), second);
  EXPECT_EQ(devices.get_device_count(), 1);
  Edit::release(first);
  Edit::release(second);
}
