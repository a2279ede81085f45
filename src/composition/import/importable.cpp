/*
 * Supplies the defaults importables share: importing and creating empty files fail, the demo
 * interface is kept when one is given, and each file the importable references learns of it as a
 * referrer.
 */
#include "composition/import/importable.h"

#include <cstring>

#include "composition/import/file_handle.h"

namespace Import {

PluginClass::SuperClassIdC ImportableI::get_type_id() const {
  return PluginClass::document_type_id(PluginClass::TYPE_IMPORTABLE);
}

bool ImportableI::import_file(const char*, TivaSystem::DemoInterfaceC* demo) {
  if (demo) demo_ = demo;
  return false;
}

bool ImportableI::create_empty(TivaSystem::DemoInterfaceC*) { return false; }

void ImportableI::initialise(int, TivaSystem::DemoInterfaceC* demo) {
  if (demo) demo_ = demo;
}

void ImportableI::register_references() {
  for (int i = 0; i < get_reference_count(); ++i)
    if (FileHandleC* h = get_reference(i)) h->add_referrer(this);
}

bool ImportableI::equals(ImportableI* other) {
  // Generated importables never equal anything; others match on class and file name, and a missing
  // name never matches.
  if (!other || is_generated() || other->is_generated()) return false;
  if (get_class_id() != other->get_class_id()) return false;
  const char* a = get_file_name();
  const char* b = other->get_file_name();
  return a && b && std::strcmp(a, b) == 0;
}

}  // namespace Import
