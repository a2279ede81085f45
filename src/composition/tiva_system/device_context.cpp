/*
 * Holds the owned device list and looks devices up by class id or by family, returning the first
 * match in insertion order.
 */
#include "composition/tiva_system/device_context.h"

#include <cstddef>

namespace TivaSystem {

DeviceContextC::~DeviceContextC() {
  for (DeviceInterfaceI* d : devices_) Edit::release(d);
}

DeviceInterfaceI* DeviceContextC::find_device_by_family(const PluginClass::SuperClassIdC& family) const {
  for (DeviceInterfaceI* d : devices_)
    if (d->get_super_class_id() == family) return d;
  return nullptr;
}

DeviceInterfaceI* DeviceContextC::find_device(const PluginClass::ClassIdC& id) const {
  for (DeviceInterfaceI* d : devices_)
    if (d->get_class_id() == id) return d;
  return nullptr;
}

void DeviceContextC::add_device(DeviceInterfaceI* device) {
  if (device) devices_.push_back(device);
}

void DeviceContextC::remove_device(const PluginClass::ClassIdC& id) {
  for (auto it = devices_.begin(); it != devices_.end(); ++it) {
    if ((*it)->get_class_id() == id) {
      (*it)->release();
      devices_.erase(it);
      return;
    }
  }
}

DeviceInterfaceI* DeviceContextC::get_device(int index) const {
  return index >= 0 && index < get_device_count() ? devices_[static_cast<size_t>(index)] : nullptr;
}

// Example: with devices A, B, C, replace_device(1, D) gives A, D, C and returns B;
// replace_device(1, nullptr) gives A, C.
DeviceInterfaceI* DeviceContextC::replace_device(int index, DeviceInterfaceI* device) {
  if (index < 0 || index >= get_device_count()) return nullptr;
  const auto at = devices_.begin() + index;
  DeviceInterfaceI* previous = *at;
  if (device)
    *at = device;
  else
    devices_.erase(at);
  return previous;
}

}  // namespace TivaSystem
