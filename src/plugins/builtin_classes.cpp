/*
 * Registers every descriptor built into the program with a plug-in factory, in two fixed groups
 * called one after the other. Most descriptors come from their class's instance() accessor. The
 * OpenGL device descriptor is instead a function-local static here, so it too lives for the whole
 * run once the first group has been registered.
 */
#include "plugins/builtin_classes.h"

#include "foundation/plugin_class/factory.h"
#include "opengl/opengl_device_desc.h"
#include "plugins/audiospectrum/audio_spectrum_desc.h"
#include "plugins/engine/engine_desc.h"
#include "plugins/engine/rmd_import_desc.h"
#include "plugins/image/image_desc.h"
#include "plugins/png/png_import_desc.h"
#include "plugins/scene/scene_effect_desc.h"
#include "plugins/scene/scene_import_desc.h"
#include "plugins/scene/scene_to_image_import_desc.h"
#include "plugins/scene/shared_buffer_import_desc.h"
#include "plugins/shader/shader_import_desc.h"
#include "plugins/shaderpost/shader_post_desc.h"

namespace Plugins {

// Each plug-in's descriptor joins its group here as the plug-in lands; a
// document naming a class that is not yet built reports it as missing.
void register_first_group(PluginClass::FactoryC& factory) {
  // Built on the first call only; the factory keeps its address, which stays valid after this
  // function returns because the object is static.
  static TivaSystem::OpenGLDeviceDescC opengl_device;
  factory.register_class(&opengl_device);
  factory.register_class(ShaderPlugin::ShaderImportDescC::instance());
  factory.register_class(ImagePlugin::ImageDescC::instance());
  factory.register_class(PNGPlugin::PNGImportDescC::instance());
  factory.register_class(EnginePlugin::EngineDescC::instance());
  factory.register_class(EnginePlugin::RMDImportDescC::instance());
  factory.register_class(ShaderPostPlugin::ShaderPostDescC::instance());
}

// Nested scenes, shared buffers and the audio spectrum device, registered after the first group.
void register_second_group(PluginClass::FactoryC& factory) {
  factory.register_class(ScenePlugin::SceneEffectDescC::instance());
  factory.register_class(ScenePlugin::SceneImportDescC::instance());
  factory.register_class(ScenePlugin::SceneToImageImportDescC::instance());
  factory.register_class(ScenePlugin::SharedBufferImportDescC::instance());
  factory.register_class(AudioSpectrumPlugin::AudioSpectrumDescC::instance());
}

// First group before second, the fixed registration order that the player and the tools share.
void register_builtin_classes(PluginClass::FactoryC& factory) {
  register_first_group(factory);
  register_second_group(factory);
}

}  // namespace Plugins
