/*
 * Tests the parameter classes (float, int, colour, quaternion, file and link) and the gizmo's
 * chunk reader, using effects from the test support classes and the FileIO stream. `save_in_chunk`
 * writes one object inside chunk 1 of a fresh stream. `load_from_chunk` opens that chunk and hands
 * the reader to the object's `load`. `chunk_ids` lists the ids that sit directly inside chunk 1,
 * which shows what a save actually wrote.
 */
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composition/gizmo.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/random.h"
#include "support/test_classes.h"

using namespace Composition;
using TestClasses::TestEffectC;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Saves an editable into a chunk 1 of a fresh stream.
template <typename T>
Bytes save_in_chunk(T& object) {
  FileIO::SaveC s;
  s.begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
  // Chunk 1 wraps the object's own chunks, which is why both readers below open one chunk before
  // anything else.
  s.begin_chunk(1, 1);
  object.save(&s);
  s.end_chunk();
  return s.take();
}

// Loads an editable from chunk 1 of a stream made by save_in_chunk.
template <typename T>
int load_from_chunk(T& object, const Bytes& bytes) {
  FileIO::LoadMemC r(nullptr);
  r.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), FileIO::DOCUMENT_MAGIC,
                FileIO::DOCUMENT_MAGIC_SIZE);
  // A failure to open the chunk is returned as it is, so a test can tell a bad stream from a
  // failing `load`.
  if (int result = r.open_chunk(); result != FileIO::IO_OK) return result;
  return object.load(&r);
}

// Ids of the chunks directly inside chunk 1.
std::vector<std::uint32_t> chunk_ids(const Bytes& bytes) {
  FileIO::LoadMemC r(nullptr);
  r.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), FileIO::DOCUMENT_MAGIC,
                FileIO::DOCUMENT_MAGIC_SIZE);
  std::vector<std::uint32_t> ids;
  // The first `open_chunk` enters chunk 1. Each further call opens a child, whose id is recorded
  // before it is closed to move to the next. The loop ends on the first result other than IO_OK.
  r.open_chunk();
  while (r.open_chunk() == FileIO::IO_OK) {
    ids.push_back(r.get_chunk_id());
    r.close_chunk();
  }
  return ids;
}

}  // namespace

TEST(ParamFloat, AnimationFlagAndKeysDecideTheSource) {
  TestEffectC e;
  ParamFloatC* p = e.rotation();
  p->set_value(0, 2.0f);
  p->add_flags(PARAM_ANIMATED);
  // The flag is set but no key exists yet, so the stored value 2 is used.
  EXPECT_EQ(p->get_float(50), 2.0f);  // animated, but no keys yet
  EXPECT_EQ(p->get_controller()->get_key_count(), 0);
  // While animated, `set_value` adds a key at the given time.
  p->set_value(100, 4.0f);
  EXPECT_EQ(p->get_controller()->get_key_count(), 1);
  p->set_value(200, 8.0f);
  // The tolerance of 1 allows for a spline between the keys rather than a straight line.
  EXPECT_NEAR(p->get_float(150), 6.0f, 1.0f);  // a spline through 4 and 8
  p->clear_flags(PARAM_ANIMATED);
  EXPECT_EQ(p->get_float(150), 8.0f);  // keys ignored: the stored value
}

TEST(ParamFloat, ClampingFollowsTheRange) {
  TestEffectC e;
  // With min equal to max (both 0) there is no clamp, so 1e6 stays as it is.
  ParamFloatC* unranged = e.rotation();  // min = max = 0
  unranged->set_value(0, 1e6f);
  EXPECT_EQ(unranged->get_float(0), 1e6f);

  ParamFloatC* opacity = e.opacity();  // [0, 1]
  opacity->set_value(0, 1.5f);
  EXPECT_EQ(opacity->get_float(0), 1.0f);
  opacity->add_flags(PARAM_ANIMATED);
  opacity->set_value(0, 0.0f);
  opacity->set_value(100, 1.0f);
  // The key is written past the range directly, and the read still returns 1, so clamping also
  // applies when animated values are read.
  static_cast<FloatKeyC*>(opacity->get_controller()->get_key(1))->set_value_channel(0, 1.2f);
  EXPECT_EQ(opacity->get_float(100), 1.0f);
}

TEST(ParamFloat, RandomStaysBetweenZeroAndTheValueAndVaries) {
  TestEffectC e;
  ParamFloatC* p = e.rotation();
  p->set_value(0, 2.0f);
  // Random reads fall in [0, value]. Out of 200 reads, more than 50 must differ.
  p->add_flags(PARAM_RANDOM);
  std::set<float> seen;
  for (int i = 0; i < 200; ++i) {
    const float v = p->get_float(0);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 2.0f);
    seen.insert(v);
  }
  EXPECT_GT(seen.size(), 50u);
}

TEST(ParamFloat, RandomFactorsComeFromThePlayersOneSequence) {
  // The particles and the image jitter draw from the same sequence, so a
  // document that combines them plays the same everywhere.
  TestEffectC e;
  ParamFloatC* p = e.rotation();
  p->set_value(0, 2.0f);
  p->add_flags(PARAM_RANDOM);
  // After a reset, each read gives value x n / 32767, where n is the next number of the shared
  // sequence, as the two expectations show. The third number left for `next` proves that each read
  // took exactly one.
  Foundation::RandomC::reset();
  EXPECT_FLOAT_EQ(p->get_float(0), static_cast<float>(2.0 * 41 / 32767.0));
  EXPECT_FLOAT_EQ(p->get_float(0), static_cast<float>(2.0 * 18467 / 32767.0));
  EXPECT_EQ(Foundation::RandomC::next(), 6334) << "the reads took the sequence's first two numbers";
  // The C library is seeded with 7 and read once. It is then seeded again and a random parameter
  // is read in between, so an unchanged `rand` result proves the parameter never draws from it.
  std::srand(7);
  const int c_library = std::rand();
  Foundation::RandomC::reset();
  std::srand(7);
  (void)p->get_float(0);
  EXPECT_EQ(std::rand(), c_library) << "the C library's generator is left alone";
}

TEST(ParamFloat, AudioWithoutASpectrumDeviceKeepsTheValue) {
  TestEffectC e;
  ParamFloatC* p = e.rotation();
  p->set_value(0, 3.0f);
  // The band index sits in the flags from bit 16 upward, so 4 << 16 reads back as band 4.
  p->add_flags(PARAM_AUDIO | (4u << 16));
  EXPECT_EQ(param_band_index(p->get_flags()), 4);
  EXPECT_EQ(p->get_float(0), 3.0f);
}

TEST(ParamInt, RangeStartsAtZeroAndClampsOnlyWithAMax) {
  // With no max, no clamp is applied, so negative values stay.
  ParamIntC free(nullptr, {.name = "Free"});
  free.set_value(0, -5);
  EXPECT_EQ(free.get_int(0), -5);
  // A max sets PARAM_CLAMPED and limits values to [0, 6], so 9 becomes 6 and -1 becomes 0.
  ParamIntC ranged(nullptr, {.name = "Ranged", .max = 6, .value_flag = true});
  EXPECT_TRUE(ranged.get_flags() & PARAM_CLAMPED);
  EXPECT_TRUE(ranged.get_flags() & PARAM_VALUE_FLAG);
  ranged.set_value(0, 9);
  EXPECT_EQ(ranged.get_int(0), 6);
  ranged.set_value(0, -1);
  EXPECT_EQ(ranged.get_int(0), 0);
  // An int parameter truncates its increment to a whole step: 2.9 becomes 2.
  ranged.set_increment(2.9f);
  EXPECT_EQ(ranged.get_increment(), 2.0f);
}

TEST(ParamInt, LabelsStaySortedAndSaveCut) {
  // Labels stay sorted by key, and a second label for key 2 replaces the text. The 300-character
  // label is saved cut to 255. Removing an absent key (42) changes nothing.
  ParamIntC p(nullptr, {.name = "Mode"});
  p.add_label(2, "two");
  p.add_label(0, std::string(300, 'z'));
  p.add_label(1, "one");
  p.add_label(2, "TWO");
  ASSERT_EQ(p.get_label_count(), 3);
  EXPECT_EQ(p.get_label_key(0), 0);
  EXPECT_STREQ(p.get_label_text(2), "TWO");
  ParamIntC back(nullptr, {.name = "Mode"});
  ASSERT_EQ(load_from_chunk(back, save_in_chunk(p)), FileIO::IO_OK);
  ASSERT_EQ(back.get_label_count(), 3);
  EXPECT_EQ(std::string(back.get_label_text(0)).size(), 255u);
  EXPECT_STREQ(back.get_label_text(1), "one");
  p.remove_label(1);
  p.remove_label(42);
  EXPECT_EQ(p.get_label_count(), 2);
}

TEST(ParamColor, ComponentsStayInsideTheUnitRange) {
  TestEffectC e;
  ParamColorC* c = e.color();
  // Each component is clamped to [0, 1] on set, and keyed values are clamped when read.
  c->set_value(0, {2, -1, 0.5f, 1});
  EXPECT_EQ(c->get_color(0), (ColorC{1, 0, 0.5f, 1}));
  c->add_flags(PARAM_ANIMATED);
  c->set_value(0, {0, 0, 0, 0});
  c->set_value(100, {1, 1, 1, 1});
  auto* key = static_cast<FloatKeyC*>(c->get_controller()->get_key(1));
  key->set_value_channel(0, 3.0f);
  key->set_value_channel(1, -3.0f);
  const ColorC at = c->get_color(100);
  EXPECT_EQ(at.r, 1.0f);
  EXPECT_EQ(at.g, 0.0f);
}

TEST(ParamQuat, EveryComponentIsClamped) {
  // Each component is clamped to its own range: the default w of 1 becomes the max 0.75, and a set
  // w of 0 becomes the min 0.5.
  ParamQuatC q(nullptr, {.name = "Q", .value = {0, 0, 0, 1}, .min = {-1, -1, -1, 0.5f}, .max = {1, 1, 1, 0.75f}});
  TivaTypes::QuatC v;
  q.get_value(0, v);
  EXPECT_EQ(v.w, 0.75f);
  q.set_value(0, {0, 0, 0, 0});
  q.get_value(0, v);
  EXPECT_EQ(v.w, 0.5f);
}

TEST(ParamFile, LocalTimeFiltersAndDuration) {
  TestEffectC e;
  ParamFileC* p = e.image();
  Import::FileListC files;
  auto* pic = new TestClasses::TestImportableC;
  pic->set_duration(1000);
  Import::FileHandleC* handle = files.add_file(pic, nullptr);
  Import::FileHandleC* folder = files.add_folder("f", nullptr);

  Import::FileHandleC* file = nullptr;
  std::int32_t local = 0;
  // Local time is rate x (t + offset): 0.5 x (200 + 100) = 150. Duration is the file's length
  // divided by the rate, 1000 / 2 = 500, and -1 when no file is set.
  p->set_time_offset(0, 100);
  p->set_rate(0, 0.5f);
  p->get_file(200, file, local);
  EXPECT_EQ(local, 150);
  EXPECT_EQ(p->get_duration(0), -1);  // no file

  // A folder has no importable, so it fails the filter and the handle stays null.
  p->set_file(0, folder);  // no importable: fails the filter
  EXPECT_EQ(p->get_file_handle(0), nullptr);
  p->set_file(0, handle);
  EXPECT_EQ(p->get_file_handle(0), handle);
  p->set_rate(0, 2.0f);
  EXPECT_EQ(p->get_duration(0), 500);

  // The filter is set to an effect's class id, which no importable has, so even a real file is
  // refused.
  p->set_class_filter(TestClasses::TEST_EFFECT_ID);  // a class no importable has
  p->set_file(0, handle);
  EXPECT_EQ(p->get_file_handle(0), nullptr);
}

TEST(ParamFile, SavesOnlyWhatItHolds) {
  ParamFileC empty;
  // An empty file parameter writes only chunk 0x1000. An animated one with a key also writes
  // 0x8002.
  EXPECT_EQ(chunk_ids(save_in_chunk(empty)), (std::vector<std::uint32_t>{0x1000}));
  ParamFileC animated;
  animated.add_flags(PARAM_ANIMATED);
  animated.get_controller()->add_key_at_time(10, false);
  EXPECT_EQ(chunk_ids(save_in_chunk(animated)), (std::vector<std::uint32_t>{0x1000, 0x8002}));
}

TEST(ParamLink, NullTargetsSaveNothingAndInsertPutsFirst) {
  TestEffectC a, b, c;
  ParamLinkC* mask = a.mask();
  EXPECT_EQ(mask->get_name(), "Mask");
  EXPECT_TRUE(mask->get_flags() & PARAM_REFERENCE_FLAG);
  mask->add_link(&b);
  mask->add_link(&c);
  // `insert_link` at 0 puts `a` before the existing links. An index past the end (7) reads as
  // null.
  mask->insert_link(0, &a);
  ASSERT_EQ(mask->get_link_count(), 3);
  EXPECT_EQ(mask->get_link(0), &a);
  EXPECT_EQ(mask->get_link(7), nullptr);
  ParamLinkC lonely;
  // A link whose only target is null writes nothing beyond chunk 0x1000.
  lonely.add_link(nullptr);
  EXPECT_EQ(chunk_ids(save_in_chunk(lonely)), (std::vector<std::uint32_t>{0x1000}));
}

TEST(Gizmo, RoutesChunksByIdAndType) {
  // A gizmo from a "newer" effect: an extra parameter id 9, and parameter 1
  // stored as an int where the reader has a float.
  AutoGizmoC newer("Transform", nullptr, 1);
  newer.add_param(ParamFloatC::make(&newer, {.name = "Rotation", .id = 0}));
  newer.add_param(ParamIntC::make(&newer, {.name = "Mode", .id = 1, .value = 5}));
  newer.add_param(ParamFloatC::make(&newer, {.name = "Extra", .id = 9, .value = 7}));
  static_cast<ParamFloatC*>(newer.get_param(0))->set_value(0, 42.0f);

  AutoGizmoC older("Transform", nullptr, 1);
  older.add_param(ParamFloatC::make(&older, {.name = "Rotation", .id = 0}));
  older.add_param(ParamFloatC::make(&older, {.name = "Scale", .id = 1, .value = 3}));
  // Chunks are matched by parameter id and type. Id 0 loads 42, id 1 is an int where the reader
  // holds a float and is skipped (keeping 3), and id 9 creates nothing. Both OK and END count as
  // success.
  const int result = load_from_chunk(older, save_in_chunk(newer));
  EXPECT_TRUE(result == FileIO::IO_OK || result == FileIO::IO_END);
  EXPECT_EQ(static_cast<ParamFloatC*>(older.get_param(0))->get_float(0), 42.0f);
  EXPECT_EQ(static_cast<ParamFloatC*>(older.get_param(1))->get_float(0), 3.0f);  // type mismatch skipped
  EXPECT_EQ(older.get_param_by_id(9), nullptr);
}

TEST(Gizmo, LongNamesAreCut) {
  // The 300-character name is saved cut to 255 characters.
  AutoGizmoC g(std::string(300, 'g'), nullptr, 1);
  AutoGizmoC back("x", nullptr, 1);
  load_from_chunk(back, save_in_chunk(g));
  EXPECT_EQ(back.get_name(), std::string(255, 'g'));
}
