/*
 * Chooses the identifier a save writes: the resolved handle's, else the one read.
 */
#include "engine/texture.h"

#include "composition/import/file_handle.h"

namespace DemoEngine {

std::int32_t Texture::get_identifier_to_save() const {
  return file_handle_ ? file_handle_->get_identifier() : stored_identifier_;
}

}  // namespace DemoEngine
