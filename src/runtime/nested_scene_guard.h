#pragma once
// Keeps nested-scene drawing finite. A scene file may show itself, directly
// or through a chain of scene effects and scene-to-image pictures, and a
// hostile document may nest distinct scenes deeply or fan them out; drawing
// that as asked never ends or runs out of stack and GL state stacks.
//
// Whoever is about to walk a nested scene holds a guard for the walk:
//
//   Runtime::NestedSceneGuardC guard(scene);
//   if (!guard.entered()) return;  // that branch is not drawn
//
// A guard refuses a scene that is already being drawn further out (unless
// the walker ends such a recursion itself and says so with
// REENTRY_ALLOWED: a scene picture never renders inside its own
// rendering), a walk deeper than MAX_DEPTH nested scenes, and further walks
// once MAX_WALKS nested scenes have been drawn under one outermost nested
// walk (the count starts again when no nested scene is being drawn). Each
// refused scene is reported once on the diagnostics channel, naming it.
//
// Cost: a scan of the (at most MAX_DEPTH) scenes being drawn; no allocation
// once the lists have grown. Process-wide state, touched only by the thread
// that draws (there is one).
#include <cstdint>

namespace Composition {
class SceneC;
}

namespace Runtime {

class NestedSceneGuardC {
public:
  // Chains of scenes made of scenes are a way of composing, and real ones
  // run to a few dozen levels; 64 leaves them room and keeps the stack of
  // nested walks small. Device state pushed deeper than the graphics
  // library's own stacks is kept balanced by the device (see
  // OpenGLDeviceC::push_state).
  static constexpr int MAX_DEPTH = 64;
  // Far beyond what a composition shows in one frame; it stops a document
  // whose scenes fan out (each showing the next many times) from taking
  // exponential time.
  static constexpr int MAX_WALKS = 4096;

  enum ReentryE { REENTRY_REFUSED, REENTRY_ALLOWED };

  explicit NestedSceneGuardC(const Composition::SceneC& scene, ReentryE reentry = REENTRY_REFUSED);
  ~NestedSceneGuardC();
  NestedSceneGuardC(const NestedSceneGuardC&) = delete;
  NestedSceneGuardC& operator=(const NestedSceneGuardC&) = delete;

  // Whether the walk may go ahead; when false nothing was entered.
  bool entered() const { return entered_; }

  // Nested scenes being drawn right now.
  static int get_depth();
  // Whether the scene is being drawn right now.
  static bool is_being_drawn(const Composition::SceneC* scene);
  // Drops what is remembered about a scene that goes away, so that another
  // scene made later at the same address is reported in its turn.
  static void forget(const Composition::SceneC* scene);

private:
  const Composition::SceneC* scene_;
  bool entered_ = false;
};

// A nested scene's time brought into [0, length), as a looping scene plays:
// whole lengths are added or taken away until it lies in that range, so
// every multiple of the length is tick 0. The length itself is never used:
// a scene's layers usually end there, and a loop that showed it would draw
// an empty frame at every turn. 0 when the length is not positive.
// Constant time, whatever the distance.
std::int32_t wrap_nested_time(std::int32_t t, std::int32_t length);

}  // namespace Runtime
