#pragma once
// The production compiled into this program by kelvanto_embed_production()
// (cmake/KelvantoEmbed.cmake), which generates the definition. The blocks
// are static data of the executable and live as long as the process.
#include "player/production.h"

namespace Player {

ProductionS embedded_production();

}  // namespace Player
