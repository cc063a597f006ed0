#pragma once

#include "math/tvk_triangle.h"
#include "shapes/tvk_rbheightfieldgeometry.h"

namespace tvk {

/// The height field that a mesh is, or null. A field is solid below its surface; any other mesh has two sides.
inline RBHeightFieldGeometry const* asField(RBCustomTriangleMeshGeometry const* mesh)
{
    return mesh->hasCapability(RBHeightFieldGeometry::classID()) ? static_cast<RBHeightFieldGeometry const*>(mesh)
                                                                 : nullptr;
}

/// Whether the triangle's footprint on a field's ground plane, the x-z plane of its frame, covers the point. A point
/// on a shared edge is under both triangles, whose contacts then merge.
inline bool isUnder(Point const& point, Triangle const& triangle)
{
    // A point lies under the footprint up to this share of its edges.
    constexpr float footprintTolerance = 1e-5f;

    Vector const edge0 = triangle.getEdge0();
    Vector const edge1 = triangle.getEdge1();
    Vector const offset = point - triangle.getOrigin();
    float const determinant = edge0.getX() * edge1.getZ() - edge0.getZ() * edge1.getX();
    if (determinant == 0.0f)
        return false;
    float const s = (offset.getX() * edge1.getZ() - offset.getZ() * edge1.getX()) / determinant;
    float const t = (edge0.getX() * offset.getZ() - edge0.getZ() * offset.getX()) / determinant;
    return s >= -footprintTolerance && t >= -footprintTolerance && s + t <= 1.0f + footprintTolerance;
}

/// How far a point lies below the plane of a field's triangle, along the triangle's normal: the way, and the distance,
/// that the surface pushes it out as a slab's top face would. Negative above the plane.
inline float getDepthBelow(Point const& point, Triangle const& triangle)
{
    return triangle.getNormal().dot(triangle.getOrigin() - point);
}

} // namespace tvk
