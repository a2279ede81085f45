#pragma once
// Loading scene blocks the way the document does: inside an outer chunk,
// through a memory reader over a buffer that faults on any read past its
// end, keeping the reader's messages and the message boxes shown.
#include <string>
#include <vector>

#include "engine/rmd_block_builder.h"
#include "fileio/guarded_buffer.h"
#include "fileio/load.h"
#include "plugins/engine/rmd_import.h"
#include "support/message_capture.h"
#include "support/wrapped_chunks.h"

namespace EngineTest {

struct LoadedS {
  int result = -1;
  std::vector<std::string> messages;
  // "CAPTION: TEXT" of each message box.
  std::vector<std::string> boxes;
  bool mentions(const std::string& text) const {
    for (const auto& m : messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  // A scene refused for damage: the load went on, and a box said why.
  bool refused_as_damaged(const std::string& why) const {
    return (result == FileIO::IO_OK || result == FileIO::IO_END) && boxes.size() == 1 &&
           boxes[0].rfind("Load Error: The 3D scene \"", 0) == 0 &&
           boxes[0].find("is damaged and is left out") != std::string::npos && boxes[0].find(why) != std::string::npos;
  }
};

inline LoadedS load_block(EnginePlugin::RMDImportC& importer, const Bytes& block) {
  const Bytes wrapped = TestSupport::wrap(block);
  GuardedBufferC guarded(wrapped);
  FileIO::LoadMemC load(nullptr);
  LoadedS loaded;
  TestSupport::MessageCapture capture;
  if (load.open_memory(guarded.span().data(), static_cast<std::uint32_t>(wrapped.size()), "", 0) != FileIO::IO_OK)
    return loaded;
  if ((loaded.result = load.open_chunk()) != FileIO::IO_OK) return loaded;
  loaded.result = importer.load(&load);
  for (int i = 0; i < load.get_error_message_count(); ++i) loaded.messages.push_back(load.get_error_message(i));
  loaded.boxes = capture.shown;
  return loaded;
}

inline bool load_succeeded(int result) { return result == FileIO::IO_OK || result == FileIO::IO_END; }

}  // namespace EngineTest
