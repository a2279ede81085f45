/*
 * Re-initialises the scene's effects and then each importable in the file list with one reason
 * code; nothing happens until both scene and demo interface are set.
 */
#include "composition/tiva_system/device_feedback.h"

#include "composition/import/file_list.h"
#include "composition/scene.h"
#include "composition/tiva_system/demo_interface.h"

namespace TivaSystem {

void DeviceFeedbackC::notify_device_event(int reason) {
  if (!scene_ || !demo_) return;
  scene_->initialise_effects(reason, demo_);
  if (Import::FileListC* files = demo_->get_file_list()) {
    for (int i = 0; i < files->get_file_count(); ++i)
      if (Import::ImportableI* imp = files->get_file(i)->get_importable()) imp->initialise(reason, demo_);
  }
}

}  // namespace TivaSystem
