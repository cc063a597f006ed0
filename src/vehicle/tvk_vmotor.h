#pragma once

#include "math/tvk_util.h"
#include "vehicle/tvk_vaxle.h"
#include "vehicle/tvk_vrow.h"

namespace tvk {

/// A vehicle's engine: an axle that a throttled torque curve drives forward, and a friction curve slows.
class TVK_API VMotor : public VAxle {
    TVK_COMPONENT(VMotor, VAxle, 5022)

public:
    VMotor() = default;
    explicit VMotor(float moment) : VAxle(moment) {}

    /// The throttle, in [0, 1].
    float getInput() const { return input; }
    void setInput(float throttle) { input = clamp(throttle, 0.0f, 1.0f); }

    /// At full throttle and angular velocity w the drive torque is c0 + c1 w + c2 w^2; a negative w counts as 0.
    float getDriveConstant0() const { return driveCurve.c0; }
    void setDriveConstant0(float value) { driveCurve.c0 = value; }
    float getDriveConstant1() const { return driveCurve.c1; }
    void setDriveConstant1(float value) { driveCurve.c1 = value; }
    float getDriveConstant2() const { return driveCurve.c2; }
    void setDriveConstant2(float value) { driveCurve.c2 = value; }

    /// At any throttle the friction torque is c0 + c1 |w| + c2 w^2.
    float getBrakeConstant0() const { return brakeCurve.c0; }
    void setBrakeConstant0(float value) { brakeCurve.c0 = value; }
    float getBrakeConstant1() const { return brakeCurve.c1; }
    void setBrakeConstant1(float value) { brakeCurve.c1 = value; }
    float getBrakeConstant2() const { return brakeCurve.c2; }
    void setBrakeConstant2(float value) { brakeCurve.c2 = value; }

    /// The angular impulses of the last step.
    float getDriveMagnitude() const { return driveRow.getMagnitude(); }
    float getBrakeMagnitude() const { return brakeRow.getMagnitude(); }

    /// Receives a `VMotorDrivingEvent` or a `VMotorDrivenEvent` whenever the motor changes from one state to the other.
    EventHandler* getMotorEventHandler() const { return motorEventHandler; }
    void setMotorEventHandler(EventHandler* handler) { motorEventHandler = handler; }

    /// Between radians per second and revolutions per minute.
    static float SIToRPM(float angularVelocity) { return angularVelocity * 30 / pi; }
    static float RPMToSI(float rpm) { return rpm * pi / 30; }

protected:
    void beforeSolve(float dt) override;
    void afterSolve(float dt) override;
    void onSolve(float dt) override;
    bool isSolved() const override { return driveRow.isSolved() && brakeRow.isSolved(); }

    /// The two curves at the present speed. A negative drive torque counts as 0.
    virtual float getDriveTorque() const;
    virtual float getBrakeTorque() const;

private:
    struct TorqueCurve {
        float at(float speed) const { return c0 + c1 * speed + c2 * speed * speed; }

        float c0 = 0;
        float c1 = 0;
        float c2 = 0;
    };

    float input = 0;
    TorqueCurve driveCurve{1000, 0, 0};
    TorqueCurve brakeCurve{0, 1, 0};
    VRow driveRow;
    /// The speed that the step's whole drive impulse would give the motor alone.
    float driveTarget = 0;
    VRow brakeRow;
    bool driving = false;
    EventHandler* motorEventHandler = nullptr;
};

} // namespace tvk
