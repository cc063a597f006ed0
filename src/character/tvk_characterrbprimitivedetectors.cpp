#include "character/tvk_characterrbprimitivedetectors.h"

#include "character/tvk_charactercontacts.h"
#include "detectors/tvk_surfacepoint.h"
#include "shapes/tvk_rbboxgeometry.h"
#include "shapes/tvk_rbcapsulegeometry.h"
#include "shapes/tvk_rbspheregeometry.h"

namespace tvk {
namespace {

/// The place on a capsule's axis that touches a box.
enum AxisFeature : unsigned int { BONE_2_END = 1, BONE_1_END, INTERIOR };

int getHashCode(AxisFeature feature, unsigned int capsuleIndex)
{
    constexpr unsigned int codesPerFeature = 1u << 24;
    return static_cast<int>(feature * codesPerFeature + capsuleIndex);
}

/// Whether the line between the two centres separates a capsule from the sphere around a box, even after the box has
/// travelled. All is in the box's frame, and every term is a length times the distance of the centres.
bool isOutOfReach(Point const& centre, Vector const& halfAxis, float reach, Vector const& boxExtent,
                  Vector const& boxTravel)
{
    float const distance = centre.getMagnitude();
    return square(distance) - std::fabs(halfAxis.dot(centre)) - distance * boxExtent.getLength() -
               boxTravel.dot(centre) - distance * reach >
           0.0f;
}

/// The point of a box that the line centre + s halfAxis passes closest; not distinct when the line meets the box.
SurfacePoint findClosestPassage(Point const& centre, Vector const& halfAxis, Vector const& boxExtent, float* s)
{
    SurfacePoint passage;
    Point& onBox = passage.point;
    passage.distance = std::sqrt(getSquaredLineBoxDistance(centre.getData(), halfAxis.getData(), boxExtent.getData(), s,
                                                           &onBox[0], &onBox[1], &onBox[2]));
    passage.normal = Direction(centre + halfAxis * *s - onBox);
    return passage;
}

} // namespace

void CharacterRBSphereDetector::onInteract(float dt)
{
    CharacterRBCollisionDetector::onInteract(dt);
    Point const centre = getRBElement()->getGlobalGeometryFrame().getOrigin();
    float const radius = getShape<RBSphereGeometry>().getRadius();

    forEachCapsule([&](CharacterGeometry* capsule, unsigned int) {
        bool inside = false;
        Direction normal(capsule->getClosestPoint(centre, &inside) - centre);
        if (normal.isZero())
            return;
        // From inside, the nearest point of the capsule lies the way that the sphere must go.
        float const distance = inside ? -normal.getOriginalLength() : normal.getOriginalLength();
        if (inside)
            normal = -normal;

        float const epsilon = getCollisionEpsilon();
        float const separation = distance - radius;
        if (separation < epsilon + getApproach(capsule, distance, normal, dt)) {
            // The whole gap, which the solver needs to let the limb close it.
            insertContactConstraint(centre + normal.scale(radius + separation / 2), normal, separation - epsilon / 2, 0,
                                    0, capsule);
        }
    });
}

void CharacterRBCapsuleDetector::onInteract(float dt)
{
    CharacterRBCollisionDetector::onInteract(dt);
    RBCapsuleGeometry const& shape = getShape<RBCapsuleGeometry>();
    LineSegment const core = getRBElement()->getGlobalGeometryFrame().transformToParent(
        LineSegment(Point(shape.getExtent()), Point(-shape.getExtent())));

    forEachCapsule([&](CharacterGeometry* capsule, unsigned int) {
        float const epsilon = getCollisionEpsilon();
        CapsuleGap const gap(core, shape.getRadius(), capsule->getAxis(), capsule->getRadius());
        if (gap.isWithin(epsilon + getApproach(capsule, gap.axisDistance, gap.normal, dt)))
            insertContactConstraint(gap.point, gap.normal, gap.separation - epsilon / 2, 0, 0, capsule);
    });
}

void CharacterRBBoxDetector::onInteract(float dt)
{
    CharacterRBCollisionDetector::onInteract(dt);
    Frame const boxFrame = getRBElement()->getGlobalGeometryFrame();
    forEachCapsule([&](CharacterGeometry* capsule, unsigned int index) { testCapsule(boxFrame, capsule, index, dt); });
}

void CharacterRBBoxDetector::testCapsule(Frame const& boxFrame, CharacterGeometry* capsule, unsigned int index,
                                         float dt)
{
    RBBoxGeometry const& box = getShape<RBBoxGeometry>();
    LineSegment const axis = boxFrame.transformToLocal(capsule->getAxis());
    Point const centre = axis.getPointAt(0.5f);
    Vector const halfAxis = axis.getExtent() * 0.5f;
    float const radius = capsule->getRadius();
    float const epsilon = getCollisionEpsilon();
    if (isOutOfReach(centre, halfAxis, radius + epsilon, box.getCorner(),
                     boxFrame.transformToLocal(getRelativeVelocity(capsule) * dt)))
        return;

    auto const touches = [&](SurfacePoint const& onBox) {
        Vector const normal = boxFrame.transformToParent(Vector(onBox.normal));
        return onBox.isDistinct() &&
               onBox.distance < radius + epsilon + getApproach(capsule, onBox.distance, normal, dt);
    };
    // The whole gap, which the solver needs to let the limb close it.
    auto const insertRow = [&](SurfacePoint const& onBox, AxisFeature feature) {
        insertContactConstraint(boxFrame.transformToParent(onBox.point), boxFrame.transformToParent(onBox.normal),
                                onBox.distance - (radius + epsilon / 2), getHashCode(feature, index), 0, capsule);
    };

    float closest = 0;
    SurfacePoint const passage = findClosestPassage(centre, halfAxis, box.getCorner(), &closest);
    bool const interiorTouches = std::fabs(closest) < 1.0f && touches(passage);

    for (AxisFeature const end : {BONE_2_END, BONE_1_END}) {
        float const along = end == BONE_2_END ? 1.0f : -1.0f;
        // The interior's row stands for an end that is right beside it.
        if (interiorTouches && std::fabs(closest - along) <= epsilon)
            continue;
        if (SurfacePoint const onBox(box, centre + halfAxis * along); touches(onBox))
            insertRow(onBox, end);
    }
    if (interiorTouches)
        insertRow(passage, INTERIOR);
}

} // namespace tvk
