/// Rays, which use their targets' own line queries.
#pragma once

#include "shapecast/tvk_shapecastinteraction.h"

namespace tvk {

/// Serves every convex shape. A ray that starts inside is followed backwards, to where it would have entered; from
/// inside a capsule it may find nothing.
class TVK_API PointShapeCastRBInteraction : public ShapeCastInteraction {
    TVK_ITEM(PointShapeCastRBInteraction, ShapeCastInteraction, 11010)

protected:
    bool forceCast(float length) override;
};

/// Finds the first triangle ahead, from either side.
class TVK_API PointShapeCastRBCustomTriangleMeshInteraction : public ShapeCastInteraction {
    TVK_ITEM(PointShapeCastRBCustomTriangleMeshInteraction, ShapeCastInteraction, 11011)

protected:
    bool forceCast(float length) override;
};

/// Reports every capsule on the way. One that holds the start is hit behind it, where the ray would have entered.
class TVK_API PointShapeCastCharacterInteraction : public ShapeCastInteraction {
    TVK_ITEM(PointShapeCastCharacterInteraction, ShapeCastInteraction, 11012)

protected:
    bool forceCast(float length) override;
};

} // namespace tvk
