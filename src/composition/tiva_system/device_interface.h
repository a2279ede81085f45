#pragma once
// Base of every device driver and of every object a graphics driver hands
// out (viewport, render buffers, GUI drawing). Families are told apart by
// super class id; query_interface finds a sub-interface of a family.
#include <cstdint>

#include "composition/edit/data_block.h"
#include "foundation/plugin_class/class_id.h"

namespace FileIO {
class LoadC;
class SaveC;
}  // namespace FileIO

namespace TivaSystem {

class DeviceInterfaceI : public Edit::DataBlockI {
public:
  virtual PluginClass::SuperClassIdC get_super_class_id() = 0;
  virtual PluginClass::ClassIdC get_class_id() = 0;
  virtual const char* get_class_name() = 0;
  // True only for a graphics device driver.
  virtual bool is_driver() { return false; }
  virtual std::uint32_t get_init_state() { return init_state_; }
  virtual void set_init_state(std::uint32_t state) { init_state_ = state; }
  // A sub-interface owned by this object, or null; never a new object.
  virtual DeviceInterfaceI* query_interface(const PluginClass::SuperClassIdC& family) {
    (void)family;
    return nullptr;
  }
  virtual std::uint32_t save(FileIO::SaveC* save) = 0;
  virtual std::uint32_t load(FileIO::LoadC* load) = 0;

private:
  std::uint32_t init_state_ = 0;
};

}  // namespace TivaSystem
