// The parameter schema: every kind row reaches its class through visit(),
// and the kind-blind access reads and writes what the classes hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composition/param_access.h"
#include "composition/param_kind.h"
#include "composition/param_visit.h"

namespace {

using namespace Composition;

// One parameter of every kind, made by its declaration.
std::vector<ParamI*> one_of_each() {
  return {
      ParamIntC::make(nullptr, {.name = "i", .value = 3}),
      ParamFloatC::make(nullptr, {.name = "f", .value = 0.5f}),
      ParamVector2C::make(nullptr, {.name = "v2", .value = {1, 2}}),
      ParamVector3C::make(nullptr, {.name = "v3", .value = {1, 2, 3}}),
      ParamColorC::make(nullptr, {.name = "c", .value = {0.25f, 0.5f, 0.75f, 1}}),
      ParamFileC::make(nullptr, {.name = "file", .family = PluginClass::SUPERCLASS_IMAGE}),
      ParamLinkC::make(nullptr, {.style = STYLE_MASK}),
      ParamQuatC::make(nullptr, {.name = "q", .value = {0, 0, 0, 1}}),
  };
}

void release_all(std::vector<ParamI*>& params) {
  for (ParamI* p : params) Edit::release(p);
}

TEST(ParamKinds, VisitReachesTheClassOfEveryRow) {
  std::vector<ParamI*> params = one_of_each();
  ASSERT_EQ(params.size(), PARAM_KIND_COUNT);
  for (std::size_t i = 0; i < params.size(); ++i) {
    ParamI& p = *params[i];
    const ParamKindS& kind = PARAM_KINDS[i];
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(p.get_type(), kind.type);
    EXPECT_EQ(find_param_kind(p.get_type()), &kind);
    // The class visit() picks says the same type id, const or not.
    EXPECT_EQ(visit(p, [](auto& as) { return std::remove_cvref_t<decltype(as)>::TYPE; }), kind.type);
    const ParamI& constant = p;
    EXPECT_EQ(visit(constant, [](auto& as) { return std::remove_cvref_t<decltype(as)>::TYPE; }), kind.type);
    // A controller exactly where the row names one.
    EXPECT_EQ(p.get_controller() != nullptr, kind.controller != CONTROLLER_NONE);
  }
  EXPECT_NE(param_cast<ParamFileC>(params[5]), nullptr);
  EXPECT_EQ(param_cast<ParamFileC>(params[6]), nullptr);
  EXPECT_EQ(param_cast<ParamIntC>(static_cast<ParamI*>(nullptr)), nullptr);
  EXPECT_STREQ(param_type_name(PARAM_TYPE_COLOR), "colour");
  EXPECT_STREQ(param_type_name(PARAM_TYPE_QUAT), "quaternion");
  EXPECT_STREQ(param_type_name(0), "unknown");
  release_all(params);
}

TEST(ParamKinds, ComponentsRoundTripThroughEveryNumberKind) {
  std::vector<ParamI*> params = one_of_each();
  const float written[4] = {0.125f, 0.25f, 0.375f, 0.5f};
  for (ParamI* p : params) {
    const ParamKindS& kind = *find_param_kind(p->get_type());
    SCOPED_TRACE(kind.name);
    float before[4] = {-1, -1, -1, -1};
    const int n = get_components(*p, 0, before);
    // Integers read as one float; files and links have none.
    EXPECT_EQ(n, kind.shape == ParamShapeE::INTEGER ? 1 : kind.components);
    const bool settable = kind.shape != ParamShapeE::INTEGER && kind.components > 0;
    EXPECT_EQ(set_components(*p, 0, written), settable);
    if (!settable) continue;
    float after[4] = {0, 0, 0, 0};
    ASSERT_EQ(get_components(*p, 0, after), n);
    for (int c = 0; c < n; ++c) EXPECT_EQ(after[c], written[c]) << c;
  }
  // A range clamps what is set afterwards, component by component.
  ParamVector2C& v2 = *param_cast<ParamVector2C>(params[2]);
  const float lo[2] = {0, 0}, hi[2] = {1, 0.25f};
  ASSERT_TRUE(set_range_components(v2, lo, hi));
  const float big[2] = {5, 5};
  set_components(v2, 0, big);
  float got[4] = {0, 0, 0, 0};
  get_components(v2, 0, got);
  EXPECT_EQ(got[0], 1.0f);
  EXPECT_EQ(got[1], 0.25f);
  EXPECT_FALSE(set_range_components(*params[0], lo, hi));  // integers have their own range
  release_all(params);
}

TEST(ParamKinds, FiltersBelongToFilesAndLinks) {
  std::vector<ParamI*> params = one_of_each();
  const ParamFilterS wanted{PluginClass::SUPERCLASS_SHADER, PluginClass::CLASS_SHADER_IMPORT};
  for (ParamI* p : params) {
    const ParamKindS& kind = *find_param_kind(p->get_type());
    SCOPED_TRACE(kind.name);
    const bool filtered = kind.shape == ParamShapeE::FILE || kind.shape == ParamShapeE::LINKS;
    ParamFilterS filter;
    EXPECT_EQ(set_filter(*p, wanted), filtered);
    EXPECT_EQ(get_filter(*p, filter), filtered);
    if (filtered) {
      EXPECT_EQ(filter, wanted);
    }
  }
  release_all(params);
}

TEST(ParamKinds, DeclarationsKeepTheirStyleAndFlags) {
  // A link declared as a reference marks itself so.
  ParamLinkC* reference = ParamLinkC::make(nullptr, {.style = STYLE_REFERENCE});
  EXPECT_EQ(reference->get_style(), STYLE_REFERENCE);
  EXPECT_TRUE(reference->get_flags() & PARAM_REFERENCE_FLAG);
  ParamLinkC* mask = ParamLinkC::make(nullptr, {.style = STYLE_MASK});
  EXPECT_FALSE(mask->get_flags() & PARAM_REFERENCE_FLAG);
  EXPECT_EQ(mask->get_name(), "Mask");
  // Choice integers get their labels and clamp to [0, max].
  ParamIntC* choice = ParamIntC::make(
      nullptr, {.name = "Wrap", .value = 9, .max = 1, .style = STYLE_CHOICE, .labels = {{0, "Clamp"}, {1, "Repeat"}}});
  EXPECT_EQ(choice->get_int(0), 1);
  ASSERT_EQ(choice->get_label_count(), 2);
  EXPECT_STREQ(choice->get_label_text(1), "Repeat");
  EXPECT_EQ(choice->get_style(), STYLE_CHOICE);
  // Vectors of three and quaternions are always edited as numbers.
  ParamVector3C* v3 = ParamVector3C::make(nullptr, {.name = "v"});
  EXPECT_EQ(v3->get_style(), STYLE_NUMBER);
  for (ParamI* p : std::initializer_list<ParamI*>{reference, mask, choice, v3}) Edit::release(p);
}

}  // namespace
