// The terms that an axle adds to a coupling's row. A missing axle adds none.
#pragma once

#include "vehicle/tvk_vaxle.h"

namespace tvk {

inline float speedOf(VAxle const* axle)
{
    return axle ? axle->getAngularVelocity() : 0.0f;
}

inline float inverseInertiaOf(VAxle const* axle)
{
    return axle ? 1 / axle->getMomentOfInertia() : 0.0f;
}

inline void applyImpulseTo(VAxle* axle, float impulse)
{
    if (axle)
        axle->applyImpulse(impulse);
}

inline void forgetIfRemoved(VAxle*& axle, VComponent const* removed)
{
    if (axle == removed)
        axle = nullptr;
}

} // namespace tvk
