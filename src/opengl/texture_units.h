#pragma once
// The texture state every effect hands back after drawing: the units it used
// disabled with no texture bound, and unit 0 active.
namespace TivaSystem {

// Needs a current context; units beyond the first need the multitexture
// entry points (without them only unit 0 is reset).
void reset_texture_units(int units);

}  // namespace TivaSystem
