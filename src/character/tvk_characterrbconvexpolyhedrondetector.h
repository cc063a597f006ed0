#pragma once

#include "character/tvk_characterrbcollisiondetector.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"

namespace tvk {

/// A convex polyhedron against a character. A capsule gets a row at each end that touches and, unless both do, one for
/// each edge of the polyhedron that its axis passes.
class TVK_API CharacterRBConvexPolyhedronDetector : public CharacterRBCollisionDetector {
    TVK_ITEM(CharacterRBConvexPolyhedronDetector, CharacterRBCollisionDetector, 8026)

protected:
    void onInteract(float dt) override;
    void onInsert() override;

private:
    Vector findSeparation(Frame const& polyhedronFrame, CharacterGeometry const* capsule);
    void testCapsule(Frame const& polyhedronFrame, CharacterGeometry* capsule, float dt);

    /// The vertex at which the last distance query ended, and the next one starts.
    RBConvexPolyhedronGeometry::Support supportHint;
};

} // namespace tvk
