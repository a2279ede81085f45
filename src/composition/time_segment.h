#pragma once
// When a layer or an effect is on: an offset plus sorted key times whose
// pairs are the on-intervals [k0, k1), [k2, k3), ... An odd last key opens an
// interval that never closes and is ignored.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "composition/key.h"

namespace Composition {

class TimeSegmentC : public Edit::EditableI {
public:
  TimeSegmentC() = default;
  explicit TimeSegmentC(Edit::EditableI* snapshot_source) : Edit::EditableI(snapshot_source) {}
  ~TimeSegmentC() override;

  Edit::DataBlockI* create() override { return new TimeSegmentC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new TimeSegmentC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  PluginClass::SuperClassIdC get_type_id() const override;
  int update_notify(Edit::EditableI*) override { return 0; }
  // Chunks at the owner's level: 0x1000 (offset), one 0x2000 per key.
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;

  virtual std::int32_t get_offset() const { return offset_; }
  virtual void set_offset(std::int32_t offset) { offset_ = offset; }
  virtual int get_key_count() const { return static_cast<int>(keys_.size()); }
  // No range check: callers stay below get_key_count().
  virtual KeyC* get_key(int index) const { return keys_[static_cast<size_t>(index)]; }
  // The key leaves the segment; with an undo record attached it goes there,
  // otherwise it is released.
  virtual void delete_key(int index);
  // Absolute time: key time + offset.
  virtual std::int32_t get_key_time(int index) const;
  virtual void move_key(int index, std::int32_t absolute_time);
  virtual KeyC* find_key(std::int32_t absolute_time) const;
  virtual KeyC* add_key(std::int32_t absolute_time);
  virtual void sort_keys();
  // Cost: linear in the key count (segments hold a handful of keys).
  virtual bool is_active(std::int32_t t) const;

private:
  void release_keys();

  std::int32_t offset_ = 0;
  std::vector<KeyC*> keys_;
};

}  // namespace Composition
