#pragma once
// Adapter that lets engine records use the document's chunk streams: reads
// go to the load stream (bounded by its innermost open chunk), writes to the
// save stream. Either side may be absent; using an absent side answers
// FileIO::IO_ERROR. Nothing is owned.
#include "engine/da_file.h"

namespace FileIO {
class LoadC;
class SaveC;
}  // namespace FileIO

namespace DemoEngine {

class PF : public DaFile {
public:
  PF(FileIO::LoadC* load, FileIO::SaveC* save) : load_(load), save_(save) {}

  int write(const void* data, std::uint32_t size) override;
  int read(void* data, std::uint32_t size) override;
  std::uint64_t remaining() const override;
  void add_error_message(const std::string& text) override;
  bool take_decode_allowance(std::uint64_t bytes) override;
  std::string decode_refusal(const std::string& what, std::uint64_t bytes) override;
  const std::uint8_t* view(std::uint32_t count) override;

private:
  FileIO::LoadC* load_;
  FileIO::SaveC* save_;
};

}  // namespace DemoEngine
