/*
 * Bounds a placed polyhedron by the box around its turned oriented box, without visiting the
 * vertices.
 */
#include "shapes/tvk_rbconvexpolyhedronelement.h"

#include "math/tvk_aabb.h"

namespace tvk {

void RBConvexPolyhedronElement::computeBounds(AABB& bounds, Frame const& frame)
{
    bounds = frame.transformToParent(getPolyhedron()->getOBB()).getAABB();
}

} // namespace tvk
