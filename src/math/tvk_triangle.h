#pragma once

#include "math/tvk_linesegment.h"
#include "math/tvk_plane.h"

namespace tvk {

/// Three vertices. Queries name a point of the triangle by its edge parameters: vertex 0 + s edge 0 + t edge 1.
class TVK_API Triangle {
    TVK_ALLOCATED(Triangle)

public:
    Triangle() = default;
    Triangle(Point const& a, Point const& b, Point const& c) : vertices{a, b, c} {}

    Triangle(Point const& origin, Vector const& edge0, Vector const& edge1)
        : vertices{origin, origin + edge0, origin + edge1}
    {}

    Point getVertex(unsigned int index) const { return vertices[index]; }
    void setVertex(unsigned int index, Point const& vertex) { vertices[index] = vertex; }

    Point getOrigin() const { return vertices[0]; }
    Vector getEdge0() const { return vertices[1] - vertices[0]; }
    Vector getEdge1() const { return vertices[2] - vertices[0]; }
    Point getPointAt(float s, float t) const { return getOrigin() + getEdge0() * s + getEdge1() * t; }

    /// Points to the side from which the vertices run counter-clockwise; the zero direction when there is no area.
    Direction getNormal() const { return Direction(getEdge0().cross(getEdge1())); }
    Plane getPlane() const { return {getOrigin(), getNormal()}; }

    /// The vertex furthest along `direction`; of equals, the last. The point is not used.
    Point support(Vector const& direction, Point const& = Point()) const
    {
        Point const& further = direction.dot(vertices[0]) > direction.dot(vertices[1]) ? vertices[0] : vertices[1];
        return direction.dot(further) > direction.dot(vertices[2]) ? further : vertices[2];
    }

    Point getClosestPoint(Point const& point) const;
    /// `s` and `t` receive the edge parameters of the closest point.
    float getSquaredDistanceTo(Point const& point, float* s = nullptr, float* t = nullptr) const;
    /// `r` receives the segment's parameter of the closest pair, `s` and `t` the triangle's.
    float getSquaredDistanceTo(LineSegment const& segment, float* r = nullptr, float* s = nullptr,
                               float* t = nullptr) const;

    /// Whether the segment crosses or touches the triangle, from either side; one that lies in its plane does not.
    /// `t` receives the segment's parameter of the hit, or FLT_MAX.
    bool intersects(LineSegment const& segment, float* t = nullptr) const;

private:
    Point vertices[3];
};

} // namespace tvk
