/*
 * Bounds the placed mesh through its fitted box, without visiting a vertex.
 */
#include "shapes/tvk_rbtrianglemeshelement.h"

#include "math/tvk_obb.h"

namespace tvk {

void RBTriangleMeshElement::computeBounds(AABB& bounds, Frame const& frame)
{
    bounds = frame.transformToParent(getTriangleMesh()->getOBB()).getAABB();
}

} // namespace tvk
