#include "vehicle/tvk_vwheelmaterial.h"

#include "vehicle/tvk_vwheelrbinteraction.h"

namespace tvk {

void VWheelMaterial::computeFrictionCoeficients(VWheelRBInteraction const* interaction, float /*lateralVelocity*/,
                                                float /*longitudinalVelocity*/, float /*wheelSpeed*/, float& lateral,
                                                float& longitudinal)
{
    lateral = longitudinal = interaction->getStaticFriction();
}

} // namespace tvk
