#pragma once

#include "math/tvk_direction.h"
#include "math/tvk_matrix.h"
#include "math/tvk_obb.h"
#include "math/tvk_triangle.h"

namespace tvk {

/// A rigid transform: the orientation and position of a coordinate system inside its parent. A point p given in the
/// frame lies at base p + origin in the parent. The base is taken to be a rotation, unchecked.
class TVK_API Frame {
    TVK_ALLOCATED(Frame)

public:
    Frame() = default;
    explicit Frame(Point const& position) : origin(position) {}
    explicit Frame(Matrix const& orientation) : base(orientation) {}
    Frame(Matrix const& orientation, Point const& position) : base(orientation), origin(position) {}
    Frame(Vector const& x, Vector const& y, Vector const& z, Point const& position) : base(x, y, z), origin(position) {}

    Matrix const& getBase() const { return base; }
    void setBase(Matrix const& orientation) { base = orientation; }

    Point const& getOrigin() const { return origin; }
    void setOrigin(Point const& position) { origin = position; }
    void setOrigin(float x, float y, float z) { origin.set(x, y, z); }

    Direction getAxis(unsigned int axis) const { return Direction(base.getColumnVector(static_cast<int>(axis)), true); }
    Direction getXAxis() const { return getAxis(0); }
    Direction getYAxis() const { return getAxis(1); }
    Direction getZAxis() const { return getAxis(2); }

    /// Offsets, rotation vectors and pivots are given in the parent.
    void translate(Vector const& offset) { origin += offset; }
    void translate(float x, float y, float z) { translate(Vector(x, y, z)); }
    void rotate(Vector const& rotation) { base = base.rotate(rotation); }
    void rotate(float x, float y, float z) { rotate(Vector(x, y, z)); }
    void rotate(Vector const& rotation, Point const& pivot);

    /// Makes a base that has drifted a rotation again, keeping its x axis. A degenerate one becomes the identity.
    void orthonormalize();

    /// Whether every word of the base and the origin is a finite number.
    bool isFinite() const
    {
        return origin.isFinite() && base.getColumnVector(0).isFinite() && base.getColumnVector(1).isFinite() &&
               base.getColumnVector(2).isFinite();
    }

    bool operator==(Frame const& other) const { return origin == other.origin && base == other.base; }
    bool operator!=(Frame const& other) const { return !(*this == other); }

    Point transformToParent(Point const& p) const { return origin + base.transform(Vector(p)); }
    Point transformToLocal(Point const& p) const { return base.transformTransposed(p - origin); }

    Vector transformToParent(Vector const& v) const { return base.transform(v); }
    Vector transformToLocal(Vector const& v) const { return base.transformTransposed(v); }

    /// A direction is normalised again, which loses its original length. The zero direction stays zero.
    Direction transformToParent(Direction const& d) const { return d.isZero() ? d : Direction(base.transform(d)); }

    Direction transformToLocal(Direction const& d) const
    {
        return d.isZero() ? d : Direction(base.transformTransposed(d));
    }

    Frame transformToParent(Frame const& f) const { return {f.base * base, transformToParent(f.origin)}; }
    Frame transformToLocal(Frame const& f) const { return {f.base * base.transpose(), transformToLocal(f.origin)}; }

    Plane transformToParent(Plane const& plane) const
    {
        Vector const normal = base.transform(plane.getNormal());
        return Plane(normal, plane.d - normal.dot(origin));
    }

    Plane transformToLocal(Plane const& plane) const
    {
        return Plane(base.transformTransposed(plane.getNormal()), plane.getNormalProjection(origin));
    }

    LineSegment transformToParent(LineSegment const& segment) const
    {
        return {transformToParent(segment.getOrigin()), transformToParent(segment.getExtent())};
    }

    LineSegment transformToLocal(LineSegment const& segment) const
    {
        return {transformToLocal(segment.getOrigin()), transformToLocal(segment.getExtent())};
    }

    Triangle transformToParent(Triangle const& t) const
    {
        return {transformToParent(t.getOrigin()), transformToParent(t.getEdge0()), transformToParent(t.getEdge1())};
    }

    Triangle transformToLocal(Triangle const& t) const
    {
        return {transformToLocal(t.getOrigin()), transformToLocal(t.getEdge0()), transformToLocal(t.getEdge1())};
    }

    OBB transformToParent(OBB const& box) const
    {
        return {box.getBase() * base, transformToParent(box.getOrigin()), box.getExtent()};
    }

    OBB transformToLocal(OBB const& box) const
    {
        return {box.getBase() * base.transpose(), transformToLocal(box.getOrigin()), box.getExtent()};
    }

    OBB transformToParent(AABB const& box) const { return {base, transformToParent(box.getOrigin()), box.getExtent()}; }

    OBB transformToLocal(AABB const& box) const
    {
        return {base.transpose(), transformToLocal(box.getOrigin()), box.getExtent()};
    }

private:
    Matrix base;
    Point origin;
};

/// Writes four lines: the origin, then the rows of the base.
TVK_API DebugStream& operator<<(DebugStream& stream, Frame const& frame);

} // namespace tvk
