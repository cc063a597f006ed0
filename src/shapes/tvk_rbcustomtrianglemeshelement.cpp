/*
 * Bounds the element by boxing the shape's stored extent after `frame` transforms it; no triangle
 * is visited.
 */
#include "shapes/tvk_rbcustomtrianglemeshelement.h"

#include "math/tvk_obb.h"

namespace tvk {

void RBCustomTriangleMeshElement::computeBounds(AABB& bounds, Frame const& frame)
{
    bounds = frame.transformToParent(getCustomTriangleMesh()->getAABB()).getAABB();
}

} // namespace tvk
