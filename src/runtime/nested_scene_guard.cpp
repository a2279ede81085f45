/*
 * Keeps one process-wide record of the nested scenes being drawn, the scenes already reported and
 * the walks counted since nesting was last empty. Each guard's constructor checks re-entry, then
 * depth, then the walk count against that record, and pushes its scene only when all three pass;
 * its destructor pops it again. Refusals go through report_once, so a scene refused on every frame
 * is named only once, until forget drops it.
 */
#include "runtime/nested_scene_guard.h"

#include <algorithm>
#include <string>
#include <vector>

#include "composition/scene.h"
#include "foundation/diagnostics.h"

namespace Runtime {

namespace {

// active is a stack in walk order, reported only grows until forget erases from it, and walks
// counts the entries made since active was last empty.
struct StateS {
  std::vector<const Composition::SceneC*> active;
  std::vector<const Composition::SceneC*> reported;
  int walks = 0;
};

StateS& state() {
  static StateS s;
  return s;
}

void report_once(const Composition::SceneC& scene, const std::string& why) {
  StateS& s = state();
  // Scenes are told apart by address alone, which is why forget must be called when a scene goes
  // away.
  if (std::find(s.reported.begin(), s.reported.end(), &scene) != s.reported.end()) return;
  s.reported.push_back(&scene);
  Foundation::debug_output("Nested scene \"" + scene.get_name() + "\" not drawn: " + why);
}

}  // namespace

NestedSceneGuardC::NestedSceneGuardC(const Composition::SceneC& scene, ReentryE reentry) : scene_(&scene) {
  StateS& s = state();
  // Re-entry is tested before depth and walk count, so a scene that contains itself is reported
  // with that reason even when a limit is also reached.
  if (reentry == REENTRY_REFUSED && is_being_drawn(&scene)) {
    report_once(scene, "it contains itself (directly or through other scenes).");
    return;
  }
  if (static_cast<int>(s.active.size()) >= MAX_DEPTH) {
    report_once(scene, "scenes are nested more than " + std::to_string(MAX_DEPTH) + " levels deep.");
    return;
  }
  if (s.walks >= MAX_WALKS) {
    report_once(scene, "more than " + std::to_string(MAX_WALKS) + " nested scenes in one frame.");
    return;
  }
  s.active.push_back(&scene);
  ++s.walks;
  entered_ = true;
}

NestedSceneGuardC::~NestedSceneGuardC() {
  if (!entered_) return;
  StateS& s = state();
  // Guards live on the stack, so the last one entered is the first to go
  // (a scene may be in the list more than once when re-entry is allowed).
  if (!s.active.empty() && s.active.back() == scene_) s.active.pop_back();
  // The count restarts only when the outermost nested walk ends, so MAX_WALKS bounds every nested
  // walk under one outermost one: after 4096 entries the next guard is refused until active
  // empties.
  if (s.active.empty()) s.walks = 0;
}

int NestedSceneGuardC::get_depth() { return static_cast<int>(state().active.size()); }

bool NestedSceneGuardC::is_being_drawn(const Composition::SceneC* scene) {
  const StateS& s = state();
  return std::find(s.active.begin(), s.active.end(), scene) != s.active.end();
}

void NestedSceneGuardC::forget(const Composition::SceneC* scene) { std::erase(state().reported, scene); }

std::int32_t wrap_nested_time(std::int32_t t, std::int32_t length) {
  if (length <= 0) return 0;
  const std::int64_t l = length;
  // The C++ remainder keeps the sign of t: t = -3 with length 10 gives -3, then 7; t = 23 gives 3,
  // and t = 10 gives 0.
  std::int64_t v = static_cast<std::int64_t>(t) % l;
  if (v < 0) v += l;
  return static_cast<std::int32_t>(v);
}

}  // namespace Runtime
