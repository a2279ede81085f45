#pragma once
// Given to each graphics device at initialisation: a device that loses or
// changes its resources calls notify_device_event, which re-initialises
// every effect and then every importable with that reason code.
namespace Composition {
class SceneC;
}

namespace TivaSystem {

class DemoInterfaceC;

class DeviceFeedbackC {
public:
  virtual ~DeviceFeedbackC() = default;
  virtual void set_scene(Composition::SceneC* scene) { scene_ = scene; }
  virtual void set_demo_interface(DemoInterfaceC* demo) { demo_ = demo; }
  virtual void notify_device_event(int reason);

private:
  Composition::SceneC* scene_ = nullptr;
  DemoInterfaceC* demo_ = nullptr;
};

}  // namespace TivaSystem
