/*
 * Drives and slows the motor's own axle through two rows, and reports when motor and load change
 * roles. Before the passes, beforeSolve fixes the drive impulse limit and a target speed;
 * afterSolve compares the final speed with that target.
 */
#include "vehicle/tvk_vmotor.h"

#include "vehicle/tvk_vehicle.h"
#include "vehicle/tvk_vehicleevents.h"

namespace tvk {

float VMotor::getDriveTorque() const
{
    return input * driveCurve.at(max(getAngularVelocity(), 0.0f));
}

float VMotor::getBrakeTorque() const
{
    return brakeCurve.at(std::fabs(getAngularVelocity()));
}

void VMotor::beforeSolve(float dt)
{
    float const inverseInertia = 1 / getMomentOfInertia();
    float const driveImpulse = max(0.0f, getDriveTorque() * dt);
    driveRow.open(inverseInertia, 0, driveImpulse);
    // Taken before any impulse is applied below: at speed 100, a drive impulse of 10 and a moment
    // of 2 give a target of 105.
    driveTarget = getAngularVelocity() + driveImpulse * inverseInertia;
    brakeRow.open(inverseInertia);
    applyImpulse(brakeRow.getMagnitude() + driveRow.getMagnitude());
}

void VMotor::onSolve(float dt)
{
    float const tolerance = getVehicle()->getAngularTolerance();
    applyImpulse(driveRow.correct(driveTarget - getAngularVelocity(), tolerance));

    // Friction depends on the speed, which the passes change, so its limit is worked out anew in
    // each.
    brakeRow.setLimit(std::fabs(getBrakeTorque() * dt));
    applyImpulse(brakeRow.correct(-getAngularVelocity(), tolerance));
}

void VMotor::afterSolve(float dt)
{
    VAxle::afterSolve(dt);

    bool const wasDriving = std::exchange(driving, getAngularVelocity() <= driveTarget);
    if (driving == wasDriving || !motorEventHandler)
        return;
    if (driving)
        queueEvent(new VMotorDrivingEvent(this), motorEventHandler);
    else
        queueEvent(new VMotorDrivenEvent(this), motorEventHandler);
}

} // namespace tvk
