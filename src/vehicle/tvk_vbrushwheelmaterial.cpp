#include "vehicle/tvk_vbrushwheelmaterial.h"

#include "vehicle/tvk_vwheelrbinteraction.h"

namespace tvk {
namespace {

/// The whole patch slides from a combined slip of this many times the static friction.
constexpr float fullSlidingSlip = 6;

} // namespace

// With a share p of the contact patch sliding, the bristles that stick give (1 - p)^2 k s / 2 for a stiffness k and a
// slip ratio s. Those that slide give (3 p^2 - 2 p^3) times the dynamic friction, along the slip velocity.
void VBrushWheelMaterial::computeFrictionCoeficients(VWheelRBInteraction const* interaction, float lateralVelocity,
                                                     float longitudinalVelocity, float wheelSpeed, float& lateral,
                                                     float& longitudinal)
{
    float const staticFriction = interaction->getStaticFriction();
    float const treadSpeed = std::fabs(wheelSpeed);
    float const groundSpeed = std::fabs(longitudinalVelocity);
    float const referenceSpeed = max(treadSpeed, groundSpeed);
    if (referenceSpeed == 0) {
        lateral = longitudinal = staticFriction;
        return;
    }

    float const sideSlip = std::fabs(lateralVelocity);
    float const forwardSlip = std::fabs(treadSpeed - groundSpeed);
    float const sideShear = std::fabs(lateralStiffness) * (sideSlip / referenceSpeed);
    float const forwardShear = std::fabs(longitudinalStiffness) * (forwardSlip / referenceSpeed);
    float const shear = std::sqrt(square(sideShear) + square(forwardShear));

    // Asked this way round, a ground without friction and a shear that has overflowed both count as full sliding.
    float slidingShare = 1;
    lateral = longitudinal = 0;
    if (shear < fullSlidingSlip * staticFriction) {
        slidingShare = shear / (fullSlidingSlip * staticFriction);
        float const adhesion = 0.5f * square(1 - slidingShare);
        lateral = adhesion * sideShear;
        longitudinal = adhesion * forwardShear;
    }

    float const slipSpeed = std::sqrt(square(sideSlip) + square(forwardSlip));
    if (slipSpeed > 0) {
        float const slidingFriction = square(slidingShare) * (3 - 2 * slidingShare) * interaction->getDynamicFriction();
        lateral += slidingFriction * sideSlip / slipSpeed;
        longitudinal += slidingFriction * forwardSlip / slipSpeed;
    }
}

} // namespace tvk
