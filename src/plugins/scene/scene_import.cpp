/*
 * Keeps a whole scene inside a file-list entry: the importable owns a SceneC, or as a snapshot a
 * snapshot of the source's scene, and hands copy, restore, save, load, naming and initialisation
 * on to it. Changes made inside the scene arrive through update_notify and go on to the file
 * handle, and a flag ends the second pass when the scene uses its own file. Each reference query
 * gathers the files used by the scene's effects afresh into references_. Length and edit-step
 * queries read the scene's length and accuracy directly.
 */
#include "plugins/scene/scene_import.h"

#include "composition/controller.h"
#include "composition/import/file_handle.h"
#include "composition/key.h"
#include "composition/param_visit.h"
#include "composition/scene.h"
#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "runtime/nested_scene_guard.h"

namespace ScenePlugin {

using namespace Composition;
using FileIO::IO_END;
using FileIO::IO_OK;

namespace {
constexpr std::uint32_t CHUNK_SCENE = 0x1000;
constexpr std::uint32_t VERSION = 1;
}  // namespace

// The scene reports its changes to this importable, and update_notify passes them on to the file
// handle.
SceneImportC::SceneImportC() : scene_(new SceneC) { scene_->set_parent(this); }

// A snapshot made from a source without a scene keeps scene_ null, and the methods below check for
// that.
SceneImportC::SceneImportC(Edit::EditableI* snapshot_source) : SceneImportableI(snapshot_source) {
  auto* source = static_cast<SceneImportC*>(snapshot_source);
  if (source && source->scene_) scene_ = static_cast<SceneC*>(source->scene_->snapshot());
}

SceneImportC::~SceneImportC() {
  // A snapshot's scene is a snapshot too: releasing it leaves the layers.
  Runtime::NestedSceneGuardC::forget(scene_);
  Edit::release(scene_);
}

void SceneImportC::release_file_users() {
  if (is_snapshot() || !scene_) return;
  scene_->release_layers();
}

void SceneImportC::copy(Edit::EditableI* source) {
  auto* other = static_cast<SceneImportC*>(source);
  // Copying from itself, or with a missing scene on either side, does nothing.
  if (!other || other == this || !scene_ || !other->scene_) return;
  scene_->copy(other->scene_);
}

void SceneImportC::restore(Edit::EditableI* source) {
  auto* other = static_cast<SceneImportC*>(source);
  if (!other || other == this || !scene_ || !other->scene_) return;
  scene_->restore(other->scene_);
  // Snapshots stay silent; only the live importable tells the file's users that its scene went
  // back.
  if (is_snapshot()) return;
  if (Import::FileHandleC* handle = get_file_handle()) handle->update_notify(this);
}

int SceneImportC::update_notify(Edit::EditableI* changed) {
  if (!changed || changed->get_type_id() != PluginClass::document_type_id(PluginClass::TYPE_SCENE)) return 0;
  // The file's users may include this scene itself; the change has reached
  // them all once the first pass returns.
  if (notifying_) return 0;
  Import::FileHandleC* handle = get_file_handle();
  if (!handle) return 0;
  notifying_ = true;
  handle->update_notify(this);
  notifying_ = false;
  return 0;
}

int SceneImportC::save(FileIO::SaveC* save) {
  // The scene's own chunks are nested inside this one chunk; with no scene the chunk is written
  // empty.
  save->begin_chunk(CHUNK_SCENE, VERSION);
  if (scene_) scene_->save(save);
  return save->end_chunk();
}

int SceneImportC::load(FileIO::LoadC* load) {
  // The scene reads the chunk only at a matching id and version, and any other chunk is skipped by
  // returning IO_OK. The loop's own result, IO_END on normal completion, goes back to the caller
  // unchanged.
  return FileIO::for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    if (id == CHUNK_SCENE && version == VERSION && scene_) return scene_->load(load);
    return IO_OK;
  });
}

const char* SceneImportC::get_file_name() { return scene_ ? scene_->get_name().c_str() : ""; }

void SceneImportC::set_file_name(const char* name) {
  // A null name is stored as the empty string.
  if (scene_) scene_->set_name(name ? name : "");
}

bool SceneImportC::create_empty(TivaSystem::DemoInterfaceC* demo) {
  set_demo_interface(demo);
  if (scene_) scene_->set_name("Scene");
  return true;
}

void SceneImportC::initialise(int reason, TivaSystem::DemoInterfaceC* demo) {
  Import::ImportableI::initialise(reason, demo);
  if (scene_) scene_->initialise_effects(reason, demo);
}

// Rebuilt from empty on every call, so the list matches the scene as it is now. A null layer,
// effect or gizmo is skipped, and so is any parameter that is not a file parameter.
void SceneImportC::collect_references() {
  references_.clear();
  if (!scene_) return;
  for (int l = 0; l < scene_->get_layer_count(); ++l) {
    LayerC* layer = scene_->get_layer(l);
    for (int e = 0; layer && e < layer->get_effect_count(); ++e) {
      EffectI* effect = layer->get_effect(e);
      for (int g = 0; effect && g < effect->get_gizmo_count(); ++g) {
        GizmoI* gizmo = effect->get_gizmo(g);
        for (int p = 0; gizmo && p < gizmo->get_param_count(); ++p) {
          auto* file_param = param_cast<ParamFileC>(gizmo->get_param(p));
          if (!file_param) continue;
          const ControllerC* controller = file_param->get_controller();
          // An animated parameter adds each key that holds a file, so three keys on one file add
          // it three times. A constant parameter adds get_file_handle(0) when that is not null.
          if ((file_param->get_flags() & PARAM_ANIMATED) && controller) {
            for (int k = 0; k < controller->get_key_count(); ++k) {
              KeyC* key = controller->get_key(k);
              FileKeyC* file_key = key ? key->as_file_key() : nullptr;
              if (file_key && file_key->get_file()) references_.push_back(file_key->get_file());
            }
          } else if (Import::FileHandleC* file = file_param->get_file_handle(0)) {
            references_.push_back(file);
          }
        }
      }
    }
  }
}

int SceneImportC::get_reference_count() {
  collect_references();
  return static_cast<int>(references_.size());
}

Import::FileHandleC* SceneImportC::get_reference(int index) {
  collect_references();
  // Negative or too large indices give null.
  return index >= 0 && index < static_cast<int>(references_.size()) ? references_[static_cast<size_t>(index)] : nullptr;
}

void SceneImportC::register_references() {
  collect_references();
  // add_referrer is called once per occurrence, so a file used twice is registered twice.
  for (Import::FileHandleC* handle : references_) handle->add_referrer(this);
}

std::string SceneImportC::get_info_text() {
  if (!scene_) return {};
  // Example: a 640 by 480 layout with 3 layers gives "640 x 480, 3 layers".
  return std::to_string(scene_->get_layout_width()) + " x " + std::to_string(scene_->get_layout_height()) + ", " +
         std::to_string(scene_->get_layer_count()) + " layers";
}

std::int32_t SceneImportC::get_duration() { return scene_ ? scene_->get_length() : 0; }

float SceneImportC::get_last_frame() {
  if (!scene_) return 0.0f;
  // In 64 bits: a stored length and accuracy may be anything.
  const std::int64_t steps = static_cast<std::int64_t>(scene_->get_length()) * scene_->get_edit_accuracy() / 256;
  return static_cast<float>(steps);
}

}  // namespace ScenePlugin
