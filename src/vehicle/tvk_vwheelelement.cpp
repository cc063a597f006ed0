/*
 * Boxes the whole ray from the wheel's world attachment frame, so neither steering nor the present
 * spring length alters the bounds.
 */
#include "vehicle/tvk_vwheelelement.h"

#include "vehicle/tvk_vwheel.h"

namespace tvk {

void VWheelElement::computeBounds(AABB& out)
{
    Frame const attachment = wheel->getGlobalAttachmentFrame();
    // By default 0.5 * (0.2 + 0.1) = 0.15.
    float const halfReach = 0.5f * wheel->getReach();
    Point const middle = attachment.getOrigin() - attachment.getYAxis().scale(halfReach);
    OBB const ray(attachment.getBase(), middle, Vector(FLT_EPSILON, halfReach, FLT_EPSILON));
    out = AABB(middle, ray.getAABBExtent());
}

} // namespace tvk
