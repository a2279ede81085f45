/*
 * Keeps a segment's keys with times relative to its offset, so an absolute time is key time plus
 * offset. Every edit that changes a time re-sorts the keys, which is_active relies on to pair them
 * into on-intervals. When the segment has an undo record, added and removed keys go to it, and
 * save and load handle the offset chunk and one chunk per key.
 */
#include "composition/time_segment.h"

#include <algorithm>
#include <cstddef>

#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

using FileIO::IO_END;
using FileIO::IO_OK;

namespace {
constexpr std::uint32_t CHUNK_OFFSET = 0x1000;
constexpr std::uint32_t CHUNK_KEY = 0x2000;
}  // namespace

// Only a segment that is not a snapshot releases its keys; restore shares the key pointers instead
// of duplicating them.
TimeSegmentC::~TimeSegmentC() {
  if (!is_snapshot()) release_keys();
}

void TimeSegmentC::release_keys() {
  for (KeyC* k : keys_) Edit::release(k);
  keys_.clear();
}

void TimeSegmentC::copy(Edit::EditableI* source) {
  auto* s = static_cast<TimeSegmentC*>(source);
  offset_ = s->offset_;
  release_keys();
  // Each source key is duplicated, so source and copy never share a key.
  for (KeyC* k : s->keys_) keys_.push_back(static_cast<KeyC*>(k->duplicate()));
}

void TimeSegmentC::restore(Edit::EditableI* source) {
  auto* s = static_cast<TimeSegmentC*>(source);
  offset_ = s->offset_;
  keys_ = s->keys_;
}

PluginClass::SuperClassIdC TimeSegmentC::get_type_id() const {
  return PluginClass::document_type_id(PluginClass::TYPE_TIMESEGMENT);
}

void TimeSegmentC::delete_key(int index) {
  if (index < 0 || index >= get_key_count()) return;
  KeyC* key = keys_[static_cast<size_t>(index)];
  keys_.erase(keys_.begin() + index);
  if (get_undo_record())
    get_undo_record()->add_object(key, Edit::UNDO_REMOVED);
  else
    key->release();
}

std::int32_t TimeSegmentC::get_key_time(int index) const {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(keys_[static_cast<size_t>(index)]->get_time()) + offset_);
}

void TimeSegmentC::move_key(int index, std::int32_t absolute_time) {
  KeyC* key = keys_[static_cast<size_t>(index)];
  // The key logs its time change in the segment's undo record, then gets its previous record back;
  // after the re-sort the same index may hold another key.
  Edit::UndoC* previous = key->attach_undo(get_undo_record());
  key->set_time(absolute_time - offset_);
  key->set_undo_record(previous);
  sort_keys();
}

KeyC* TimeSegmentC::find_key(std::int32_t absolute_time) const {
  for (KeyC* k : keys_)
    if (k->get_time() == absolute_time - offset_) return k;
  return nullptr;
}

KeyC* TimeSegmentC::add_key(std::int32_t absolute_time) {
  auto* key = new KeyC;
  key->set_time(absolute_time - offset_);
  keys_.push_back(key);
  // A key with the same time as existing ones lands after them, since stable_sort keeps the push
  // order; find_key then returns the earlier one.
  sort_keys();
  if (get_undo_record()) get_undo_record()->add_object(key, Edit::UNDO_ADDED);
  return key;
}

void TimeSegmentC::sort_keys() {
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const KeyC* a, const KeyC* b) { return a->get_time() < b->get_time(); });
}

bool TimeSegmentC::is_active(std::int32_t t) const {
  // 64-bit so a hostile offset cannot overflow the subtraction.
  const std::int64_t local = static_cast<std::int64_t>(t) - offset_;
  // Example: offset 100 and keys 0, 50, 80, 120 give [100,150) and [180,220); t = 130 gives local
  // 30, on, while t = 170 gives local 70, off.
  for (size_t i = 0; i + 1 < keys_.size(); i += 2)
    if (local >= keys_[i]->get_time() && local < keys_[i + 1]->get_time()) return true;
  return false;
}

int TimeSegmentC::save(FileIO::SaveC* save) {
  save->begin_chunk(CHUNK_OFFSET, 2);
  save->write_value(offset_);
  save->end_chunk();
  for (KeyC* key : keys_) {
    save->begin_chunk(CHUNK_KEY, 2);
    key->save(save);
    if (int r = save->end_chunk(); r != IO_OK) return r;
  }
  return IO_OK;
}

int TimeSegmentC::load(FileIO::LoadC* load) {
  // Unknown chunk ids, and versions other than 1 and 2, are skipped with IO_OK; loaded keys are
  // appended to any already held.
  const int result = FileIO::for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    int chunk_result = IO_OK;
    if (id == CHUNK_OFFSET && (version == 1 || version == 2)) {
      // Version 1 stored a second word that nothing uses any more.
      chunk_result = load->read_value(offset_);
    } else if (id == CHUNK_KEY && (version == 1 || version == 2)) {
      auto* key = new KeyC;
      chunk_result = key->load(load);
      keys_.push_back(key);
    }
    return chunk_result;
  });
  // Any result but IO_END means the loop stopped early, and that result is passed on without
  // sorting.
  if (result != IO_END) return result;
  sort_keys();
  return IO_OK;
}

}  // namespace Composition
