/*
 * Finds the OpenGL device among a context's devices, starts it for a layout size and display mode,
 * picks a default frame size for a layout, and initialises a document: every file's importable
 * first, then every effect layer by layer, each with reason 1 inside a GL debug scope naming it.
 */
#include "runtime/device_start.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "composition/import/file_handle.h"
#include "composition/import/file_list.h"
#include "composition/import/importable.h"
#include "composition/layer.h"
#include "composition/scene.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "document/document.h"
#include "opengl/gl_debug.h"
#include "opengl/opengl_device.h"

namespace Runtime {

TivaSystem::OpenGLDeviceC* as_opengl_device(TivaSystem::DeviceInterfaceI* device) {
  // Both the super class and the class id must match before the downcast; other devices and null
  // give null.
  if (device && device->get_super_class_id() == PluginClass::SUPERCLASS_GRAPHICSDEVICE &&
      device->get_class_id() == PluginClass::CLASS_OPENGL_DEVICE)
    return static_cast<TivaSystem::OpenGLDeviceC*>(device);
  return nullptr;
}

TivaSystem::OpenGLDeviceC* find_opengl_device(TivaSystem::DeviceContextC& devices) {
  // The first OpenGL device in the context's order is used; null when there is none.
  for (int i = 0; i < devices.get_device_count(); ++i)
    if (TivaSystem::OpenGLDeviceC* device = as_opengl_device(devices.get_device(i))) return device;
  return nullptr;
}

bool start_device(TivaSystem::OpenGLDeviceC& device, std::int32_t layout_width, std::int32_t layout_height,
                  const DeviceStartS& start, TivaSystem::DeviceFeedbackC* feedback) {
  device.set_device_mode_byte(start.device_mode_byte);
  device.set_fullscreen_refresh_rate(start.refresh_rate);
  auto* viewport =
      static_cast<TivaSystem::GraphicsViewportI*>(device.query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  const TivaTypes::BBox2C layout{{0.0f, 0.0f}, {static_cast<float>(layout_width), static_cast<float>(layout_height)}};
  const bool fullscreen = start.mode == TivaSystem::DEVICE_MODE_FULLSCREEN;
  // Viewport and layout both start as the layout rectangle; in fullscreen the viewport then
  // becomes start.width x start.height while the layout keeps the document's size.
  if (viewport) {
    viewport->set_viewport(layout);
    viewport->set_layout(layout);
    if (fullscreen)
      viewport->set_viewport({{0.0f, 0.0f}, {static_cast<float>(start.width), static_cast<float>(start.height)}});
  }
  // A failed init returns false without undoing the settings made above.
  if (!device.init(nullptr, nullptr, DEVICE_CHILD_ID, start.mode, start.width, start.height, start.bits_per_pixel,
                   feedback))
    return false;
  if (fullscreen) device.notify_layout_size(layout_width, layout_height);
  return true;
}

FrameSizeS default_frame_size(std::int32_t layout_width, std::int32_t layout_height) {
  // Sizes below 1 count as 1; scale never passes 1, and it shrinks both sides evenly until the
  // area fits MAX_DEFAULT_PIXELS and each side fits MAX_DEFAULT_SIDE, each side then truncated and
  // kept at least 1.
  double w = std::max(1, layout_width), h = std::max(1, layout_height);
  double scale = std::min(1.0, std::sqrt(static_cast<double>(MAX_DEFAULT_PIXELS) / (w * h)));
  scale = std::min({scale, MAX_DEFAULT_SIDE / w, MAX_DEFAULT_SIDE / h});
  return {std::max(1, static_cast<std::int32_t>(w * scale)), std::max(1, static_cast<std::int32_t>(h * scale))};
}

void initialise_all(Document::DocumentC& document, const InitialiseProgressF& progress) {
  TivaSystem::DemoInterfaceC* demo = document.get_demo_interface();
  Import::FileListC* files = document.get_file_list();
  Composition::SceneC* scene = document.get_scene();
  // total counts every file and effect slot, null ones included, since progress advances for each
  // slot either way; null layers count nothing and are skipped below.
  int total = files->get_file_count();
  for (int l = 0; l < scene->get_layer_count(); ++l)
    if (Composition::LayerC* layer = scene->get_layer(l)) total += layer->get_effect_count();
  int done = 0;
  // Files first (effects find their pictures and programs ready), one
  // object at a time, each named for the GL debug report.
  for (int i = 0; i < files->get_file_count(); ++i) {
    Import::FileHandleC* handle = files->get_file(i);
    if (Import::ImportableI* importable = handle ? handle->get_importable() : nullptr) {
      const std::string name = importable->get_file_name() ? importable->get_file_name() : "";
      // The scope lasts until the end of this block, so GL messages during initialise carry the
      // class and file name.
      const TivaSystem::GLDebugC::ScopeC scope(importable->get_class_name(), &name);
      importable->initialise(1, demo);
    }
    if (progress) progress(++done, total);
  }
  for (int l = 0; l < scene->get_layer_count(); ++l) {
    Composition::LayerC* layer = scene->get_layer(l);
    if (!layer) continue;
    for (int e = 0; e < layer->get_effect_count(); ++e) {
      if (Composition::EffectI* effect = layer->get_effect(e)) {
        const TivaSystem::GLDebugC::ScopeC scope(effect->get_class_name(), &effect->get_name());
        effect->initialise(1, demo);
      }
      if (progress) progress(++done, total);
    }
  }
}

}  // namespace Runtime
