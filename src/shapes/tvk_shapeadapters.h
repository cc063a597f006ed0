#pragma once

#include "gjk/tvk_gjkadapter.h"
#include "shapes/tvk_rbboxgeometry.h"
#include "shapes/tvk_rbcapsulegeometry.h"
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

} // namespace tvk
