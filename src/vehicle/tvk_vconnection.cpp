/*
 * Couples two axles through one row, whose impulse goes to axle 1 and, negated, to axle 2.
 */
#include "vehicle/tvk_vconnection.h"

#include "vehicle/tvk_optionalaxle.h"
#include "vehicle/tvk_vehicle.h"

namespace tvk {

void VConnection::beforeSolve(float /*dt*/)
{
    if (!isComplete())
        return;
    // A unit impulse speeds up one axle and slows the other, so their difference changes by the
    // sum of both inverse inertias.
    row.open(inverseInertiaOf(axle1) + inverseInertiaOf(axle2));
    transmit(row.getMagnitude());
}

void VConnection::onSolve(float /*dt*/)
{
    if (isComplete())
        transmit(row.correct(speedOf(axle2) - speedOf(axle1), getVehicle()->getAngularTolerance()));
}

void VConnection::transmit(float impulse)
{
    axle1->applyImpulse(impulse);
    axle2->applyImpulse(-impulse);
}

void VConnection::onComponentRemoved(VComponent* other)
{
    forgetIfRemoved(axle1, other);
    forgetIfRemoved(axle2, other);
}

} // namespace tvk
