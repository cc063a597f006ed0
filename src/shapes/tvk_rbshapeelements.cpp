/*
 * Computes the axis-aligned bounds of each kind of element from its shape and the frame that
 * places it. Round shapes use their radius directly; the others place a box and take the bounds of
 * that.
 */
#include "shapes/tvk_rbshapeelements.h"

#include "math/tvk_aabb.h"
#include "math/tvk_obb.h"

namespace tvk {

void RBSphereElement::computeBounds(AABB& bounds, Frame const& frame)
{
    float const radius = getSphere()->getRadius();
    bounds = AABB(frame.getOrigin(), Vector(radius, radius, radius));
}

void RBCapsuleElement::computeBounds(AABB& bounds, Frame const& frame)
{
    float const radius = getCapsule()->getRadius();
    // The core reaches equally far both ways from the origin, so absolute components suffice. A
    // core extent turned to (-2, 0, 0) with radius 1 gives half sizes (3, 1, 1).
    Vector const coreExtent = frame.transformToParent(getCapsule()->getExtent()).abs();
    bounds = AABB(frame.getOrigin(), coreExtent + Vector(radius, radius, radius));
}

void RBBoxElement::computeBounds(AABB& bounds, Frame const& frame)
{
    bounds = OBB(frame.getBase(), frame.getOrigin(), getBox()->getCorner()).getAABB();
}

void RBConvexPolyhedronElement::computeBounds(AABB& bounds, Frame const& frame)
{
    bounds = frame.transformToParent(getPolyhedron()->getOBB()).getAABB();
}

void RBCustomTriangleMeshElement::computeBounds(AABB& bounds, Frame const& frame)
{
    // Boxing a turned box again can leave the bounds larger than the mesh needs.
    bounds = frame.transformToParent(getCustomTriangleMesh()->getAABB()).getAABB();
}

void RBTriangleMeshElement::computeBounds(AABB& bounds, Frame const& frame)
{
    bounds = frame.transformToParent(getTriangleMesh()->getOBB()).getAABB();
}

void RBHeightFieldElement::computeBounds(AABB& bounds, Frame const& frame)
{
    bounds = frame.transformToParent(getHeightField()->getAABB()).getAABB();
}

} // namespace tvk
