#pragma once

#include "foundation/tvk_assert.h"
#include "math/tvk_frame.h"
#include "math/tvk_tuple.h"

#include <cmath>

namespace tvk {

// Each stops the program with `message`, which names the call and the argument, when the host's value is not finite,
// and otherwise returns it. The public calls that take positions, directions and sizes check them with these.

inline float requireFinite(float value, char const* message)
{
    if (!std::isfinite(value))
        fatalError(message);
    return value;
}

inline Tuple const& requireFinite(Tuple const& value, char const* message)
{
    if (!value.isFinite())
        fatalError(message);
    return value;
}

inline Frame const& requireFinite(Frame const& frame, char const* message)
{
    if (!frame.isFinite())
        fatalError(message);
    return frame;
}

} // namespace tvk
