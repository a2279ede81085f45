/*
 * Tests how ControllerC turns keys into values at a given time, for float, int, colour, vector,
 * quaternion and file controllers. They cover the out-of-range start and end modes, hold and
 * smooth keys with their tangents, the ease curve, file keys with rate and offset, and a save and
 * load round trip through the FileIO stream. The helper `make` builds each keyed controller the
 * same way: add the keys, set both modes, then sort the keys and update the tangents, and only
 * then are values read.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "composition/controller.h"
#include "fileio/load.h"
#include "fileio/save.h"

using namespace Composition;

namespace {

// One key for `make`: its time, up to four channel values, and its flags, which are linear unless
// given.
struct KeyS {
  std::int32_t time;
  std::vector<float> value;
  std::uint32_t flags = KEY_LINEAR;
};

// A controller of the given type with float keys.
std::unique_ptr<ControllerC> make(std::uint32_t type, const std::vector<KeyS>& keys, std::uint32_t start = ORT_CONSTANT,
                                  std::uint32_t end = ORT_CONSTANT) {
  // The controller is returned inside the unique_ptr, and `c` is only a shorthand for it.
  auto owned = std::make_unique<ControllerC>(nullptr, type);
  ControllerC& c = *owned;
  for (const KeyS& k : keys) {
    // Every controller type built through `make` holds float keys, so the returned KeyC is cast to
    // FloatKeyC.
    auto* key = static_cast<FloatKeyC*>(c.add_key_at_time(k.time, false));
    // Missing channels are filled with 0, so a key may give fewer values than the type has
    // channels, but never more than four, the size of `v`.
    float v[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < k.value.size(); ++i) v[i] = k.value[i];
    key->set_value(v);
    key->set_flags(k.flags);
  }
  c.set_start_mode(start);
  c.set_end_mode(end);
  // Tangents depend on the neighbouring keys, so the keys are put in time order before
  // `update_tangents` runs.
  c.sort_keys();
  c.update_tangents();
  return owned;
}

}  // namespace

// A controller with no keys reads as zero for every type.
TEST(Controller, EmptyControllerGivesZeros) {
  ControllerC c(nullptr, CONTROLLER_COLOR);
  const ColorC col = c.get_color_value(10);
  EXPECT_EQ(col.r + col.g + col.b + col.a, 0.0f);
  EXPECT_EQ(c.get_int_value(5), 0);
  // The file and local time start as non-zero markers so that the checks below prove
  // `get_file_value` wrote both outputs. The pointer is never dereferenced.
  Import::FileHandleC* file = reinterpret_cast<Import::FileHandleC*>(1);
  std::int32_t local = 7;
  ControllerC(nullptr, CONTROLLER_FILE).get_file_value(100, file, local);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(local, 0);
}

TEST(Controller, SingleKeyHoldsEverywhere) {
  auto c = make(CONTROLLER_FLOAT, {{50, {3}}});
  // A single key gives its value before, at and after its own time.
  for (int t : {-100, 50, 1000}) EXPECT_EQ(c->get_float_value(t), 3.0f);
}

TEST(Controller, OutOfRangeModes) {
  struct CaseS {
    const char* what;
    std::uint32_t start, end;
    std::int32_t t;
    float expected;
  };
  // Keys at 100 (value 0) and 300 (value 200): linear, value = t - 100.
  const CaseS cases[] = {
      {"before, constant", ORT_CONSTANT, ORT_CONSTANT, 50, 0},
      {"after, constant", ORT_CONSTANT, ORT_CONSTANT, 400, 200},
      {"at the first key", ORT_CONSTANT, ORT_CONSTANT, 100, 0},
      {"at the last key, constant", ORT_CONSTANT, ORT_CONSTANT, 300, 200},
      {"at the last key, repeat wraps to the first", ORT_CONSTANT, ORT_REPEAT, 300, 0},
      {"at the last key, loop wraps to the first", ORT_CONSTANT, ORT_LOOP, 300, 0},
      {"repeat before: 50 acts as 250", ORT_REPEAT, ORT_CONSTANT, 50, 150},
      {"repeat before: -100 acts as 300", ORT_REPEAT, ORT_CONSTANT, -100, 200},
      {"loop after: 350 acts as 150", ORT_CONSTANT, ORT_LOOP, 350, 50},
      {"repeat before onto the last key, constant after: the last key", ORT_REPEAT, ORT_CONSTANT, -100, 200},
      {"repeat before onto the last key, repeat after: the first key", ORT_REPEAT, ORT_REPEAT, -100, 0},
      {"loop before onto the last key, loop after: the first key", ORT_LOOP, ORT_LOOP, -300, 0},
      {"repeat before, loop after, off the seam", ORT_REPEAT, ORT_LOOP, 50, 150},
      {"unknown mode behaves as constant", 7, 9, 1000, 200},
  };
  // Keys at 100 and 300 give a period of 200. Repeat before maps 50 to 250 (value 150) and -100 to
  // 300. At 300, an end mode of repeat or loop wraps onto the first key, so the constant end reads
  // 200 and the repeat end reads 0. Mode values 7 and 9 fall back to constant.
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh controller is built for each case, so the modes of one case never carry into the
    // next.
    auto ctl = make(CONTROLLER_FLOAT, {{100, {0}}, {300, {200}}}, c.start, c.end);
    EXPECT_FLOAT_EQ(ctl->get_float_value(c.t), c.expected);
  }
}

// Two keys at one time give a period of 0. Repeat before and loop after must still give a number
// and not NaN.
TEST(Controller, KeysSharingOneTimeNeverDivideByZero) {
  auto c = make(CONTROLLER_FLOAT, {{100, {1}}, {100, {2}}}, ORT_REPEAT, ORT_LOOP);
  EXPECT_FALSE(std::isnan(c->get_float_value(50)));
  EXPECT_FALSE(std::isnan(c->get_float_value(150)));
}

TEST(Controller, HoldKeepsTheValueUpToTheNextKey) {
  // A hold key keeps its value up to 99 and jumps to the next key's value exactly at 100.
  auto c = make(CONTROLLER_FLOAT, {{0, {1}, KEY_HOLD}, {100, {5}, KEY_HOLD}});
  EXPECT_EQ(c->get_float_value(99), 1.0f);
  EXPECT_EQ(c->get_float_value(100), 5.0f);
}

TEST(Controller, IntegerValueTruncates) {
  // The int read truncates toward zero, so -0.7 becomes 0, not the -1 that rounding down would
  // give.
  auto c = make(CONTROLLER_INT, {{0, {-0.7f}}});
  EXPECT_EQ(c->get_int_value(0), 0);
}

TEST(Controller, TwoSmoothKeysUseTheFullDifferenceAsTangents) {
  auto c = make(CONTROLLER_FLOAT, {{0, {0}, KEY_SMOOTH}, {100, {10}, KEY_SMOOTH}});
  float out[1], in[1];
  static_cast<FloatKeyC*>(c->get_key(0))->get_out_tangent(out);
  static_cast<FloatKeyC*>(c->get_key(1))->get_in_tangent(in);
  EXPECT_EQ(out[0], 10.0f);
  EXPECT_EQ(in[0], 10.0f);
  // Hermite with both tangents equal to the span is the straight line.
  EXPECT_NEAR(c->get_float_value(25), 2.5f, 1e-5f);
}

TEST(Controller, InteriorSmoothKeyGetsTcbTangents) {
  // Catmull-Rom case (T = C = B = 0) with even spacing: tangent = (P2 - P0) / 2 x 2.
  auto c = make(CONTROLLER_FLOAT, {{0, {0}, KEY_SMOOTH}, {100, {10}, KEY_SMOOTH}, {200, {0}, KEY_SMOOTH}});
  // Both neighbours of the middle key are 0, so P2 - P0 = 0 and both tangents are flat, which puts
  // the peak on the key.
  auto* mid = static_cast<FloatKeyC*>(c->get_key(1));
  EXPECT_NEAR(mid->in_tangent(0), 0.0f, 1e-6f);
  EXPECT_NEAR(mid->out_tangent(0), 0.0f, 1e-6f);
  // Symmetric bump: the curve peaks at the middle key.
  EXPECT_NEAR(c->get_float_value(100), 10.0f, 1e-5f);
  EXPECT_NEAR(c->get_float_value(50), c->get_float_value(150), 1e-4f);
}

TEST(Controller, EaseFunction) {
  // With no ease in or out the parameter passes through unchanged, and the ends 0 and 1 stay fixed
  // for any easing.
  EXPECT_EQ(ease(0.3f, 0, 0), 0.3f);
  EXPECT_EQ(ease(0.0f, 0.5f, 0.5f), 0.0f);
  EXPECT_EQ(ease(1.0f, 0.5f, 0.5f), 1.0f);
  // a + b > 1 is scaled down: (0.8, 0.8) behaves as (0.5, 0.5).
  EXPECT_FLOAT_EQ(ease(0.25f, 0.8f, 0.8f), ease(0.25f, 0.5f, 0.5f));
  // Symmetric easing passes the midpoint.
  EXPECT_FLOAT_EQ(ease(0.5f, 0.3f, 0.3f), 0.5f);
}

TEST(Controller, QuaternionKeysTakeTheShorterArc) {
  // The keys w = 1 and w = -1 lie on opposite sides. A blend that did not flip one of them would
  // reach the zero quaternion halfway.
  auto c = make(CONTROLLER_QUAT, {{0, {0, 0, 0, 1}}, {100, {0, 0, 0, -1}}});
  const TivaTypes::QuatC q = c->get_quat_value(50);
  EXPECT_NEAR(q.w, 1.0f, 1e-6f);  // -q is the same rotation: no turn at all
}

TEST(Controller, FileKeysSelectFileAndLocalTime) {
  // A file key selects its file from its own time onward. Local time is rate x (t - key time +
  // offset), and the rate defaults to 1 and the offset to 0. Before the first key, constant mode
  // uses that key: 50 - 100 = -50.
  ControllerC c(nullptr, CONTROLLER_FILE);
  // Fake handles that are only compared, never dereferenced.
  auto* a = reinterpret_cast<Import::FileHandleC*>(0x10);
  auto* b = reinterpret_cast<Import::FileHandleC*>(0x20);
  auto* k0 = static_cast<FileKeyC*>(c.add_key_at_time(100, false));
  k0->set_file(a);
  auto* k1 = static_cast<FileKeyC*>(c.add_key_at_time(300, false));
  k1->set_file(b);
  k1->set_rate(2.0f);
  k1->set_time_offset(10);
  Import::FileHandleC* file = nullptr;
  std::int32_t local = 0;
  c.get_file_value(50, file, local);
  EXPECT_EQ(file, a);
  EXPECT_EQ(local, -50);
  c.get_file_value(200, file, local);
  EXPECT_EQ(file, a);
  EXPECT_EQ(local, 100);
  c.get_file_value(400, file, local);
  EXPECT_EQ(file, b);
  EXPECT_EQ(local, 220);  // 2 x (400 - 300 + 10)
  // Repeating at both ends, -100 wraps onto the last key's time and from
  // there onto the first key's.
  c.set_start_mode(ORT_REPEAT);
  // The wrapped time lands exactly on the first key, so its local time is 0.
  c.set_end_mode(ORT_REPEAT);
  c.get_file_value(-100, file, local);
  EXPECT_EQ(file, a);
  EXPECT_EQ(local, 0);
}

TEST(Controller, SavesAndLoadsKeysWithoutTheTransientFlag) {
  // The first key carries the transient flag and an ease in. Start loop and end repeat are set so
  // that the reload can be checked against both modes.
  auto c = make(CONTROLLER_VECTOR2, {{0, {1, 2}, KEY_SMOOTH | KEY_TRANSIENT}, {100, {3, 4}}}, ORT_LOOP, ORT_REPEAT);
  static_cast<FloatKeyC*>(c->get_key(0))->set_ease_in(0.25f);
  FileIO::SaveC save;
  // The controller's data is written inside chunk 1, and the load below opens that same chunk
  // before calling `load`.
  save.begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
  save.begin_chunk(1, 1);
  c->save(&save);
  save.end_chunk();
  EXPECT_TRUE(c->get_key(0)->get_flags() & KEY_TRANSIENT);  // memory keeps it

  FileIO::LoadMemC load(nullptr);
  ASSERT_EQ(load.open_memory(save.data().data(), static_cast<std::uint32_t>(save.data().size()), FileIO::DOCUMENT_MAGIC,
                             FileIO::DOCUMENT_MAGIC_SIZE),
            FileIO::IO_OK);
  ASSERT_EQ(load.open_chunk(), FileIO::IO_OK);
  // The reader starts with type NONE. `load` restores the type, the channel count and the modes
  // from the stream.
  ControllerC back(nullptr, CONTROLLER_NONE);
  ASSERT_EQ(back.load(&load), FileIO::IO_OK);
  EXPECT_EQ(back.get_type(), CONTROLLER_VECTOR2);
  EXPECT_EQ(back.get_channel_count(), 2u);
  EXPECT_EQ(back.get_start_mode(), ORT_LOOP);
  ASSERT_EQ(back.get_key_count(), 2);
  // Exactly KEY_SMOOTH: the transient bit is dropped on save while the other flags remain.
  EXPECT_EQ(back.get_key(0)->get_flags(), static_cast<std::uint32_t>(KEY_SMOOTH));
  EXPECT_EQ(static_cast<FloatKeyC*>(back.get_key(0))->get_ease_in(), 0.25f);
  // The times cover before the first key (start loop), between the keys, the last key, and after
  // it (end repeat). Values must match bit for bit.
  for (int t : {-50, 0, 30, 100, 170}) {
    EXPECT_EQ(back.get_vector2_value(t).x, c->get_vector2_value(t).x) << t;
    EXPECT_EQ(back.get_vector2_value(t).y, c->get_vector2_value(t).y) << t;
  }
}

TEST(Key, TimeScaleKeepsTheAbsoluteTime) {
  // A new time scale leaves the stored absolute time at 300.
  KeyC k;
  k.set_time(300);
  k.set_time_scale(4.0f);
  EXPECT_EQ(k.get_time(), 300);
  EXPECT_FLOAT_EQ(k.get_time_scale(), 4.0f);
}
