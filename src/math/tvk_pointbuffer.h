#pragma once

#include "math/tvk_point.h"

#include <new>

namespace tvk {

/// The output of one round of clipping, on the stack. Unlike an array of points it does not zero the slots that it
/// never uses, which would take longer than the clipping.
template <int capacity>
class PointBuffer {
public:
    PointBuffer() {}

    int getCount() const { return count; }
    Point const& operator[](int index) const { return points[index]; }

    void append(Point const& point)
    {
        TVK_ASSERT(count < capacity);
        ::new (static_cast<void*>(points + count++)) Point(point);
    }

    /// Returns the count.
    int copyTo(Point* target) const
    {
        for (int index = 0; index < count; ++index)
            target[index] = points[index];
        return count;
    }

private:
    union {
        Point points[capacity];
    };
    int count = 0;
};

} // namespace tvk
