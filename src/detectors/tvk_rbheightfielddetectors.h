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

private:
    /// The offset from the closest point of the segment `start1` to `end1` to the closest point of the segment
    /// `start2` to `end2`; `s` and `t` receive their parameters along the two. The end spheres need no segment test,
    /// so the detector's own step does not call it.
    static Vector closestRayDistance(Point start1, Point end1, Point start2, Point end2, float* s, float* t);
};

/// The vertices of a convex polyhedron against a height field.
class TVK_API RBConvexPolyhedronHeightFieldDetector : public RBHeightFieldDetectorBase {
    TVK_ITEM(RBConvexPolyhedronHeightFieldDetector, RBMultipleContactCollisionDetector, 2030)

protected:
    void onInteract(float dt) override;
};

} // namespace tvk
