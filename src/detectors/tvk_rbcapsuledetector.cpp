#include "detectors/tvk_rbcapsuledetector.h"

#include "shapes/tvk_rbcapsulegeometry.h"

namespace tvk {
namespace {

/// Core segments count as parallel when the squared cross product of their extents is below this. It is absolute, so
/// short capsules do at wider angles than long ones.
constexpr float parallelThreshold = 0.001f;
/// Core points no further apart than this give no normal.
constexpr float leastNormalDistance = 0.001f;
/// Core points no further apart than this get no allowance for their approach, however small the collision margin.
constexpr float leastApproachDistance = 0.01f;

/// In world coordinates, from the +extent end to the -extent end.
LineSegment getCore(RBElement const* capsule)
{
    Frame const frame = capsule->getGlobalGeometryFrame();
    Vector const extent = frame.transformToParent(static_cast<RBCapsuleGeometry*>(capsule->getGeometry())->getExtent());
    return {frame.getOrigin() + extent, frame.getOrigin() - extent};
}

bool areParallel(Vector const& u, Vector const& v)
{
    return u.dot(u) * v.dot(v) - square(u.dot(v)) < parallelThreshold;
}

} // namespace

void RBCapsuleDetector::onInteract(float dt)
{
    RBMultipleContactCollisionDetector::onInteract(dt);

    LineSegment const core1 = getCore(getRBElement1());
    LineSegment const core2 = getCore(getRBElement2());
    if (areParallel(core1.getExtent(), core2.getExtent())) {
        testCorePoints(START_OF_1, core1.getOrigin(), core2.getClosestPoint(core1.getOrigin()), dt);
        testCorePoints(END_OF_1, core1.getEndPoint(), core2.getClosestPoint(core1.getEndPoint()), dt);
        testCorePoints(START_OF_2, core1.getClosestPoint(core2.getOrigin()), core2.getOrigin(), dt);
        testCorePoints(END_OF_2, core1.getClosestPoint(core2.getEndPoint()), core2.getEndPoint(), dt);
    } else {
        float s = 0;
        float t = 0;
        core1.getSquaredDistanceTo(core2, &s, &t);
        testCorePoints(CROSSING, core1.getPointAt(s), core2.getPointAt(t), dt);
    }
}

void RBCapsuleDetector::testCorePoints(Feature feature, Point const& onCore1, Point const& onCore2, float dt)
{
    float const distance = onCore1.getDistanceTo(onCore2);
    if (distance <= leastNormalDistance)
        return;

    Direction const normal((onCore2 - onCore1) / distance, true);
    float const epsilon = getCollisionEpsilon();
    bool const allowsApproach = distance > epsilon && (feature == START_OF_1 || distance > leastApproachDistance);
    float const approach = allowsApproach ? getApproach(normal, dt) : 0.0f;
    float const radius1 = getGeometry1<RBCapsuleGeometry>()->getRadius();
    float const radii = radius1 + getGeometry2<RBCapsuleGeometry>()->getRadius();
    if (distance < radii + epsilon + approach) {
        float const gap = distance - radii;
        insertContactConstraint(onCore1 + normal.scale(radius1 + gap / 2), normal, gap - epsilon / 2, feature, 0, 0);
    }
}

} // namespace tvk
