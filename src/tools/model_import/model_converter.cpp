/*
 * Turns the model library's scene into the engine scene in stages that build on each other. run()
 * sets the version, time base and up vector, then gathers animation channels and the model's
 * lights and cameras by name. measure() walks the whole rest pose once for the mesh bounds and the
 * light and camera places; the framing camera and later light scaling use these. The hierarchy is
 * then copied node by node through convert_children and convert_node, which set tracks, join a
 * node's meshes into one engine mesh and hang lights or cameras on the node or on a child.
 * add_parts packs triangles into parts of at most MAX_PART_VERTICES vertices, eight floats each.
 */
#include "tools/model_import/model_converter.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/mesh.h"
#include "engine/mesh_part.h"
#include "engine/scene.h"

namespace Tools {

using namespace DemoEngine;
using ModelConvert::name_of;
using ModelConvert::quat;
using ModelConvert::vec;

bool ModelConverterC::run(std::string& error) {
  scene_.set_version(ModelImportC::SCENE_VERSION);
  scene_.set_time_base(options_.ticks_per_frame, options_.frames_per_second);
  // The model library hands every format over with Y up.
  scene_.set_up_vector({0, 1, 0});

  // Must come before any node is converted: set_tracks, make_morph and the plain-root test below
  // all read channels_ and morph_channels_.
  collect_channels();
  // try_emplace keeps the first light or camera of a name; a later one with the same name is never
  // found by the lookups that follow.
  for (unsigned i = 0; i < ai_.mNumLights; ++i) lights_.try_emplace(name_of(ai_.mLights[i]->mName), ai_.mLights[i]);
  for (unsigned i = 0; i < ai_.mNumCameras; ++i) cameras_.try_emplace(name_of(ai_.mCameras[i]->mName), ai_.mCameras[i]);

  const aiNode* root = ai_.mRootNode;
  if (!root) {
    error = "the model has no node hierarchy";
    return false;
  }
  // Starts from the identity. Must run before add_framing_camera, attach_camera and scale_lights,
  // which read bounds_ and the places it records.
  measure(*root, aiMatrix4x4());
  convert_materials();

  // The engine never evaluates its root, so the model's root may stand in
  // for it only when it carries nothing of its own.
  const std::string root_name = name_of(root->mName);
  // A root with an own transform, mesh, animation, light or camera would lose it if merged into
  // the engine root, so it then becomes a child of a root named "Root".
  const bool plain_root = root->mTransformation.IsIdentity() && root->mNumMeshes == 0 && !channels_.count(root_name) &&
                          !morph_channels_.count(root_name) && !lights_.count(root_name) && !cameras_.count(root_name);
  Node* engine_root = scene_.get_root();
  engine_root->set_name(plain_root ? root_name : std::string("Root"));
  // The framing camera comes first, so the effect's first camera is it.
  if (options_.frame_camera) add_framing_camera();
  if (plain_root) {
    // Fails only when the model is deeper than the engine allows; the scene is left half filled.
    if (!convert_children(*root, engine_root, error)) return false;
  } else {
    Node* node = scene_.add_node(engine_root, root_name);
    convert_node(*root, *node);
    if (!convert_children(*root, node, error)) return false;
  }
  // Runs after the whole hierarchy exists, because a camera's ".Target" node may come later in it
  // than the camera.
  link_targets();
  scale_lights();
  scene_.link_objects();
  return true;
}

void ModelConverterC::measure(const aiNode& source, const aiMatrix4x4& parent) {
  // Composed root-down, so each vertex is placed in model space as the model stands at rest.
  const aiMatrix4x4 world = parent * source.mTransformation;
  for (unsigned i = 0; i < source.mNumMeshes; ++i) {
    // Mesh indices past the scene's mesh table are skipped here and in make_mesh alike.
    if (source.mMeshes[i] >= ai_.mNumMeshes) continue;
    const aiMesh& mesh = *ai_.mMeshes[source.mMeshes[i]];
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const aiVector3D p = world * mesh.mVertices[v];
      // The first vertex seeds both corners, so a model far from the origin does not get bounds
      // stretched to include it.
      if (bounds_.empty) {
        bounds_.min = bounds_.max = vec(p);
        bounds_.empty = false;
      }
      bounds_.min = {std::min(bounds_.min.x, p.x), std::min(bounds_.min.y, p.y), std::min(bounds_.min.z, p.z)};
      bounds_.max = {std::max(bounds_.max.x, p.x), std::max(bounds_.max.y, p.y), std::max(bounds_.max.z, p.z)};
    }
  }
  const auto light = lights_.find(name_of(source.mName));
  if (light != lights_.end()) light_places_.try_emplace(light->first, world * light->second->mPosition);
  const auto camera = cameras_.find(name_of(source.mName));
  if (camera != cameras_.end()) camera_places_.try_emplace(camera->first, world * camera_offset(*camera->second));
  for (unsigned i = 0; i < source.mNumChildren; ++i) measure(*source.mChildren[i], world);
}

// Recursion goes as deep as the model's hierarchy; the engine's depth limit ends it with an error.
bool ModelConverterC::convert_children(const aiNode& source, Node* target, std::string& error) {
  for (unsigned i = 0; i < source.mNumChildren; ++i) {
    const aiNode& child = *source.mChildren[i];
    Node* node = scene_.add_node(target, name_of(child.mName));
    // A null node is taken as the engine's depth limit being reached.
    if (!node) {
      error = "the node hierarchy is deeper than the engine's " + std::to_string(Scene::MAX_NODE_DEPTH) +
              " levels (at node \"" + name_of(child.mName) + "\")";
      return false;
    }
    convert_node(child, *node);
    if (!convert_children(child, node, error)) return false;
  }
  return true;
}

void ModelConverterC::convert_node(const aiNode& source, Node& target) {
  set_tracks(source, target);
  const std::string name = target.get_name();
  const auto light = lights_.find(name);
  const auto camera = cameras_.find(name);
  const std::int32_t mesh = make_mesh(source);
  // An engine node carries one object; a mesh node's light or camera moves
  // to a child named after it, so the name's prefix (glow, parti) stays.
  const auto object_node = [&](const char* suffix) -> Node* {
    // The node itself takes a light or camera only if it has no mesh and no object yet; a meshless
    // node with both keeps the light and gives the camera a ".Camera" child.
    if (mesh < 0 && !target.get_object_type()) return &target;
    Node* child = scene_.add_node(&target, name + suffix);
    // A default aiNode gives identity tracks and, having no name, never picks up a channel.
    if (child) set_tracks(aiNode(), *child);
    return child;
  };
  if (mesh >= 0) {
    target.set_object_reference(mesh, OBJECT_MESH);
    // Set after the reference, so the morph keys are laid over the node's base mesh.
    make_morph(source, target, mesh);
  }
  if (light != lights_.end())
    if (Node* n = object_node(".Light")) attach_light(*n, *light->second, name);
  if (camera != cameras_.end())
    if (Node* n = object_node(".Camera")) attach_camera(*n, *camera->second, name);
}

std::int32_t ModelConverterC::make_mesh(const aiNode& source) {
  // One engine mesh gathers all of the node's meshes as parts.
  auto mesh = std::make_unique<Mesh>(&scene_);
  for (unsigned i = 0; i < source.mNumMeshes; ++i) {
    if (source.mMeshes[i] >= ai_.mNumMeshes) continue;
    const aiMesh& part = *ai_.mMeshes[source.mMeshes[i]];
    if (part.mNumBones > 0)
      notes_.push_back("the mesh \"" + name_of(part.mName) + "\" of node \"" + name_of(source.mName) +
                       "\" is skinned: it is drawn in its bind pose, and its joints' animation does not move it");
    // Weights the file gives and no clip changes are part of the shape.
    std::vector<float> weights;
    bool weighted = false;
    for (unsigned a = 0; a < part.mNumAnimMeshes; ++a) {
      weights.push_back(part.mAnimMeshes[a] ? part.mAnimMeshes[a]->mWeight : 0.0f);
      weighted = weighted || weights.back() != 0.0f;
    }
    if (weighted) {
      std::vector<aiVector3D> positions, normals;
      blend_targets(part, weights, positions, normals);
      add_parts(*mesh, part, &positions, part.HasNormals() ? &normals : nullptr);
    } else {
      add_parts(*mesh, part, nullptr, nullptr);
    }
  }
  // With no triangle parts the mesh is dropped and never added to the scene; -1 tells convert_node
  // the node has no mesh.
  if (mesh->get_part_count() == 0) return -1;
  return scene_.add_object(std::move(mesh))->get_index();
}

void ModelConverterC::add_parts(Mesh& mesh, const aiMesh& source, const std::vector<aiVector3D>* positions,
                                const std::vector<aiVector3D>* normals) const {
  // Meshes without triangles or positions add no part.
  if (!(source.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || !source.HasPositions()) return;
  const aiVector3D* uv = source.HasTextureCoords(0) ? source.mTextureCoords[0] : nullptr;
  // Blended normals win over the source's; without either, every vertex gets a zero normal.
  const aiVector3D* n_source = normals ? normals->data() : source.HasNormals() ? source.mNormals : nullptr;
  const aiVector3D* p_source = positions ? positions->data() : source.mVertices;

  std::vector<std::uint8_t> vertices;
  std::vector<std::uint16_t> indices;
  // Source vertex -> index in the part being filled.
  std::map<unsigned, std::uint16_t> used;
  const auto flush = [&]() {
    if (indices.empty()) return;
    MeshPart* part = mesh.add_part();
    part->set_material_index(static_cast<std::int32_t>(source.mMaterialIndex));
    part->set_deferred(false);
    // The vertex count is the number of distinct source vertices used, not the index count.
    const auto count = static_cast<std::uint32_t>(used.size());
    part->set_geometry(ModelImportC::VERTEX_FORMAT, ModelImportC::VERTEX_SIZE, count, std::move(vertices),
                       std::move(indices));
    // The moved-from vectors are reset so the next part starts empty.
    vertices = {};
    indices = {};
    used.clear();
  };
  for (unsigned f = 0; f < source.mNumFaces; ++f) {
    const aiFace& face = source.mFaces[f];
    if (face.mNumIndices != 3) continue;
    unsigned fresh = 0;
    for (unsigned k = 0; k < 3; ++k) fresh += used.count(face.mIndices[k]) ? 0 : 1;
    // A face never straddles two parts: if its new vertices would pass the limit, the part is
    // closed first, e.g. with the part one short of the limit and a face bringing two new
    // vertices, that face opens a new part.
    if (used.size() + fresh > ModelImportC::MAX_PART_VERTICES) flush();
    for (unsigned k = 0; k < 3; ++k) {
      const unsigned v = face.mIndices[k];
      // The next index is the count before insertion, so each part's vertices are numbered 0, 1, 2
      // and so on, fitting 16-bit indices.
      auto [it, inserted] = used.try_emplace(v, static_cast<std::uint16_t>(used.size()));
      if (inserted) {
        const aiVector3D t = uv ? uv[v] : aiVector3D();
        const aiVector3D n = n_source ? n_source[v] : aiVector3D();
        const aiVector3D& p = p_source[v];
        // Layout is UV xy, normal xyz, position xyz: 32 bytes per vertex.
        const float vertex[8] = {t.x, t.y, n.x, n.y, n.z, p.x, p.y, p.z};
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(vertex);
        vertices.insert(vertices.end(), bytes, bytes + sizeof vertex);
      }
      indices.push_back(it->second);
    }
  }
  // Emits the last, partly filled part.
  flush();
}

}  // namespace Tools
