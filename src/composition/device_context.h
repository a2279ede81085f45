#pragma once
// The document's device drivers (the graphics device, the audio spectrum
// device). Owns them and releases them when destroyed.
#include <vector>

#include "composition/device_interface.h"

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

private:
  std::vector<DeviceInterfaceI*> devices_;
};

}  // namespace TivaSystem
