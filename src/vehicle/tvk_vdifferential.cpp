/*
 * Solves two rows over up to three axles: one ties the in axle to the sum of the out speeds, the
 * other draws the out axles together. Each step, beforeSolve opens the rows and applies the
 * impulses they hold, and onSolve then corrects them pass by pass.
 */
#include "vehicle/tvk_vdifferential.h"

#include "vehicle/tvk_optionalaxle.h"
#include "vehicle/tvk_vehicle.h"

namespace tvk {

void VDifferential::setRatio(float share)
{
    ratio = clamp(share, 0.0f, 1.0f);
}

void VDifferential::setLock(float share)
{
    lock = clamp(share, 0.0f, 1.0f);
}

void VDifferential::beforeSolve(float /*dt*/)
{
    float const outputResponse = inverseInertiaOf(outAxle1) + inverseInertiaOf(outAxle2);
    differentialRow.open(2 * inverseInertiaOf(inAxle) + outputResponse);
    transmit(differentialRow.getMagnitude());

    lockRow.open(outputResponse);
    if (isLocking())
        transmitAcross(lockRow.getMagnitude());
    else
        lockRow.release();
}

void VDifferential::onSolve(float /*dt*/)
{
    float const tolerance = getVehicle()->getAngularTolerance();
    transmit(differentialRow.correct(speedOf(outAxle1) + speedOf(outAxle2) - speedOf(inAxle), tolerance));

    // The row sees only the locked share of the difference: with a lock of 0.25 and speeds 8
    // apart, the error is 2.
    if (isLocking())
        transmitAcross(lockRow.correct((speedOf(outAxle2) - speedOf(outAxle1)) * lock, tolerance));
    else
        lockRow.skip();
}

void VDifferential::transmit(float impulse)
{
    // A lone output takes half, whatever the ratio.
    float const share1 = hasBothOutputs() ? ratio : 0.5f;
    // With an impulse of 3 and a ratio of 0.25, the in axle gets 6 and the out axles get -1.5 and
    // -4.5.
    float const total = 2 * impulse;
    applyImpulseTo(inAxle, total);
    applyImpulseTo(outAxle1, -total * share1);
    applyImpulseTo(outAxle2, -total * (1 - share1));
}

void VDifferential::transmitAcross(float impulse)
{
    outAxle1->applyImpulse(impulse);
    outAxle2->applyImpulse(-impulse);
}

void VDifferential::onComponentRemoved(VComponent* other)
{
    forgetIfRemoved(inAxle, other);
    forgetIfRemoved(outAxle1, other);
    forgetIfRemoved(outAxle2, other);
}

} // namespace tvk
