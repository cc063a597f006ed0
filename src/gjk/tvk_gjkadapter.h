#pragma once

#include "math/tvk_point.h"
#include "math/tvk_vector.h"

namespace tvk {

/// Tells `GJKSolver` how to read one kind of convex shape. This one serves every class with a member
///
///     Point support(Vector const& direction, Point const& hint) const;
///
/// An adapter for another kind of support, such as a handle on a vertex, is any class with the same five members.
template <class ConvexShape>
struct GJKAdapter {
    using Shape = ConvexShape;
    /// What the shape answers a direction with, and takes back as the hint for the next one.
    using Support = Point;

    /// The support to start from, given the caller's; a handle that has gone stale is replaced here.
    static Support start(Shape const*, Support const& proposed) { return proposed; }
    /// The shape's farthest point along `direction`, which is in its own frame and of any length, zero included.
    static Support support(Shape const* shape, Vector const& direction, Support const& hint)
    {
        return shape->support(direction, hint);
    }
    /// Where a support lies in the shape's frame.
    static Point const& position(Support const& support) { return support; }
};

/// A single point: the start support, which never moves. The shape pointer is null.
struct GJKFixedPointAdapter : GJKAdapter<void> {
    static Point support(void const*, Vector const&, Point const& hint) { return hint; }
};

} // namespace tvk
