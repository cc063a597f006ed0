/*
 * Bounds a placed height field by boxing its own bounding box again in the outer coordinates.
 */
#include "shapes/tvk_rbheightfieldelement.h"

#include "math/tvk_obb.h"

namespace tvk {

void RBHeightFieldElement::computeBounds(AABB& bounds, Frame const& frame)
{
    bounds = frame.transformToParent(getHeightField()->getAABB()).getAABB();
}

} // namespace tvk
