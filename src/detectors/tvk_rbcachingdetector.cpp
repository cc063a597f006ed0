/*
 * Keeps a measured gap between two shapes and ages it by the most they may have moved each step.
 * onInteract adds to that sum, isClose weighs it against the gap, reportClosestPoint renews both
 * and feeds the contact manager, and finish submits the rows.
 */
#include "detectors/tvk_rbcachingdetector.h"

#include <initializer_list>

namespace tvk {

// Shared by all caching detectors and overwritten in each onInteract, so a detector must report
// its points before another begins its step.
float RBCachingDetector::s_maximumMovement = 0;

void RBCachingDetector::onInsert()
{
    RBCollisionDetector::onInsert();
    // The detector may have served another pair.
    forgetSeparation();
    // A setVelocityTest(false) for the earlier pair would otherwise still apply.
    contactManager.setVelocityScaling(1);
    contactReported = false;
}

void RBCachingDetector::onDeactivate()
{
    if (flushesOnDeactivation()) {
        contactManager.clear();
        contactManager.flush();
    }
}

void RBCachingDetector::forgetSeparation()
{
    // The pair -1 and FLT_MAX makes isClose true and lets the next measured gap replace it.
    lastSeparation = unknownSeparation;
    accumulatedMovement = FLT_MAX;
    placementVersion = getPlacementVersion();
}

void RBCachingDetector::onInteract(float dt)
{
    bool const reshaped = noticeChangedShapes();
    if (reshaped)
        contactManager.clear();
    contactManager.begin(dt);
    // No velocity tells of what the host has done to the gap.
    if (reshaped || placementVersion != getPlacementVersion())
        forgetSeparation();

    float const epsilon = getCollisionEpsilon();
    s_maximumMovement = epsilon;
    bool const isTouching = lastSeparation >= 0.0f && lastSeparation <= epsilon;
    if (!isTouching) {
        for (RBElement const* element : {getRBElement1(), getRBElement2()}) {
            // The lever arm is taken from the world's origin, which is generous for a body far from it.
            AABB const& bounds = element->getBounds();
            float const leverArm = bounds.getOrigin().getMagnitude() + bounds.getExtent().getLength();
            s_maximumMovement += element->getRigidBody()->getVelocity().getLength() * dt;
            s_maximumMovement += element->getRigidBody()->getAngularVelocity().getLength() * leverArm * dt;
        }
    }
    // With a gap of 1 measured at 0.25 a step, the sum runs 0.25, 0.5, 0.75, 1, 1.25, so isClose
    // turns true four steps later.
    accumulatedMovement += s_maximumMovement;
    contactReported = false;
}

void RBCachingDetector::reportClosestPoint(Point const& point1, Point const& point2, Direction const& normal)
{
    // Negative when the points overlap along the normal.
    float const separation = normal.dot(point2 - point1);
    if (accumulatedMovement + lastSeparation > separation) {
        lastSeparation = separation;
        accumulatedMovement = s_maximumMovement;
    }
    if (separation < s_maximumMovement) {
        contactManager.insertContact(point1, point2, normal, 0, 0, getRigidBody1(), getRigidBody2(),
                                     getRBElement1()->getMaterial(), getRBElement2()->getMaterial(), 0, 0);
    }
}

void RBCachingDetector::finish()
{
    contactManager.finish();
    submitContacts(contactManager);
    contactReported = contactManager.getContactCount() > 0;
}

} // namespace tvk
