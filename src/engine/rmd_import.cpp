/*
 * Holds one engine scene behind the importable interface. load() reads the top-level source-name
 * and scene chunks, and save() writes them back. The reference and evaluation methods walk
 * materials and file parameters through for_each_parameter_file, whose fixed order
 * get_reference_count() and get_reference() both rely on. Scenes replaced or failing during a load
 * stay in dropped_ until the next drop_scene().
 */
#include "engine/rmd_import.h"

#include "composition/file_handle.h"
#include "composition/param_file.h"
#include "engine/material.h"
#include "engine/scene.h"
#include "engine/scene_format.h"
#include "engine/scene_reader.h"
#include "engine/scene_writer.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/message_box.h"

namespace EnginePlugin {

using DemoEngine::Scene;
using DemoEngine::SceneFormat;
using FileIO::IO_END;
using FileIO::IO_OK;

RMDImportC::RMDImportC() = default;
RMDImportC::RMDImportC(Edit::EditableI* snapshot_source) : Import::ImportableI(snapshot_source) {}

RMDImportC::~RMDImportC() {
  // A snapshot never holds a scene of its own, so there is nothing to keep.
  drop_scene();
}

DemoEngine::Scene* RMDImportC::get_scene() const { return scene_.get(); }

void RMDImportC::set_scene(std::unique_ptr<DemoEngine::Scene> scene) {
  // Old and parked scenes go first; the demo interface is passed on only when one is set.
  drop_scene();
  scene_ = std::move(scene);
  if (scene_ && get_demo_interface()) scene_->set_demo_interface(get_demo_interface());
}

void RMDImportC::drop_scene() {
  scene_.reset();
  dropped_.clear();
}

// Only the file name is copied back; the scene stays as it is.
void RMDImportC::restore(Edit::EditableI* source) { file_name_ = static_cast<RMDImportC*>(source)->file_name_; }

bool RMDImportC::import_file(const char*, TivaSystem::DemoInterfaceC* demo) {
  if (demo) set_demo_interface(demo);
  drop_scene();
  return true;
}

void RMDImportC::initialise(int reason, TivaSystem::DemoInterfaceC* demo) {
  Import::ImportableI::initialise(reason, demo);
  if (scene_ && get_demo_interface()) scene_->set_demo_interface(get_demo_interface());
  // The device is going away: its buffers go first.
  if (scene_ && reason == 2) scene_->release_device_resources();
}

int RMDImportC::load_scene(FileIO::LoadC* load) {
  const std::uint32_t version = load->get_chunk_version();
  // An old-format chunk only shows a message and returns IO_OK, so loading goes on and any scene
  // from an earlier chunk stays.
  if (version <= SceneFormat::LAST_OLD_VERSION) {
    TivaSystem::show_message_box(OLD_FORMAT_CAPTION, file_name_, TivaSystem::MESSAGE_ERROR);
    return IO_OK;
  }
  // A second scene chunk replaces the first, which is parked rather than destroyed.
  if (scene_) dropped_.push_back(std::move(scene_));
  auto scene = std::make_unique<Scene>();
  scene->set_demo_interface(get_demo_interface());
  // The prefix uses the name read so far, so a scene chunk ahead of the source-name chunk gets the
  // earlier name.
  const int result = DemoEngine::SceneReader::read(load, *scene, version, "- RMD " + file_name_);
  if (result == IO_OK)
    scene_ = std::move(scene);
  else
    dropped_.push_back(std::move(scene));
  return result;
}

int RMDImportC::load(FileIO::LoadC* load) {
  drop_scene();
  int result = load->open_chunk();
  while (result == IO_OK) {
    int status = IO_OK;
    if (load->get_chunk_id() == SceneFormat::CHUNK_SOURCE_NAME) {
      status = load->read_string(file_name_);
      file_name_.resize(FileIO::SaveC::cut_text(file_name_, FileIO::MAX_NAME_BYTES).size());
    } else if (load->get_chunk_id() == SceneFormat::CHUNK_SCENE) {
      status = load_scene(load);
    }
    // Every opened chunk is closed, even after a failed read. IO_END from the read or the close
    // counts as success, and chunks with other ids are simply skipped.
    const int closed = load->close_chunk();
    if (status != IO_OK && status != IO_END) return status;
    if (closed != IO_OK && closed != IO_END) return closed;
    result = load->open_chunk();
  }
  return result;
}

int RMDImportC::save(FileIO::SaveC* save) {
  save->begin_chunk(SceneFormat::CHUNK_SOURCE_NAME, SceneFormat::VERSION);
  save->write_name(file_name_);
  int r = save->end_chunk();
  // The source-name chunk is written even without a scene; the scene chunk follows only when there
  // is one, under the scene's own version.
  if (r != IO_OK || !scene_) return r;
  save->begin_chunk(SceneFormat::CHUNK_SCENE, scene_->get_version());
  if (r = DemoEngine::SceneWriter::write(save, *scene_); r != IO_OK) return r;
  return save->end_chunk();
}

template <typename F>
void RMDImportC::for_each_parameter_file(F&& visit) {
  if (!scene_) return;
  for (int n = 0; n < scene_->get_node_count(); ++n) {
    for (Composition::GizmoI* gizmo : scene_->get_node(n)->get_gizmos()) {
      for (int i = 0; i < gizmo->get_param_count(); ++i) {
        Composition::ParamI* p = gizmo->get_param(i);
        if (!p || p->get_type() != Composition::PARAM_TYPE_FILE) continue;
        auto* file_param = static_cast<Composition::ParamFileC*>(p);
        Composition::ControllerC* controller = p->get_controller();
        // Animated parameters report each key's file, so one file can be visited more than once;
        // an animated parameter without a controller falls through to its file at the current
        // time.
        if ((p->get_flags() & Composition::PARAM_ANIMATED) && controller) {
          for (int k = 0; k < controller->get_key_count(); ++k) {
            Composition::FileKeyC* key = controller->get_key(k)->as_file_key();
            if (key && key->get_file()) visit(key->get_file(), file_param);
          }
        } else if (Import::FileHandleC* file = file_param->get_file_handle(scene_->get_current_time())) {
          visit(file, file_param);
        }
      }
    }
  }
}

int RMDImportC::get_reference_count() {
  if (!scene_) return 0;
  int count = scene_->get_material_count();
  // Materials come first, then one per visit, repeats included.
  for_each_parameter_file([&](Import::FileHandleC*, Composition::ParamFileC*) { ++count; });
  return count;
}

Import::FileHandleC* RMDImportC::get_reference(int index) {
  if (!scene_ || index < 0) return nullptr;
  // Indices below the material count give that material's program file; the rest count visits, so
  // with 3 materials index 5 is the third visited file.
  if (index < scene_->get_material_count()) return scene_->get_material(index)->get_program_file();
  int remaining = index - scene_->get_material_count();
  Import::FileHandleC* found = nullptr;
  for_each_parameter_file([&](Import::FileHandleC* file, Composition::ParamFileC*) {
    if (remaining-- == 0) found = file;
  });
  return found;
}

void RMDImportC::eval_state(std::int32_t t) {
  // evaluating_ turns away a nested call made while files evaluate; the scene is updated before
  // its files.
  if (!get_demo_interface() || !scene_ || evaluating_) return;
  evaluating_ = true;
  scene_->update(t);
  for_each_parameter_file([&](Import::FileHandleC* file, Composition::ParamFileC*) {
    if (Import::ImportableI* importable = file->get_importable()) importable->eval_state(t);
  });
  evaluating_ = false;
}

}  // namespace EnginePlugin
