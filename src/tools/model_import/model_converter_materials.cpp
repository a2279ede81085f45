// Materials of the model converter: colours, shine and the pictures in
// their slots.
#include <algorithm>
#include <cctype>
#include <cstring>

#include <assimp/material.h>

#include "engine/material.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "tools/model_import/model_converter.h"

namespace Tools {

using namespace DemoEngine;
using ModelConvert::name_of;

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Picture paths in glTF are URIs: "%20" and its kin stand for the
// characters of the file name.
std::string decode_uri(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

void ModelConverterC::convert_materials() {
  for (unsigned i = 0; i < ai_.mNumMaterials; ++i) {
    const aiMaterial& m = *ai_.mMaterials[i];
    Shader* material = scene_.add_material();
    aiColor3D diffuse(1, 1, 1), specular(0, 0, 0);
    if (m.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) != AI_SUCCESS) m.Get(AI_MATKEY_BASE_COLOR, diffuse);
    if (m.Get(AI_MATKEY_COLOR_SPECULAR, specular) != AI_SUCCESS) {
      // Metal and roughness materials (glTF) have no specular colour: a
      // smooth surface gets a highlight, white on a dielectric, the base
      // colour on a metal, fading out as the surface gets rough.
      float metallic = 0.0f, roughness = 1.0f;
      if (m.Get(AI_MATKEY_ROUGHNESS_FACTOR, roughness) == AI_SUCCESS) {
        m.Get(AI_MATKEY_METALLIC_FACTOR, metallic);
        const float gloss = std::clamp(1.0f - roughness, 0.0f, 1.0f);
        const float metal = std::clamp(metallic, 0.0f, 1.0f);
        specular = aiColor3D((1.0f - metal + metal * diffuse.r) * gloss, (1.0f - metal + metal * diffuse.g) * gloss,
                             (1.0f - metal + metal * diffuse.b) * gloss);
      }
    }
    float shininess = 0.0f, strength = 1.0f;
    m.Get(AI_MATKEY_SHININESS, shininess);
    m.Get(AI_MATKEY_SHININESS_STRENGTH, strength);
    material->set_diffuse({diffuse.r, diffuse.g, diffuse.b});
    material->set_specular({specular.r, specular.g, specular.b});
    material->set_shine(std::clamp(shininess / 100.0f, 0.0f, 1.0f));
    material->set_shine_strength(strength);

    std::int32_t diffuse_map = texture_for(m, aiTextureType_DIFFUSE);
    if (diffuse_map < 0) diffuse_map = texture_for(m, aiTextureType_BASE_COLOR);
    std::int32_t bump_map = texture_for(m, aiTextureType_NORMALS);
    if (bump_map < 0) bump_map = texture_for(m, aiTextureType_HEIGHT);
    material->set_map(MAP_DIFFUSE, diffuse_map);
    material->set_map(MAP_SPECULAR, texture_for(m, aiTextureType_SPECULAR));
    material->set_map(MAP_SHINE, texture_for(m, aiTextureType_SHININESS));
    material->set_map(MAP_BUMP, bump_map);
    material->set_map(MAP_OPACITY, texture_for(m, aiTextureType_OPACITY));
    material->set_map(MAP_REFLECTION, texture_for(m, aiTextureType_REFLECTION));
  }
}

std::int32_t ModelConverterC::texture_for(const aiMaterial& material, aiTextureType type) {
  aiString path;
  if (material.GetTextureCount(type) == 0 || material.GetTexture(type, 0, &path) != AI_SUCCESS) return -1;
  const std::string text = name_of(path);
  if (text.empty()) return -1;
  const auto found = picture_index_.find(text);
  if (found != picture_index_.end()) return found->second;

  ModelPictureS picture;
  picture.source = text;
  // Pictures inside the model file (".glb", data URIs) are named "*N" or,
  // by some readers, by their own file name.
  if (const aiTexture* embedded = ai_.GetEmbeddedTexture(text.c_str())) {
    if (embedded->mHeight != 0 || !embedded->pcData) {
      notes_.push_back("the picture \"" + text + "\" is stored as raw pixels, which are not taken over");
      return -1;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(embedded->pcData);
    picture.bytes.assign(bytes, bytes + embedded->mWidth);
  } else if (text[0] == '*') {
    notes_.push_back("the model names an embedded picture \"" + text + "\" that it does not hold");
    return -1;
  } else {
    std::string file = decode_uri(text);
    std::replace(file.begin(), file.end(), '\\', '/');
    picture.file = file;
  }
  pictures_.push_back(std::move(picture));
  const std::int32_t index = scene_.add_texture()->get_index();
  picture_index_.emplace(text, index);
  return index;
}

}  // namespace Tools
