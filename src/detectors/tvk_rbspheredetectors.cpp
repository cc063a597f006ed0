/*
 * Finds the one contact of a sphere with another sphere, a capsule or a box from the distance
 * between the sphere's centre and the other's centre or surface. Each test first has the base
 * clear the last contact, so an early return leaves the pair without one. A contact is made when
 * the gap is below the collision epsilon plus an allowance for approach, and its normal points
 * from element 1 to element 2.
 */
#include "detectors/tvk_rbspheredetectors.h"

#include "detectors/tvk_surfacepoint.h"
#include "shapes/tvk_rbboxgeometry.h"
#include "shapes/tvk_rbcapsulegeometry.h"
#include "shapes/tvk_rbspheregeometry.h"

namespace tvk {
namespace {

Point getCentre(RBElement const* sphere)
{
    return sphere->getRigidBody()->getFrame().transformToParent(sphere->getLocalGeometryFrame().getOrigin());
}

} // namespace

void RBSphereSphereDetector::onInteract(float dt)
{
    RBSingleContactCollisionDetector::onInteract(dt);

    Point const centre1 = getCentre(getRBElement1());
    Vector const offset = getCentre(getRBElement2()) - centre1;
    float const distance = offset.getLength();
    if (distance <= 0.0f)
        return;

    Direction const normal(offset / distance, true);
    float const epsilon = getCollisionEpsilon();
    // Centres within epsilon of each other pass the distance test below without any allowance.
    float const approach = distance > epsilon ? getApproach(normal, dt) : 0.0f;
    float const radius1 = getGeometry1<RBSphereGeometry>()->getRadius();
    float const radii = radius1 + getGeometry2<RBSphereGeometry>()->getRadius();
    if (distance < radii + epsilon + approach) {
        // The point lies midway between the two surfaces. With radii 1 and 2, centres 3.2 apart
        // and epsilon 0.1, it is 1.1 from `centre1` and the error is 3.2 - 3.05 = 0.15; overlap
        // makes the error negative.
        Point const midGap = centre1 + normal.scale(radius1 + (distance - radii) / 2);
        insertContactConstraint(midGap, normal, distance - (radii + epsilon / 2), 0, 0);
    }
}

void RBCapsuleSphereDetector::onInsert()
{
    // The order must be settled before the base prepares the row with both elements, and
    // `onInteract` relies on it when it casts the geometries.
    putFirst(SPHERE_ELEMENT);
    RBSingleContactCollisionDetector::onInsert();
}

void RBCapsuleSphereDetector::onInteract(float dt)
{
    RBSingleContactCollisionDetector::onInteract(dt);

    Point const centre = getCentre(getRBElement1());
    Frame const capsuleFrame = getRBElement2()->getGlobalGeometryFrame();
    SurfacePoint const nearest(*getGeometry2<RBCapsuleGeometry>(), capsuleFrame.transformToLocal(centre));
    if (!nearest.isDistinct())
        return;

    // The surface normal leads from the capsule to the sphere, so it is turned round to run from
    // element 1 to element 2.
    Direction const normal = -capsuleFrame.transformToParent(nearest.normal);
    float const epsilon = getCollisionEpsilon();
    float const approach = nearest.distance > epsilon ? getApproach(normal, dt) : 0.0f;
    float const radius = getGeometry1<RBSphereGeometry>()->getRadius();
    if (nearest.distance < radius + epsilon + approach) {
        float const gap = nearest.distance - radius;
        insertContactConstraint(centre + normal.scale(radius + gap / 2), normal, gap - epsilon / 2, 0, 0);
    }
}

void RBBoxSphereDetector::onInsert()
{
    putFirst(BOX_ELEMENT);
    RBSingleContactCollisionDetector::onInsert();
}

void RBBoxSphereDetector::onInteract(float dt)
{
    RBSingleContactCollisionDetector::onInteract(dt);

    Frame const boxFrame = getRBElement1()->getGlobalGeometryFrame();
    SurfacePoint const nearest(*getGeometry1<RBBoxGeometry>(), boxFrame.transformToLocal(getCentre(getRBElement2())));
    if (!nearest.isDistinct())
        return;

    Direction const normal = boxFrame.transformToParent(nearest.normal);
    float const epsilon = getCollisionEpsilon();
    float const approach = nearest.distance >= epsilon ? getApproach(normal, dt) : 0.0f;
    float const radius = getGeometry2<RBSphereGeometry>()->getRadius();
    if (nearest.distance < radius + epsilon + approach) {
        // The whole gap, which the solver needs to let the sphere close it.
        float const error = nearest.distance - (radius + epsilon / 2);
        // This point is on the box itself, not midway across the gap as in the other two tests.
        insertContactConstraint(boxFrame.transformToParent(nearest.point), normal, error, 0, 0);
    }
}

} // namespace tvk
