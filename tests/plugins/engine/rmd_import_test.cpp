// The scene importer as the document sees it: identity, snapshots, writing
// blocks back byte for byte, and the files a scene refers to.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "composition/import/file_handle.h"
#include "composition/import/file_list.h"
#include "composition/param_file.h"
#include "composition/tiva_system/device_context.h"
#include "document/document.h"
#include "engine/light.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/rmd_test_support.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "fileio/save.h"
#include "foundation/plugin_class/class_id.h"
#include "plugins/builtin_classes.h"
#include "plugins/engine/rmd_import_desc.h"
#include "support/message_capture.h"
#include "support/test_classes.h"

namespace {

using namespace DemoEngine;
using namespace EngineTest;
using EnginePlugin::RMDImportC;

// Checks what the descriptor reports about itself, then that an importer it creates carries the
// same class and super class ids and starts with no scene and both frame bounds at -1.
TEST(RmdImport, DescribesItself) {
  auto* desc = EnginePlugin::RMDImportDescC::instance();
  EXPECT_EQ(desc->get_class_id(), PluginClass::ClassIdC(0x29391CBF, 0x0F4C4AD3));
  EXPECT_EQ(desc->get_super_class_id(), PluginClass::SuperClassIdC(0x00000000, 0x02000000));
  EXPECT_EQ(desc->get_class_type(), PluginClass::CLASS_TYPE_FILEIMPORT);
  EXPECT_STREQ(desc->get_name(), "");
  EXPECT_STREQ(desc->get_description(), "");
  ASSERT_EQ(desc->get_extension_count(), 2);
  EXPECT_STREQ(desc->get_extension(0), "ASE");
  EXPECT_STREQ(desc->get_extension(1), "3DS");
  // Index 2 is one past the two extensions, and the descriptor answers it with nullptr.
  EXPECT_EQ(desc->get_extension(2), nullptr);
  ASSERT_EQ(desc->get_required_device_count(), 1);
  EXPECT_EQ(*desc->get_required_device(0), PluginClass::CLASS_OPENGL_DEVICE);

  // create() hands back the data-block interface; the cast relies on this descriptor making an
  // RMDImportC, and release() at the end gives the object back.
  Edit::DataBlockI* made = desc->create();
  auto* importer = static_cast<RMDImportC*>(made);
  EXPECT_EQ(importer->get_class_id(), desc->get_class_id());
  EXPECT_EQ(importer->get_super_class_id(), desc->get_super_class_id());
  EXPECT_STREQ(importer->get_class_name(), "(Q)");
  EXPECT_EQ(importer->get_info_text(), "");
  EXPECT_EQ(importer->get_default_effect(), PluginClass::ClassIdC(0x5524422C, 0x17E0432A));
  EXPECT_EQ(importer->get_first_frame(), -1.0f);
  EXPECT_EQ(importer->get_last_frame(), -1.0f);
  EXPECT_EQ(importer->get_scene(), nullptr);
  made->release();
}

// A snapshot copies the file name but not the scene, and restoring from it brings back only the
// name.
TEST(RmdImport, SnapshotsShareNothingAndRestoreTakesTheNameOnly) {
  RMDImportC importer;
  ASSERT_TRUE(load_succeeded(load_block(importer, build_sample().bytes).result));
  Edit::EditableI* snapshot = importer.snapshot();
  auto* shot = static_cast<RMDImportC*>(snapshot);
  // The snapshot has no scene pointer, so it shares no scene with the importer it came from.
  EXPECT_EQ(shot->get_scene(), nullptr);
  EXPECT_STREQ(shot->get_file_name(), "C:\\scenes\\sample.3ds");
  importer.set_file_name("renamed.ase");
  // Restoring puts back the snapshot's name over the rename, but the importer keeps its own loaded
  // scene instead of taking the snapshot's null one.
  importer.restore(shot);
  EXPECT_STREQ(importer.get_file_name(), "C:\\scenes\\sample.3ds");
  EXPECT_NE(importer.get_scene(), nullptr);
  snapshot->release();

  // import_file succeeds with a null second argument and leaves the importer without a scene.
  EXPECT_TRUE(importer.import_file("anything.3ds", nullptr));
  EXPECT_EQ(importer.get_scene(), nullptr) << "importing drops the scene";
}

// Versions 7 through 12 each load and then save to exactly the stored block inside its chunk;
// version 6 is among the refused cases further down.
TEST(RmdImport, WritesEveryVersionBackByteForByte) {
  for (std::uint32_t version = 7; version <= 12; ++version) {
    SampleOptions options;
    options.version = version;
    const Bytes block = build_sample(options).bytes;
    RMDImportC importer;
    ASSERT_TRUE(load_succeeded(load_block(importer, block).result)) << version;
    // save_wrapped and wrap both add the surrounding chunk, so the whole saved output is compared,
    // not just the payload.
    const Bytes saved = TestSupport::save_wrapped(importer);
    EXPECT_EQ(saved, TestSupport::wrap(block)) << "version " << version;
  }
}

// From a block that outlives the scene (the player's production) the scene
// is read in place; either way its arrays are decoded when asked for, not
// kept from the load on, and the block is written back byte for byte.
TEST(RmdImport, ScenesReadInPlaceOrFromACopyKeepNoDecodedArrays) {
  // A plain load of the same block gives the arrays the in-place and copied loads must match.
  const Bytes block = build_sample().bytes;
  RMDImportC reference;
  ASSERT_TRUE(load_succeeded(load_block(reference, block).result));
  const MeshPart* expected = static_cast<Mesh*>(reference.get_scene()->get_object(0))->get_part(0);
  const Bytes wrapped = TestSupport::wrap(block);
  for (const bool outlives : {true, false}) {
    SCOPED_TRACE(outlives ? "in place" : "copy");
    FileIO::LoadMemC load(nullptr);
    load.set_block_outlives_load(outlives);
    // The importer's load expects the reader to be inside the outer chunk, so open_chunk must
    // follow open_memory before load is called.
    ASSERT_EQ(load.open_memory(wrapped.data(), static_cast<std::uint32_t>(wrapped.size()), "", 0), FileIO::IO_OK);
    ASSERT_EQ(load.open_chunk(), FileIO::IO_OK);
    RMDImportC importer;
    ASSERT_TRUE(load_succeeded(importer.load(&load)));
    MeshPart* part = static_cast<Mesh*>(importer.get_scene()->get_object(0))->get_part(0);
    // Nothing has asked for the arrays yet, so none are held.
    EXPECT_FALSE(part->holds_decoded_arrays());
    EXPECT_EQ(part->get_vertices(), expected->get_vertices());
    EXPECT_EQ(part->get_indices(), expected->get_indices());
    // The getters above decoded the arrays; after release_arrays none are held, and the geometry
    // check below has to decode them again from the block.
    part->release_arrays();
    EXPECT_FALSE(part->holds_decoded_arrays());
    EXPECT_TRUE(part->has_drawable_geometry()) << "checked from arrays decoded anew";
    // Whether the scene was read in place or from a copy, the saved bytes are the stored ones.
    EXPECT_EQ(TestSupport::save_wrapped(importer), wrapped);
  }
}

TEST(RmdImport, ChangedGeometryIsCompressedAnewAndReadsBackTheSame) {
  RMDImportC importer;
  ASSERT_TRUE(load_succeeded(load_block(importer, build_sample().bytes).result));
  auto* mesh = static_cast<Mesh*>(importer.get_scene()->get_object(0));
  // Five vertices of 32 bytes each make 160 bytes of i % 11. Because 11 does not divide 32, the
  // vertices differ: vertex 1 starts with 32 % 11 = 10, while vertex 0 starts with 0.
  Bytes vertices(5 * 32);
  for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<std::uint8_t>(i % 11);
  // The format value is passed as it stands, with stride 32, 5 vertices and six indices that all
  // lie below 5.
  mesh->get_part(0)->set_geometry(0x8000000F, 32, 5, vertices, {4, 3, 2, 1, 0, 4});

  // The geometry no longer matches the stored block, so saving has to compress the new arrays; the
  // reload below checks that they come back unchanged.
  const Bytes saved = TestSupport::save_wrapped(importer);
  RMDImportC again;
  FileIO::LoadMemC load(nullptr);
  ASSERT_EQ(load.open_memory(saved.data(), static_cast<std::uint32_t>(saved.size()), "", 0), FileIO::IO_OK);
  ASSERT_EQ(load.open_chunk(), FileIO::IO_OK);
  ASSERT_TRUE(load_succeeded(again.load(&load)));
  const MeshPart* part = static_cast<Mesh*>(again.get_scene()->get_object(0))->get_part(0);
  EXPECT_EQ(part->get_vertex_count(), 5u);
  EXPECT_EQ(part->get_vertices(), vertices);
  EXPECT_EQ(part->get_indices(), (std::vector<std::uint16_t>{4, 3, 2, 1, 0, 4}));
  EXPECT_TRUE(part->indices_in_range());
}

// With no scene, save writes a single chunk opened with 0x1000 and 12 that holds only the file
// name string.
TEST(RmdImport, WithoutSceneSavesOnlyTheName) {
  RMDImportC importer;
  importer.set_file_name("C:\\x.ase");
  FileIO::SaveC save;
  // Both savers are begun the same way, so any difference in data() comes from the importer alone.
  save.begin("", 0);
  ASSERT_EQ(importer.save(&save), FileIO::IO_OK);
  FileIO::SaveC expected;
  expected.begin("", 0);
  expected.begin_chunk(0x1000, 12);
  expected.write_string("C:\\x.ase");
  expected.end_chunk();
  EXPECT_EQ(save.data(), expected.data());
}

TEST(RmdImport, RegistersFilePatchesForTexturesAndProgramsOfAKeptSceneOnly) {
  const Bytes wrapped = TestSupport::wrap(build_sample().bytes);
  FileIO::LoadMemC load(nullptr);
  ASSERT_EQ(load.open_memory(wrapped.data(), static_cast<std::uint32_t>(wrapped.size()), "", 0), FileIO::IO_OK);
  ASSERT_EQ(load.open_chunk(), FileIO::IO_OK);
  RMDImportC importer;
  ASSERT_TRUE(load_succeeded(importer.load(&load)));
  Scene* scene = importer.get_scene();
  // Texture 0 names file 4, texture 1 none, the material's program file 3.
  ASSERT_EQ(load.get_file_patch_count(), 2);
  // Each patch pairs an address inside the loaded scene with a file index: the texture's file
  // handle slot and the material's program file slot.
  EXPECT_EQ(load.get_file_patch_address(0), scene->get_texture(0)->file_handle_address());
  EXPECT_EQ(load.get_file_patch_index(0), 4);
  EXPECT_EQ(load.get_file_patch_address(1), scene->get_material(0)->program_file_address());
  EXPECT_EQ(load.get_file_patch_index(1), 3);

  SampleBlock damaged = build_sample();
  // Object 0's type becomes 77, which the importer refuses.
  damaged.patch_u32("object0 type", 77);
  const Bytes bad = TestSupport::wrap(damaged.bytes);
  FileIO::LoadMemC refused(nullptr);
  ASSERT_EQ(refused.open_memory(bad.data(), static_cast<std::uint32_t>(bad.size()), "", 0), FileIO::IO_OK);
  ASSERT_EQ(refused.open_chunk(), FileIO::IO_OK);
  RMDImportC rejecting;
  // Captures the refusal's message box so that it is not shown.
  TestSupport::MessageCapture boxes;
  EXPECT_TRUE(load_succeeded(rejecting.load(&refused))) << "the document goes on without the scene";
  EXPECT_EQ(rejecting.get_scene(), nullptr);
  // The refused load leaves no patch with the loader, so no address into the dropped scene
  // remains.
  EXPECT_EQ(refused.get_file_patch_count(), 0);
}

TEST(RmdImport, ARefusedSceneIsWrittenBackAsStoredAndRefusedAgain) {
  SampleOptions old;
  old.version = 6;
  SampleBlock damaged = build_sample();
  damaged.patch_u32("object0 type", 77);
  SampleBlock cut_array = build_sample();
  const std::uint32_t past_end = 0x00FFFFFF;
  // Writes 0x00FFFFFF at the offset marked block0, which gives the case the test calls a
  // compressed array past the end.
  std::memcpy(cut_array.bytes.data() + cut_array.marks.at("block0"), &past_end, 4);
  const struct {
    const char* what;
    Bytes block;
    const char* says;
  } cases[] = {
      {"an old version", build_sample(old).bytes, "Old format file"},
      {"an unknown object type", damaged.bytes, "unknown type 77"},
      {"a compressed array past the end", cut_array.bytes, "runs past"},
  };
  for (const auto& c : cases) {
    RMDImportC importer;
    // load_block returns the load result together with the message boxes shown; each refusal must
    // show exactly one box containing the case's phrase.
    const LoadedS first = load_block(importer, c.block);
    ASSERT_TRUE(load_succeeded(first.result)) << c.what;
    EXPECT_EQ(importer.get_scene(), nullptr) << c.what;
    ASSERT_EQ(first.boxes.size(), 1u) << c.what;
    EXPECT_NE(first.boxes[0].find(c.says), std::string::npos) << first.boxes[0];

    // Saving keeps the scene chunk byte for byte...
    const Bytes saved = TestSupport::save_wrapped(importer);
    EXPECT_EQ(saved, TestSupport::wrap(c.block)) << c.what;
    // ...so the next load says the same again.
    RMDImportC again;
    FileIO::LoadMemC load(nullptr);
    ASSERT_EQ(load.open_memory(saved.data(), static_cast<std::uint32_t>(saved.size()), "", 0), FileIO::IO_OK);
    ASSERT_EQ(load.open_chunk(), FileIO::IO_OK);
    TestSupport::MessageCapture boxes;
    EXPECT_TRUE(load_succeeded(again.load(&load))) << c.what;
    // The reload shows the same list of boxes as the first load.
    EXPECT_EQ(boxes.shown, first.boxes) << c.what;

    // A scene put in its place replaces the refused bytes.
    importer.set_scene(std::make_unique<Scene>());
    EXPECT_NE(TestSupport::save_wrapped(importer), TestSupport::wrap(c.block)) << c.what;
  }
}

TEST(RmdImport, ADocumentWithADamagedSceneLoadsTheRest) {
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  SampleBlock damaged = build_sample();
  // Only the first block is damaged: a material's shine type becomes 10, which the importer
  // refuses.
  damaged.patch_u32("Box01_part_0/Shine/type", 10);
  Bytes document;
  {
    Document::DocumentC doc(&factory);
    // Gives the document the OpenGL device that the importer's descriptor requires.
    doc.get_device_context()->add_device(
        static_cast<TivaSystem::DeviceInterfaceI*>(factory.create(PluginClass::CLASS_OPENGL_DEVICE)));
    for (const Bytes& block : {damaged.bytes, build_sample().bytes}) {
      // Each importer is created with new and handed to the file list; the test deletes none of
      // them.
      auto* importer = new RMDImportC;
      // Keeps the first load's refusal box out of the later count, so the only box counted is the
      // one from the reload.
      TestSupport::MessageCapture quiet;
      ASSERT_TRUE(load_succeeded(load_block(*importer, block).result));
      doc.get_file_list()->add_file(importer, nullptr);
    }
    FileIO::SaveC save;
    ASSERT_EQ(doc.save_document(&save), FileIO::IO_OK);
    // take() moves the bytes out, and the first document is destroyed at the closing brace before
    // the second one loads them.
    document = save.take();
  }
  Document::DocumentC doc(&factory);
  TestSupport::MessageCapture boxes;
  ASSERT_EQ(doc.load_from_memory(document.data(), static_cast<std::uint32_t>(document.size())), FileIO::IO_OK);
  ASSERT_EQ(doc.get_file_list()->get_file_count(), 2);
  // Files come back in the order they were added, so the damaged scene is file 0.
  auto* refused = static_cast<RMDImportC*>(doc.get_file_list()->get_file(0)->get_importable());
  auto* kept = static_cast<RMDImportC*>(doc.get_file_list()->get_file(1)->get_importable());
  EXPECT_EQ(refused->get_scene(), nullptr);
  ASSERT_NE(kept->get_scene(), nullptr) << "the other scene plays";
  RMDImportC alone;
  ASSERT_TRUE(load_succeeded(load_block(alone, build_sample().bytes).result));
  // The scene that was kept has as many nodes as the same sample loaded on its own.
  EXPECT_EQ(kept->get_scene()->get_node_count(), alone.get_scene()->get_node_count());
  // Only the damaged scene's refusal is shown when the document reloads.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].find("unknown type 10"), std::string::npos) << boxes.shown[0];
}

TEST(RmdImport, ReferencesProgramsThenParameterFiles) {
  RMDImportC importer;
  ASSERT_TRUE(load_succeeded(load_block(importer, build_sample().bytes).result));
  Scene* scene = importer.get_scene();
  scene->attach_gizmos();
  EXPECT_EQ(importer.get_reference_count(), 1) << "the material's program, even when it has none";
  // The material has no program file yet, so its reference is null.
  EXPECT_EQ(importer.get_reference(0), nullptr);

  Import::FileHandleC program, picture;
  auto* image = new TestClasses::TestImportableC;
  image->set_duration(1000);
  picture.set_importable(image);
  // Program files are listed first and file parameters after them, as the indices below show.
  scene->get_material(0)->set_program_file(&program);
  // The omni light's attributes gizmo holds no file parameter in the
  // sample; give it one with a picture.
  Composition::AutoGizmoC* attributes = static_cast<Light*>(scene->get_object(1))->get_attributes_gizmo();
  auto* file = Composition::ParamFileC::make(
      attributes, {.name = "ParticleTexture", .id = 2, .family = PluginClass::SUPERCLASS_IMAGE});
  file->set_file(0, &picture);
  attributes->add_param(file);
  EXPECT_EQ(importer.get_reference_count(), 2);
  EXPECT_EQ(importer.get_reference(0), &program);
  EXPECT_EQ(importer.get_reference(1), &picture);
  // An index past the count or a negative index gives nullptr.
  EXPECT_EQ(importer.get_reference(2), nullptr);
  EXPECT_EQ(importer.get_reference(-1), nullptr);
  // Detaches the picture from the handle before releasing the image, so the handle is not left
  // pointing at the released object.
  picture.set_importable(nullptr);
  image->release();
}

}  // namespace
