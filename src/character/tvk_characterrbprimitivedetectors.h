#pragma once

#include "character/tvk_characterrbcollisiondetector.h"

namespace tvk {

/// A sphere against a character: at most one row for each capsule.
class TVK_API CharacterRBSphereDetector : public CharacterRBCollisionDetector {
    TVK_ITEM(CharacterRBSphereDetector, CharacterRBCollisionDetector, 8023)

protected:
    void onInteract(float dt) override;
};

/// A capsule against a character: at most one row for each capsule, even a parallel one.
class TVK_API CharacterRBCapsuleDetector : public CharacterRBCollisionDetector {
    TVK_ITEM(CharacterRBCapsuleDetector, CharacterRBCollisionDetector, 8025)

protected:
    void onInteract(float dt) override;
};

/// A box against a character. A capsule gets up to three rows: one at each end, and one where its axis passes closest.
class TVK_API CharacterRBBoxDetector : public CharacterRBCollisionDetector {
    TVK_ITEM(CharacterRBBoxDetector, CharacterRBCollisionDetector, 8024)

protected:
    void onInteract(float dt) override;

private:
    void testCapsule(Frame const& boxFrame, CharacterGeometry* capsule, unsigned int index, float dt);
};

} // namespace tvk
