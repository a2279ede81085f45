// libFuzzer target: the description builder over arbitrary text. Whatever
// the text, building ends in a document or one message (never an exception
// or a crash); a document that builds must save, and load back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/document.h"
#include "fileio/save.h"
#include "foundation/message_box.h"
#include "plugins/builtin_classes.h"
#include "tools/description/description_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    Foundation::set_message_handler([](const std::string&, const std::string&, Foundation::MessageKindE) {});
    return true;
  }();
  (void)quiet;
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  Document::DocumentC document(&factory);
  Tools::DescriptionBuilderC builder(document);
  // Files the description names are looked for in a folder that does not exist.
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!builder.build_text(text, "/nonexistent/kelvanto-fuzz", "fuzz.json")) {
    if (builder.get_error().empty()) std::abort();
    return 0;
  }
  FileIO::SaveC save;
  if (document.save_document(&save) != FileIO::IO_OK) std::abort();
  Document::DocumentC again(&factory);
  if (again.load_from_memory(save.data().data(), static_cast<std::uint32_t>(save.data().size())) != FileIO::IO_OK)
    std::abort();
  return 0;
}
