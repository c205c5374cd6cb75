#pragma once

namespace kavel {

struct GameWorld;

// After a saved game is restored: a player standing in a saving zone counts as having saved there,
// so the game loaded from that save does not pay for it again; elsewhere no zone is current.
void settleSavingZoneAfterLoad(GameWorld& world);

} // namespace kavel
