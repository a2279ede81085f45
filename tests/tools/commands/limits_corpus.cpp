/*
 * Turns a saved document into a variant for limit tests. It loads the bytes with the built-in
 * classes registered and finds the first file whose importer is the RMD importer and has a scene.
 * It changes that scene in one of five ways and saves the whole document back to bytes. Three of
 * the changes point a file parameter of a light, camera or mesh part at the scene's own file
 * handle. The other two add `count` particle nodes or metaball mesh nodes under the root. Failures
 * return empty bytes, with a reason in error on the paths that set one.
 */
#include "tools/commands/limits_corpus.h"

#include <memory>

#include "composition/gizmo.h"
#include "composition/param_file.h"
#include "document/document.h"
#include "engine/camera.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/mesh_part.h"
#include "engine/node.h"
#include "engine/particle.h"
#include "engine/scene.h"
#include "fileio/save.h"
#include "plugins/builtin_classes.h"
#include "plugins/engine/rmd_import.h"

namespace LimitsCorpus {

namespace {

// Returns the first parameter of the gizmo with exactly this name, or null when the gizmo is null
// or has no such parameter.
Composition::ParamI* param_named(Composition::GizmoI* gizmo, const std::string& name) {
  for (int i = 0; gizmo && i < gizmo->get_param_count(); ++i)
    if (Composition::ParamI* p = gizmo->get_param(i); p && p->get_name() == name) return p;
  return nullptr;
}

// Points a stored file parameter at `file` whatever its filter says: a
// document stores the filter with the parameter, so a hostile one can
// state any.
void point_at(Composition::ParamI* param, Import::FileHandleC* file) {
  // A parameter with no gizmo, no filter, and the same name and id takes the file first; copy then
  // carries that file into param.
  Composition::ParamFileC unfiltered(nullptr, {.name = param->get_name(), .id = param->get_id()});
  unfiltered.set_file(0, file);
  param->copy(&unfiltered);
}

// Returns the first object, in node order, whose type tag equals `type`, cast to T. The cast
// itself does not check, so each caller pairs the tag with the matching class.
template <typename T>
T* first_object(DemoEngine::Scene& scene, std::int32_t type) {
  for (int n = 0; n < scene.get_node_count(); ++n)
    if (DemoEngine::Object* o = scene.get_node(n)->get_object(); o && o->get_type() == type) return static_cast<T*>(o);
  return nullptr;
}

// Returns the first node whose name starts with prefix. With "meta" this also matches names such
// as meta0 made by META_NODES, though those are only added after the search.
DemoEngine::Node* first_node_named(DemoEngine::Scene& scene, const std::string& prefix) {
  for (int n = 0; n < scene.get_node_count(); ++n)
    if (scene.get_node(n)->get_name().compare(0, prefix.size(), prefix) == 0) return scene.get_node(n);
  return nullptr;
}

// Applies one change to the scene. A failing case sets error and returns false, using a comma
// expression so that one statement does both.
bool change(DemoEngine::Scene& scene, Import::FileHandleC* own, EngineChangeE what, int count, std::string& error) {
  switch (what) {
    case EngineChangeE::LIGHT_TEXTURE_IS_OWN_SCENE: {
      auto* light = first_object<DemoEngine::Light>(scene, DemoEngine::OBJECT_OMNI_LIGHT);
      Composition::ParamI* p = light ? param_named(light->get_attributes_gizmo(), "ParticleTexture") : nullptr;
      if (!p) return error = "no light with a ParticleTexture", false;
      point_at(p, own);
      return true;
    }
    case EngineChangeE::CAMERA_FILE_IS_OWN_SCENE: {
      auto* camera = first_object<DemoEngine::Camera>(scene, DemoEngine::OBJECT_CAMERA);
      Composition::AutoGizmoC* gizmo = camera ? camera->get_attributes_gizmo() : nullptr;
      if (!gizmo) return error = "no camera with attributes", false;
      // The camera gets a new file parameter, Backdrop, rather than an existing one; it is made on
      // the attributes gizmo and then added to it.
      auto* p = Composition::ParamFileC::make(gizmo, {.name = "Backdrop", .id = 40});
      gizmo->add_param(p);
      p->set_file(0, own);
      return true;
    }
    case EngineChangeE::PROGRAM_IS_ENGINE_SCENE: {
      auto* mesh = first_object<DemoEngine::Mesh>(scene, DemoEngine::OBJECT_MESH);
      Composition::ParamI* p = mesh ? param_named(mesh->get_part_gizmo(0), DemoEngine::Mesh::PROGRAM_PARAM) : nullptr;
      if (!p) return error = "no mesh part with a program", false;
      point_at(p, own);
      return true;
    }
    // Each fountain becomes an object of the scene plus a node under the root that refers to it by
    // index. link_objects runs once, after all the nodes exist.
    case EngineChangeE::PARTICLE_OBJECTS:
      for (int i = 0; i < count; ++i) {
        DemoEngine::Object* fountain = scene.add_object(std::make_unique<DemoEngine::Particle>(&scene));
        DemoEngine::Node* node = scene.add_node(scene.get_root(), "fountain" + std::to_string(i));
        if (!node) return error = "cannot add a node", false;
        node->set_object_reference(fountain->get_index(), DemoEngine::OBJECT_PARTICLE);
      }
      scene.link_objects();
      return true;
    case EngineChangeE::META_NODES: {
      // Each with a mesh of its own drawn as the metaball surface: one part
      // with the blob's material and vertex format (the surface makes its
      // own vertices).
      DemoEngine::Node* blob = first_node_named(scene, "meta");
      const auto* blob_mesh = blob ? dynamic_cast<DemoEngine::Mesh*>(blob->get_object()) : nullptr;
      const DemoEngine::MeshPart* part = blob_mesh ? blob_mesh->get_part(0) : nullptr;
      if (!part) return error = "no metaball node", false;
      // Each new mesh has one part that copies the blob's material index, vertex format and vertex
      // size, with no vertices and no indices.
      for (int i = 0; i < count; ++i) {
        auto mesh = std::make_unique<DemoEngine::Mesh>(&scene);
        DemoEngine::MeshPart* copy = mesh->add_part();
        copy->set_material_index(part->get_material_index());
        copy->set_geometry(part->get_vertex_format(), part->get_vertex_size(), 0, {}, {});
        DemoEngine::Object* object = scene.add_object(std::move(mesh));
        DemoEngine::Node* node = scene.add_node(scene.get_root(), "meta" + std::to_string(i));
        if (!node) return error = "cannot add a node", false;
        node->set_object_reference(object->get_index(), DemoEngine::OBJECT_MESH);
      }
      scene.link_objects();
      return true;
    }
  }
  return false;
}

}  // namespace

// Only the first RMD file with a scene is changed; any later RMD files stay as loaded. An empty
// source is refused before loading.
Bytes change_engine_scene(const Bytes& source, EngineChangeE what, int count, std::string& error) {
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  Document::DocumentC document(&factory);
  if (source.empty() ||
      document.load_from_memory(source.data(), static_cast<std::uint32_t>(source.size())) != FileIO::IO_OK) {
    error = "the source document does not load";
    return {};
  }
  Import::FileListC* files = document.get_file_list();
  for (int i = 0; i < files->get_file_count(); ++i) {
    Import::ImportableI* importable = files->get_file(i)->get_importable();
    // The class id check comes before the static_cast, which relies on it.
    if (!importable || importable->get_class_id() != PluginClass::CLASS_RMD_IMPORT) continue;
    DemoEngine::Scene* scene = static_cast<EnginePlugin::RMDImportC*>(importable)->get_scene();
    if (!scene) continue;
    // The scene is changed in place inside the loaded document, so saving the document carries the
    // change. The handle passed in is the file that holds this scene, which makes the changed
    // parameters refer back to it.
    if (!change(*scene, files->get_file(i), what, count, error)) return {};
    FileIO::SaveC save;
    if (document.save_document(&save) != FileIO::IO_OK) {
      error = "the changed document does not save";
      return {};
    }
    return save.take();
  }
  error = "the source document holds no engine scene";
  return {};
}

}  // namespace LimitsCorpus
