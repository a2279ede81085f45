#pragma once
// A reference to an image file of the document, used by materials and
// particle fountains. The scene block stores only the file handle
// identifier; the handle itself is filled in once the whole document has
// loaded. Owns nothing.
#include <cstdint>

namespace Import {
class FileHandleC;
}

namespace DemoEngine {

class Texture {
public:
  std::int32_t get_index() const { return index_; }
  void set_index(std::int32_t index) { index_ = index; }
  Import::FileHandleC* get_file_handle() const { return file_handle_; }
  void set_file_handle(Import::FileHandleC* handle) { file_handle_ = handle; }
  // The address the document loader patches.
  Import::FileHandleC** file_handle_address() { return &file_handle_; }
  // The identifier read from the block; written back while no handle is
  // known, so an unresolved reference survives a save.
  std::int32_t get_stored_identifier() const { return stored_identifier_; }
  void set_stored_identifier(std::int32_t id) { stored_identifier_ = id; }
  // What a save writes: the handle's identifier, or the stored one.
  std::int32_t get_identifier_to_save() const;

private:
  std::int32_t index_ = -1;
  Import::FileHandleC* file_handle_ = nullptr;
  std::int32_t stored_identifier_ = -1;
};

}  // namespace DemoEngine
