// The guard that keeps nested-scene drawing finite, and the time loop of
// nested scenes.
#include "runtime/nested_scene_guard.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "composition/scene.h"

namespace {

using Runtime::NestedSceneGuardC;

// Counts the diagnostics written while it lives.
class DiagnosticsCapture {
public:
  // Sets KELVANTO_DEBUG to 1 and starts capturing stderr. Both are undone by the first finish().
  DiagnosticsCapture() {
    ::setenv("KELVANTO_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
  }
  // The destructor calls finish, so capture ends and the variable is cleared even when a test
  // never reads the text.
  ~DiagnosticsCapture() { finish(); }
  // Only the first call stops the capture. Later calls return the stored text, so count and the
  // failure messages can call it freely.
  const std::string& finish() {
    if (!done_) {
      text_ = testing::internal::GetCapturedStderr();
      ::unsetenv("KELVANTO_DEBUG");
      done_ = true;
    }
    return text_;
  }
  int count(const std::string& what) {
    const std::string& t = finish();
    int n = 0;
    // The search resumes one past each match, so overlapping matches count. For example, "aa"
    // occurs twice in "aaa".
    for (std::size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
    return n;
  }

private:
  std::string text_;
  bool done_ = false;
};

std::unique_ptr<Composition::SceneC> named_scene(const std::string& name) {
  auto scene = std::make_unique<Composition::SceneC>();
  scene->set_name(name);
  return scene;
}

// The result is t floored modulo length, in [0, length), and 0 when length is zero or negative.
// For example, -10 in 1000 gives 990 and INT_MIN in 1000 gives 352, since -2147483648 = -2147484 ×
// 1000 + 352.
TEST(WrapNestedTime, LoopsOverTheLengthWithEveryMultipleAtTheStart) {
  struct CaseS {
    std::int32_t t, length, expected;
  };
  const CaseS cases[] = {
      {-10, 1000, 990},      {1000, 1000, 0},
      {1001, 1000, 1},       {0, 1000, 0},
      {2000, 1000, 0},       {999, 1000, 999},
      {-1000, 1000, 0},      {-2001, 1000, 999},
      {500, 0, 0},           {500, -7, 0},
      {INT_MAX, 1000, 647},  {INT_MIN, 1000, 352},
      {INT_MAX, INT_MAX, 0}, {INT_MIN, INT_MAX, INT_MAX - 1},
  };
  for (const CaseS& c : cases)
    EXPECT_EQ(Runtime::wrap_nested_time(c.t, c.length), c.expected) << c.t << " in " << c.length;
}

TEST(NestedSceneGuard, RefusesAScenePresentFurtherOutAndSaysSoOnce) {
  auto a = named_scene("Loop A");
  auto b = named_scene("Loop B");
  DiagnosticsCapture diagnostics;
  {
    NestedSceneGuardC outer(*a);
    ASSERT_TRUE(outer.entered());
    NestedSceneGuardC middle(*b);
    ASSERT_TRUE(middle.entered());
    EXPECT_EQ(NestedSceneGuardC::get_depth(), 2);
    // Three refused attempts to enter a, which is already being drawn further out, leave the depth
    // at 2 each time.
    for (int i = 0; i < 3; ++i) {
      NestedSceneGuardC again(*a);
      EXPECT_FALSE(again.entered());
      EXPECT_EQ(NestedSceneGuardC::get_depth(), 2);
    }
  }
  EXPECT_EQ(NestedSceneGuardC::get_depth(), 0);
  // Side by side (not inside itself) the same scene is drawn each time.
  for (int i = 0; i < 2; ++i) {
    NestedSceneGuardC again(*a);
    EXPECT_TRUE(again.entered());
  }
  // The scene's name appears once in the diagnostics, so the refusal is reported once however
  // often it repeats.
  EXPECT_EQ(diagnostics.count("Loop A"), 1) << diagnostics.finish();
  EXPECT_EQ(diagnostics.count("contains itself"), 1) << diagnostics.finish();
  // forget is called for each scene before the scene objects are destroyed at the end of the test.
  NestedSceneGuardC::forget(a.get());
  NestedSceneGuardC::forget(b.get());
}

TEST(NestedSceneGuard, BoundsTheDepthOfDistinctScenes) {
  std::vector<std::unique_ptr<Composition::SceneC>> chain;
  // MAX_DEPTH + 1 distinct scenes: one more than may be nested at once.
  for (int i = 0; i <= NestedSceneGuardC::MAX_DEPTH; ++i) chain.push_back(named_scene("Level " + std::to_string(i)));
  DiagnosticsCapture diagnostics;
  {
    std::vector<std::unique_ptr<NestedSceneGuardC>> guards;
    for (int i = 0; i < NestedSceneGuardC::MAX_DEPTH; ++i) {
      guards.push_back(std::make_unique<NestedSceneGuardC>(*chain[static_cast<std::size_t>(i)]));
      EXPECT_TRUE(guards.back()->entered());
    }
    // The extra scene is new, so the refusal comes from depth alone, not from a repeat.
    NestedSceneGuardC too_deep(*chain.back());
    EXPECT_FALSE(too_deep.entered());
    while (!guards.empty()) guards.pop_back();
  }
  EXPECT_EQ(NestedSceneGuardC::get_depth(), 0);
  EXPECT_EQ(diagnostics.count("levels deep"), 1) << diagnostics.finish();
  for (const auto& s : chain) NestedSceneGuardC::forget(s.get());
}

// Inside one outer guard, MAX_WALKS + 10 sibling guards enter the same leaf one after another.
// Each ends before the next, so depth stays at 2.
TEST(NestedSceneGuard, BoundsTheNestedWalksUnderOneOutermostWalk) {
  auto outer_scene = named_scene("Fan");
  auto leaf = named_scene("Leaf");
  DiagnosticsCapture diagnostics;
  int entered = 0;
  {
    NestedSceneGuardC outer(*outer_scene);
    ASSERT_TRUE(outer.entered());
    for (int i = 0; i < NestedSceneGuardC::MAX_WALKS + 10; ++i) {
      NestedSceneGuardC one(*leaf);
      entered += one.entered() ? 1 : 0;
    }
  }
  // The outermost walk counts as one.
  EXPECT_EQ(entered, NestedSceneGuardC::MAX_WALKS - 1);
  EXPECT_EQ(diagnostics.count("in one frame"), 1) << diagnostics.finish();
  // Once nothing is being drawn the count starts again.
  NestedSceneGuardC next(*leaf);
  EXPECT_TRUE(next.entered());
  NestedSceneGuardC::forget(outer_scene.get());
  NestedSceneGuardC::forget(leaf.get());
}

}  // namespace
