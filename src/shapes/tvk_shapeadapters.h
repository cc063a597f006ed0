#pragma once

#include "gjk/tvk_gjkadapter.h"
#include "shapes/tvk_rbboxgeometry.h"
#include "shapes/tvk_rbcapsulegeometry.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"
#include "shapes/tvk_rbspheregeometry.h"

namespace tvk {

// The sphere, the box and the capsule as `GJKSolver` reads them.
using RBSphereAdapter = GJKAdapter<RBSphereGeometry>;
using RBBoxAdapter = GJKAdapter<RBBoxGeometry>;
using RBCapsuleAdapter = GJKAdapter<RBCapsuleGeometry>;

/// A capsule's core segment alone. Its distance is exact after a few steps, and the caller takes the radius off.
struct RBCapsuleCoreAdapter : RBCapsuleAdapter {
    static Point support(RBCapsuleGeometry const* capsule, Vector const& direction, Point const& /*hint*/)
    {
        return capsule->getCoreEnd(direction);
    }
};

/// A convex polyhedron, whose supports are handles on its vertices. Any start handle will do, null or stale.
struct RBConvexPolyhedronAdapter {
    using Shape = RBConvexPolyhedronGeometry;
    using Support = RBConvexPolyhedronGeometry::Support;

    static Support start(Shape const* shape, Support const& proposed) { return shape->getValidSupport(proposed); }
    static Support support(Shape const* shape, Vector const& direction, Support const& hint)
    {
        return shape->support(direction, hint);
    }
    static Point position(Support const& support) { return support; }
};

} // namespace tvk
