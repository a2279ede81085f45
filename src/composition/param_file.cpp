/*
 * Keeps a file parameter in one of two forms. The static form uses file_, time_offset_ and rate_;
 * the animated form uses file keys, each holding its own file, offset and rate. Writes pass
 * handles through filtered, so a handle outside the family and class filters is stored as null.
 * Reads of offset, rate and duration use the key in effect at t. The static local time is (t +
 * offset) × rate. References are registered for the static file or for each key's file, and saving
 * writes controller, file and timing chunks.
 */
#include "composition/param_file.h"

#include "composition/import/file_handle.h"
#include "composition/import/importable.h"
#include "composition/ticks.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

using FileIO::IO_OK;

namespace {
constexpr std::uint32_t CHUNK_FILE = 0x8000;
constexpr std::uint32_t CHUNK_FILE_TIMING = 0x8001;
constexpr std::uint32_t CHUNK_FILE_CONTROLLER = 0x8002;
}  // namespace

ParamFileC::ParamFileC() : ParamI(CONTROLLER, true) { flags_ = PARAM_DEFAULT_FLAGS | PARAM_REFERENCE_FLAG; }
ParamFileC::ParamFileC(Edit::EditableI* snapshot_source) : ParamI(snapshot_source) {}

ParamFileC::ParamFileC(GizmoI* gizmo, const SpecS& spec)
    : ParamI(CONTROLLER, true), super_filter_(spec.family), class_filter_(spec.cls) {
  gizmo_ = gizmo;
  name_ = spec.name;
  id_ = spec.id;
  style_ = spec.style;
  flags_ = PARAM_DEFAULT_FLAGS | (spec.value_flag ? static_cast<std::uint32_t>(PARAM_VALUE_FLAG) : 0u) |
           PARAM_REFERENCE_FLAG;
}

Import::FileHandleC* ParamFileC::filtered(Import::FileHandleC* handle) const {
  if (!handle || !handle->get_importable()) return nullptr;
  Import::ImportableI* imp = handle->get_importable();
  // Default-constructed ids mean none, and a none filter accepts anything; both filters must pass.
  // For example, a family filter with class none accepts any class of that family.
  const PluginClass::ClassIdC none_class;
  const PluginClass::SuperClassIdC none_super;
  if (class_filter_ != none_class && class_filter_ != imp->get_class_id()) return nullptr;
  if (super_filter_ != none_super && super_filter_ != imp->get_super_class_id()) return nullptr;
  return handle;
}

FileKeyC* ParamFileC::key_in_effect(std::int32_t t) const {
  if (!is_animated()) return nullptr;
  const int n = controller_->get_key_count();
  KeyC* key;
  // Before the first key or after the last, the nearest end key applies. Interior times use
  // get_key_index_at_time.
  if (t <= controller_->get_key_time(0))
    key = controller_->get_key(0);
  else if (t >= controller_->get_key_time(n - 1))
    key = controller_->get_key(n - 1);
  else
    key = controller_->get_key(controller_->get_key_index_at_time(t));
  return key ? key->as_file_key() : nullptr;
}

FileKeyC* ParamFileC::key_for_value_edit(std::int32_t t) {
  KeyC* key = key_for_edit(t);
  return key ? key->as_file_key() : nullptr;
}

int ParamFileC::set_file(std::int32_t t, Import::FileHandleC* handle) {
  Import::FileHandleC* f = filtered(handle);
  bool changed = false;
  // When animated, an existing key exactly at t is changed in place, with undo attached first if a
  // record is open. Otherwise a new key is added at t. This path reports a change even when the
  // key already held f.
  if ((flags_ & PARAM_ANIMATED) && controller_) {
    KeyC* key = controller_->get_key_at_time(t);
    if (key) {
      if (FileKeyC* fk = key->as_file_key(); fk && fk->get_file() != f) {
        if (get_undo_record()) fk->attach_undo(get_undo_record());
        fk->set_file(f);
      }
    } else if (FileKeyC* fk = controller_->add_key_at_time(t, true)->as_file_key()) {
      fk->set_file(f);
    }
    changed = true;
  } else {
    changed = f != file_;
  }
  // file_ is updated on both paths.
  file_ = f;
  return changed ? notify_gizmo() : 0;
}

std::int32_t ParamFileC::get_file(std::int32_t t, Import::FileHandleC*& file, std::int32_t& local_time) {
  if (is_animated()) {
    controller_->get_file_value(t, file, local_time);
  } else {
    file = file_;
    // Example: t = 100, offset 20 and rate 0.5 give (100 + 20) × 0.5 = 60. The sum is taken in
    // double, so it cannot overflow int before saturate_to_int32.
    local_time = saturate_to_int32((static_cast<double>(t) + time_offset_) * static_cast<double>(rate_));
  }
  return local_time;
}

Import::FileHandleC* ParamFileC::get_file_handle(std::int32_t t) {
  Import::FileHandleC* file = nullptr;
  std::int32_t local = 0;
  get_file(t, file, local);
  return file;
}

int ParamFileC::set_time_offset(std::int32_t t, std::int32_t offset) {
  if ((flags_ & PARAM_ANIMATED) && controller_) {
    // If key_for_value_edit yields no file key, nothing is stored, yet notify_gizmo still runs.
    if (FileKeyC* fk = key_for_value_edit(t)) fk->set_time_offset(offset);
  } else {
    time_offset_ = offset;
  }
  return notify_gizmo();
}

int ParamFileC::set_rate(std::int32_t t, float rate) {
  if ((flags_ & PARAM_ANIMATED) && controller_) {
    if (FileKeyC* fk = key_for_value_edit(t)) fk->set_rate(rate);
  } else {
    rate_ = rate;
  }
  return notify_gizmo();
}

std::int32_t ParamFileC::get_time_offset(std::int32_t t) {
  if (is_animated()) {
    FileKeyC* fk = key_in_effect(t);
    // Without a key in effect, the offset falls back to 0, as get_rate falls back to 1.0.
    return fk ? fk->get_time_offset() : 0;
  }
  return time_offset_;
}

float ParamFileC::get_rate(std::int32_t t) {
  if (is_animated()) {
    FileKeyC* fk = key_in_effect(t);
    return fk ? fk->get_rate() : 1.0f;
  }
  return rate_;
}

std::int32_t ParamFileC::get_duration(std::int32_t t) {
  Import::FileHandleC* file = file_;
  float rate = rate_;
  if (is_animated()) {
    FileKeyC* fk = key_in_effect(t);
    // -1 means no file. Example: an importable duration of 300 at rate 2.0 gives 150.
    if (!fk) return -1;
    file = fk->get_file();
    rate = fk->get_rate();
  }
  if (!file || !file->get_importable()) return -1;
  return saturate_to_int32(static_cast<double>(file->get_importable()->get_duration()) / rate);
}

float ParamFileC::get_file_first_frame(std::int32_t t) {
  Import::FileHandleC* file = get_file_handle(t);
  return file && file->get_importable() ? file->get_importable()->get_first_frame() : 0.0f;
}

float ParamFileC::get_file_last_frame(std::int32_t t) {
  Import::FileHandleC* file = get_file_handle(t);
  return file && file->get_importable() ? file->get_importable()->get_last_frame() : 0.0f;
}

int ParamFileC::file_changed(Import::FileHandleC* handle) {
  bool uses = false;
  if (is_animated()) {
    // The loop stops at the first key that uses the handle. The gizmo is notified only when this
    // parameter refers to that handle.
    for (int i = 0; i < controller_->get_key_count() && !uses; ++i) {
      FileKeyC* fk = controller_->get_key(i)->as_file_key();
      uses = fk && fk->get_file() == handle;
    }
  } else {
    uses = file_ == handle;
  }
  return uses ? notify_gizmo() : 0;
}

void ParamFileC::register_references() {
  if (is_animated()) {
    for (int i = 0; i < controller_->get_key_count(); ++i) {
      FileKeyC* fk = controller_->get_key(i)->as_file_key();
      if (fk && fk->get_file()) fk->get_file()->add_referrer(this);
    }
  } else if (file_) {
    file_->add_referrer(this);
  }
}

void ParamFileC::copy_value(const ParamI& source) {
  const auto& s = static_cast<const ParamFileC&>(source);
  file_ = s.file_;
  super_filter_ = s.super_filter_;
  class_filter_ = s.class_filter_;
  time_offset_ = s.time_offset_;
  rate_ = s.rate_;
}

int ParamFileC::save(FileIO::SaveC* save) {
  int r = save_header(save, false);
  // Controller data is saved only when keys exist. The file and timing chunks are saved only when
  // a static file is set.
  if (controller_ && controller_->get_key_count() > 0) {
    save->begin_chunk(CHUNK_FILE_CONTROLLER, 2);
    controller_->save(save);
    r = save->end_chunk();
  }
  if (file_) {
    save->begin_chunk(CHUNK_FILE, 2);
    // The handle is written as its identifier. Load reads it back as an index and hands &file_ to
    // add_file_patch, where -1 means none.
    save->write_value(file_->get_identifier());
    save->write_value(super_filter_.get_first());
    save->write_value(super_filter_.get_second());
    save->write_value(class_filter_.get_first());
    save->write_value(class_filter_.get_second());
    save->end_chunk();
    save->begin_chunk(CHUNK_FILE_TIMING, 2);
    save->write_value(time_offset_);
    save->write_value(rate_);
    r = save->end_chunk();
  }
  return r;
}

int ParamFileC::load(FileIO::LoadC* load) { return load_chunks(load, false); }

bool ParamFileC::load_value_chunk(FileIO::LoadC* load, std::uint32_t id, std::uint32_t version, int& result) {
  if (id == CHUNK_FILE && (version == 1 || version == 2)) {
    std::int32_t index = -1;
    std::uint32_t v[4] = {0, 0, 0, 0};
    load->read_value(index);
    if (version == 1) {
      // Version 1 carries three words, read into v[1..3], so v[0] stays 0.
      load->read(&v[1], 3 * sizeof(std::uint32_t));
    } else {
      load->read(v, sizeof v);
    }
    // result is the loader's error after both reads. A failure in either read leaves the filters
    // and file_ unchanged.
    result = load->get_error();
    if (result == IO_OK) {
      super_filter_ = {v[0], v[1]};
      class_filter_ = {v[2], v[3]};
      if (index != -1) load->add_file_patch(&file_, index);
    }
    return true;
  }
  if (id == CHUNK_FILE_TIMING && version <= 2) {
    load->read_value(time_offset_);
    result = load->read_value(rate_);
    return true;
  }
  if (id == CHUNK_FILE_CONTROLLER && version <= 2) {
    // Without a controller, the chunk is claimed but its data is not read.
    if (controller_) result = controller_->load(load);
    return true;
  }
  return false;
}

}  // namespace Composition
