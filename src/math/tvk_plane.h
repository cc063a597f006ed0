#pragma once

#include "math/tvk_direction.h"
#include "math/tvk_matrix.h"

#include <cmath>

namespace tvk {

/// The points with a x + b y + c z + d = 0, where (a, b, c) is the unit normal. Input that gives no normal makes the
/// invalid plane, whose coefficients are all zero.
class TVK_API Plane {
    TVK_ALLOCATED(Plane)

public:
    /// The plane z = 0, facing +z.
    Plane() = default;
    Plane(float normalX, float normalY, float normalZ, float offset) : a(normalX), b(normalY), c(normalZ), d(offset)
    {
        normalize();
    }
    explicit Plane(float const* v) : Plane(v[0], v[1], v[2], v[3]) {}
    Plane(Point const& point, Vector const& normal) : Plane(normal, -normal.dot(point)) { normalize(); }

    Plane(Point const& point, Direction const& normal) : Plane(normal, -normal.dot(point))
    {
        if (normal.isZero())
            setInvalid();
    }

    /// Faces the side from which the points run counter-clockwise.
    Plane(Point const& p0, Point const& p1, Point const& p2) : Plane(p0, (p1 - p0).cross(p2 - p0)) {}
    /// The least-squares plane; invalid for fewer than three points, or when they coincide.
    Plane(Point const* points, int count);

    Direction getNormal() const { return {a, b, c, true}; }
    /// The point nearest the origin.
    Point getPoint() const { return getNormal() * -d; }

    /// The signed distance, positive on the side that the normal points to.
    float getNormalProjection(float x, float y, float z) const { return a * x + b * y + c * z + d; }
    float getNormalProjection(Point const& p) const { return getNormalProjection(p[0], p[1], p[2]); }
    float getDistanceTo(float x, float y, float z) const { return std::fabs(getNormalProjection(x, y, z)); }
    float getDistanceTo(Point const& p) const { return std::fabs(getNormalProjection(p)); }

    /// Whether the points lie strictly on opposite sides.
    bool intersectsLine(Point const& start, Point const& end) const
    {
        return getNormalProjection(start) * getNormalProjection(end) < 0.0f;
    }

    /// Whether the infinite line crosses the plane; if so, it does at start + t (end - start).
    bool getLineIntersection(Point const& start, Point end, float* t = nullptr) const
    {
        float const approach = getNormal().dot(end - start);
        if (std::fabs(approach) < FLT_EPSILON)
            return false;
        if (t)
            *t = -getNormalProjection(start) / approach;
        return true;
    }

    /// Whether the normals are equal: planes that face opposite ways do not count as parallel.
    bool isParallellTo(Plane const& other) const { return a == other.a && b == other.b && c == other.c; }

    bool isEpsilonParallellTo(Plane const& other, float epsilon) const
    {
        return std::fabs(a - other.a) < epsilon && std::fabs(b - other.b) < epsilon && std::fabs(c - other.c) < epsilon;
    }

    bool epsilonEquals(Plane const& other, float epsilon) const
    {
        return isEpsilonParallellTo(other, epsilon) && std::fabs(d - other.d) < epsilon;
    }

    bool operator==(Plane const& other) const { return isParallellTo(other) && d == other.d; }
    bool operator!=(Plane const& other) const { return !(*this == other); }

    /// False for the invalid plane, and for coefficients that are not all finite, which place no plane anywhere.
    bool isValid() const
    {
        bool const finite = std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
        return finite && (a != 0.0f || b != 0.0f || c != 0.0f || d != 0.0f);
    }
    void setInvalid() { a = b = c = d = 0.0f; }

    /// The same points, facing the other way.
    Plane operator-() const { return {-a, -b, -c, -d}; }

protected:
    void normalize()
    {
        float const lengthSquared = a * a + b * b + c * c;
        // A normal that is not a number has no length either.
        if (!(lengthSquared > 0.0f)) {
            setInvalid();
            return;
        }
        float const factor = reciprocalSqrt(lengthSquared);
        *this = Plane(getNormal() * factor, d * factor);
    }

    /// The eigenvectors of a symmetric matrix as columns, from the largest eigenvalue to the smallest. A solve that
    /// fails gives the identity and leaves `eigenvalues` alone.
    static Matrix solveEigen3(Matrix symmetric, Point& eigenvalues);

private:
    friend class Frame;

    /// Takes the coefficients as they are.
    Plane(Vector const& normal, float offset) : a(normal[0]), b(normal[1]), c(normal[2]), d(offset) {}

    float a = 0.0f;
    float b = 0.0f;
    float c = 1.0f;
    float d = 0.0f;
};

} // namespace tvk
