#pragma once

#include "platform/tvk_export.h"

namespace tvk {

/// The squared distance between the infinite line origin + t direction and the box with the half extents `extent`
/// about (0, 0, 0), each given as three floats. `t` receives the parameter of the line's closest point, and `x`, `y`
/// and `z` the closest point of the box.
TVK_API float getSquaredLineBoxDistance(float const* origin, float const* direction, float const* extent,
                                        float* t = nullptr, float* x = nullptr, float* y = nullptr, float* z = nullptr);

} // namespace tvk
