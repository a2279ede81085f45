/*
 * Makes new shared-buffer importables on request and keeps the single descriptor as a static built
 * on first use.
 */
#include "plugins/scene/shared_buffer_import_desc.h"

#include <new>

#include "plugins/scene/shared_buffer_import.h"

namespace ScenePlugin {

Edit::DataBlockI* SharedBufferImportDescC::create() { return new (std::nothrow) SharedBufferImportC; }

SharedBufferImportDescC* SharedBufferImportDescC::instance() {
  static SharedBufferImportDescC desc;
  return &desc;
}

}  // namespace ScenePlugin
