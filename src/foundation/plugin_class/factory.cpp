/*
 * Keeps descriptors in registration order and answers lookups by a linear scan, so with duplicate
 * ids the earliest registered wins; create and create_if build objects through the descriptor
 * found.
 */
#include "foundation/plugin_class/factory.h"

#include <cstddef>

namespace PluginClass {

const ClassIdC* ClassDescC::get_required_device(int) {
  // One shared null id answers every index.
  static const ClassIdC none;
  return &none;
}

FactoryC::~FactoryC() = default;

void FactoryC::register_class(ClassDescC* desc) {
  if (desc) entries_.push_back({desc, "<internal>"});
}

Edit::DataBlockI* FactoryC::create(const ClassIdC& id) {
  ClassDescC* desc = find_class(id);
  return desc ? desc->create() : nullptr;
}

Edit::DataBlockI* FactoryC::create_if(const ClassIdC& id, bool (*accept)(const SuperClassIdC&)) {
  ClassDescC* desc = find_class(id);
  // accept sees the descriptor's super class id, so a refused family never reaches create().
  return desc && accept(desc->get_super_class_id()) ? desc->create() : nullptr;
}

int FactoryC::get_class_count() const { return static_cast<int>(entries_.size()); }

ClassDescC* FactoryC::find_class(const ClassIdC& id) const {
  for (const auto& e : entries_)
    if (e.desc->get_class_id() == id) return e.desc;
  return nullptr;
}

ClassDescC* FactoryC::get_class(int index) const {
  if (index < 0 || index >= get_class_count()) return nullptr;
  return entries_[static_cast<size_t>(index)].desc;
}

const char* FactoryC::get_class_source(int index) const {
  if (index < 0 || index >= get_class_count()) return nullptr;
  // The pointer lives only until the next register_class, which may move the entries.
  return entries_[static_cast<size_t>(index)].source.c_str();
}

}  // namespace PluginClass
