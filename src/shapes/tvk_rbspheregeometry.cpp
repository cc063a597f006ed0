/*
 * Answers support, line and closest-point queries for a sphere centred on the origin of its own
 * coordinates. Because of that centre, a position doubles as the vector from the centre and, on
 * the surface, as the outward normal. Both line queries take their candidates from findLineRoots
 * and keep those on the segment, while the closest point reuses support.
 */
#include "shapes/tvk_rbspheregeometry.h"

#include "shapes/tvk_lineroots.h"

namespace tvk {

Point RBSphereGeometry::support(Vector const& direction, Point const&) const
{
    float const length = direction.getLength();
    // A zero direction would divide by zero, so it gets a fixed surface point. With radius 2,
    // direction (0, 3, 4) gives (0, 1.2, 1.6).
    return length == 0.0f ? Point(radius, 0.0f, 0.0f) : Point(direction.scale(radius / length));
}

bool RBSphereGeometry::getLineIntersection(Point const& from, Point const& to, float* t, Direction* normal, int*, int*,
                                           int*) const
{
    Vector const segment = to - from;
    LineRoots const roots = findLineRoots(Vector(from), segment, radius);
    // The first root on the segment wins, in the order in which findLineRoots lists them; without
    // one, t and normal stay untouched.
    for (int index = 0; index < roots.count; ++index) {
        if (isOnSegment(roots.t[index])) {
            *t = roots.t[index];
            if (normal)
                normal->set(from + segment.scale(*t), false);
            return true;
        }
    }
    return false;
}

bool RBSphereGeometry::getLineIntersections(Point const& from, Point const& to, Array<float>* ts,
                                            Array<Direction>* normals, int*, Array<int>* geometryData,
                                            Array<int>* extraGeometryData) const
{
    Crossings const crossings{ts, normals, geometryData, extraGeometryData};
    Vector const segment = to - from;
    LineRoots const roots = findLineRoots(Vector(from), segment, radius);
    bool crossed = false;
    for (int index = 0; index < roots.count; ++index) {
        float const t = roots.t[index];
        if (isOnSegment(t)) {
            crossings.append(t, Direction(from + segment.scale(t), false));
            crossed = true;
        }
    }
    return crossed;
}

Point RBSphereGeometry::getClosestPoint(Point const& point, bool* inside, Direction* normal, int*, int*, int*,
                                        ElementInteraction*) const
{
    float const squaredDistance = point.getMagnitudeSquared();
    // Comparing squares avoids a root. A point exactly on the surface does not count as inside.
    if (inside)
        *inside = squaredDistance < radius * radius;
    if (normal)
        normal->set(Vector(point).normalize(), true);
    // The surface point in the direction of the query point is the closest one; at the centre,
    // support falls back to its fixed point.
    return support(Vector(point), point);
}

} // namespace tvk
