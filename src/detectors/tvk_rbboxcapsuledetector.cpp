#include "detectors/tvk_rbboxcapsuledetector.h"

#include "detectors/tvk_surfacepoint.h"
#include "shapes/tvk_rbboxgeometry.h"
#include "shapes/tvk_rbcapsulegeometry.h"

namespace tvk {
namespace {

/// One for each end of the capsule.
constexpr unsigned int contactsPerNormal = 2;

/// The box's point nearest to the core segment centre + t extent, for t in [-1, 1]. `t` receives the parameter at
/// which the segment's whole line passes closest.
SurfacePoint findNearestToCore(RBBoxGeometry const& box, Point const& centre, Vector const& extent, float& t)
{
    SurfacePoint nearest;
    Point& point = nearest.point;
    float const squaredDistance =
        AABB(box.getCorner()).getSquaredDistanceTo(LineSegment(centre, extent), &t, &point[0], &point[1], &point[2]);
    if (t > 1.0f)
        return {box, centre + extent};
    if (t < -1.0f)
        return {box, centre - extent};

    if (squaredDistance > 0.0f) {
        nearest.normal = Direction(centre + extent * t - point);
        nearest.distance = std::sqrt(squaredDistance);
        return nearest;
    }

    // The segment pierces the surface, and only an end inside can tell the way out.
    for (Point const& end : {centre + extent, centre - extent}) {
        SurfacePoint const exit(box, end);
        if (exit.distance < nearest.distance)
            nearest = exit;
    }
    return nearest;
}

} // namespace

void RBBoxCapsuleDetector::onInsert()
{
    RBCachingDetector::onInsert();
    getContactManager()->setMaximumContactCount(contactsPerNormal);
    putFirst(BOX_ELEMENT);
}

void RBBoxCapsuleDetector::onInteract(float dt)
{
    RBCachingDetector::onInteract(dt);

    Frame const boxFrame = getRBElement1()->getGlobalGeometryFrame();
    Frame const capsuleFrame = getRBElement2()->getGlobalGeometryFrame();
    Point const& centre = capsuleFrame.getOrigin();
    Vector const extent = capsuleFrame.transformToParent(getGeometry2<RBCapsuleGeometry>()->getExtent());

    testCore(boxFrame, boxFrame.transformToLocal(centre), boxFrame.transformToLocal(extent), dt);
    finish();
    lineUpContacts(*getContactManager(), LineSegment(centre - extent, extent * 2.0f));
}

/// `centre` and `extent` are in the box's coordinates.
void RBBoxCapsuleDetector::testCore(Frame const& boxFrame, Point const& centre, Vector const& extent, float dt)
{
    float t = 0;
    SurfacePoint const nearest = findNearestToCore(*getGeometry1<RBBoxGeometry>(), centre, extent, t);
    if (!nearest.isDistinct())
        return;

    Direction const normal = boxFrame.transformToParent(nearest.normal);
    float const epsilon = getCollisionEpsilon();
    float const approach = nearest.distance > epsilon ? getApproach(normal, dt) : 0.0f;
    float const radius = getGeometry2<RBCapsuleGeometry>()->getRadius();
    if (nearest.distance < radius + epsilon + approach) {
        float const separation = nearest.distance - radius - epsilon / 2;
        Point const onBox = boxFrame.transformToParent(nearest.point);
        reportClosestPoint(onBox, onBox + normal.scale(separation), normal);
    }
}

} // namespace tvk
