#pragma once
// Descriptor of the engine effect. Its name and description are empty, as
// the document's class tables expect; the effect itself answers "Simple
// Engine" as its class name.
#include "foundation/plugin_class/class_desc.h"

namespace EnginePlugin {

class EngineDescC : public PluginClass::ClassDescC {
public:
  // A new EngineEffectC with its gizmos, owned by the caller.
  Edit::DataBlockI* create() override;
  int get_class_type() override { return PluginClass::CLASS_TYPE_EFFECT; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_ENGINE_EFFECT; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_EFFECT; }
  const char* get_name() override { return ""; }
  const char* get_description() override { return ""; }
  const char* get_author() override { return ""; }
  const char* get_legal_notice() override { return ""; }
  int get_required_device_count() override { return 1; }
  // The OpenGL device for index 0, the null id otherwise.
  const PluginClass::ClassIdC* get_required_device(int index) override;

  // The one descriptor object of the program; never deleted.
  static EngineDescC* instance();
};

}  // namespace EnginePlugin
