#pragma once

#include "rigidbody/tvk_rbgeometry.h"

namespace tvk {

/// All points within a radius of the core segment, which runs from -extent to +extent.
class TVK_API RBCapsuleGeometry : public RBGeometry {
    TVK_ITEM(RBCapsuleGeometry, RBGeometry, 2049)

public:
    RBCapsuleGeometry() = default;
    /// A negative or non-finite radius, or an extent that is not finite, stops the program.
    RBCapsuleGeometry(Vector const& halfCore, float capsuleRadius)
        : extent(requireFinite(halfCore, "RBCapsuleGeometry::RBCapsuleGeometry: the extent is not finite")),
          radius(requireSize(capsuleRadius, "RBCapsuleGeometry::RBCapsuleGeometry: the radius must be zero or "
                                            "positive, and finite"))
    {}

    Vector const& getExtent() const { return extent; }
    void setExtent(Vector const& newExtent)
    {
        extent = requireFinite(newExtent, "RBCapsuleGeometry::setExtent: the extent is not finite");
        changeVersion();
    }
    float getRadius() const { return radius; }
    void setRadius(float newRadius)
    {
        radius =
            requireSize(newRadius, "RBCapsuleGeometry::setRadius: the radius must be zero or positive, and finite");
        changeVersion();
    }
    /// The length of the core segment, without the caps.
    float getLength() const { return 2.0f * extent.getLength(); }

    /// The farthest point along `direction`; the origin for the zero vector. The hint is not used.
    Point support(Vector const& direction, Point const& hint) const;
    /// The end of the core segment that lies farther along `direction`; +extent when they tie.
    Point getCoreEnd(Vector const& direction) const { return Point(extent.dot(direction) < 0.0f ? -extent : extent); }

    /// A segment that starts inside may report nothing; `getLineIntersections` finds where it leaves.
    bool getLineIntersection(Point const& from, Point const& to, float* t, Direction* normal, int* reserved,
                             int* geometryData, int* extraGeometryData) const override;
    /// The crossings are not sorted. The result is whether `ts` holds anything afterwards.
    bool getLineIntersections(Point const& from, Point const& to, Array<float>* ts, Array<Direction>* normals,
                              int* reserved, Array<int>* geometryData, Array<int>* extraGeometryData) const override;
    /// A point on the surface counts as outside.
    Point getClosestPoint(Point const& point, bool* inside, Direction* normal, int* reserved, int* geometryData,
                          int* extraGeometryData, ElementInteraction* interaction) const override;

    /// Where the whole line p + t v meets this capsule laid along the x axis. Writes up to two parameters, the
    /// cylinder's before the caps', and returns their number.
    int findIntersections(Point p, Vector v, float* t) const;

private:
    Vector extent;
    float radius = 0.0f;
};

} // namespace tvk
