/*
 * Couples two axles through one row at the current gear's ratio, with the clutch limiting the
 * row's impulse. Gear, ratio and clutch are read again in each beforeSolve, so a change made
 * between steps acts in the next one. Neutral is handled apart, since the ratio serves as a
 * divisor.
 */
#include "vehicle/tvk_vgearbox.h"

#include "vehicle/tvk_optionalaxle.h"
#include "vehicle/tvk_vehicle.h"

namespace tvk {

VGearbox::RatioTable::RatioTable(unsigned int length, float const* values) : OwnedBlock(length, L"Gearbox Data")
{
    for (float& ratio : *this)
        ratio = values ? *values++ : 0.0f;
}

VGearbox::VGearbox(unsigned int gearCount) : VGearbox(gearCount, nullptr) {}

VGearbox::VGearbox(unsigned int gearCount, float const* gearRatios) : ratios(gearCount, gearRatios) {}

VGearbox::VGearbox(Array<float> const& gearRatios) : VGearbox(gearRatios.getCardinality(), gearRatios.getArray()) {}

bool VGearbox::setGear(unsigned int index)
{
    // The index is unsigned, so shifting down from gear 0 wraps to the largest value and is
    // refused here.
    if (index >= getNumberOfGears())
        return false;
    gear = index;
    return true;
}

bool VGearbox::setRatio(unsigned int index, float ratio)
{
    if (index >= getNumberOfGears())
        return false;
    ratios[index] = ratio;
    return true;
}

void VGearbox::setClutch(float share)
{
    clutch = clamp(share, 0.0f, 1.0f);
}

bool VGearbox::isInNeutral() const
{
    // A ratio this close to 0 must not reach the divisions in beforeSolve and transmit. A gearbox
    // without gears also ends up here, as its ratio reads as 0.
    return std::fabs(getRatio()) < FLT_EPSILON || (!axle1 && !axle2);
}

void VGearbox::beforeSolve(float dt)
{
    if (isInNeutral()) {
        row.open(0, 0, 0);
        row.release();
        return;
    }

    float const ratio = getRatio();
    float const clutchImpulse = clutch * maximumClutchTorque * dt;
    // The response follows from transmit, which gives axle 2 the negated impulse divided by the
    // ratio. With a ratio of 2 and inverse inertias of 0.5 and 0.25 it is 1 + 0.125 = 1.125.
    row.open(inverseInertiaOf(axle1) * ratio + inverseInertiaOf(axle2) / ratio, -clutchImpulse, clutchImpulse);
    transmit(row.getMagnitude());
}

void VGearbox::onSolve(float /*dt*/)
{
    if (isInNeutral())
        row.skip();
    else
        transmit(row.correct(speedOf(axle2) - getRatio() * speedOf(axle1), getVehicle()->getAngularTolerance()));
}

void VGearbox::transmit(float impulse)
{
    applyImpulseTo(axle1, impulse);
    applyImpulseTo(axle2, -impulse / getRatio());
}

void VGearbox::onComponentRemoved(VComponent* other)
{
    forgetIfRemoved(axle1, other);
    forgetIfRemoved(axle2, other);
}

} // namespace tvk
