// The render passes over the node hierarchy.
#include <GL/gl.h>

#include "engine/node.h"
#include "engine/object.h"

namespace DemoEngine {

namespace {

template <typename F>
void under_world_matrix(const Node& node, F&& draw) {
  // Push, multiply, draw and pop return the model-view stack to its earlier depth.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(node.get_world_matrix().m);
  draw();
  glPopMatrix();
}

}  // namespace

void Node::render_first() {
  if (object_ && visibility_ >= 0.5f) under_world_matrix(*this, [&] { object_->render_first(this); });
  // Children are visited after the pop, starting from the caller's matrix, because their world
  // matrices already include this node's transform.
  for (Node* child : children_) child->render_first();
}

void Node::render_second() {
  if (object_ && visibility_ >= 0.5f) under_world_matrix(*this, [&] { object_->render_second(this); });
  for (Node* child : children_) child->render_second();
}

}  // namespace DemoEngine
