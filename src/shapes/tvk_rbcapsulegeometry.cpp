#include "shapes/tvk_rbcapsulegeometry.h"

#include "math/tvk_frame.h"
#include "shapes/tvk_lineroots.h"

#include <cmath>
#include <initializer_list>

namespace tvk {
namespace {

/// The three pieces of a capsule's surface, along its axis.
enum Piece { NEGATIVE_CAP, CYLINDER, POSITIVE_CAP };

Piece pieceAt(float x, float halfLength)
{
    return x > halfLength ? POSITIVE_CAP : x < -halfLength ? NEGATIVE_CAP : CYLINDER;
}

/// The side of the capsule's middle on which a piece lies along the axis: -1, 0 or +1. The caps' centres lie at
/// x = side * halfLength, and a point on a cap has its outward normal's x of that sign.
float sideOf(Piece piece)
{
    switch (piece) {
    case NEGATIVE_CAP:
        return -1.0f;
    case POSITIVE_CAP:
        return 1.0f;
    default:
        return 0.0f;
    }
}

Vector acrossAxis(Tuple const& tuple)
{
    return Vector(0.0f, tuple.getY(), tuple.getZ());
}

/// A segment, seen from the frame in which a capsule lies along the x axis.
struct AxialSegment {
    AxialSegment(RBCapsuleGeometry const& capsule, Point const& from, Point const& to)
        : frame(Matrix::createONBase(capsule.getExtent()), Point()), start(frame.transformToLocal(from)),
          span(frame.transformToLocal(to - from)), halfLength(capsule.getExtent().getLength()),
          radius(capsule.getRadius())
    {}

    /// The normal at a crossing, in the capsule's own frame.
    Direction getNormalAt(float t) const
    {
        Point const hit = start + span.scale(t);
        Vector outward = acrossAxis(hit);
        if (Piece const piece = pieceAt(hit.getX(), halfLength); piece != CYLINDER)
            outward.setX(sideOf(piece) * std::sqrt(std::fabs(radius * radius - outward.getLengthSquared())));
        return frame.transformToParent(Direction(outward, false));
    }

    Frame frame;
    Point start;
    Vector span;
    float halfLength = 0.0f;
    float radius = 0.0f;
};

} // namespace

Point RBCapsuleGeometry::support(Vector const& direction, Point const&) const
{
    float const length = direction.getLength();
    return length == 0.0f ? Point() : getCoreEnd(direction) + direction.scale(radius / length);
}

int RBCapsuleGeometry::findIntersections(Point p, Vector v, float* t) const
{
    float const halfLength = extent.getLength();

    // Where the line enters and leaves the endless cylinder decides through which piece it enters and leaves the
    // capsule. Deciding once for each keeps a crossing on the seam from being lost or counted twice.
    LineRoots const cylinderRoots = findLineRoots(acrossAxis(p), acrossAxis(v), radius);
    Piece pieces[2];
    if (cylinderRoots.count > 0) {
        for (int end : {0, 1})
            pieces[end] = pieceAt(p.getX() + v.getX() * cylinderRoots.t[end], halfLength);
    } else if (acrossAxis(v).getLengthSquared() == 0.0f) {
        pieces[0] = v.getX() > 0.0f ? NEGATIVE_CAP : POSITIVE_CAP;
        pieces[1] = v.getX() > 0.0f ? POSITIVE_CAP : NEGATIVE_CAP;
    } else {
        return 0;
    }

    int count = 0;
    for (Piece piece : {CYLINDER, POSITIVE_CAP, NEGATIVE_CAP}) {
        if (pieces[0] != piece && pieces[1] != piece)
            continue;
        Point const centre(sideOf(piece) * halfLength, 0.0f, 0.0f);
        LineRoots const roots = piece == CYLINDER ? cylinderRoots : findLineRoots(p - centre, v, radius);
        if (roots.count == 1 && pieces[0] == pieces[1]) {
            t[count++] = roots.t[0];
        } else if (roots.count > 0) {
            for (int end : {0, 1}) {
                if (pieces[end] == piece)
                    t[count++] = roots.t[end];
            }
        }
    }
    return count;
}

bool RBCapsuleGeometry::getLineIntersection(Point const& from, Point const& to, float* t, Direction* normal, int*, int*,
                                            int*) const
{
    AxialSegment const segment(*this, from, to);
    float roots[2];
    int const count = findIntersections(segment.start, segment.span, roots);
    if (count == 0)
        return false;

    float const nearest = count == 2 && roots[1] > 0.0f && roots[1] < roots[0] ? roots[1] : roots[0];
    if (nearest == 0.0f || !isOnSegment(nearest))
        return false;
    *t = nearest;
    if (normal)
        *normal = segment.getNormalAt(nearest);
    return true;
}

bool RBCapsuleGeometry::getLineIntersections(Point const& from, Point const& to, Array<float>* ts,
                                             Array<Direction>* normals, int*, Array<int>* geometryData,
                                             Array<int>* extraGeometryData) const
{
    AxialSegment const segment(*this, from, to);
    float roots[2];
    int const count = findIntersections(segment.start, segment.span, roots);
    if (count == 0)
        return false;

    Crossings const crossings{ts, normals, geometryData, extraGeometryData};
    for (int index = 0; index < count; ++index) {
        if (isOnSegment(roots[index]))
            crossings.append(roots[index], segment.getNormalAt(roots[index]));
    }
    return !ts->isEmpty();
}

Point RBCapsuleGeometry::getClosestPoint(Point const& point, bool* inside, Direction* normal, int*, int*, int*,
                                         ElementInteraction*) const
{
    Point onCore;
    if (float const halfLength = extent.getLength(); halfLength > 0.0f) {
        Vector const axis = extent.scale(1.0f / halfLength);
        float const along = axis.dot(Vector(point));
        onCore = std::fabs(along) <= halfLength ? Point(axis.scale(along)) : getCoreEnd(Vector(point));
    }

    Vector const outward = point - onCore;
    float const distance = outward.getLength();
    if (inside)
        *inside = distance < radius;

    if (distance == 0.0f) {
        Vector const sideways = Matrix::createONBase(extent).getColumnVector(1);
        if (normal && radius > 0.0f)
            normal->set(sideways, true);
        return onCore + sideways.scale(radius);
    }
    if (normal)
        normal->set(outward, false);
    return onCore + outward.scale(radius / distance);
}

} // namespace tvk
