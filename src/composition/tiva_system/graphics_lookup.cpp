/*
 * Looks up the document's OpenGL device through the demo's device context, then asks that device
 * for the viewport it renders into. The result is true only when both are found.
 */
#include "composition/tiva_system/graphics_lookup.h"

#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/graphics_viewport.h"

namespace TivaSystem {

bool find_graphics_device(const DemoInterfaceC* demo, GraphicsDeviceI*& device, GraphicsViewportI*& viewport) {
  // Both outputs are cleared first, so an early return leaves every output it did not reach null.
  device = nullptr;
  viewport = nullptr;
  DeviceContextC* devices = demo ? demo->get_device_context() : nullptr;
  if (!devices) return false;
  device = static_cast<GraphicsDeviceI*>(devices->find_device(PluginClass::CLASS_OPENGL_DEVICE));
  if (!device) return false;
  viewport = static_cast<GraphicsViewportI*>(device->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  return viewport != nullptr;
}

}  // namespace TivaSystem
