/*
 * Tests the extension loader without a driver, through load_gl_extensions_from, which takes an
 * extension string and a lookup function. Both lookups log every name asked into g_asked. A test
 * can therefore count how many entry points each group fetched and check that none was asked
 * twice. The constants are the expected number of names per group. Buffer and framebuffer groups
 * load whatever the string says, so UNCONDITIONAL appears in most counts. The loader and the log
 * are global and are cleared before each test.
 */
#include "opengl/gl_ext/gl_extensions.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// Records every name asked for and answers with a distinct fake address; the
// fetched pointers are compared, never called.
std::vector<std::string> g_asked;

// The returned value grows by 16 with each call, so every name gets a distinct non-null address.
void* recording_lookup(const char* name) {
  g_asked.emplace_back(name);
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1000 + 16 * g_asked.size()));
}

// Logs the name but answers null for everything.
void* failing_lookup(const char* name) {
  g_asked.emplace_back(name);
  return nullptr;
}

constexpr std::size_t MULTITEXTURE = 7;
constexpr std::size_t SHADER_OBJECTS = 42;
constexpr std::size_t BLEND = 2;
constexpr std::size_t BUFFERS = 5;
constexpr std::size_t FRAMEBUFFERS = 20;
constexpr std::size_t UNCONDITIONAL = BUFFERS + FRAMEBUFFERS;

// Holds every name the gated groups look for. Per the cases below, multitexture needs both its own
// name and texture_env_combine, and blend needs all three blend names.
const char* const EVERYTHING =
    "GL_ARB_multitexture GL_EXT_texture_env_combine GL_ARB_shader_objects GL_EXT_blend_color "
    "GL_EXT_blend_minmax GL_EXT_blend_subtract";

struct FlagsS {
  bool multitexture, shader_objects, blend, buffers, framebuffers;
  bool operator==(const FlagsS&) const = default;
};

// Snapshots the five global group flags in a fixed order, so a whole outcome compares with one ==.
FlagsS flags() {
  return {GLExt::multitexture_available, GLExt::shader_objects_available, GLExt::blend_equation_available,
          GLExt::buffer_objects_loaded, GLExt::framebuffer_objects_loaded};
}

class GlExtensionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    GLExt::reset_gl_extensions();
    g_asked.clear();
  }
  void TearDown() override { GLExt::reset_gl_extensions(); }
};

TEST_F(GlExtensionsTest, GroupsFollowTheExtensionString) {
  const struct {
    const char* what;
    const char* extensions;
    FlagsS expected;
    std::size_t names_asked;
  } cases[] = {
      {"everything", EVERYTHING, {true, true, true, true, true}, MULTITEXTURE + SHADER_OBJECTS + BLEND + UNCONDITIONAL},
      {"no context: only the unconditional groups", nullptr, {false, false, false, true, true}, UNCONDITIONAL},
      {"empty string", "", {false, false, false, true, true}, UNCONDITIONAL},
      {"multitexture without combine",
       "GL_ARB_multitexture GL_ARB_shader_objects",
       {false, true, false, true, true},
       SHADER_OBJECTS + UNCONDITIONAL},
      {"combine without multitexture", "GL_EXT_texture_env_combine", {false, false, false, true, true}, UNCONDITIONAL},
      {"two of the three blend names",
       "GL_EXT_blend_color GL_EXT_blend_minmax",
       {false, false, false, true, true},
       UNCONDITIONAL},
      {"prefixes of longer names count",
       "GL_EXT_blend_color_x GL_EXT_blend_minmax_y GL_EXT_blend_subtractive",
       {false, false, true, true, true},
       BLEND + UNCONDITIONAL},
  };
  // Each case starts from a reset, so a group loaded by one case cannot hide another case's
  // result. The prefix case shows that a name followed by more characters still enables its group.
  for (const auto& c : cases) {
    GLExt::reset_gl_extensions();
    g_asked.clear();
    GLExt::load_gl_extensions_from(c.extensions, &recording_lookup);
    EXPECT_EQ(flags(), c.expected) << c.what;
    EXPECT_EQ(g_asked.size(), c.names_asked) << c.what;
    // A set drops repeats, so a set smaller than the log means some name was fetched twice.
    EXPECT_EQ(std::set<std::string>(g_asked.begin(), g_asked.end()).size(), g_asked.size())
        << c.what << ": a name was asked twice";
    // A group that is not in leaves its pointers null.
    EXPECT_EQ(GLExt::glActiveTextureARB != nullptr, c.expected.multitexture) << c.what;
    EXPECT_EQ(GLExt::glGetProgramiv != nullptr, c.expected.shader_objects) << c.what;
    EXPECT_EQ(GLExt::glBlendColorEXT != nullptr, c.expected.blend) << c.what;
    EXPECT_NE(GLExt::glDeleteBuffers, nullptr) << c.what;
    EXPECT_NE(GLExt::glFramebufferTextureLayer, nullptr) << c.what;
  }
}

// A second load with a lookup that would fail asks for nothing and keeps the old pointer. A loaded
// group is left alone.
TEST_F(GlExtensionsTest, LoadedGroupsAreNeverFetchedAgain) {
  GLExt::load_gl_extensions_from(EVERYTHING, &recording_lookup);
  const auto active_texture = GLExt::glActiveTextureARB;
  g_asked.clear();
  GLExt::load_gl_extensions_from(EVERYTHING, &failing_lookup);
  EXPECT_TRUE(g_asked.empty());
  EXPECT_EQ(GLExt::glActiveTextureARB, active_texture);
}

// After a load with no string, the next load fetches only the three gated groups, 7 + 42 + 2 = 51
// names; the unconditional groups are not asked for again.
TEST_F(GlExtensionsTest, MissingGroupsAreRetriedLater) {
  GLExt::load_gl_extensions_from(nullptr, &recording_lookup);
  g_asked.clear();
  GLExt::load_gl_extensions_from(EVERYTHING, &recording_lookup);
  EXPECT_EQ(g_asked.size(), MULTITEXTURE + SHADER_OBJECTS + BLEND);
  EXPECT_EQ(flags(), (FlagsS{true, true, true, true, true}));
}

// With a null-answering lookup the gated groups still count as loaded and are not retried, while
// the unconditional groups stay unloaded. The next load therefore asks only for their 5 + 20 = 25
// names.
TEST_F(GlExtensionsTest, GroupWithNullPointersStillCountsAsFetched) {
  GLExt::load_gl_extensions_from(EVERYTHING, &failing_lookup);
  EXPECT_EQ(flags(), (FlagsS{true, true, true, false, false}));
  EXPECT_EQ(GLExt::glCreateShaderObjectARB, nullptr);
  g_asked.clear();
  GLExt::load_gl_extensions_from(EVERYTHING, &recording_lookup);
  EXPECT_EQ(g_asked.size(), UNCONDITIONAL);
  EXPECT_EQ(GLExt::glCreateShaderObjectARB, nullptr);
}

// Before the window system starts the lookup answers nothing at all; a
// process that built shaders then (a tool writing documents) must still find
// the core entry points once it has a window.
TEST_F(GlExtensionsTest, UnconditionalGroupsWaitForALookupThatAnswers) {
  // A lookup that answers null for every name leaves even the unconditional groups unloaded, so a
  // later load with a working lookup fills them in.
  GLExt::load_gl_extensions_from(nullptr, &failing_lookup);
  EXPECT_EQ(flags(), (FlagsS{false, false, false, false, false}));
  GLExt::load_gl_extensions_from(nullptr, &recording_lookup);
  EXPECT_EQ(flags(), (FlagsS{false, false, false, true, true}));
  EXPECT_NE(GLExt::glBindFramebuffer, nullptr);
  EXPECT_NE(GLExt::glBindBuffer, nullptr);
}

TEST_F(GlExtensionsTest, NamesCarryTheirSuffixes) {
  GLExt::load_gl_extensions_from(EVERYTHING, &recording_lookup);
  const std::set<std::string> asked(g_asked.begin(), g_asked.end());
  for (const char* name :
       {"glMultiTexCoord2fvARB", "glClientActiveTextureARB", "glGetObjectParameterivARB", "glUniform4ivARB",
        "glUniformMatrix3fv", "glBindFragDataLocation", "glBlendEquationEXT", "glBufferSubData",
        "glGetFramebufferAttachmentParameteriv", "glRenderbufferStorageMultisample"}) {
    EXPECT_EQ(asked.count(name), 1u) << name;
  }
}

// A misspelt name still gets a (do-nothing) stub from the GL loaders, so the
// spelling is checked against the names the GL library itself exports.
TEST(GlExtensionNamesTest, EveryNameIsARealEntryPoint) {
  // Opens the library lazily and locally only to look up symbols. dlsym gives null for any name
  // the library does not export.
  void* library = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
#define EXPECT_EXPORTED(type, name) EXPECT_NE(dlsym(library, #name), nullptr) << #name;
  KELVANTO_GL_MULTITEXTURE(EXPECT_EXPORTED)
  KELVANTO_GL_SHADER_OBJECTS(EXPECT_EXPORTED)
  KELVANTO_GL_BLEND_EQUATION(EXPECT_EXPORTED)
  KELVANTO_GL_BUFFER_OBJECTS(EXPECT_EXPORTED)
  KELVANTO_GL_FRAMEBUFFER_OBJECTS(EXPECT_EXPORTED)
#undef EXPECT_EXPORTED
  dlclose(library);
}

}  // namespace
