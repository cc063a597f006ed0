#pragma once

#include "foundation/tvk_list.h"
#include "math/tvk_direction.h"
#include "rigidbody/tvk_rbpointconstraint.h"

#include <cstdint>

namespace tvk {

class RBElement;

/// A point row that can only push, with friction and bounce. Axis 1 is the normal, from body 1 towards body 2, and
/// the error is the separation along it, negative in an overlap. The solver ignores axis 2 and the target.
class TVK_API RBContactConstraint : public RBPointConstraint {
    TVK_ITEM(RBContactConstraint, RBPointConstraint, 2010)

public:
    RBContactConstraint() { setMinimumMagnitude(0); }

    /// Applies while the contact slides no faster than the module's rest velocity.
    float getStaticFriction() const { return staticFriction; }
    void setStaticFriction(float friction) { staticFriction = friction; }
    float getDynamicFriction() const { return dynamicFriction; }
    void setDynamicFriction(float friction) { dynamicFriction = friction; }
    /// The share of the approach speed that comes back as separation speed.
    float getRestitution() const { return restitution; }
    void setRestitution(float share) { restitution = share; }

    /// The desired velocity of body 2 at the contact minus that of body 1, for belts and tracks.
    Vector getRelativeSurfaceVelocity() const
    {
        return Vector(relativeSurfaceVelocity[0], relativeSurfaceVelocity[1], relativeSurfaceVelocity[2]);
    }
    void setRelativeSurfaceVelocity(Vector const& velocity)
    {
        relativeSurfaceVelocity[0] = velocity.getX();
        relativeSurfaceVelocity[1] = velocity.getY();
        relativeSurfaceVelocity[2] = velocity.getZ();
    }

    /// Direction times magnitude is the friction impulse that the solver last gave body 2.
    float getFrictionMagnitude() const { return frictionMagnitude; }
    void setFrictionMagnitude(float impulse) { frictionMagnitude = impulse; }
    Direction getFrictionDirection() const { return frictionDirection; }
    void setFrictionDirection(Direction const& direction) { frictionDirection = direction; }

    RBElement* getElement1() const { return element1; }
    void setElement1(RBElement* element) { element1 = element; }
    RBElement* getElement2() const { return element2; }
    void setElement2(RBElement* element) { element2 = element; }

    /// The feature that touches on each side, as the detector names it; wide enough for a pointer.
    std::intptr_t getGeometryData1() const { return geometryData1; }
    void setGeometryData1(std::intptr_t data) { geometryData1 = data; }
    std::intptr_t getGeometryData2() const { return geometryData2; }
    void setGeometryData2(std::intptr_t data) { geometryData2 = data; }
    int getExtraGeometryData1() const { return extraGeometryData1; }
    void setExtraGeometryData1(int data) { extraGeometryData1 = data; }
    int getExtraGeometryData2() const { return extraGeometryData2; }
    void setExtraGeometryData2(int data) { extraGeometryData2 = data; }

    /// Sets all that a detector finds out in a step.
    void setContact(Point const& worldPoint, Direction const& normal, float error, std::intptr_t data1,
                    std::intptr_t data2)
    {
        setPoint(worldPoint);
        setAxis(normal);
        setConstraintError(error);
        geometryData1 = data1;
        geometryData2 = data2;
    }

    /// The key by which the row's detector recognises the same contact in the next step.
    int getDetectorHashCode() const { return detectorHashCode; }
    void setDetectorHashCode(int hashCode) { detectorHashCode = hashCode; }
    /// The detector's step count when it last refreshed the row.
    int getDetectorCounter() const { return detectorCounter; }
    void setDetectorCounter(int counter) { detectorCounter = counter; }

    /// Also restores a contact's bounds and forgets the surface velocity, the friction magnitude and the detector's
    /// hash code and counter.
    void reset() override;

    bool isContactConstraint() const override { return true; }

private:
    friend class List<RBContactConstraint>;

    RBContactConstraint* getPrevious() const { return previous; }
    void setPrevious(RBContactConstraint* row) { previous = row; }
    RBContactConstraint* getNext() const { return next; }
    void setNext(RBContactConstraint* row) { next = row; }

    // Packed: the words of four bytes come first, where they fill what the point row leaves at its end, and the
    // pointers last; the surface velocity keeps the three words that it has.
    float staticFriction = 0;
    float dynamicFriction = 0;
    float restitution = 0;
    float frictionMagnitude = 0;
    Direction frictionDirection;
    int detectorHashCode = 0;
    int detectorCounter = 0;
    int extraGeometryData1 = 0;
    int extraGeometryData2 = 0;
    float relativeSurfaceVelocity[3] = {};
    RBContactConstraint* previous = nullptr;
    RBContactConstraint* next = nullptr;
    RBElement* element1 = nullptr;
    RBElement* element2 = nullptr;
    std::intptr_t geometryData1 = 0;
    std::intptr_t geometryData2 = 0;
};

} // namespace tvk
