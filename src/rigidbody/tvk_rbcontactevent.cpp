/*
 * Works out how fast two bodies move against each other at a solved contact, after its impulse and
 * before it. The later velocity is read from the bodies, and the earlier one is found by taking
 * the impulse's effect off again. Both therefore follow the bodies' present state, and a handler
 * that changes a velocity changes both results.
 */
#include "rigidbody/tvk_rbcontactevent.h"

#include "rigidbody/tvk_rigidbody.h"

namespace tvk {
namespace {

/// The change that an impulse at `point` makes to the body's velocity there.
Vector getResponse(RigidBody const& body, Point const& point, Vector const& impulse)
{
    // An impulse does not move such a body, so it has no share in the change.
    if (!body.isDynamic())
        return {};
    Vector const arm = point - body.getOrigin();
    // The cross product is the angular impulse about the body's origin; the inverse inertia turns
    // it into a change of angular velocity.
    Vector const spin = body.getInertiaTensor().transformInverted(arm.cross(impulse), body.getFrame());
    return impulse / body.getMass() + spin.cross(arm);
}

} // namespace

RBContactEvent::RBContactEvent(RigidBody* body1, RigidBody* body2, Point const& point, Vector const& normal,
                               float normalMagnitude, Vector const& frictionDirection, float frictionMagnitude,
                               RBElement* element1, RBElement* element2, std::intptr_t geometryData1,
                               std::intptr_t geometryData2, int extraGeometryData1, int extraGeometryData2)
    : body1(body1), body2(body2), point(point), normal(normal), normalMagnitude(normalMagnitude),
      frictionDirection(frictionDirection), frictionMagnitude(frictionMagnitude), element1(element1),
      element2(element2), geometryData1(geometryData1), geometryData2(geometryData2),
      extraGeometryData1(extraGeometryData1), extraGeometryData2(extraGeometryData2)
{}

Vector RBContactEvent::getRelativeVelocityAfter() const
{
    return body2->getGlobalPointVelocity(point) - body1->getGlobalPointVelocity(point);
}

Vector RBContactEvent::getRelativeVelocityBefore() const
{
    // Body 2 received the impulse and body 1 its opposite, so both responses added to the relative velocity.
    Vector const impulse = getNormalImpulse() + getFrictionImpulse();
    // For a central impulse of 6 along the normal on masses of 2 and 3, the responses are 3 and 2.
    // A relative normal velocity of 0 now was then -5 before, an approach.
    return getRelativeVelocityAfter() - getResponse(*body1, point, impulse) - getResponse(*body2, point, impulse);
}

} // namespace tvk
