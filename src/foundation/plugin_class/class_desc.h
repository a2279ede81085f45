#pragma once
// The static descriptor of a creatable class: its ids, texts, imported file
// extensions and required devices, and a way to make an instance. One static
// object per class, never deleted while the program runs.
#include "foundation/plugin_class/class_id.h"

namespace Edit {
class DataBlockI;
}

namespace PluginClass {

enum ClassTypeE {
  CLASS_TYPE_EFFECT = 1,
  CLASS_TYPE_FILEIMPORT = 2,
  CLASS_TYPE_GRAPHICSDEVICE = 3,
  CLASS_TYPE_GENERATED_IMAGE = 4,
  CLASS_TYPE_OTHER = 5,
};

class ClassDescC {
public:
  virtual ~ClassDescC() = default;
  // A new instance owned by the caller (destroy it with release()); null
  // when memory runs out.
  virtual Edit::DataBlockI* create() = 0;
  virtual int get_class_type() = 0;
  virtual ClassIdC get_class_id() = 0;
  virtual SuperClassIdC get_super_class_id() = 0;
  virtual const char* get_name() = 0;
  virtual const char* get_description() = 0;
  virtual const char* get_author() { return "Kelvanto developers"; }
  virtual const char* get_legal_notice() { return "Part of the Kelvanto demo player."; }
  virtual const char* get_url() { return ""; }
  virtual const char* get_help_name() { return ""; }
  virtual int get_extension_count() { return 0; }
  // Null for an index out of range.
  virtual const char* get_extension(int index) {
    (void)index;
    return nullptr;
  }
  virtual int get_required_device_count() { return 0; }
  // Never null: descriptors without devices answer the null id.
  virtual const ClassIdC* get_required_device(int index);
};

}  // namespace PluginClass
