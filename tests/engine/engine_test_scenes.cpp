/*
 * Builds engine scenes in memory for tests. Geometry goes into mesh parts as 32-byte VertexS
 * records under TEST_FORMAT with a material index, and helpers add materials, meshes, and nodes
 * under the root with one position key, each node optionally referring to a mesh, omni light or
 * camera by index and type. set_lens needs the scene's gizmos attached first, since it writes
 * camera attributes through them. scene_block writes a whole scene as a source-name chunk and a
 * scene chunk inside an outer chunk. add_scene_file loads such a block through the scene importer,
 * resolves its file references against the list, and adds the importer as a file.
 */
#include "engine/engine_test_scenes.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "composition/import/file_handle.h"
#include "composition/import/file_list.h"
#include "composition/param_float.h"
#include "engine/camera.h"
#include "engine/material.h"
#include "engine/omni_light.h"
#include "engine/scene_format.h"
#include "engine/scene_writer.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "plugins/engine/rmd_import.h"
#include "support/wrapped_chunks.h"

namespace EngineTest {

using namespace DemoEngine;
using TivaTypes::Vector3C;

void set_geometry(MeshPart& part, std::int32_t material, const std::vector<VertexS>& vertices,
                  const std::vector<std::uint16_t>& indices) {
  // The vertex bytes are a raw copy of VertexS memory, passed with sizeof(VertexS) as the stride,
  // so the struct must be exactly 32 bytes with no padding.
  static_assert(sizeof(VertexS) == 32);
  std::vector<std::uint8_t> bytes(vertices.size() * sizeof(VertexS));
  // memcpy with a null pointer is undefined even for zero bytes, and an empty vector's data() may
  // be null, so an empty input skips the copy.
  if (!vertices.empty()) std::memcpy(bytes.data(), vertices.data(), bytes.size());
  part.set_geometry(TEST_FORMAT, sizeof(VertexS), static_cast<std::uint32_t>(vertices.size()), std::move(bytes),
                    indices);
  part.set_material_index(material);
}

void set_box(MeshPart& part, std::int32_t material, const Vector3C& c, float h) {
  struct FaceS {
    Vector3C normal, right, up;
  };
  // right × up = normal, so corners taken counter-clockwise from right/up
  // wind counter-clockwise seen from outside.
  const FaceS faces[6] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
                          {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                          {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  std::vector<VertexS> vertices;
  std::vector<std::uint16_t> indices;
  for (const FaceS& f : faces) {
    // Indices are 16-bit; 24 vertices fit easily.
    const auto base = static_cast<std::uint16_t>(vertices.size());
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& k : corners) {
      const Vector3C p = c + (f.normal + f.right * k[0] + f.up * k[1]) * h;
      vertices.push_back({(k[0] + 1) / 2, (k[1] + 1) / 2, f.normal.x, f.normal.y, f.normal.z, p.x, p.y, p.z});
    }
    // Two triangles per face, (0, 1, 2) and (0, 2, 3), keep the corners' counter-clockwise order.
    for (std::uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
  }
  set_geometry(part, material, vertices, indices);
}

// A quad in the plane at depth z, normal +z, corners taken counter-clockwise from (x0, y0),
// texture 0..1 across it.
void set_rectangle(MeshPart& part, std::int32_t material, float x0, float y0, float x1, float y1, float z) {
  set_geometry(
      part, material,
      {{0, 0, 0, 0, 1, x0, y0, z}, {1, 0, 0, 0, 1, x1, y0, z}, {1, 1, 0, 0, 1, x1, y1, z}, {0, 1, 0, 0, 1, x0, y1, z}},
      {0, 1, 2, 0, 2, 3});
}

// Returns the material's index, the value set_geometry and the other helpers store in a part.
std::int32_t add_material(Scene& scene, Import::FileHandleC* program, const Vector3C& diffuse) {
  Shader* material = scene.add_material();
  material->set_program_file(program);
  material->set_diffuse(diffuse);
  return material->get_index();
}

// The scene takes ownership of the mesh; the returned pointer is kept through the cast of what
// add_object hands back.
Mesh* add_mesh(Scene& scene) { return static_cast<Mesh*>(scene.add_object(std::make_unique<Mesh>(&scene))); }

Node* add_node(Scene& scene, const std::string& name, const Vector3C& position, Object* object) {
  // Every helper node is a direct child of the root, with a single position key at tick 0.
  Node* node = scene.add_node(scene.get_root(), name);
  node->tracks().position = {{0, position}};
  // With no object the node gets no reference, as the target node in the camera tests does.
  if (object) node->set_object_reference(object->get_index(), static_cast<std::uint32_t>(object->get_type()));
  return node;
}

Node* add_omni(Scene& scene, const std::string& name, const Vector3C& position, const Composition::ColorC& colour,
               float multiplier) {
  auto* light = static_cast<OmniLight*>(scene.add_object(std::make_unique<OmniLight>(&scene)));
  light->set_color(colour);
  light->set_multiplier(multiplier);
  return add_node(scene, name, position, light);
}

Node* add_camera(Scene& scene, const std::string& name, const Vector3C& position, Node* target) {
  auto* camera = static_cast<Camera*>(scene.add_object(std::make_unique<Camera>(&scene)));
  // -1 marks a camera with no target node.
  camera->set_target_index(target ? target->get_index() : -1);
  return add_node(scene, name, position, camera);
}

// Sets attribute parameters 0..3 at time 0 to fov, 1.0, znear and zfar in that order; it fails the
// test if the node has no object or the scene has not been attached.
void set_lens(Node& node, float fov, float znear, float zfar) {
  auto* camera = static_cast<Camera*>(node.get_object());
  ASSERT_NE(camera, nullptr);
  Composition::AutoGizmoC* g = camera->get_attributes_gizmo();
  ASSERT_NE(g, nullptr) << "attach the scene first";
  const float values[4] = {fov, 1.0f, znear, zfar};
  for (std::int32_t id = 0; id < 4; ++id)
    static_cast<Composition::ParamFloatC*>(g->get_param_by_id(id))->set_value(0, values[id]);
}

std::vector<std::uint8_t> scene_block(Scene& scene, const std::string& name) {
  // The version is set first, because the scene chunk below is tagged with scene.get_version().
  scene.set_version(SceneFormat::VERSION);
  FileIO::SaveC save;
  save.begin("", 0);
  save.begin_chunk(TestSupport::OUTER_CHUNK, 1);
  save.begin_chunk(SceneFormat::CHUNK_SOURCE_NAME, SceneFormat::VERSION);
  save.write_name(name);
  save.end_chunk();
  // The first end_chunk closes the scene chunk and the second closes the outer chunk, so the
  // source name and the scene sit side by side inside it.
  save.begin_chunk(SceneFormat::CHUNK_SCENE, scene.get_version());
  EXPECT_EQ(SceneWriter::write(&save, scene), FileIO::IO_OK);
  save.end_chunk();
  save.end_chunk();
  return save.take();
}

Import::FileHandleC* add_scene_file(Import::FileListC& files, Scene& scene, const std::string& name) {
  // Each listed file's identifier becomes its position in the list, so the file references read
  // back from the block can be looked up with files.get_file.
  for (int i = 0; i < files.get_file_count(); ++i) files.get_file(i)->set_identifier(i);
  const std::vector<std::uint8_t> bytes = scene_block(scene, name);
  FileIO::LoadMemC load(nullptr);
  if (load.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), "", 0) != FileIO::IO_OK) return nullptr;
  if (load.open_chunk() != FileIO::IO_OK) return nullptr;
  auto* importer = new EnginePlugin::RMDImportC;
  const int result = importer->load(&load);
  // IO_END counts as success too; a load without a scene fails the test, and the importer is
  // released rather than added.
  if ((result != FileIO::IO_OK && result != FileIO::IO_END) || !importer->get_scene()) {
    ADD_FAILURE() << "the scene block did not load: " << result;
    importer->release();
    return nullptr;
  }
  // Each patch address read from the block is given the listed file at the index stored with it.
  for (int i = 0; i < load.get_file_patch_count(); ++i)
    *load.get_file_patch_address(i) = files.get_file(load.get_file_patch_index(i));
  return files.add_file(importer, nullptr);
}

}  // namespace EngineTest
