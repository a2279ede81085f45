// Drawing a scene: the fixed-function lights, the two passes, the bound
// program and buffers, and the device resources of the buffer pools.
#include <algorithm>

#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "glsl/shader.h"
#include "opengl/gl_ext/gl_extensions.h"

namespace DemoEngine {

namespace {

// Switches off all MAX_LIGHTS fixed-function lights, used or not.
void disable_lights() {
  for (int n = 0; n < Scene::MAX_LIGHTS; ++n) glDisable(static_cast<GLenum>(GL_LIGHT0 + n));
}

}  // namespace

// Skips the bind when the program is already current. Passing nullptr only forgets the current
// program; it does not unbind it.
void Scene::use_program(CShader* program) {
  if (program == bound_program_) return;
  bound_program_ = program;
  if (program) program->bind();
}

void Scene::release_program() {
  if (!bound_program_) return;
  bound_program_->unbind();
  bound_program_ = nullptr;
}

// Does nothing until the buffer entry point is loaded; otherwise binds each target only when its
// id differs from the one last bound.
void Scene::bind_buffers(std::uint32_t index_buffer, std::uint32_t vertex_buffer) {
  if (!GLExt::glBindBuffer) return;
  if (index_buffer != bound_index_buffer_) {
    GLExt::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
    bound_index_buffer_ = index_buffer;
  }
  if (vertex_buffer != bound_vertex_buffer_) {
    GLExt::glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
    bound_vertex_buffer_ = vertex_buffer;
  }
}

// The remembered ids are cleared even when the entry point is missing, so the next bind_buffers
// issues real binds.
void Scene::unbind_buffers() {
  if (bound_index_buffer_ == 0 && bound_vertex_buffer_ == 0) return;
  bound_index_buffer_ = bound_vertex_buffer_ = 0;
  if (!GLExt::glBindBuffer) return;
  GLExt::glBindBuffer(GL_ARRAY_BUFFER, 0);
  GLExt::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// After the pools release their device buffers, each mesh is told to forget its buffers, and the
// remembered bindings and program are cleared without any GL call.
void Scene::release_device_resources() {
  vertex_pool_.release();
  index_pool_.release();
  for (const auto& object : objects_)
    if (object->get_type() == OBJECT_MESH) static_cast<Mesh*>(object.get())->forget_buffers();
  bound_index_buffer_ = bound_vertex_buffer_ = 0;
  bound_program_ = nullptr;
}

// Sets up lights from the current view, draws the first pass with lighting, normalizing and
// back-face culling, resets state, then draws the second pass with those off and no program or
// buffers bound.
void Scene::render() {
  advance_render_time();
  metaball_surfaces_ = 0;
  GLExt::load_gl_extensions();
  // Whatever a previous frame left bound may have been unbound by others
  // since; the first part binds its own.
  bound_program_ = nullptr;

  // Positions are given in scene space and so go through the view that is
  // on the model-view stack now.
  const int lights = std::min(static_cast<int>(light_nodes_.size()), MAX_LIGHTS);
  for (int n = 0; n < lights; ++n) {
    const Node* node = light_nodes_[static_cast<std::size_t>(n)];
    const auto* light = static_cast<const Light*>(node->get_object());
    const GLenum id = static_cast<GLenum>(GL_LIGHT0 + n);
    const Composition::ColorC& c = light->get_color();
    const float m = light->get_multiplier();
    // The colour is scaled by the multiplier: colour (1, 0.5, 0) at multiplier 2 gives (2, 1, 0,
    // 1).
    const GLfloat colour[4] = {c.r * m, c.g * m, c.b * m, 1.0f};
    const TivaTypes::Vector3C p = node->get_world_position();
    // w = 1 makes the light positional rather than directional.
    const GLfloat position[4] = {p.x, p.y, p.z, 1.0f};
    glEnable(id);
    glLightfv(id, GL_DIFFUSE, colour);
    glLightfv(id, GL_SPECULAR, colour);
    glLightfv(id, GL_POSITION, position);
  }
  lights_in_use_ = lights;
  if (lights > 0)
    glEnable(GL_LIGHTING);
  else
    glDisable(GL_LIGHTING);
  for (int n = lights; n < MAX_LIGHTS; ++n) glDisable(static_cast<GLenum>(GL_LIGHT0 + n));
  glEnable(GL_NORMALIZE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);

  for (Node* child : get_root()->get_children()) child->render_first();

  // State is reset between passes so the second starts with no lighting, culling, program or
  // buffers.
  glDisable(GL_CULL_FACE);
  glDisable(GL_NORMALIZE);
  glDisable(GL_LIGHTING);
  disable_lights();
  release_program();
  bound_index_buffer_ = bound_vertex_buffer_ = 0;
  if (GLExt::glBindBuffer) {
    GLExt::glBindBuffer(GL_ARRAY_BUFFER, 0);
    GLExt::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }

  for (Node* child : get_root()->get_children()) child->render_second();

  release_program();
  glDisable(GL_CULL_FACE);
  glDisable(GL_NORMALIZE);
  glDisable(GL_LIGHTING);
}

}  // namespace DemoEngine
