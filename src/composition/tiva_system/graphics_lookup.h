#pragma once
// How effects find what they draw with: the document's OpenGL device and its
// viewport, through the demo interface they were initialised with.
namespace TivaSystem {

class DemoInterfaceC;
class GraphicsDeviceI;
class GraphicsViewportI;

// Both are set, or false is returned with whatever was found (null when
// missing). The device is found by class id, so a device of another class
// claiming the graphics family is never taken for it.
bool find_graphics_device(const DemoInterfaceC* demo, GraphicsDeviceI*& device, GraphicsViewportI*& viewport);

}  // namespace TivaSystem
