/*
 * Creates the OpenGL device for this descriptor, or null when allocation fails.
 */
#include "opengl/opengl_device_desc.h"

#include <new>

#include "opengl/opengl_device.h"

namespace TivaSystem {

Edit::DataBlockI* OpenGLDeviceDescC::create() { return new (std::nothrow) OpenGLDeviceC; }

}  // namespace TivaSystem
