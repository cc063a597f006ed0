/*
 * Fits axis-aligned bounds around the element's box, as `frame` turns and places it.
 */
#include "shapes/tvk_rbboxelement.h"

namespace tvk {

void RBBoxElement::computeBounds(AABB& bounds, Frame const& frame)
{
    bounds = OBB(frame.getBase(), frame.getOrigin(), getBox()->getCorner()).getAABB();
}

} // namespace tvk
