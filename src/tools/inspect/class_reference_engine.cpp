// The class reference's engine scene facet: the gizmos a model's scene
// gives the engine effect, read off a small specimen scene (a camera, a
// light, a particle light and a mesh) attached as a model's first attach
// attaches it, under the generic names descriptions see them by.
#include <memory>
#include <string>

#include "composition/gizmo.h"
#include "engine/camera.h"
#include "engine/mesh.h"
#include "engine/node.h"
#include "engine/omni_light.h"
#include "engine/scene.h"
#include "tools/inspect/class_reference.h"

namespace Tools {

namespace {

using json = nlohmann::ordered_json;
using namespace DemoEngine;

constexpr const char* ENGINE = "Simple Engine";

// Parameters whose first value is the model's own, which a specimen cannot
// show.
bool from_the_model(const std::string& gizmo, const std::string& param) {
  if (gizmo == "NODE_XForm") return param == "Position" || param == "Rotate" || param == "Scale";
  if (gizmo == "NODE_Attribs (camera)") return param == "Fov" || param == "Near" || param == "Far";
  if (gizmo == "NODE_Attribs (light)" || gizmo == "NODE_Attribs (particle light)")
    return param == "Color" || param == "Multiplier";
  return gizmo == "Scene Parameters";
}

Node* add(Scene& scene, const char* name, std::unique_ptr<Object> object, std::int32_t type) {
  Node* node = scene.add_node(scene.get_root(), name);
  node->set_object_reference(scene.add_object(std::move(object))->get_index(), type);
  return node;
}

}  // namespace

nlohmann::ordered_json ClassReferenceC::engine_scene_gizmos(PluginClass::FactoryC& factory) {
  Scene scene;
  Node* camera = add(scene, "NODE", std::make_unique<Camera>(&scene), OBJECT_CAMERA);
  Node* light = add(scene, "NODE", std::make_unique<OmniLight>(&scene), OBJECT_OMNI_LIGHT);
  Node* particles = add(scene, "partiNODE", std::make_unique<OmniLight>(&scene), OBJECT_OMNI_LIGHT);
  auto mesh = std::make_unique<Mesh>(&scene);
  scene.add_material();
  mesh->add_part()->set_material_index(0);
  Node* mesh_node = add(scene, "NODE", std::move(mesh), OBJECT_MESH);
  scene.link_objects();
  scene.attach_gizmos();

  const std::pair<Composition::AutoGizmoC*, const char*> shown[] = {
      {scene.get_root_gizmo(0), "Scene Parameters"},
      {camera->get_transform_gizmo(), "NODE_XForm"},
      {static_cast<Camera*>(camera->get_object())->get_attributes_gizmo(), "NODE_Attribs (camera)"},
      {static_cast<Light*>(light->get_object())->get_attributes_gizmo(), "NODE_Attribs (light)"},
      {static_cast<Light*>(particles->get_object())->get_attributes_gizmo(), "NODE_Attribs (particle light)"},
      {static_cast<Mesh*>(mesh_node->get_object())->get_part_gizmo(0), "NODE_part_N"}};
  json gizmos = json::array();
  for (const auto& [gizmo, name] : shown) {
    if (!gizmo) continue;
    json params = json::array();
    for (int p = 0; p < gizmo->get_param_count(); ++p) {
      Composition::ParamI* param = gizmo->get_param(p);
      if (!param) continue;
      json entry = param_entry(factory, ENGINE, name, *param);
      if (from_the_model(name, param->get_name())) entry["default"] = "the model's";
      params.push_back(entry);
    }
    json g = {{"name", name}};
    if (const char* note = gizmo_note(ENGINE, name)) g["note"] = note;
    g["params"] = params;
    gizmos.push_back(g);
  }
  return gizmos;
}

}  // namespace Tools
