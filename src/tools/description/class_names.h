#pragma once
// The name a description uses for a class: its descriptor's name, or, for a
// class whose descriptor has none (the engine effect's, as the document's
// class tables have it), the class name its objects report ("Simple
// Engine"). Shared by the builder, which reads the names, and the exporter,
// which writes them, so the two always agree.
//
// Cost: a class without a descriptor name is asked by creating one object
// of it, released at once; no device resource is made.
#include <string>

namespace PluginClass {
class ClassDescC;
}

namespace Tools {

std::string description_class_name(PluginClass::ClassDescC& desc);

}  // namespace Tools
