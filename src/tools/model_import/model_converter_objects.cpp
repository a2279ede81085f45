// Cameras and lights of the model converter: the model's own, their
// strength by the scene's bounds, and the camera that frames the model.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "engine/camera.h"
#include "engine/node.h"
#include "engine/omni_light.h"
#include "engine/scene.h"
#include "tools/model_import/model_converter.h"

namespace Tools {

using namespace DemoEngine;
using ModelConvert::name_of;
using ModelConvert::quat;
using ModelConvert::vec;
using TivaTypes::QuatC;
using TivaTypes::Vector3C;

namespace {

// Where a directional light is put: far enough that its rays are nearly
// parallel over any scene of sensible size.
constexpr float DIRECTIONAL_DISTANCE = 10000.0f;
constexpr double PI = 3.14159265358979323846;
constexpr float RADIANS_TO_DEGREES = static_cast<float>(180.0 / PI);

// A node of this name after a camera's is what the camera looks at.
const char* const TARGET_SUFFIX = ".Target";

// The framing camera: the effect's default field of view across the width,
// fitted so the bounds' sphere stays inside a 16:9 picture, seen from the
// front (+Z of the model's Y-up space) and a little above.
constexpr float FRAMING_FOV = 45.0f;
constexpr float FRAMING_ASPECT = 16.0f / 9.0f;
const aiVector3D FRAMING_DIRECTION(0.0f, 0.35f, 1.0f);
// The framing light: beside and above the camera, so faces turned to the
// camera are lit unevenly enough to show their shape.
const aiVector3D FRAMING_LIGHT_DIRECTION(-0.6f, 1.0f, 1.0f);

// The pivot that turns the engine's camera axes (looking along -Y, -Z up)
// onto the model's look and up directions.
QuatC camera_pivot(aiVector3D look, aiVector3D up) {
  if (look.SquareLength() == 0) look = {0, 0, -1};
  look.Normalize();
  up -= look * (up * look);
  if (up.SquareLength() < 1e-12f) up = std::fabs(look.y) < 0.9f ? aiVector3D(0, 1, 0) : aiVector3D(0, 0, 1);
  up -= look * (up * look);
  up.Normalize();
  const aiVector3D right = look ^ up;
  aiMatrix3x3 axes(right.x, -look.x, -up.x, right.y, -look.y, -up.y, right.z, -look.z, -up.z);
  return quat(aiQuaternion(axes));
}

aiVector3D ai(const Vector3C& v) { return {v.x, v.y, v.z}; }

void still_tracks(Node& node, const Vector3C& position) {
  node.set_transform(position, QuatC(), {1, 1, 1}, 0.0f);
  NodeTracks& tracks = node.tracks();
  tracks = NodeTracks();
  tracks.position.push_back({0, position});
  tracks.rotation.push_back({0, QuatC()});
  tracks.scale.push_back({0, {1, 1, 1}});
}

}  // namespace

void ModelConverterC::attach_light(Node& node, const aiLight& light, const std::string& owner) {
  Vector3C offset = vec(light.mPosition);
  switch (light.mType) {
    case aiLightSource_POINT: break;
    case aiLightSource_SPOT:
      // The engine lights its scenes with omni lights only; a spot light of
      // its own would not light anything.
      notes_.push_back("the spot light \"" + owner + "\" lights in every direction: the engine has no cone");
      break;
    case aiLightSource_DIRECTIONAL: {
      aiVector3D direction = light.mDirection;
      if (direction.SquareLength() > 0) direction.Normalize();
      offset = vec(direction * -DIRECTIONAL_DISTANCE);
      break;
    }
    default:
      notes_.push_back("the light \"" + owner + "\" is of a kind the engine has no form for (ambient or area)");
      return;
  }
  auto object = std::make_unique<OmniLight>(&scene_);
  const aiColor3D& c = light.mColorDiffuse;
  const float strength = std::max({c.r, c.g, c.b});
  object->set_color(strength > 0.0f ? Composition::ColorC{c.r / strength, c.g / strength, c.b / strength, 1.0f}
                                    : Composition::ColorC{0, 0, 0, 1});
  object->set_multiplier(1.0f);
  node.set_pivot(offset, QuatC(), {1, 1, 1});
  const std::int32_t index = scene_.add_object(std::move(object))->get_index();
  node.set_object_reference(index, OBJECT_OMNI_LIGHT);
  light_records_.push_back({index, &light, owner});
}

void ModelConverterC::scale_lights() {
  const aiVector3D centre = bounds_.empty ? aiVector3D() : ai((bounds_.min + bounds_.max) * 0.5f);
  std::vector<double> received;
  double brightest = 0.0;
  for (const LightS& record : light_records_) {
    const aiLight& light = *record.source;
    const aiColor3D& c = light.mColorDiffuse;
    double strength = std::max({c.r, c.g, c.b, 0.0f});
    const bool falls_off = light.mAttenuationLinear > 0 || light.mAttenuationQuadratic > 0;
    const auto place = light_places_.find(record.owner);
    if (light.mType != aiLightSource_DIRECTIONAL && falls_off && place != light_places_.end()) {
      const double d = (place->second - centre).Length();
      const double falloff =
          light.mAttenuationConstant + light.mAttenuationLinear * d + light.mAttenuationQuadratic * d * d;
      strength /= std::max(falloff, 1e-6);
    }
    received.push_back(strength);
    brightest = std::max(brightest, strength);
  }
  for (std::size_t i = 0; i < light_records_.size(); ++i) {
    auto* light = static_cast<Light*>(scene_.get_object(light_records_[i].object));
    light->set_multiplier(brightest > 0.0 ? static_cast<float>(received[i] / brightest) : 1.0f);
  }
}

void ModelConverterC::attach_camera(Node& node, const aiCamera& camera, const std::string& owner) {
  auto object = std::make_unique<Camera>(&scene_);
  // The library's angle is half the horizontal one, except that from glTF
  // it hands over the vertical angle times the aspect ratio.
  float fov = camera.mHorizontalFOV * 2.0f;
  if (gltf_)
    fov = camera.mAspect > 0.0f
              ? 2.0f * std::atan(std::tan(camera.mHorizontalFOV / camera.mAspect / 2.0f) * camera.mAspect)
              : camera.mHorizontalFOV;
  fov *= RADIANS_TO_DEGREES;
  if (!(fov > 0.0f && fov < 180.0f)) {
    // An orthographic camera sees a width, not an angle: the angle that
    // sees that width at the scene's centre keeps what is there in frame.
    const auto place = camera_places_.find(owner);
    const aiVector3D centre = bounds_.empty ? aiVector3D() : ai((bounds_.min + bounds_.max) * 0.5f);
    const float distance = place != camera_places_.end() ? (place->second - centre).Length() : 0.0f;
    const bool ortho = camera.mOrthographicWidth > 0.0f && distance > 0.0f;
    fov = ortho ? 2.0f * std::atan(camera.mOrthographicWidth / distance) * RADIANS_TO_DEGREES : FRAMING_FOV;
    notes_.push_back(
        "the camera \"" + owner + "\" is " +
        (ortho ? "orthographic; it becomes a perspective camera that sees its width at the scene's centre"
               : "without a usable field of view; it gets " + std::to_string(static_cast<int>(fov)) + " degrees"));
  }
  object->set_lens(fov, camera.mClipPlaneNear, camera.mClipPlaneFar);
  node.set_pivot(vec(camera_offset(camera)), camera_pivot(camera.mLookAt, camera.mUp), {1, 1, 1});
  node.set_object_reference(scene_.add_object(std::move(object))->get_index(), OBJECT_CAMERA);
  camera_nodes_.emplace_back(&node, owner);
}

void ModelConverterC::link_targets() {
  if (camera_nodes_.empty()) return;
  // By name, the first node of each: a model of many cameras and many nodes
  // must not cost their product.
  std::map<std::string, int> first_of;
  for (int i = 0; i < scene_.get_node_count(); ++i) first_of.try_emplace(scene_.get_node(i)->get_name(), i);
  for (const auto& [node, owner] : camera_nodes_) {
    const auto target = first_of.find(owner + TARGET_SUFFIX);
    if (target != first_of.end())
      static_cast<Camera*>(scene_.get_object(node->get_object_index()))->set_target_index(target->second);
  }
}

void ModelConverterC::add_framing_camera() {
  const aiVector3D centre = bounds_.empty ? aiVector3D() : ai((bounds_.min + bounds_.max) * 0.5f);
  float radius = bounds_.empty ? 1.0f : ai(bounds_.max - bounds_.min).Length() * 0.5f;
  if (!(radius > 0.0f)) radius = 1.0f;
  const double half_width = FRAMING_FOV * 0.5 * PI / 180.0;
  const double half_height = std::atan(std::tan(half_width) / FRAMING_ASPECT);
  const auto distance = static_cast<float>(radius / std::sin(half_height));
  aiVector3D direction = FRAMING_DIRECTION;
  direction.Normalize();
  const aiVector3D eye = centre + direction * distance;

  Node* node = scene_.add_node(scene_.get_root(), "Auto Camera");
  if (!node) return;
  still_tracks(*node, vec(eye));
  auto camera = std::make_unique<Camera>(&scene_);
  // Near and far hug the sphere, which keeps the depth buffer's precision
  // on the model.
  camera->set_lens(FRAMING_FOV, std::max(distance - radius * 1.5f, distance * 0.01f), distance + radius * 2.0f);
  node->set_pivot({0, 0, 0}, camera_pivot(-direction, aiVector3D(0, 1, 0)), {1, 1, 1});
  node->set_object_reference(scene_.add_object(std::move(camera))->get_index(), OBJECT_CAMERA);

  if (ai_.mNumLights > 0) return;
  Node* light_node = scene_.add_node(scene_.get_root(), "Auto Light");
  if (!light_node) return;
  aiVector3D light_direction = FRAMING_LIGHT_DIRECTION;
  light_direction.Normalize();
  still_tracks(*light_node, vec(centre + light_direction * distance));
  auto light = std::make_unique<OmniLight>(&scene_);
  light->set_color({1, 1, 1, 1});
  light->set_multiplier(1.0f);
  light_node->set_object_reference(scene_.add_object(std::move(light))->get_index(), OBJECT_OMNI_LIGHT);
}

}  // namespace Tools
