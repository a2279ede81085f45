#pragma once
// The class registry: creates document objects from the class ids found in
// a stream. Registration order is kept and the first matching entry wins;
// lookups are a linear scan over a dozen entries, far below any cost that
// matters next to loading what the object then reads.
#include <string>
#include <vector>

#include "foundation/plugin_class/class_desc.h"

namespace PluginClass {

class FactoryC {
public:
  FactoryC() = default;
  FactoryC(const FactoryC&) = delete;
  FactoryC& operator=(const FactoryC&) = delete;
  // Descriptors are static objects and are not deleted.
  virtual ~FactoryC();

  // Placeholder for loading classes from outside the program; does nothing.
  virtual void load_external(const char* source) { (void)source; }
  // Appends the descriptor; duplicates are allowed (the first one wins).
  virtual void register_class(ClassDescC* desc);
  // Null when no registered descriptor has this id.
  virtual Edit::DataBlockI* create(const ClassIdC& id);
  // As create(), but only when the class's family passes `accept`; null
  // otherwise. Loaders use it so a class id in the wrong place is refused.
  Edit::DataBlockI* create_if(const ClassIdC& id, bool (*accept)(const SuperClassIdC&));
  virtual int get_class_count() const;
  virtual ClassDescC* find_class(const ClassIdC& id) const;
  virtual ClassDescC* get_class(int index) const;
  virtual const char* get_class_source(int index) const;

private:
  struct EntryS {
    ClassDescC* desc;
    std::string source;
  };
  std::vector<EntryS> entries_;
};

}  // namespace PluginClass
