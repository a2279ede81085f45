// Builds the sample production's document from its description:
//
//   kelvanto_sample_builder DESCRIPTION OUTPUT
//
// It does what `kelvanto build` does (same builder, same classes, the music
// analysed into the audio spectrum device, the shader programs compiled
// off-screen for their uniforms), but without the kelvanto tool,
// which depends on the player: the player embeds this document, so building
// the document through the tool would make the build depend on itself. The
// sample's test checks that `kelvanto build` writes the same bytes.
#include <cstdio>
#include <string>

#include "foundation/plugin_class/factory.h"
#include "platform/video/message_box.h"
#include "plugins/builtin_classes.h"
#include "tools/description/description_builder.h"
#include "tools/music_analysis/music_analysis.h"
#include "tools/render/program_context.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelvanto_sample_builder DESCRIPTION OUTPUT\n");
    return 2;
  }
  Platform::set_dialogs_enabled(false);
  Tools::OffscreenProgramContextC programs;
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  std::string error;
  if (!Tools::DescriptionBuilderC::build_to_file(factory, argv[1], argv[2], Tools::analyse_music_hook, error,
                                                 &programs)) {
    std::fprintf(stderr, "kelvanto_sample_builder: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
