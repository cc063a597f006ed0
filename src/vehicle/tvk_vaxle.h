#pragma once

#include "vehicle/tvk_vcomponent.h"

namespace tvk {

/// A body that can only spin: what the couplings of a drive train tie together. Angles are in radians.
class TVK_API VAxle : public VComponent {
    TVK_COMPONENT(VAxle, VComponent, 5021)

public:
    VAxle() = default;
    explicit VAxle(float moment) : momentOfInertia(moment) {}

    /// Each step wraps it into (-2 pi, 2 pi), keeping its sign.
    float getAngle() const { return angle; }
    void setAngle(float value) { angle = value; }
    void addAngle(float change) { angle += change; }

    float getAngularVelocity() const { return angularVelocity; }
    void setAngularVelocity(float value) { angularVelocity = value; }
    void addAngularVelocity(float change) { angularVelocity += change; }

    /// Accumulated for the coming step, which adds it to the velocity after the solve and clears it.
    float getAngularAcceleration() const { return angularAcceleration; }
    void setAngularAcceleration(float value) { angularAcceleration = value; }
    void addAngularAcceleration(float change) { angularAcceleration += change; }

    /// Must be positive.
    float getMomentOfInertia() const { return momentOfInertia; }
    void setMomentOfInertia(float moment) { momentOfInertia = moment; }

    /// A torque acts through the coming step, an angular impulse at once.
    void applyTorque(float torque) { angularAcceleration += torque / momentOfInertia; }
    void applyImpulse(float impulse) { angularVelocity += impulse / momentOfInertia; }

protected:
    void afterSolve(float dt) override;

private:
    float angle = 0;
    float angularVelocity = 0;
    float angularAcceleration = 0;
    float momentOfInertia = 1;
};

} // namespace tvk
