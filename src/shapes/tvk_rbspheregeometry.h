#pragma once

#include "rigidbody/tvk_rbgeometry.h"

namespace tvk {

/// A ball about the origin of its frame.
class TVK_API RBSphereGeometry : public RBGeometry {
    TVK_ITEM(RBSphereGeometry, RBGeometry, 2012)

public:
    RBSphereGeometry() = default;
    /// A radius of 0 makes a point. A negative or non-finite one stops the program.
    explicit RBSphereGeometry(float sphereRadius)
        : radius(requireSize(sphereRadius, "RBSphereGeometry::RBSphereGeometry: the radius must be zero or positive, "
                                           "and finite"))
    {}

    float getRadius() const { return radius; }
    void setRadius(float newRadius)
    {
        radius = requireSize(newRadius, "RBSphereGeometry::setRadius: the radius must be zero or positive, and finite");
        changeVersion();
    }

    /// The farthest point along `direction`; (radius, 0, 0) for the zero vector. The hint is not used.
    Point support(Vector const& direction, Point const& hint) const;

    /// A segment that starts inside reports where it leaves.
    bool getLineIntersection(Point const& from, Point const& to, float* t, Direction* normal, int* reserved,
                             int* geometryData, int* extraGeometryData) const override;
    bool getLineIntersections(Point const& from, Point const& to, Array<float>* ts, Array<Direction>* normals,
                              int* reserved, Array<int>* geometryData, Array<int>* extraGeometryData) const override;
    /// A point on the surface counts as outside.
    Point getClosestPoint(Point const& point, bool* inside, Direction* normal, int* reserved, int* geometryData,
                          int* extraGeometryData, ElementInteraction* interaction) const override;

private:
    float radius = 0.0f;
};

} // namespace tvk
