#pragma once

namespace tvk {

/// The stretch of a segment that is left while it is clipped against one plane after another, as shares of the way
/// from its start to its end. Internal to the library.
struct ClipInterval {
    /// Cuts off what lies in front of a plane, given the heights of the segment's ends above that plane. False when
    /// nothing is left, not even a point.
    bool keepBehind(float startHeight, float endHeight)
    {
        if (startHeight > 0.0f && endHeight > 0.0f)
            return false;
        if (startHeight > 0.0f || endHeight > 0.0f) {
            float const crossing = startHeight / (startHeight - endHeight);
            if (startHeight > 0.0f && crossing > entry)
                entry = crossing;
            if (endHeight > 0.0f && crossing < exit)
                exit = crossing;
        }
        return entry <= exit;
    }

    float entry = 0.0f;
    float exit = 1.0f;
};

} // namespace tvk
