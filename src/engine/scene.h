#pragma once
// A 3D scene of the engine: the node hierarchy (flat list in preorder, root
// first), objects, textures, materials, the light and camera node lists,
// the scene's time base and the root gizmos ("Scene Parameters").
//
// Time: key times in the block are scene ticks (ticks per frame × frames
// per second per second); parameters run on composition time, whose rate
// the engine effect sets. Changing FramesPerSecond or TicksPerFrame during
// playback moves every transform key so that it keeps its place in
// seconds.
//
// Ownership: the scene owns its nodes, objects, textures, materials and
// root gizmos, and the OpenGL buffers of its mesh pools (deleted by
// release_device_resources or destruction, with the context current). The
// demo interface, program resolver, graphics device and bound program are
// borrowed. Not thread-safe; everything runs on the rendering thread.
// Loading, attaching and evaluating touch no GL; render() needs the
// device's context current.
//
// The hierarchy is at most MAX_NODE_DEPTH levels deep (the root is level
// 0), which keeps every walk over it within a small, fixed stack.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/buffer_pool.h"
#include "engine/gizmo_record.h"
#include "engine/matrix4.h"
#include "engine/node.h"
#include "engine/object.h"
#include "foundation/tiva_types/math_types.h"

namespace TivaSystem {
class DemoInterfaceC;
class GraphicsDeviceI;
}  // namespace TivaSystem

namespace DemoEngine {

class CShader;
class ProgramResolverI;
class Shader;
class Texture;

// Identifiers of the "Scene Parameters" gizmo's parameters.
enum SceneParamE : std::int32_t {
  SCENE_FRAMES_PER_SECOND = 0,
  SCENE_TICKS_PER_FRAME = 1,
};

class Scene {
public:
  static constexpr int MAX_NODE_DEPTH = 256;
  static constexpr int MAX_LIGHTS = 8;
  static constexpr const char* TIME_BASE_CHANGED_TEXT = "UPDATE SCENE KEY TIMES!";

  using DebugOutputF = std::function<void(std::string_view)>;

  // An empty scene with its root node; 30 frames per second, 160 ticks per
  // frame, up vector (0, 0, 1).
  Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  // --- hierarchy -------------------------------------------------------
  Node* get_root() const { return nodes_.front().get(); }
  int get_node_count() const { return static_cast<int>(nodes_.size()); }
  // Null outside 0 .. count - 1.
  Node* get_node(std::int32_t index) const;
  // A new last child of `parent`, appended to the flat list. Null when the
  // parent is not of this scene or already at the depth limit.
  Node* add_node(Node* parent, std::string name);
  static int depth_of(const Node* node);

  // --- objects, textures, materials ------------------------------------
  // Each takes ownership and records the item's index in its list.
  Object* add_object(std::unique_ptr<Object> object);
  Texture* add_texture();
  Shader* add_material();
  int get_object_count() const { return static_cast<int>(objects_.size()); }
  int get_texture_count() const { return static_cast<int>(textures_.size()); }
  int get_material_count() const { return static_cast<int>(materials_.size()); }
  // Null outside the lists (a negative index included).
  Object* get_object(std::int32_t index) const;
  Texture* get_texture(std::int32_t index) const;
  Shader* get_material(std::int32_t index) const;

  // Points every node at the object its index names (none when outside the
  // list) and rebuilds, in preorder, the light-node list (stored code 2)
  // and camera-node list (stored code 4). A node joins a list only when its
  // object really is of the class its code names.
  void link_objects();
  const std::vector<Node*>& get_light_nodes() const { return light_nodes_; }
  const std::vector<Node*>& get_camera_nodes() const { return camera_nodes_; }

  // --- root gizmos -----------------------------------------------------
  // Takes ownership; the root's gizmo list shows them.
  void add_root_gizmo(GizmoPtr gizmo);
  int get_root_gizmo_count() const { return static_cast<int>(root_gizmos_.size()); }
  Composition::AutoGizmoC* get_root_gizmo(int index) const;

  // --- time ------------------------------------------------------------
  std::int32_t get_frames_per_second() const { return frames_per_second_; }
  std::int32_t get_ticks_per_frame() const { return ticks_per_frame_; }
  std::int32_t get_previous_frames_per_second() const { return previous_frames_per_second_; }
  std::int32_t get_previous_ticks_per_frame() const { return previous_ticks_per_frame_; }
  // Sets the time base and takes it as the previous one too (as loading
  // does).
  void set_time_base(std::int32_t ticks_per_frame, std::int32_t frames_per_second);
  // Ticks per second of the scene, now and when keys were last converted.
  double get_time_base() const { return double{1.0} * ticks_per_frame_ * frames_per_second_; }
  double get_previous_time_base() const {
    return double{1.0} * previous_ticks_per_frame_ * previous_frames_per_second_;
  }
  bool time_base_changed() const {
    return ticks_per_frame_ != previous_ticks_per_frame_ || frames_per_second_ != previous_frames_per_second_;
  }
  float get_composition_ticks_per_second() const { return composition_ticks_per_second_; }
  void set_composition_ticks_per_second(float rate) { composition_ticks_per_second_ = rate; }
  // trunc(scene ticks × composition ticks per second / scene ticks per
  // second), saturated to int32; 0 while either rate is not positive.
  std::int32_t to_composition_time(std::int32_t scene_ticks) const;
  std::int32_t get_current_time() const { return current_time_; }
  void set_current_time(std::int32_t t) { current_time_ = t; }

  // The step between two renders in seconds: (current - last) / ticks per
  // second, except that a step longer than one second either way, or any
  // step without a positive rate, counts as 0 (a pause or a jump is not
  // simulated).
  static float time_step(std::int32_t current, std::int32_t last, float ticks_per_second);
  // What a render does first: takes the step from the last render time to
  // the current time and remembers the current time. Returns the step.
  float advance_render_time();
  std::int32_t get_last_render_time() const { return last_render_time_; }
  float get_time_step() const { return time_step_; }

  // --- passes ----------------------------------------------------------
  // Makes the root's "Scene Parameters" gizmo when there is none, then the
  // node step for every child of the root.
  void attach_gizmos();
  // Follows FramesPerSecond / TicksPerFrame of the root's first gizmo (read
  // at the current time), re-attaching with rescaled keys when they
  // changed, then evaluates every node at t from the identity.
  void update(std::int32_t t);
  // Particle records, of light streams and of fountains alike, come out of
  // one budget per scene, so a scene of many emitting lights or particle
  // objects cannot take unbounded memory or drawing time: 100,000 records
  // are twenty full light streams or a hundred fountains (at most 6.8 MB,
  // and what a software renderer still draws in a frame or two). True
  // when `count` more records fit, which are then counted as taken.
  static constexpr std::int64_t MAX_PARTICLE_RECORDS = 100000;
  bool claim_particle_records(std::int64_t count);
  // Fountains (particle objects) draw up to a thousand sprites of 40
  // pixels each, which a software renderer fills slowly: a scene runs at
  // most this many, the others stay off.
  static constexpr int MAX_FOUNTAINS = 8;
  bool claim_fountain();
  // Metaball surfaces cost about a millisecond each to remake; a render
  // remakes at most this many (productions show one or two), and the
  // others stay undrawn for that render. True while one more fits.
  static constexpr int MAX_METABALL_SURFACES_PER_RENDER = 16;
  bool claim_metaball_surface();
  // Writes a problem of the scene (one past a budget) on the problem
  // channel, once per scene and kind, so a frame loop does not repeat it.
  void report_problem_once(int kind, std::string_view text);
  enum ProblemE { PROBLEM_PARTICLES = 1, PROBLEM_METABALLS = 2 };
  // Number of lights the last render enabled (0..8).
  int get_lights_in_use() const { return lights_in_use_; }
  void set_lights_in_use(int count) { lights_in_use_ = count; }

  // --- drawing (scene_render.cpp) --------------------------------------
  // Draws the scene with the projection and the view already on the GL
  // matrix stacks: advances the render time, sets up the first eight omni
  // lights as fixed-function lights, draws every visible node's object in
  // the first pass (meshes, particle fountains), then the second (light
  // glows and particle streams). Leaves lighting, culling, normalisation,
  // every light and the program off and no buffer bound.
  void render();
  TivaSystem::GraphicsDeviceI* get_device() const { return device_; }
  void set_device(TivaSystem::GraphicsDeviceI* device) { device_ = device; }
  // The program in use during a render. use_program binds only a program
  // that is not bound already; release_program unbinds one that is.
  CShader* get_bound_program() const { return bound_program_; }
  void use_program(CShader* program);
  void release_program();
  // Binds each buffer only when it differs from the one recorded as bound.
  void bind_buffers(std::uint32_t index_buffer, std::uint32_t vertex_buffer);
  // Binds 0 to both targets when anything is recorded as bound.
  void unbind_buffers();
  std::uint32_t get_bound_index_buffer() const { return bound_index_buffer_; }
  std::uint32_t get_bound_vertex_buffer() const { return bound_vertex_buffer_; }
  BufferPool& get_vertex_pool() { return vertex_pool_; }
  BufferPool& get_index_pool() { return index_pool_; }
  // Deletes the pools' buffers and makes every mesh part upload again on
  // its next draw (the device going away, or the scene's end).
  void release_device_resources();

  // --- stored values ---------------------------------------------------
  std::uint32_t get_version() const { return version_; }
  void set_version(std::uint32_t version) { version_ = version; }
  const TivaTypes::Vector3C& get_up_vector() const { return up_; }
  void set_up_vector(const TivaTypes::Vector3C& up) { up_ = up; }
  // Two header values of unknown meaning, kept to be written back.
  std::uint32_t get_reserved(int index) const { return reserved_[index & 1]; }
  void set_reserved(int index, std::uint32_t value) { reserved_[index & 1] = value; }

  // --- services --------------------------------------------------------
  TivaSystem::DemoInterfaceC* get_demo_interface() const { return demo_; }
  void set_demo_interface(TivaSystem::DemoInterfaceC* demo) { demo_ = demo; }
  ProgramResolverI* get_program_resolver() const { return programs_; }
  void set_program_resolver(ProgramResolverI* resolver) { programs_ = resolver; }
  // Names the scene's source at the head of load messages ("- RMD name").
  const std::string& get_message_prefix() const { return message_prefix_; }
  void set_message_prefix(std::string prefix) { message_prefix_ = std::move(prefix); }
  // Where developer diagnostics go; by default standard error while
  // KELVANTO_DEBUG is set. An empty function silences them.
  void set_debug_output(DebugOutputF output) { debug_ = std::move(output); }

private:
  void debug(std::string_view text) const;

  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<std::unique_ptr<Texture>> textures_;
  std::vector<std::unique_ptr<Shader>> materials_;
  std::vector<Node*> light_nodes_;
  std::vector<Node*> camera_nodes_;
  std::vector<GizmoPtr> root_gizmos_;
  std::uint32_t version_ = 0;
  TivaTypes::Vector3C up_{0, 0, 1};
  float composition_ticks_per_second_ = 0.0f;
  std::int32_t current_time_ = 0;
  std::int32_t last_render_time_ = 0;
  float time_step_ = 0.0f;
  std::int32_t frames_per_second_ = 30;
  std::int32_t ticks_per_frame_ = 160;
  std::int32_t previous_frames_per_second_ = 30;
  std::int32_t previous_ticks_per_frame_ = 160;
  std::uint32_t reserved_[2] = {0, 0};
  int lights_in_use_ = 0;
  std::int64_t particle_records_ = 0;
  int metaball_surfaces_ = 0;
  int fountains_ = 0;
  int problems_reported_ = 0;
  TivaSystem::GraphicsDeviceI* device_ = nullptr;
  CShader* bound_program_ = nullptr;
  std::uint32_t bound_index_buffer_ = 0;
  std::uint32_t bound_vertex_buffer_ = 0;
  BufferPool vertex_pool_{BufferPool::TargetE::VERTICES};
  BufferPool index_pool_{BufferPool::TargetE::INDICES};
  TivaSystem::DemoInterfaceC* demo_ = nullptr;
  ProgramResolverI* programs_ = nullptr;
  DebugOutputF debug_;
  std::string message_prefix_;
};

}  // namespace DemoEngine
