/*
 * Compares two elements' stored boxes axis by axis.
 */
#include "core/tvk_proximitydetector.h"

#include "core/tvk_element.h"

namespace tvk {

bool ProximityDetector::areOverlapping(Element* element1, Element* element2) const
{
    AABB const& box1 = element1->getBounds();
    AABB const& box2 = element2->getBounds();
    Vector const distance = (box2.getOrigin() - box1.getOrigin()).abs();
    Vector const reach = box1.getExtent() + box2.getExtent();
    // Half sizes 1 and 2 with centres 3 apart give 3 < 3, so touching fails.
    return distance[0] < reach[0] && distance[1] < reach[1] && distance[2] < reach[2];
}

} // namespace tvk
