// Reading engine scene blocks: every field and version switch, and the
// ways damaged blocks are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "composition/param.h"
#include "engine/camera.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/particle.h"
#include "engine/rmd_test_support.h"
#include "engine/scene.h"
#include "engine/spot_light.h"
#include "engine/texture.h"
#include "support/message_capture.h"

namespace {

using namespace DemoEngine;
using namespace EngineTest;
using EnginePlugin::RMDImportC;

// Collects node names in index order, which for a loaded scene is preorder.
std::vector<std::string> node_names(const Scene& scene) {
  std::vector<std::string> names;
  for (int i = 0; i < scene.get_node_count(); ++i) names.push_back(scene.get_node(i)->get_name());
  return names;
}

TEST(RmdReader, ReadsTheWholeSampleAtVersion12) {
  RMDImportC importer;
  const LoadedS loaded = load_block(importer, build_sample().bytes);
  // On failure the first message, if any, is printed with the assertion.
  ASSERT_EQ(loaded.result, FileIO::IO_END) << (loaded.messages.empty() ? "" : loaded.messages[0]);
  EXPECT_TRUE(loaded.messages.empty());
  EXPECT_STREQ(importer.get_file_name(), "C:\\scenes\\sample.3ds");
  const Scene* scene = importer.get_scene();
  ASSERT_NE(scene, nullptr);

  // Preorder: every node's children follow it before its next sibling.
  EXPECT_EQ(node_names(*scene),
            (std::vector<std::string>{"root", "Box01", "Camera01", "Omni01", "Spot01", "Target01", "Fountain01"}));
  // Camera01 hangs under Box01 and Fountain01 under Target01, as the builder wrote them.
  EXPECT_EQ(scene->get_node(2)->get_parent(), scene->get_node(1));
  EXPECT_EQ(scene->get_node(6)->get_parent(), scene->get_node(5));
  for (int i = 1; i < scene->get_node_count(); ++i)
    EXPECT_EQ(scene->get_node(i)->get_transform_gizmo()->get_name(), scene->get_node(i)->get_name() + "_XForm")
        << "gizmo records follow the nodes in preorder";

  EXPECT_EQ(scene->get_version(), 12u);
  EXPECT_EQ(scene->get_ticks_per_frame(), 1);
  EXPECT_EQ(scene->get_frames_per_second(), 64);
  EXPECT_EQ(scene->get_previous_frames_per_second(), 64);
  // The reserved words 7 and 9 come back exactly as written.
  EXPECT_EQ(scene->get_reserved(0), 7u);
  EXPECT_EQ(scene->get_reserved(1), 9u);
  EXPECT_EQ(scene->get_up_vector(), TivaTypes::Vector3C(0, 1, 0));

  // Node 1's record: tracks, current and pivot transform.
  const Node* box = scene->get_node(1);
  // Only Box01 was given tracks: two position keys, one rotation key and one key in each
  // version-gated track.
  ASSERT_EQ(box->tracks().position.size(), 2u);
  EXPECT_EQ(box->tracks().position[1].time, 64);
  EXPECT_EQ(box->tracks().position[1].value, TivaTypes::Vector3C(10, 20, 30));
  ASSERT_EQ(box->tracks().rotation.size(), 1u);
  EXPECT_FLOAT_EQ(box->tracks().rotation[0].value.w, 0.7071068f);
  ASSERT_EQ(box->tracks().morph.size(), 1u);
  EXPECT_EQ(box->tracks().morph[0].previous, 0);
  ASSERT_EQ(box->tracks().visibility.size(), 1u);
  EXPECT_EQ(box->get_position(), TivaTypes::Vector3C(1, 2, 3));
  // Roll is the node index × 10, so 10 for Box01.
  EXPECT_FLOAT_EQ(box->get_roll(), 10.0f);
  EXPECT_EQ(box->get_pivot_position(), TivaTypes::Vector3C(0.5f, 0, 0));
  EXPECT_EQ(box->get_pivot_scale(), TivaTypes::Vector3C(2, 2, 2));

  // Objects and what links to them.
  ASSERT_EQ(scene->get_object_count(), 5);
  EXPECT_EQ(box->get_object(), scene->get_object(0));
  EXPECT_EQ(scene->get_light_nodes(), (std::vector<Node*>{scene->get_node(3)})) << "spot lights stay out";
  EXPECT_EQ(scene->get_camera_nodes(), (std::vector<Node*>{scene->get_node(2)}));
  EXPECT_EQ(scene->get_node(5)->get_object(), nullptr);

  auto* mesh = static_cast<Mesh*>(scene->get_object(0));
  ASSERT_EQ(mesh->get_type(), OBJECT_MESH);
  ASSERT_EQ(mesh->get_part_count(), 2);
  const MeshPart* part = mesh->get_part(0);
  EXPECT_EQ(part->get_vertex_format(), 0x8000000Fu);
  // Part 0's format has bit 31, so its index list 0, 1, 2 is read; part 1 (format 0x06, flag bytes
  // 1) is deferred.
  EXPECT_EQ(part->get_vertices(), sample_vertices(0));
  EXPECT_EQ(part->get_indices(), (std::vector<std::uint16_t>{0, 1, 2}));
  EXPECT_FALSE(part->is_deferred());
  const MeshPart* plain = mesh->get_part(1);
  EXPECT_EQ(plain->get_material_index(), -1);
  EXPECT_TRUE(plain->is_deferred());
  EXPECT_EQ(plain->get_vertices(), sample_vertices(1));
  EXPECT_EQ(plain->get_index_count(), 0u) << "no index list without bit 31";
  ASSERT_EQ(mesh->get_part_gizmo_count(), 1);
  EXPECT_EQ(mesh->get_part_gizmo(0)->get_name(), "Box01_part_0");

  auto* omni = static_cast<Light*>(scene->get_object(1));
  EXPECT_EQ(omni->get_type(), OBJECT_OMNI_LIGHT);
  EXPECT_FLOAT_EQ(omni->get_multiplier(), 2.0f);
  EXPECT_EQ(omni->get_attributes_gizmo()->get_param_count(), 2);
  auto* spot = static_cast<SpotLight*>(scene->get_object(2));
  // The spot's extra word is kept exactly as written.
  EXPECT_EQ(spot->get_extra(), 0xDEADBEEFu);
  auto* camera = static_cast<Camera*>(scene->get_object(3));
  EXPECT_FLOAT_EQ(camera->get_fov(), 70.0f);
  EXPECT_FLOAT_EQ(camera->get_far(), 10000.0f);
  // The stored target index 5 resolves to the Target01 node.
  EXPECT_EQ(camera->target_node(), scene->get_node(5));
  EXPECT_EQ(camera->get_attributes_gizmo()->get_name(), "Camera01_Attribs");
  // The particle's texture index 0 resolves to the scene's first texture.
  EXPECT_EQ(static_cast<Particle*>(scene->get_object(4))->get_texture(), scene->get_texture(0));

  ASSERT_EQ(scene->get_texture_count(), 2);
  EXPECT_EQ(scene->get_texture(0)->get_stored_identifier(), 4);
  ASSERT_EQ(scene->get_material_count(), 1);
  const Shader* material = scene->get_material(0);
  // The builder put texture 0 in map slot 0 and texture 1 in slot 4.
  EXPECT_EQ(material->get_map(MAP_DIFFUSE), 0);
  EXPECT_EQ(material->get_map(MAP_OPACITY), 1);
  // Shine comes from the first float of the version 9 pair; diffuse is the first of the two later
  // triples, replacing the 0.1, 0.2, 0.3 written before the maps.
  EXPECT_FLOAT_EQ(material->get_shine(), 0.5f);
  EXPECT_EQ(material->get_diffuse(), TivaTypes::Vector3C(0.4f, 0.5f, 0.6f)) << "the later colour wins";
  EXPECT_EQ(material->get_stored_program_identifier(), 3);

  ASSERT_EQ(scene->get_root_gizmo_count(), 1);
  EXPECT_EQ(scene->get_root_gizmo(0)->get_name(), "Scene Parameters");
  // The scene-parameters gizmo is also attached to the root node.
  EXPECT_EQ(scene->get_root()->get_gizmos().size(), 1u);
}

// The builder switches at version > 7 (up vector), >= 9 (material extras), > 9 and >= 12 (tracks)
// and >= 11 (root gizmos); 7 to 12 covers each on both sides.
TEST(RmdReader, FollowsEveryVersionSwitch) {
  for (std::uint32_t version = 7; version <= 12; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    RMDImportC importer;
    SampleOptions options;
    options.version = version;
    const LoadedS loaded = load_block(importer, build_sample(options).bytes);
    // IO_END at every version means the reader's switches match the builder's exactly; a field
    // read at the wrong version would shift every later field.
    ASSERT_EQ(loaded.result, FileIO::IO_END) << "every byte is read, none is missing";
    const Scene* scene = importer.get_scene();
    ASSERT_NE(scene, nullptr);
    const Node* box = scene->get_node(1);
    EXPECT_EQ(scene->get_up_vector(), version > 7 ? TivaTypes::Vector3C(0, 1, 0) : TivaTypes::Vector3C(0, 0, 1));
    // Below version 9 shine stays 0 and diffuse is the first colour written.
    EXPECT_EQ(scene->get_material(0)->get_shine(), version >= 9 ? 0.5f : 0.0f);
    EXPECT_EQ(scene->get_material(0)->get_diffuse(),
              version >= 9 ? TivaTypes::Vector3C(0.4f, 0.5f, 0.6f) : TivaTypes::Vector3C(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(box->tracks().morph.size(), version > 9 ? 1u : 0u);
    EXPECT_EQ(box->tracks().visibility.size(), version >= 12 ? 1u : 0u);
    EXPECT_EQ(scene->get_root_gizmo_count(), version >= 11 ? 1 : 0);
    EXPECT_EQ(box->get_transform_gizmo()->get_name(), "Box01_XForm");
  }
}

TEST(RmdReader, OldFormatChunkShowsTheMessageAndLoadingGoesOn) {
  RMDImportC importer;
  SampleOptions options;
  options.version = 6;
  // Version 6 is below the oldest version read, so no scene is built, yet the block is consumed
  // and a box names the source file.
  const LoadedS loaded = load_block(importer, build_sample(options).bytes);
  EXPECT_EQ(loaded.result, FileIO::IO_END);
  EXPECT_EQ(importer.get_scene(), nullptr);
  EXPECT_EQ(loaded.boxes, (std::vector<std::string>{"Old format file, Please Re-Import!: C:\\scenes\\sample.3ds"}));
}

TEST(RmdReader, BlockWithOnlyTheNameHasNoScene) {
  const SampleBlock sample = build_sample();
  // Keeps only the name chunk, ending right before the scene chunk's header.
  const Bytes name_only(sample.bytes.begin(), sample.bytes.begin() + static_cast<std::ptrdiff_t>(sample.scene_chunk));
  RMDImportC importer;
  importer.initialise(1, nullptr);
  EXPECT_EQ(load_block(importer, name_only).result, FileIO::IO_END);
  EXPECT_STREQ(importer.get_file_name(), "C:\\scenes\\sample.3ds");
  EXPECT_EQ(importer.get_scene(), nullptr);
  // Evaluating with no scene leaves the reference count at 0.
  importer.eval_state(100);
  EXPECT_EQ(importer.get_reference_count(), 0);
}

TEST(RmdReader, RefusesTheSceneWhereverItIsCut) {
  for (std::uint32_t version : {7u, 12u}) {
    SampleOptions options;
    options.version = version;
    const SampleBlock sample = build_sample(options);
    // Every content length from 0 to one byte short is tried, for the oldest and newest versions;
    // cut_scene fixes the size field, so the refusal comes from missing fields rather than a bad
    // header.
    for (std::size_t keep = 0; keep < sample.scene_content_size(); ++keep) {
      RMDImportC importer;
      const LoadedS loaded = load_block(importer, sample.cut_scene(keep));
      ASSERT_TRUE(loaded.refused_as_damaged("C:\\scenes\\sample.3ds")) << "version " << version << " cut at " << keep;
      ASSERT_EQ(importer.get_scene(), nullptr) << "version " << version << " cut at " << keep;
    }
  }
}

TEST(RmdReader, RefusesCountsTheDataCannotHold) {
  const char* const counts[] = {"node0/children", "node1/children",   "node1/position keys",
                                "texture count",  "material count",   "object count",
                                "part count",     "root gizmo count", "part gizmo count"};
  for (const char* mark : counts) {
    // All bits set, the largest signed value and 2^28 each lie far beyond what the remaining bytes
    // could hold.
    for (std::uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000000u}) {
      SampleBlock sample = build_sample();
      sample.patch_u32(mark, value);
      RMDImportC importer;
      const LoadedS loaded = load_block(importer, sample.bytes);
      // The refusal message carries the reader's tag and the source file name.
      EXPECT_TRUE(loaded.refused_as_damaged("- RMD C:\\scenes\\sample.3ds")) << mark << " = " << value;
      EXPECT_EQ(importer.get_scene(), nullptr) << mark;
      EXPECT_TRUE(loaded.mentions("- RMD C:\\scenes\\sample.3ds")) << mark;
    }
  }
}

// Object types in the builder are 1 to 5, so 0, 6 and 99 lie outside; the parameter type codes
// tried are likewise ones the reader refuses.
TEST(RmdReader, UnknownTypeCodesRejectTheScene) {
  struct {
    const char* mark;
    std::uint32_t code;
  } const cases[] = {
      {"object0 type", 0},
      {"object0 type", 6},
      {"object0 type", 99},
      {"Box01_part_0/Shine/type", 0},
      {"Box01_part_0/Shine/type", 6},
      {"Box01_part_0/Shine/type", 8},
      {"Box01_part_0/Shine/type", 10},
  };
  for (const auto& c : cases) {
    SampleBlock sample = build_sample();
    sample.patch_u32(c.mark, c.code);
    RMDImportC importer;
    const LoadedS loaded = load_block(importer, sample.bytes);
    EXPECT_TRUE(loaded.refused_as_damaged("unknown type " + std::to_string(c.code))) << c.mark << " " << c.code;
    EXPECT_EQ(importer.get_scene(), nullptr);
    EXPECT_TRUE(loaded.mentions("unknown type " + std::to_string(c.code))) << c.mark << " " << c.code;
  }
}

TEST(RmdReader, IndexesOutsideTheirListsResolveToNothing) {
  SampleBlock sample = build_sample();
  // Each patch puts an index past its list: node 6's object, the camera's target, part 0's
  // material and the first material map.
  sample.patch_u32("node6/object", 99);
  sample.patch_u32("camera target", 99);
  sample.patch_u32("part0 material", 99);
  sample.patch_u32("material maps", 0x7FFFFFFF);
  RMDImportC importer;
  ASSERT_TRUE(load_succeeded(load_block(importer, sample.bytes).result));
  Scene* scene = importer.get_scene();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->get_node(6)->get_object(), nullptr);
  // The unresolved object index is still stored.
  EXPECT_EQ(scene->get_node(6)->get_object_index(), 99) << "kept for writing back";
  EXPECT_EQ(static_cast<Camera*>(scene->get_object(3))->target_node(), nullptr);

  scene->attach_gizmos();
  auto* mesh = static_cast<Mesh*>(scene->get_object(0));
  EXPECT_EQ(mesh->get_part(0)->get_material(), nullptr);
  EXPECT_EQ(mesh->get_part(0)->get_gizmo(), nullptr) << "a part without material gets no gizmo";
  Shader* material = scene->get_material(0);
  material->resolve_maps();
  // Only slot 0 was patched, so the opacity map still resolves to texture 1.
  EXPECT_EQ(material->get_resolved_map(MAP_DIFFUSE), nullptr);
  EXPECT_EQ(material->get_resolved_map(MAP_OPACITY), scene->get_texture(1));
}

// Offsets count from the block0 mark: 0 is the compressed size, 4 the stated uncompressed size, 8
// the first stream bytes.
TEST(RmdReader, RefusesDamagedCompressedArrays) {
  struct {
    const char* what;
    std::size_t offset;  // from the block0 mark
    std::uint32_t value;
    const char* message;
  } const cases[] = {
      {"stated size differs from the counts", 4, 95, "does not match"},
      {"stated size larger than any stream", 4, 0x7FFFFFFF, "does not match"},
      {"compressed size past the end", 0, 0x00FFFFFF, "runs past"},
      {"stream damaged", 8, 0xFFFFFFFF, "compressed data"},
  };
  // The stated size 95 is one short of 3 vertices × 32 bytes = 96.
  for (const auto& c : cases) {
    SampleBlock sample = build_sample();
    std::memcpy(sample.bytes.data() + sample.marks.at("block0") + c.offset, &c.value, 4);
    RMDImportC importer;
    const LoadedS loaded = load_block(importer, sample.bytes);
    EXPECT_TRUE(loaded.refused_as_damaged(c.message)) << c.what;
    EXPECT_EQ(importer.get_scene(), nullptr) << c.what;
    EXPECT_TRUE(loaded.mentions(c.message)) << c.what;
  }
}

TEST(RmdReader, BoundsTheDepthOfTheHierarchy) {
  // The chain hangs below Fountain01 (depth 2): 254 links reach depth 256.
  SampleOptions deepest;
  // 255 links in the second load reach depth 257, one past the limit.
  deepest.chain_length = 254;
  RMDImportC fits;
  ASSERT_TRUE(load_succeeded(load_block(fits, build_sample(deepest).bytes).result));
  ASSERT_NE(fits.get_scene(), nullptr);
  const Scene& scene = *fits.get_scene();
  // The last node is the deepest link, since the chain is written last in preorder.
  EXPECT_EQ(Scene::depth_of(scene.get_node(scene.get_node_count() - 1)), Scene::MAX_NODE_DEPTH);

  SampleOptions too_deep;
  too_deep.chain_length = 255;
  RMDImportC refused;
  const LoadedS loaded = load_block(refused, build_sample(too_deep).bytes);
  EXPECT_TRUE(loaded.refused_as_damaged("deeper than 256"));
  EXPECT_EQ(refused.get_scene(), nullptr);
  EXPECT_TRUE(loaded.mentions("deeper than 256"));
}

}  // namespace
