/*
 * Turns an axle by its solved velocity before adding the step's acceleration.
 */
#include "vehicle/tvk_vaxle.h"

#include "math/tvk_util.h"

namespace tvk {

void VAxle::afterSolve(float dt)
{
    angle = std::fmod(angle + dt * angularVelocity, twoPi);
    angularVelocity += dt * angularAcceleration;
    angularAcceleration = 0;
}

} // namespace tvk
