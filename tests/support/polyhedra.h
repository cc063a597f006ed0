/// Ready-made convex polyhedra, `Polyhedron cube(cubeData());`, and a brute-force distance to them.
#pragma once

#include "math/tvk_triangle.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace test {

struct PolyhedronData {
    /// The same solid, placed by `frame`.
    PolyhedronData placedAt(tvk::Frame const& frame) const
    {
        PolyhedronData placed = *this;
        for (tvk::Point& point : placed.points)
            point = frame.transformToParent(point);
        return placed;
    }

    bool loadInto(tvk::RBConvexPolyhedronGeometry& shape) const
    {
        return shape.loadGeometry(points.data(), static_cast<unsigned int>(points.size()), polygons.data(),
                                  static_cast<unsigned int>(polygons.size()));
    }

    std::vector<tvk::Point> points;
    std::vector<int> polygons;
};

struct Polyhedron : tvk::RBConvexPolyhedronGeometry {
    explicit Polyhedron(PolyhedronData const& data) { data.loadInto(*this); }
};

/// A box about the origin. Vertex k is on the positive side in x, y and z by bits 2, 1 and 0 of k.
inline PolyhedronData boxData(float halfX, float halfY, float halfZ)
{
    PolyhedronData data;
    for (int k = 0; k < 8; ++k)
        data.points.emplace_back(k & 4 ? halfX : -halfX, k & 2 ? halfY : -halfY, k & 1 ? halfZ : -halfZ);
    data.polygons = {0, 1, 3, 2, -1, 4, 6, 7, 5, -1, 0, 4, 5, 1, -1, 1, 5, 7, 3, -1, 7, 6, 2, 3, -1, 0, 2, 6, 4, -1};
    return data;
}

inline PolyhedronData cubeData(float halfSize = 0.5f)
{
    return boxData(halfSize, halfSize, halfSize);
}

/// A regular prism about the origin, with its axis along y and its corners `radius` from that axis.
inline PolyhedronData prismData(int sides, float radius = 0.5f, float halfHeight = 0.5f)
{
    PolyhedronData data;
    for (int side = 0; side < sides; ++side) {
        float const angle = tvk::twoPi * static_cast<float>(side) / static_cast<float>(sides);
        for (float y : {-halfHeight, halfHeight})
            data.points.emplace_back(radius * std::cos(angle), y, radius * std::sin(angle));
        int const next = (side + 1) % sides;
        data.polygons.insert(data.polygons.end(), {2 * side, 2 * side + 1, 2 * next + 1, 2 * next, -1});
    }
    for (int side = 0; side < sides; ++side)
        data.polygons.push_back(2 * side);
    data.polygons.push_back(-1);
    for (int side = sides - 1; side >= 0; --side)
        data.polygons.push_back(2 * side + 1);
    data.polygons.push_back(-1);
    return data;
}

/// A regular tetrahedron about the origin, with a face at y = -radius / 3 and its apex at y = radius.
inline PolyhedronData tetrahedronData(float radius = 1)
{
    float const y = -radius / 3;
    float const x = radius * std::sqrt(2.0f) / 3;
    float const z = x * std::sqrt(3.0f);
    return {{{2 * x, y, 0}, {-x, y, z}, {-x, y, -z}, {0, radius, 0}},
            {0, 1, 2, -1, 0, 3, 1, -1, 1, 3, 2, -1, 2, 3, 0, -1}};
}

/// Calls `visit(a, b, c)` with a fan of triangles over each face.
template <class Visit>
void forEachTriangle(tvk::RBConvexPolyhedronGeometry const& shape, Visit visit)
{
    for (unsigned int index = 0; index < shape.getFaceCount(); ++index) {
        auto const* const corners = shape.getFace(index)->getVertices();
        for (unsigned int corner = 2; corner < shape.getFace(index)->vertexCount; ++corner)
            visit(corners[0]->point, corners[corner - 1]->point, corners[corner]->point);
    }
}

/// The distance to the surface from a point in the shape's frame, negative inside; it reads the corners alone.
inline float signedDistance(tvk::RBConvexPolyhedronGeometry const& shape, tvk::Point const& point)
{
    float squaredDistance = FLT_MAX;
    bool inside = true;
    forEachTriangle(shape, [&](tvk::Point const& a, tvk::Point const& b, tvk::Point const& c) {
        tvk::Vector const normal = (b - a).cross(c - a);
        bool const areCornersInLine = normal.getLength() < 1e-5f * (c - a).getLengthSquared();
        if (areCornersInLine)
            return;
        squaredDistance =
            std::min(squaredDistance, tvk::Triangle(a, b, c).getSquaredDistanceTo(point, nullptr, nullptr));
        inside = inside && normal.dot(point - a) <= 0;
    });
    return inside ? -std::sqrt(squaredDistance) : std::sqrt(squaredDistance);
}

} // namespace test
