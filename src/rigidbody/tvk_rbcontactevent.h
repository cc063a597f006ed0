#pragma once

#include "core/tvk_event.h"
#include "math/tvk_point.h"
#include "math/tvk_vector.h"

#include <cstdint>

namespace tvk {

class RBElement;
class RigidBody;

/// One contact has been solved: body 2 received the normal and friction impulses, and body 1 their opposites.
/// The event lives only for the call. The handler may remove a body, whose contacts then reach no further handler.
class TVK_API RBContactEvent : public Event {
    TVK_ITEM(RBContactEvent, Event, 2015)

public:
    RBContactEvent() = default;
    RBContactEvent(RigidBody* body1, RigidBody* body2, Point const& point, Vector const& normal, float normalMagnitude,
                   Vector const& frictionDirection, float frictionMagnitude, RBElement* element1, RBElement* element2,
                   std::intptr_t geometryData1, std::intptr_t geometryData2, int extraGeometryData1,
                   int extraGeometryData2);

    RigidBody* getBody1() const { return body1; }
    RigidBody* getBody2() const { return body2; }
    RBElement* getElement1() const { return element1; }
    RBElement* getElement2() const { return element2; }
    /// The feature that touches on each side, such as the index of a mesh's triangle.
    std::intptr_t getGeometryData1() const { return geometryData1; }
    std::intptr_t getGeometryData2() const { return geometryData2; }
    int getExtraGeometryData1() const { return extraGeometryData1; }
    int getExtraGeometryData2() const { return extraGeometryData2; }

    Point const& getPoint() const { return point; }
    /// From body 1 towards body 2.
    Vector const& getNormal() const { return normal; }
    float getNormalMagnitude() const { return normalMagnitude; }
    Vector getNormalImpulse() const { return normal.scale(normalMagnitude); }
    Vector const& getFrictionDirection() const { return frictionDirection; }
    float getFrictionMagnitude() const { return frictionMagnitude; }
    Vector getFrictionImpulse() const { return frictionDirection.scale(frictionMagnitude); }

    /// Body 2's velocity at the point minus body 1's, as they are now.
    Vector getRelativeVelocityAfter() const;
    float getRelativeNormalVelocityAfter() const { return getRelativeVelocityAfter().dot(normal); }
    Vector getRelativeTangentialVelocityAfter() const { return getTangentialPart(getRelativeVelocityAfter()); }

    /// The same without this contact's impulse. The impulses of all other rows stay in.
    Vector getRelativeVelocityBefore() const;
    float getRelativeNormalVelocityBefore() const { return getRelativeVelocityBefore().dot(normal); }
    Vector getRelativeTangentialVelocityBefore() const { return getTangentialPart(getRelativeVelocityBefore()); }

private:
    Vector getTangentialPart(Vector const& velocity) const { return velocity - normal.scale(velocity.dot(normal)); }

    RigidBody* body1 = nullptr;
    RigidBody* body2 = nullptr;
    Point point;
    Vector normal;
    float normalMagnitude = 0;
    Vector frictionDirection;
    float frictionMagnitude = 0;
    RBElement* element1 = nullptr;
    RBElement* element2 = nullptr;
    std::intptr_t geometryData1 = 0;
    std::intptr_t geometryData2 = 0;
    int extraGeometryData1 = 0;
    int extraGeometryData2 = 0;
};

} // namespace tvk
