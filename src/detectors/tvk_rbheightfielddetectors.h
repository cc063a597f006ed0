#pragma once

#include "detectors/tvk_rbheightfielddetectorbase.h"

namespace tvk {

/// A sphere against a height field.
class TVK_API RBHeightFieldSphereDetector : public RBHeightFieldDetectorBase {
    TVK_ITEM(RBHeightFieldSphereDetector, RBMultipleContactCollisionDetector, 2034)

protected:
    void onInteract(float dt) override;
};

/// The spheres at a capsule's two ends against a height field. The stretch between them touches nothing.
class TVK_API RBCapsuleHeightFieldDetector : public RBHeightFieldDetectorBase {
    TVK_ITEM(RBCapsuleHeightFieldDetector, RBMultipleContactCollisionDetector, 2056)

protected:
    void onInteract(float dt) override;
};

/// The vertices of a convex polyhedron against a height field.
class TVK_API RBConvexPolyhedronHeightFieldDetector : public RBHeightFieldDetectorBase {
    TVK_ITEM(RBConvexPolyhedronHeightFieldDetector, RBMultipleContactCollisionDetector, 2030)

protected:
    void onInteract(float dt) override;
};

} // namespace tvk
