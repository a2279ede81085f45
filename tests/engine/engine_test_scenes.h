#pragma once
// Engine scenes built in code for the drawing tests: meshes of simple
// shapes, materials with a program file, lights and cameras on nodes, and
// the way into a document (the scene written as an engine scene block and
// read by an importer, as a document would hold it).
//
// Vertices are laid out as the demo's files lay them out: texture
// coordinate, normal, position (32 bytes), indexed.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/mesh.h"
#include "engine/mesh_part.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "foundation/tiva_types/math_types.h"

namespace EnginePlugin {
class RMDImportC;
}
namespace Import {
class FileHandleC;
class FileListC;
}  // namespace Import

namespace EngineTest {

inline constexpr std::uint32_t TEST_FORMAT =
    DemoEngine::VF_TEXCOORD | DemoEngine::VF_NORMAL | DemoEngine::VF_POSITION | DemoEngine::VF_INDEXED;

struct VertexS {
  float u = 0, v = 0;
  float nx = 0, ny = 0, nz = 0;
  float x = 0, y = 0, z = 0;
};

// Replaces the part's geometry (TEST_FORMAT) and its material index.
void set_geometry(DemoEngine::MeshPart& part, std::int32_t material, const std::vector<VertexS>& vertices,
                  const std::vector<std::uint16_t>& indices);
// An axis-aligned box around `centre` with half-size `half`: four vertices
// and two counter-clockwise triangles (seen from outside) per face.
void set_box(DemoEngine::MeshPart& part, std::int32_t material, const TivaTypes::Vector3C& centre, float half);
// A rectangle [x0, x1] x [y0, y1] at height z facing +z.
void set_rectangle(DemoEngine::MeshPart& part, std::int32_t material, float x0, float y0, float x1, float y1,
                   float z = 0.0f);

// A new material whose program is `program` and whose diffuse colour is
// `diffuse`; returns its index.
std::int32_t add_material(DemoEngine::Scene& scene, Import::FileHandleC* program,
                          const TivaTypes::Vector3C& diffuse = {1, 1, 1});
// A mesh object (not on any node yet); the caller fills its parts.
DemoEngine::Mesh* add_mesh(DemoEngine::Scene& scene);
// A node under the root at `position` carrying object `object` (a null
// object: a dummy node). Call scene.link_objects() once all are added.
DemoEngine::Node* add_node(DemoEngine::Scene& scene, const std::string& name, const TivaTypes::Vector3C& position,
                           DemoEngine::Object* object = nullptr);
DemoEngine::Node* add_omni(DemoEngine::Scene& scene, const std::string& name, const TivaTypes::Vector3C& position,
                           const Composition::ColorC& colour, float multiplier = 1.0f);
// A camera node at `position` looking at `target` (null: no target).
DemoEngine::Node* add_camera(DemoEngine::Scene& scene, const std::string& name, const TivaTypes::Vector3C& position,
                             DemoEngine::Node* target);
// After attaching: the camera's projection parameters.
void set_lens(DemoEngine::Node& camera, float fov, float znear, float zfar);

// The importer's data for the scene: chunk 0x1000 with `name`, chunk
// 0x2000 with the scene at its version (set to the current one).
std::vector<std::uint8_t> scene_block(DemoEngine::Scene& scene, const std::string& name);
// A new importer that read the scene's block, with every file reference of
// it resolved against `files` (whose handles are numbered by position, as
// saving a document numbers them), added to `files`. Null when the block
// did not load.
Import::FileHandleC* add_scene_file(Import::FileListC& files, DemoEngine::Scene& scene, const std::string& name);

}  // namespace EngineTest
