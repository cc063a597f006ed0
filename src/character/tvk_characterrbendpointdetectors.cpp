#include "character/tvk_characterrbendpointdetectors.h"

#include "detectors/tvk_surfacepoint.h"
#include "rigidbody/tvk_rbgeometry.h"

namespace tvk {
namespace {

/// One end of a capsule's axis as a shape sees it, in world coordinates.
struct CapsuleEnd {
    /// `number` is 0 for the end at bone 1, and 1 for the other.
    CapsuleEnd(RBGeometry const& shape, Frame const& shapeFrame, CharacterGeometry const* capsule, unsigned int number)
    {
        Point const end = number == 0 ? capsule->getEnd1() : capsule->getEnd2();
        Point const localEnd = shapeFrame.transformToLocal(end);
        SurfacePoint const nearest(shape, localEnd);
        normal = shapeFrame.transformToParent(nearest.normal);
        tip = end - normal.scale(capsule->getRadius());
        distance = nearest.distance;
        height = nearest.normal.dot(localEnd - nearest.point);
    }

    /// Out of the shape; zero when the shape gives none, as an empty one does.
    Direction normal;
    /// The point of the end's cap that lies farthest against the normal.
    Point tip;
    /// From the shape's closest point to the end, and the part of that along the normal; negative inside.
    float distance = 0;
    float height = 0;
};

int getHashCode(int step, unsigned int capsuleIndex, unsigned int endNumber)
{
    constexpr unsigned int capsulesPerStep = 50;
    return static_cast<int>(2 * (capsulesPerStep * static_cast<unsigned int>(step) + capsuleIndex) + endNumber);
}

} // namespace

void CharacterRBHeightFieldDetector::onInteract(float dt)
{
    CharacterRBCollisionDetector::onInteract(dt);
    Frame const frame = getRBElement()->getGlobalGeometryFrame();

    forEachCapsule([&](CharacterGeometry* capsule, unsigned int) {
        float const epsilon = getCollisionEpsilon();
        for (unsigned int const number : {0u, 1u}) {
            CapsuleEnd const end(getShape<RBGeometry>(), frame, capsule, number);
            float const separation = end.distance - capsule->getRadius();
            if (!end.normal.isZero() && separation < epsilon + getApproach(capsule, end.distance, end.normal, dt))
                insertContactConstraint(end.tip, end.normal, separation - epsilon / 2, 0, 0, capsule);
        }
    });
}

void CharacterRBInteraction::onInteract(float dt)
{
    CharacterRBCollisionDetector::onInteract(dt);
    Frame const frame = getRBElement()->getGlobalGeometryFrame();

    forEachCapsule([&](CharacterGeometry* capsule, unsigned int index) {
        for (unsigned int const number : {0u, 1u}) {
            CapsuleEnd const end(getShape<RBGeometry>(), frame, capsule, number);
            if (!end.normal.isZero() && end.distance < capsule->getRadius()) {
                insertContactConstraint(end.tip, end.normal, end.height - capsule->getRadius(),
                                        getHashCode(stepCounter, index, number), static_cast<int>(number), capsule);
            }
        }
    });
}

} // namespace tvk
