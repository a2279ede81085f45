/*
 * Forwards each DaFile call to the load or save stream given at construction. When that side is
 * null, reads and writes return IO_ERROR, remaining() gives 0 and view() gives null. Refusals then
 * use DaFile's own text.
 */
#include "engine/pf.h"

#include "fileio/load.h"
#include "fileio/save.h"

namespace DemoEngine {

int PF::write(const void* data, std::uint32_t size) { return save_ ? save_->write(data, size) : FileIO::IO_ERROR; }

int PF::read(void* data, std::uint32_t size) { return load_ ? load_->read(data, size) : FileIO::IO_ERROR; }

std::uint64_t PF::remaining() const { return load_ ? load_->get_remaining() : 0; }

void PF::add_error_message(const std::string& text) {
  if (load_) load_->add_error_message(text);
}

// With no load stream every decode allowance is granted.
bool PF::take_decode_allowance(std::uint64_t bytes) { return !load_ || load_->take_decode_allowance(bytes); }

const std::uint8_t* PF::view(std::uint32_t count) { return load_ ? load_->view(count) : nullptr; }

std::string PF::decode_refusal(const std::string& what, std::uint64_t bytes) {
  return load_ ? load_->decode_refusal(what, bytes) : DaFile::decode_refusal(what, bytes);
}

}  // namespace DemoEngine
