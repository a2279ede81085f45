#include "plugins/engine/rmd_import.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "composition/import/file_handle.h"
#include "composition/param_visit.h"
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

namespace {

constexpr std::size_t CHUNK_HEADER_BYTES = 12;

}  // namespace

RMDImportC::RMDImportC() = default;
RMDImportC::RMDImportC(Edit::EditableI* snapshot_source) : Import::ImportableI(snapshot_source) {}

RMDImportC::~RMDImportC() {
  // A snapshot never holds a scene of its own, so there is nothing to keep.
  drop_scene();
}

DemoEngine::Scene* RMDImportC::get_scene() const { return scene_.get(); }

void RMDImportC::set_scene(std::unique_ptr<DemoEngine::Scene> scene) {
  drop_scene();
  scene_ = std::move(scene);
  if (scene_ && get_demo_interface()) scene_->set_demo_interface(get_demo_interface());
}

void RMDImportC::drop_scene() {
  scene_.reset();
  dropped_.clear();
  refused_version_ = 0;
  refused_bytes_.clear();
}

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
  // The chunk as stored, header and all: a refused scene is written back
  // with these bytes, so that saving never loses what a newer player (or a
  // repair) could read.
  // Where the document's block outlives the scene (the player's production),
  // the chunk is read in place and the scene's arrays keep views into it:
  // a copy would be a second resident copy of the meshes' stored bytes.
  const std::uint32_t content_size = load->get_chunk_size();
  std::span<const std::uint8_t> chunk = load->view_open_chunk();
  const bool in_place = !chunk.empty();
  std::vector<std::uint8_t> copy;
  if (!in_place) {
    copy.resize(CHUNK_HEADER_BYTES + static_cast<std::size_t>(content_size));
    // A stored size fits 32 bits with its header, so this one does too.
    const std::uint32_t header[3] = {SceneFormat::CHUNK_SCENE, version,
                                     static_cast<std::uint32_t>(content_size + CHUNK_HEADER_BYTES)};
    std::memcpy(copy.data(), header, sizeof header);
    if (content_size > 0) {
      if (int r = load->peek(copy.data() + CHUNK_HEADER_BYTES, content_size); r != IO_OK) return r;
    }
    chunk = copy;
  }
  refused_version_ = 0;
  refused_bytes_.clear();
  if (version <= SceneFormat::LAST_OLD_VERSION) {
    Foundation::show_message_box(OLD_FORMAT_CAPTION, file_name_, Foundation::MESSAGE_ERROR);
    refused_version_ = version;
    refused_bytes_.assign(chunk.begin() + CHUNK_HEADER_BYTES, chunk.end());
    return IO_OK;
  }
  if (scene_) dropped_.push_back(std::move(scene_));
  auto scene = std::make_unique<Scene>();
  scene->set_demo_interface(get_demo_interface());

  // The scene is read from its own reader over the chunk's bytes: whatever
  // is wrong inside (a cut array, an unknown type code, a count the data
  // cannot hold) ends that reader, never the document's, which goes on
  // after the chunk. Its file patches and links go over only when the whole
  // scene was read, so a refused scene leaves nothing behind.
  FileIO::LoadMemC part(load->get_factory());
  part.set_block_outlives_load(in_place);
  int result = part.open_memory(chunk.data(), static_cast<std::uint32_t>(chunk.size()), "", 0);
  if (result == IO_OK) result = part.open_chunk();
  if (result == IO_OK) {
    part.set_decode_allowance(load->get_decode_allowance());
    result = DemoEngine::SceneReader::read(&part, *scene, version, "- RMD " + file_name_);
  }
  for (int i = 0; i < part.get_error_message_count(); ++i) load->add_error_message(part.get_error_message(i));
  if (result == IO_OK || result == IO_END) {
    load->take_decode_allowance(load->get_decode_allowance() - part.get_decode_allowance());
    for (int i = 0; i < part.get_file_patch_count(); ++i)
      load->add_file_patch(part.get_file_patch_address(i), part.get_file_patch_index(i));
    for (int i = 0; i < part.get_link_record_count(); ++i)
      load->add_link_record(part.get_link_record_address(i), part.get_link_record_layer(i),
                            part.get_link_record_index(i));
    scene_ = std::move(scene);
    return IO_OK;
  }

  std::string why;
  for (int i = 0; i < part.get_error_message_count(); ++i) why += std::string("\n") + part.get_error_message(i);
  if (!part.get_stop_description().empty()) why += "\n" + part.get_stop_description();
  if (why.empty()) why = "\nthe scene chunk holds no scene.";
  load->add_error_message("- RMD " + file_name_ + ": the 3D scene is damaged and left out.");
  Foundation::show_message_box(
      DAMAGED_CAPTION,
      "The 3D scene \"" + file_name_ + "\" is damaged and is left out; the rest of the demo plays." + why,
      Foundation::MESSAGE_ERROR);
  refused_version_ = version;
  refused_bytes_.assign(chunk.begin() + CHUNK_HEADER_BYTES, chunk.end());
  return IO_OK;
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
  if (r != IO_OK) return r;
  if (!scene_) {
    if (refused_version_ == 0) return r;
    save->begin_chunk(SceneFormat::CHUNK_SCENE, refused_version_);
    if (!refused_bytes_.empty()) save->write(refused_bytes_.data(), static_cast<std::uint32_t>(refused_bytes_.size()));
    return save->end_chunk();
  }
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
        auto* file_param = Composition::param_cast<Composition::ParamFileC>(p);
        if (!file_param) continue;
        Composition::ControllerC* controller = p->get_controller();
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
  for_each_parameter_file([&](Import::FileHandleC*, Composition::ParamFileC*) { ++count; });
  return count;
}

Import::FileHandleC* RMDImportC::get_reference(int index) {
  if (!scene_ || index < 0) return nullptr;
  if (index < scene_->get_material_count()) return scene_->get_material(index)->get_program_file();
  int remaining = index - scene_->get_material_count();
  Import::FileHandleC* found = nullptr;
  for_each_parameter_file([&](Import::FileHandleC* file, Composition::ParamFileC*) {
    if (remaining-- == 0) found = file;
  });
  return found;
}

void RMDImportC::eval_state(std::int32_t t) {
  if (!get_demo_interface() || !scene_ || evaluating_) return;
  evaluating_ = true;
  scene_->update(t);
  for_each_parameter_file([&](Import::FileHandleC* file, Composition::ParamFileC*) {
    if (Import::ImportableI* importable = file->get_importable()) importable->eval_state(t);
  });
  evaluating_ = false;
}

}  // namespace EnginePlugin
