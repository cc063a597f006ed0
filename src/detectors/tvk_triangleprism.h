#pragma once

#include "math/tvk_clipinterval.h"
#include "math/tvk_linesegment.h"
#include "math/tvk_plane.h"
#include "math/tvk_triangle.h"

namespace tvk {

/// The infinite prism over a triangle, along its normal: the space that the triangle's face can push out of.
/// Internal to the library.
struct TrianglePrism {
    explicit TrianglePrism(Triangle const& triangle)
    {
        Point const v0 = triangle.getVertex(0);
        Point const v1 = triangle.getVertex(1);
        Point const v2 = triangle.getVertex(2);
        Direction const up = triangle.getNormal();
        // Each side faces out of the prism.
        sides[0] = Plane(v2, (v0 - v2).cross(up));
        sides[1] = Plane(v0, (v1 - v0).cross(up));
        sides[2] = Plane(v1, (v2 - v1).cross(up));
    }

    /// Cuts a segment down to what lies inside (Cyrus-Beck); false when nothing does.
    bool clip(Point& start, Point& end) const
    {
        ClipInterval left;
        for (Plane const& side : sides) {
            if (!left.keepBehind(side.getNormalProjection(start), side.getNormalProjection(end)))
                return false;
        }

        LineSegment const whole(start, end);
        start = whole.getPointAt(left.entry);
        end = whole.getPointAt(left.exit);
        return true;
    }

    Plane sides[3];
};

} // namespace tvk
