#pragma once

#include "character/tvk_characterrbcollisiondetector.h"

namespace tvk {

// These two test only the ends of each capsule, through the shape's `getClosestPoint`. No module registers them: a
// host may, with `Engine::registerVolatileInteraction`, once the character module is inserted.

/// Meant for height fields. It lifts an end from any depth, where the mesh detector sees only nearby triangles.
class TVK_API CharacterRBHeightFieldDetector : public CharacterRBCollisionDetector {
    TVK_ITEM(CharacterRBHeightFieldDetector, CharacterRBCollisionDetector, 8027)

protected:
    void onInteract(float dt) override;
};

/// For any shape. An end gets a row only once it overlaps the shape; the row's first geometry data is 0 for the end at
/// bone 1, and 1 for the other.
class TVK_API CharacterRBInteraction : public CharacterRBCollisionDetector {
    TVK_ITEM(CharacterRBInteraction, CharacterRBCollisionDetector, 8020)

protected:
    void onInteract(float dt) override;
};

} // namespace tvk
