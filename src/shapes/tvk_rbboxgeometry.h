#pragma once

#include "math/tvk_plane.h"
#include "rigidbody/tvk_rbgeometry.h"

namespace tvk {

/// A box about the origin of its frame, along that frame's axes.
///
/// Corners 0 to 3 go round the +z face, as (+x, +y), (+x, -y), (-x, -y), (-x, +y), and 4 to 7 round the -z face in the
/// same order. Edges 0 to 3 and 4 to 7 follow those two loops; 8 to 11 join them. Faces 0 to 5 look along +x, +y, +z,
/// -x, -y and -z.
class TVK_API RBBoxGeometry : public RBGeometry {
    TVK_ITEM(RBBoxGeometry, RBGeometry, 2060)

public:
    RBBoxGeometry() = default;
    /// From the full side lengths. Here and in the setters, a size that is negative or not finite stops the program.
    RBBoxGeometry(float x, float y, float z);
    explicit RBBoxGeometry(Point const& halfExtents);

    /// The sizes are full side lengths.
    float getXSize() const { return 2.0f * getCorner().getX(); }
    float getYSize() const { return 2.0f * getCorner().getY(); }
    float getZSize() const { return 2.0f * getCorner().getZ(); }
    void setXSize(float size)
    {
        setSize(0, size, "RBBoxGeometry::setXSize: the size must be zero or positive, and finite");
    }
    void setYSize(float size)
    {
        setSize(1, size, "RBBoxGeometry::setYSize: the size must be zero or positive, and finite");
    }
    void setZSize(float size)
    {
        setSize(2, size, "RBBoxGeometry::setZSize: the size must be zero or positive, and finite");
    }

    /// Corner 0, whose coordinates are the half extents.
    Point const& getCorner() const { return corners[0]; }
    void setCorner(Point const& halfExtents);

    static constexpr unsigned int cornerCount = 8;
    using Corners = Point[cornerCount];
    Corners const& getCorners() const { return corners; }

    unsigned int getEdgeCount() const { return 12; }
    unsigned int getFaceCount() const { return 6; }
    /// The pointers address the box's own corners, which move when it is resized.
    void getEdgePoints(unsigned int edge, Point const** a, Point const** b) const;
    /// The plane's normal points out of the box.
    Plane getFacePlane(unsigned int face) const;

    /// The farthest corner along `direction`; a zero component picks the negative side. The hint is not used.
    Point support(Vector const& direction, Point const& /*hint*/) const
    {
        Point const& half = getCorner();
        return Point(direction.getX() > 0.0f ? half.getX() : -half.getX(),
                     direction.getY() > 0.0f ? half.getY() : -half.getY(),
                     direction.getZ() > 0.0f ? half.getZ() : -half.getZ());
    }
    Point const& getStartingSupport() const { return getCorner(); }

    /// A segment that starts inside, or on the surface, reports only where it leaves.
    bool getLineIntersections(Point const& from, Point const& to, Array<float>* ts, Array<Direction>* normals,
                              int* reserved, Array<int>* geometryData, Array<int>* extraGeometryData) const override;
    /// A point on the surface counts as inside, and its normal is the zero direction.
    Point getClosestPoint(Point const& point, bool* inside, Direction* normal, int* reserved, int* geometryData,
                          int* extraGeometryData, ElementInteraction* interaction) const override;

protected:
    void initializeCorners(Point const& halfExtents);
    /// Narrows [t0, t1] to where denom t >= numer; false when nothing is left.
    bool clipPlane(float denom, float numer, float& t0, float& t1) const;

private:
    void setSize(int axis, float size, char const* message);
    static Point const& requireHalfExtents(Point const& halfExtents, char const* message);

    Corners corners;
};

} // namespace tvk
