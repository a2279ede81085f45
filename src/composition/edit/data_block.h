#pragma once
// Root of every object of the system: created by the factory or its owner,
// destroyed with release(). Device drivers derive from it directly (through
// the device interface); document objects through Edit::EditableI.
#include <cstdint>

namespace Edit {

class DataBlockI {
public:
  DataBlockI() = default;
  DataBlockI(const DataBlockI&) = delete;
  DataBlockI& operator=(const DataBlockI&) = delete;

  // A new, empty object of the same class, owned by the caller.
  virtual DataBlockI* create() = 0;
  // Destroys the object. Safe on null through release(DataBlockI*).
  virtual void release() { delete this; }
  virtual void set_mark(std::uint8_t mark) { mark_ = mark; }
  virtual std::uint8_t get_mark() const { return mark_; }
  virtual ~DataBlockI() = default;

private:
  std::uint8_t mark_ = 1;
};

// release() that accepts null, as owners call it on optional members.
inline void release(DataBlockI* object) {
  if (object) object->release();
}

}  // namespace Edit
