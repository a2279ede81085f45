// libFuzzer target: loads arbitrary bytes as an in-memory document with every
// built-in class and the test classes registered. No window or context is
// involved: loading never needs one.
#include <cstddef>
#include <cstdint>

#include "document/document.h"
#include "fileio/decode_budget.h"
#include "foundation/message_box.h"
#include "plugins/builtin_classes.h"
#include "support/test_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    Foundation::set_message_handler([](const std::string&, const std::string&, Foundation::MessageKindE) {});
    // What a document of a few kilobytes may decode to by default (256 MiB)
    // is real work for every input that reaches it; a smaller budget keeps
    // the executions fast and still lets pictures through.
    FileIO::DecodeBudgetC::set_override(std::uint64_t{96} << 20);
    return true;
  }();
  (void)quiet;
  if (size > 0xFFFFFFFFu) return 0;
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  TestClasses::register_test_classes(factory);
  Document::DocumentC document(&factory);
  if (document.load_from_memory(data, static_cast<std::uint32_t>(size)) == 0) {
    // A document that loads must also save and evaluate without trouble.
    FileIO::SaveC save;
    document.save_document(&save);
    Composition::SceneC* scene = document.get_scene();
    for (int l = 0; l < scene->get_layer_count(); ++l) {
      Composition::LayerC* layer = scene->get_layer(l);
      for (int e = 0; e < layer->get_effect_count(); ++e) {
        Composition::EffectI* effect = layer->get_effect(e);
        effect->attach_demo_interface(document.get_demo_interface());
        for (int g = 0; g < effect->get_gizmo_count(); ++g) {
          Composition::GizmoI* gizmo = effect->get_gizmo(g);
          for (int p = 0; gizmo && p < gizmo->get_param_count(); ++p) {
            Composition::ControllerC* c = gizmo->get_param(p)->get_controller();
            if (!c) continue;
            float v[4];
            Import::FileHandleC* file;
            std::int32_t local;
            for (std::int32_t t : {-100000, -1, 0, 1, 777, 1 << 20}) {
              if (c->get_type() == Composition::CONTROLLER_FILE)
                c->get_file_value(t, file, local);
              else
                c->get_value(v, t);
            }
          }
        }
      }
    }
  }
  return 0;
}
