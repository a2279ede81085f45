// The production of a player built to be packed: none. `kelvanto pack`
// appends one behind it; the player without one tells its user so.
#include "player/embedded_production.h"

namespace Player {

ProductionS embedded_production() { return {}; }

}  // namespace Player
