/*
 * Supplies the default grip, the pair's combined static friction both ways, which the wheel
 * multiplies by its load to bound the tyre's impulses.
 */
#include "vehicle/tvk_vwheelmaterial.h"

#include "foundation/tvk_assert.h"
#include "vehicle/tvk_vwheelrbinteraction.h"

#include <cmath>

namespace tvk {

float VWheelMaterial::requireFinite(float value, char const* message)
{
    if (!std::isfinite(value))
        fatalError(message);
    // Handing the value back lets the constructor check it in its initialiser list.
    return value;
}

void VWheelMaterial::computeFrictionCoeficients(VWheelRBInteraction const* interaction, float /*lateralVelocity*/,
                                                float /*longitudinalVelocity*/, float /*wheelSpeed*/, float& lateral,
                                                float& longitudinal)
{
    lateral = longitudinal = interaction->getStaticFriction();
}

} // namespace tvk
