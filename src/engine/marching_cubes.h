#pragma once
// Marching cubes over one lattice cell: the classic edge and triangle
// tables and the polygonisation of a cell with per-corner values and
// gradients.
//
// Corner numbering: with the cell's lower corner at (i, j, k), corners 0..7
// are (i, j, k+1), (i+1, j, k+1), (i+1, j, k), (i, j, k), (i, j+1, k+1),
// (i+1, j+1, k+1), (i+1, j+1, k), (i, j+1, k). Edges 0..11 join corners
// (0,1) (1,2) (2,3) (3,0) (4,5) (5,6) (6,7) (7,4) (0,4) (1,5) (2,6) (3,7).
// Bit n of a cube index is set when corner n's value is below the level.
#include <array>
#include <cstdint>

#include "foundation/tiva_types/math_types.h"

namespace DemoEngine {

class MarchingCubes {
public:
  struct CellS {
    float position[8][3];
    float gradient[8][3];
    float value[8];
  };
  struct VertexS {
    float position[3];
    float gradient[3];
  };

  static constexpr int MAX_TRIANGLES = 5;

  // Bit e set when edge e crosses the level, per cube index.
  static const std::array<std::uint16_t, 256> EDGE_TABLE;
  // Per cube index: triangles as three edge numbers each, ended by -1.
  static const std::int8_t TRI_TABLE[256][16];
  static const std::uint8_t EDGE_CORNERS[12][2];

  static int cube_index(const CellS& cell, float level);
  // Writes the cell's triangles (three vertices each, table order) into
  // `out` and returns how many triangles there are (0..5). Edge vertices
  // interpolate position and gradient linearly between the edge's corners;
  // a corner within 1e-5 of the level, or an edge whose ends are that
  // close, gives the corner itself.
  static int polygonise(const CellS& cell, float level, VertexS out[MAX_TRIANGLES * 3]);
};

}  // namespace DemoEngine
