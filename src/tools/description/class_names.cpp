/*
 * Gives a class's description name: the descriptor's own name when it has one, or else the class
 * name reported by an object created just to ask and then released.
 */
#include "tools/description/class_names.h"

#include "composition/effect.h"
#include "composition/import/importable.h"
#include "composition/tiva_system/device_interface.h"
#include "foundation/plugin_class/class_desc.h"

namespace Tools {

std::string description_class_name(PluginClass::ClassDescC& desc) {
  if (const char* name = desc.get_name(); name && *name) return name;
  // The pointer to the name comes from the object, so the name is copied into a string before the
  // object is released.
  Edit::DataBlockI* object = desc.create();
  if (!object) return {};
  const PluginClass::SuperClassIdC family = desc.get_super_class_id();
  const char* name = nullptr;
  // Only effect, importable and device families are asked; any other family gives an empty name,
  // which callers skip.
  if (PluginClass::is_effect_family(family))
    name = static_cast<Composition::EffectI*>(object)->get_class_name();
  else if (PluginClass::is_importable_family(family))
    name = static_cast<Import::ImportableI*>(object)->get_class_name();
  else if (PluginClass::is_device_family(family))
    name = static_cast<TivaSystem::DeviceInterfaceI*>(object)->get_class_name();
  std::string text = name ? name : "";
  Edit::release(object);
  return text;
}

}  // namespace Tools
