/*
 * Tests FactoryC lookups with ThingDescC, a small descriptor whose create() returns a ThingC
 * carrying the descriptor's tag, so the tag shows which registered descriptor made an object. The
 * descriptors live on the stack and are registered by address. tag_of reads a created object's tag
 * and then releases the object.
 */
#include <gtest/gtest.h>

#include "composition/edit/data_block.h"
#include "foundation/plugin_class/class_desc.h"
#include "foundation/plugin_class/factory.h"

using namespace PluginClass;

namespace {

class ThingC : public Edit::DataBlockI {
public:
  explicit ThingC(int tag_) : tag(tag_) {}
  Edit::DataBlockI* create() override { return new ThingC(tag); }
  int tag;
};

class ThingDescC : public ClassDescC {
public:
  ThingDescC(ClassIdC id, int tag) : id_(id), tag_(tag) {}
  Edit::DataBlockI* create() override { return new ThingC(tag_); }
  int get_class_type() override { return 1; }
  ClassIdC get_class_id() override { return id_; }
  SuperClassIdC get_super_class_id() override { return SUPERCLASS_EFFECT; }
  const char* get_name() override { return "Thing"; }
  const char* get_description() override { return "Thing"; }

private:
  ClassIdC id_;
  int tag_;
};

int tag_of(Edit::DataBlockI* object) {
  // The static_cast is valid only because every object created in these tests comes from
  // ThingDescC.
  const int tag = static_cast<ThingC*>(object)->tag;
  object->release();
  return tag;
}

}  // namespace

TEST(Factory, CreatesFromTheFirstMatchingDescriptor) {
  // Both descriptors share the id {0, 0x0B} and differ only in their tags, so the result shows
  // that registration order decides which one is used.
  ThingDescC first({0, 0x0B}, 1), second({0, 0x0B}, 2);
  FactoryC factory;
  factory.register_class(&first);
  factory.register_class(&second);
  EXPECT_EQ(factory.get_class_count(), 2);
  EXPECT_EQ(tag_of(factory.create({0, 0x0B})), 1);
  // A class registered directly in code gets "<internal>" as its source.
  EXPECT_STREQ(factory.get_class_source(0), "<internal>");
}

TEST(Factory, UnknownIdsAndIndexesGiveNull) {
  ThingDescC desc({0, 0x0B}, 1);
  FactoryC factory;
  factory.register_class(&desc);
  EXPECT_EQ(factory.create({0, 0}), nullptr);
  EXPECT_EQ(factory.create({0x0B, 0}), nullptr);  // word order matters
  EXPECT_EQ(factory.find_class({0x0B, 0}), nullptr);
  // Index 1 is one past the single registered class.
  EXPECT_EQ(factory.get_class(1), nullptr);
  EXPECT_EQ(factory.get_class(-1), nullptr);
  EXPECT_EQ(factory.get_class_source(1), nullptr);
}

TEST(Factory, CreateIfRefusesAClassOfAnotherFamily) {
  ThingDescC desc({0, 0x0B}, 1);
  FactoryC factory;
  factory.register_class(&desc);
  // ThingDescC reports SUPERCLASS_EFFECT, so the importable filter rejects it and the effect
  // filter lets it through.
  EXPECT_EQ(factory.create_if({0, 0x0B}, is_importable_family), nullptr);
  EXPECT_EQ(tag_of(factory.create_if({0, 0x0B}, is_effect_family)), 1);
}

TEST(ClassDesc, DescriptorWithoutDevicesAnswersTheNullId) {
  ThingDescC desc({0, 1}, 1);
  EXPECT_EQ(desc.get_required_device_count(), 0);
  // With no required devices, asking for device 0 is expected to give a pointer to the null id {0,
  // 0} that can be dereferenced, rather than nullptr.
  EXPECT_EQ(*desc.get_required_device(0), ClassIdC(0, 0));
  EXPECT_EQ(desc.get_extension(0), nullptr);
}
