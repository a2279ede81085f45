// Animation of the model converter: which clip's channel animates each
// node, transform tracks in scene ticks, and morph targets as morph tracks.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/mesh.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "tools/model_import/model_converter.h"

namespace Tools {

using namespace DemoEngine;
using ModelConvert::name_of;
using ModelConvert::quat;
using ModelConvert::vec;

namespace {

// The rate the model library gives a clip that states none.
constexpr double DEFAULT_TICKS_PER_SECOND = 25.0;

// Seconds of the source times the scene's ticks, rounded, kept inside int32.
std::int32_t to_ticks(double time, double source_ticks_per_second, double scene_ticks_per_second) {
  // E.g. time 50 at 25 source ticks per second is 2 seconds; at a scene rate of 100 that is 200
  // ticks.
  const double ticks = std::round(time / source_ticks_per_second * scene_ticks_per_second);
  // Written as a negated comparison so that NaN also lands on the minimum.
  if (!(ticks > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (ticks >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(ticks);
}

// Keys that round to the same tick would make a step of zero length; the
// later one wins, as it would at that tick in the source.
template <typename KeyT>
void add_key(std::vector<KeyT>& track, const KeyT& key) {
  // Only the last key is compared, so this merges duplicates only when keys arrive in ascending
  // time.
  if (!track.empty() && track.back().time == key.time)
    track.back() = key;
  else
    track.push_back(key);
}

std::string clip_name(const aiAnimation& clip, unsigned index) {
  const std::string name = name_of(clip.mName);
  // Unnamed clips are shown in notes by their index, e.g. "#2".
  return name.empty() ? "#" + std::to_string(index) : name;
}

}  // namespace

void ModelConverterC::collect_channels() {
  unsigned first = 0, end = ai_.mNumAnimations;
  // Tested first, so NO_ANIMATION never reaches the single-clip branch below.
  if (options_.animation == ModelImportOptionsS::NO_ANIMATION) return;
  if (options_.animation >= 0) {
    first = static_cast<unsigned>(options_.animation);
    // An index past the last clip leaves end at or below first, so no clip is read: with 3 clips
    // and animation 5, first is 5 and end is 3.
    end = std::min(first + 1, ai_.mNumAnimations);
  }
  // The clip each node's channel came from, for the note on clashes.
  std::map<std::string, unsigned> owners;
  const auto clash = [&](const std::string& node, unsigned kept, unsigned dropped) {
    notes_.push_back("the node \"" + node + "\" is animated by the clips \"" + clip_name(*ai_.mAnimations[kept], kept) +
                     "\" and \"" + clip_name(*ai_.mAnimations[dropped], dropped) +
                     "\": the first plays (\"animation\" " + "picks one clip)");
  };
  for (unsigned c = first; c < end; ++c) {
    const aiAnimation* clip = ai_.mAnimations[c];
    if (!clip) continue;
    const double rate = clip->mTicksPerSecond > 0 ? clip->mTicksPerSecond : DEFAULT_TICKS_PER_SECOND;
    for (unsigned i = 0; i < clip->mNumChannels; ++i) {
      const aiNodeAnim* channel = clip->mChannels[i];
      if (!channel) continue;
      const std::string node = name_of(channel->mNodeName);
      // The first clip to animate a node keeps it; a second channel for the same node within the
      // same clip is dropped with no note.
      if (channels_.try_emplace(node, ChannelS{channel, rate}).second)
        owners[node] = c;
      else if (owners[node] != c)
        clash(node, owners[node], c);
    }
    for (unsigned i = 0; i < clip->mNumMorphMeshChannels; ++i) {
      const aiMeshMorphAnim* channel = clip->mMorphMeshChannels[i];
      if (!channel) continue;
      const std::string node = name_of(channel->mName);
      if (morph_channels_.try_emplace(node, MorphChannelS{channel, rate}).second)
        owners["\n" + node] = c;
      else if (owners["\n" + node] != c)
        clash(node, owners["\n" + node], c);
    }
  }
}

void ModelConverterC::set_tracks(const aiNode& source, Node& target) const {
  aiVector3D scaling, position;
  aiQuaternion rotation;
  // The rest transform is split into parts that serve both as the node's transform and as the
  // one-key fallback for each track.
  source.mTransformation.Decompose(scaling, rotation, position);
  target.set_transform(vec(position), quat(rotation), vec(scaling), 0.0f);

  NodeTracks& tracks = target.tracks();
  // Tracks are rebuilt from scratch, so calling this again on a node leaves no earlier keys.
  tracks = NodeTracks();
  const auto channel = channels_.find(name_of(source.mName));
  // Unnamed nodes never take a channel, so a channel with an empty name cannot animate all of
  // them.
  const bool animated = channel != channels_.end() && source.mName.length;
  const aiNodeAnim* anim = animated ? channel->second.anim : nullptr;
  const double source_rate = animated ? channel->second.ticks_per_second : DEFAULT_TICKS_PER_SECOND;
  const double scene_rate = scene_.get_time_base();
  const auto ticks = [&](double t) { return to_ticks(t, source_rate, scene_rate); };

  // Each component is taken on its own: a channel with rotation keys only still gets the rest
  // position and scale as single keys at tick 0.
  if (anim && anim->mNumPositionKeys > 0) {
    for (unsigned k = 0; k < anim->mNumPositionKeys; ++k)
      add_key(tracks.position, {ticks(anim->mPositionKeys[k].mTime), vec(anim->mPositionKeys[k].mValue)});
  } else {
    tracks.position.push_back({0, vec(position)});
  }
  if (anim && anim->mNumRotationKeys > 0) {
    for (unsigned k = 0; k < anim->mNumRotationKeys; ++k)
      add_key(tracks.rotation, {ticks(anim->mRotationKeys[k].mTime), quat(anim->mRotationKeys[k].mValue)});
  } else {
    tracks.rotation.push_back({0, quat(rotation)});
  }
  if (anim && anim->mNumScalingKeys > 0) {
    for (unsigned k = 0; k < anim->mNumScalingKeys; ++k)
      add_key(tracks.scale, {ticks(anim->mScalingKeys[k].mTime), vec(anim->mScalingKeys[k].mValue)});
  } else {
    tracks.scale.push_back({0, vec(scaling)});
  }
}

void ModelConverterC::blend_targets(const aiMesh& source, const std::vector<float>& weights,
                                    std::vector<aiVector3D>& positions, std::vector<aiVector3D>& normals) {
  const unsigned n = source.mNumVertices;
  positions.assign(source.mVertices, source.mVertices + n);
  normals.clear();
  if (source.HasNormals()) normals.assign(source.mNormals, source.mNormals + n);
  // The model library hands targets over as whole shapes (base + offset),
  // so each contributes its difference from the base.
  for (unsigned a = 0; a < source.mNumAnimMeshes && a < weights.size(); ++a) {
    const aiAnimMesh* target = source.mAnimMeshes[a];
    const float w = weights[a];
    // Targets with zero weight or a different vertex count are skipped, and indexing by v stays
    // within both arrays.
    if (!target || w == 0.0f || target->mNumVertices != n) continue;
    if (target->mVertices)
      for (unsigned v = 0; v < n; ++v) positions[v] += (target->mVertices[v] - source.mVertices[v]) * w;
    if (target->mNormals && !normals.empty())
      for (unsigned v = 0; v < n; ++v) normals[v] += (target->mNormals[v] - source.mNormals[v]) * w;
  }
  // Blended normals are brought back to unit length; a zero normal is left as it is.
  for (aiVector3D& normal : normals)
    if (normal.SquareLength() > 0) normal.Normalize();
}

bool ModelConverterC::make_morph(const aiNode& source, Node& target, std::int32_t) {
  const auto found = morph_channels_.find(name_of(source.mName));
  if (found == morph_channels_.end() || !source.mName.length) return false;
  const aiMeshMorphAnim& anim = *found->second.anim;
  std::vector<const aiMesh*> meshes;
  std::size_t key_bytes = 0;
  bool targets = false;
  for (unsigned i = 0; i < source.mNumMeshes; ++i) {
    if (source.mMeshes[i] >= ai_.mNumMeshes) continue;
    const aiMesh* mesh = ai_.mMeshes[source.mMeshes[i]];
    meshes.push_back(mesh);
    // key_bytes is what one key's mesh costs, summed over the node's meshes.
    key_bytes += std::size_t{mesh->mNumVertices} * ModelImportC::VERTEX_SIZE;
    targets = targets || mesh->mNumAnimMeshes > 0;
  }
  if (!targets || anim.mNumKeys == 0 || !anim.mKeys) return false;

  // Keys past the budget are thinned evenly; the first and the last stay,
  // so the shape starts and ends where the clip does.
  const std::size_t budget = std::clamp<std::size_t>(
      ModelImportC::MAX_MORPH_BYTES / std::max<std::size_t>(key_bytes, 1), 2, ModelImportC::MAX_MORPH_KEYS);
  // budget is how many key meshes fit in MAX_MORPH_BYTES, never under 2 so the first and last both
  // fit, and never over MAX_MORPH_KEYS.
  std::vector<unsigned> chosen;
  if (anim.mNumKeys <= budget) {
    for (unsigned k = 0; k < anim.mNumKeys; ++k) chosen.push_back(k);
  } else {
    // Indices i × (keys − 1) / (budget − 1), rounded: 10 keys with a budget of 4 keep keys 0, 3, 6
    // and 9.
    for (std::size_t i = 0; i < budget; ++i)
      chosen.push_back(
          static_cast<unsigned>(std::llround(static_cast<double>(i) * (anim.mNumKeys - 1) / (budget - 1))));
    notes_.push_back("the morph animation of node \"" + name_of(source.mName) + "\" has " +
                     std::to_string(anim.mNumKeys) + " keys; " + std::to_string(budget) +
                     " of them, spread evenly, are kept");
  }

  const double scene_rate = scene_.get_time_base();
  std::vector<NodeMorphKey>& keys = target.tracks().morph;
  keys.clear();
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const aiMeshMorphKey& key = anim.mKeys[chosen[i]];
    const std::int32_t time = to_ticks(key.mTime, found->second.ticks_per_second, scene_rate);
    // A later key on the same tick replaces this one: its mesh is never made.
    if (i + 1 < chosen.size() &&
        to_ticks(anim.mKeys[chosen[i + 1]].mTime, found->second.ticks_per_second, scene_rate) == time)
      continue;
    auto mesh = std::make_unique<Mesh>(&scene_);
    for (const aiMesh* part : meshes) {
      std::vector<float> weights(part->mNumAnimMeshes, 0.0f);
      // Weights are placed by target index; values naming a target the mesh lacks are ignored.
      for (unsigned j = 0; j < key.mNumValuesAndWeights && key.mValues && key.mWeights; ++j)
        if (key.mValues[j] < weights.size()) weights[key.mValues[j]] = static_cast<float>(key.mWeights[j]);
      std::vector<aiVector3D> positions, normals;
      blend_targets(*part, weights, positions, normals);
      add_parts(*mesh, *part, &positions, normals.empty() ? nullptr : &normals);
    }
    NodeMorphKey morph;
    morph.time = time;
    morph.object_index = scene_.add_object(std::move(mesh))->get_index();
    keys.push_back(morph);
  }
  // Stable, so keys with equal times keep the order they were made in, even if the source keys are
  // out of time order.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const NodeMorphKey& a, const NodeMorphKey& b) { return a.time < b.time; });
  // Linked only after sorting, once the key list is final.
  target.link_morph_keys();
  return !keys.empty();
}

}  // namespace Tools
