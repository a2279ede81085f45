#pragma once
// The document's device drivers (the graphics device, the audio spectrum
// device). Owns them and releases them when destroyed.
#include <vector>

#include "composition/tiva_system/device_interface.h"

namespace TivaSystem {

class DeviceContextC {
public:
  DeviceContextC() = default;
  DeviceContextC(const DeviceContextC&) = delete;
  DeviceContextC& operator=(const DeviceContextC&) = delete;
  virtual ~DeviceContextC();

  virtual DeviceInterfaceI* find_device_by_family(const PluginClass::SuperClassIdC& family) const;
  virtual DeviceInterfaceI* find_device(const PluginClass::ClassIdC& id) const;
  // Takes ownership.
  virtual void add_device(DeviceInterfaceI* device);
  // Releases and removes the first device with that class id.
  virtual void remove_device(const PluginClass::ClassIdC& id);
  virtual int get_device_count() const { return static_cast<int>(devices_.size()); }
  virtual DeviceInterfaceI* get_device(int index) const;

  // Puts `device` (owned from now on) in the place of the device at `index`
  // and hands that one back to the caller, who owns it now; a null `device`
  // only takes the old one out. Null, changing nothing, for an index out of
  // range. A program that keeps one window across documents moves its
  // device from one document to the next with it.
  DeviceInterfaceI* replace_device(int index, DeviceInterfaceI* device);

private:
  std::vector<DeviceInterfaceI*> devices_;
};

}  // namespace TivaSystem
