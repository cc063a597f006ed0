#pragma once

#include "foundation/tvk_array.h"
#include "math/tvk_plane.h"
#include "math/tvk_point.h"
#include "math/tvk_vector.h"

namespace tvk {

/// Turns a cloud of points into a convex polyhedron, by cutting the cloud's bounding box with the planes of its faces.
///
/// All distances and angles are measured in the space in which that box is the cube [-1, 1]^3. The hull is approximate:
/// each cut is moved inward until it is clear of the corners made so far, so the hull need not contain the cloud, and
/// its vertices are not points of the cloud.
class TVK_API ConvexHull {
    TVK_ALLOCATED(ConvexHull)

public:
    ConvexHull() = default;
    explicit ConvexHull(float faceTolerance) : tolerance(faceTolerance) {}
    ConvexHull(ConvexHull const& other);
    ConvexHull& operator=(ConvexHull const& other);
    ~ConvexHull();

    /// Faces whose normals have a dot product above 1 - tolerance count as one, so a larger tolerance gives fewer
    /// faces. `generate` clamps it into [0.001, 0.999].
    float getTolerance() const { return tolerance; }
    void setTolerance(float value) { tolerance = value; }

    /// In the frame of the cloud.
    Array<Point> const* getVertices() const { return &vertices; }
    /// Each face's vertex indices, counter-clockwise as seen from outside, followed by -1.
    Array<int> const* getPolygonData() const { return &polygonData; }

    /// Replaces both outputs. False, with both empty, for a cloud that is flat or not finite, for one of more than
    /// 134 million points, which its working copies could not hold, or when the cuts leave nothing.
    bool generate(Array<Point> const& cloud);
    bool generate(Point const* cloud, unsigned int count);

    /// Subtracts the mean from every point and returns it.
    Vector centerPoints(Array<Point>& cloud) const;
    /// Appends the points that lie on the surface of the cloud's hull.
    void findExteriorPoints(Array<Point> cloud, Array<Point>& exterior) const;
    /// Whether the cloud, seen along the edge that starts at `start`, lies within a half-turn. The origin must be
    /// inside the cloud.
    bool isExteriorEdge(Array<Point> const& cloud, Point const& start, Vector edge) const;
    bool colinear(Point const& a, Point const& b, Point const& c) const;
    /// Cuts off the part of the volume in front of the plane. False, with nothing changed, when the plane passes too
    /// close to a corner or the cut cannot be closed.
    bool sliceVolume(Plane const& plane);
    /// Frees the working records; the outputs stay.
    void cleanUp();
    /// The point of the first line that is nearest to the second; false for parallel lines.
    bool getLineIntersection(Point point1, Vector direction1, Point point2, Vector direction2, Point& result) const;

private:
    struct HullPoint;
    struct HullPlane;
    struct HullPolygon;
    class Cut;

    bool isExteriorPoint(Array<Point> const& cloud, Point const& point) const;
    Array<Point> mergeClosePoints(Array<Point> const& cloud) const;
    void collectFacePlanes(Array<Point> cloud);
    bool hasPlaneFacing(Vector const& normal) const;
    void createCube();
    bool isClearOfCorners(Plane const& plane) const;
    void writeFaces();

    Array<Point> vertices;
    Array<int> polygonData;
    /// The accepted face planes, every corner made so far, and the faces of the volume; empty outside `generate`.
    Array<HullPlane*> planes;
    Array<HullPoint*> points;
    Array<HullPolygon*> polygons;
    float tolerance = 0.0f;
    /// Exterior points closer than this become one.
    float mergeDistance = 0.0f;
    /// The slack of the tests for points on a line and for points behind a plane.
    float epsilon = 1e-4f;
};

} // namespace tvk
