// The class reference of `kelvanto classes`: every registered class, and for
// every effect each parameter a fresh instance has, with what it means.
#include <string>

#include <gtest/gtest.h>

#include "composition/effect.h"
#include "composition/gizmo.h"
#include "foundation/plugin_class/class_desc.h"
#include "foundation/plugin_class/class_id.h"
#include "foundation/plugin_class/factory.h"
#include "plugins/builtin_classes.h"
#include "tools/description/class_names.h"
#include "tools/inspect/class_reference.h"

namespace {

using json = nlohmann::ordered_json;

// The reference is built once per test from a factory holding every built-in class. Both helpers
// search that JSON.
class ClassReferenceTest : public ::testing::Test {
protected:
  void SetUp() override {
    Plugins::register_builtin_classes(factory_);
    // describe gives a JSON object whose "classes" array the tests below expect to follow the
    // factory's class order.
    reference_ = Tools::ClassReferenceC::describe(factory_);
  }

  // A linear search by "name" that returns the first match. When there is none, it returns a
  // function-static null, so callers test is_null() and never hold a reference to a temporary.
  const json& class_named(const std::string& name) const {
    for (const json& c : reference_["classes"])
      if (c["name"] == name) return c;
    static const json none;
    return none;
  }
  // Looks only under "gizmos", not "scene_gizmos": first the gizmo by name, then the parameter by
  // name. A miss at either level returns the static null.
  static const json& param(const json& cls, const std::string& gizmo, const std::string& name) {
    for (const json& g : cls["gizmos"])
      if (g["name"] == gizmo)
        for (const json& p : g["params"])
          if (p["name"] == name) return p;
    static const json none;
    return none;
  }

  PluginClass::FactoryC factory_;
  json reference_;
};

TEST_F(ClassReferenceTest, EveryClassAndEveryParameterOfAFreshEffectIsListed) {
  // There is one entry per registered class. The loop below pairs entry i with factory class i, so
  // the order must match too.
  ASSERT_EQ(reference_["classes"].size(), static_cast<std::size_t>(factory_.get_class_count()));
  for (int i = 0; i < factory_.get_class_count(); ++i) {
    PluginClass::ClassDescC* desc = factory_.get_class(i);
    const json& entry = reference_["classes"][static_cast<std::size_t>(i)];
    SCOPED_TRACE(desc->get_name());
    // The name a description uses; engine scene files are entries of their
    // own kind.
    EXPECT_EQ(entry["name"], desc->get_class_id() == PluginClass::CLASS_RMD_IMPORT
                                 ? std::string("{\"engine\": PATH}")
                                 : Tools::description_class_name(*desc));
    EXPECT_FALSE(entry["description"].get<std::string>().empty());
    // Classes outside the effect family must carry no "gizmos" key at all.
    if (!PluginClass::is_effect_family(desc->get_super_class_id())) {
      EXPECT_FALSE(entry.contains("gizmos"));
      continue;
    }
    // A fresh instance supplies the gizmos and parameters that the listing must match in count,
    // order and name. It is released once the comparison is done.
    auto* effect = static_cast<Composition::EffectI*>(desc->create());
    ASSERT_EQ(entry["gizmos"].size(), static_cast<std::size_t>(effect->get_gizmo_count()));
    for (int g = 0; g < effect->get_gizmo_count(); ++g) {
      Composition::GizmoI* gizmo = effect->get_gizmo(g);
      const json& listed = entry["gizmos"][static_cast<std::size_t>(g)];
      EXPECT_EQ(listed["name"], gizmo->get_name());
      ASSERT_EQ(listed["params"].size(), static_cast<std::size_t>(gizmo->get_param_count()));
      // A gizmo without fixed parameters says what it holds instead.
      if (gizmo->get_param_count() == 0) {
        EXPECT_TRUE(listed.contains("note")) << gizmo->get_name();
      }
      for (int p = 0; p < gizmo->get_param_count(); ++p)
        EXPECT_EQ(listed["params"][static_cast<std::size_t>(p)]["name"], gizmo->get_param(p)->get_name());
    }
    Edit::release(effect);
  }
}

TEST_F(ClassReferenceTest, ParametersCarryTypeDefaultRangeLabelsAndUnit) {
  const json& image = class_named("Image");
  ASSERT_FALSE(image.is_null());
  const struct {
    const char* gizmo;
    const char* name;
    const char* type;
    json default_value;
    json range;  // null: unclamped
    // Only a fragment of the unit text is checked, so its wording may grow around the fragment.
    const char* unit_part;
  } cases[] = {
      {"Transform", "Position", "vector2", json::array({0.0, 0.0}), nullptr, "layout pixels"},
      {"Transform", "Rotation", "float", 0.0, nullptr, "degrees"},
      {"Transform", "Scale", "vector2", json::array({1.0, 1.0}), nullptr, "picture's size"},
      {"Attributes", "Opacity", "float", 1.0, json::array({0.0, 1.0}), "0 (invisible) to 1"},
      {"Attributes", "Blend", "int", 0, json::array({0, 6}), "below"},
      {"Attributes", "Color", "colour", json::array({1.0, 1.0, 1.0, 1.0}), json::array({0, 1}), "r g b a"},
      {"Attributes", "Zoom speed", "float", 0.0, nullptr, "per second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json& p = param(image, c.gizmo, c.name);
    ASSERT_FALSE(p.is_null());
    EXPECT_EQ(p["type"], c.type);
    EXPECT_EQ(p["default"], c.default_value);
    // Without the contains check, p["range"] on a const object would not yield null for a missing
    // key. Mapping it to json() lets "unclamped" compare equal to null.
    EXPECT_EQ(p.contains("range") ? p["range"] : json(), c.range);
    ASSERT_TRUE(p.contains("unit"));
    EXPECT_NE(p["unit"].get<std::string>().find(c.unit_part), std::string::npos) << p["unit"];
  }
  // Labels are [index, label] pairs. Index 6, "Darken", is the last value of Blend's range [0, 6].
  EXPECT_EQ(param(image, "Attributes", "Blend")["labels"][6], json::array({6, "Darken"}));
  EXPECT_EQ(param(image, "Attributes", "Shader")["accepts"], "shader importers of the class Shader");

  const std::string text = Tools::ClassReferenceC::to_text(reference_);
  // In the text form, a class line shows the name, the family, the class id as two hex words, and
  // then another name of the class.
  EXPECT_NE(text.find("Image  (effect, class id 0x00000000 0x00000064)  Image Effect"), std::string::npos);
  EXPECT_NE(text.find("labels 0 \"Clamp\", 1 \"Repeat\""), std::string::npos);
  EXPECT_NE(text.find("degrees, counter-clockwise"), std::string::npos);
}

TEST_F(ClassReferenceTest, EveryParameterOfEveryEffectAndEngineSceneGizmoSaysWhatItMeans) {
  for (const json& c : reference_["classes"]) {
    // Engine effects list the gizmos their model's scene gives them separately under
    // "scene_gizmos". Both lists must give every parameter a "unit".
    for (const char* list : {"gizmos", "scene_gizmos"}) {
      if (!c.contains(list)) continue;
      for (const json& g : c[list])
        for (const json& p : g["params"])
          EXPECT_TRUE(p.contains("unit")) << c["name"] << " " << g["name"] << "/" << p["name"];
    }
  }
}

TEST_F(ClassReferenceTest, TheEngineEffectListsItsSceneGizmosAndNamesItsFiles) {
  const json& engine = class_named("Simple Engine");
  ASSERT_FALSE(engine.is_null());
  // The Model parameter accepts the engine importer, named by its description form rather than a
  // class name.
  EXPECT_EQ(param(engine, "Attributes", "Model")["accepts"], "importers of the class {\"engine\": PATH}");
  EXPECT_NE(param(engine, "Attributes", "Camera")["unit"].get<std::string>().find("past the last camera"),
            std::string::npos);
  // The gizmos a model's scene gives the effect, with the parameters the
  // engine makes for them.
  const struct {
    const char* gizmo;
    std::vector<std::string> params;
  } expected[] = {{"Scene Parameters", {"FramesPerSecond", "TicksPerFrame"}},
                  {"NODE_XForm", {"Position", "Rotate", "Scale", "Roll", "Visible"}},
                  {"NODE_Attribs (camera)", {"Fov", "Aspect Ratio", "Near", "Far"}},
                  {"NODE_Attribs (light)", {"Color", "Multiplier", "ParticleTexture", "GlowSize"}},
                  {"NODE_Attribs (particle light)",
                   {"Color", "Multiplier", "ParticleTexture", "GlowSize", "SpewSpeed", "ParticleCount",
                    "ParticleMinAge", "ParticleMaxAge"}},
                  {"NODE_part_N", {"KorShaderProgramz"}}};
  // The six scene gizmos must appear in exactly this order, since they are compared by index.
  ASSERT_EQ(engine["scene_gizmos"].size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const json& g = engine["scene_gizmos"][i];
    EXPECT_EQ(g["name"], expected[i].gizmo);
    EXPECT_TRUE(g.contains("note")) << expected[i].gizmo;
    std::vector<std::string> names;
    for (const json& p : g["params"]) names.push_back(p["name"]);
    EXPECT_EQ(names, expected[i].params) << expected[i].gizmo;
  }
  // Index 5 is "NODE_part_N", whose note must mention DiffuseColor.
  EXPECT_NE(engine["scene_gizmos"][5]["note"].get<std::string>().find("DiffuseColor"), std::string::npos);

  // Files a description states by their contents say what each field holds.
  for (const char* name : {"{\"engine\": PATH}", "Scene", "Scene to Image", "Shared Buffer"}) {
    SCOPED_TRACE(name);
    const json& c = class_named(name);
    ASSERT_FALSE(c.is_null());
    EXPECT_TRUE(c.contains("entry"));
    ASSERT_TRUE(c.contains("fields"));
    for (const json& f : c["fields"]) EXPECT_FALSE(f["meaning"].get<std::string>().empty()) << f["name"];
  }
  const std::string text = Tools::ClassReferenceC::to_text(reference_);
  EXPECT_NE(text.find("Simple Engine  (effect, class id 0x5524422c 0x17e0432a)"), std::string::npos);
  EXPECT_NE(text.find("gizmos of the model's scene"), std::string::npos);
  // The exact spacing is fixed here. Changing the column widths in to_text breaks this check.
  EXPECT_NE(text.find("    ParticleCount            int        default 100"), std::string::npos) << text;
}

}  // namespace
