#include "math/tvk_obb.h"

#include "foundation/tvk_array.h"
#include "math/tvk_frame.h"
#include "math/tvk_principalaxes.h"

namespace tvk {
namespace {

/// Added to every cosine in the radii, so that the vanishing cross product of parallel edges cannot separate boxes.
constexpr float parallelEdgeMargin = 1e-6f;

/// The axis-aligned range of the points it has been shown.
struct Range {
    void include(Point const& point)
    {
        lowest = componentMin(lowest, point);
        highest = componentMax(highest, point);
    }

    AABB getBox() const { return AABB::fromCorners(lowest, highest); }

    float getVolume() const
    {
        Vector const size = highest - lowest;
        return size[0] * size[1] * size[2];
    }

    Point lowest{FLT_MAX, FLT_MAX, FLT_MAX};
    Point highest{-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

} // namespace

template <class PointAt>
OBB OBB::fit(unsigned int count, PointAt const& pointAt)
{
    TVK_ASSERT(count > 0);
    PointSpread const spread(count, pointAt);
    Matrix const eigenvectors = solveEigen3(spread.scatter);
    Vector const x = eigenvectors.getColumnVector(0).normalize();
    Vector const y = eigenvectors.getColumnVector(1).normalize();
    Frame const principal(x, y, x.cross(y).normalize(), spread.mean);

    Range oriented;
    Range aligned;
    for (unsigned int index = 0; index < count; ++index) {
        oriented.include(principal.transformToLocal(pointAt(index)));
        aligned.include(pointAt(index));
    }
    if (aligned.getVolume() < oriented.getVolume())
        return Frame().transformToParent(aligned.getBox());
    return principal.transformToParent(oriented.getBox());
}

OBB OBB::findOBB(Point const* points, unsigned int count)
{
    return fit(count, [points](unsigned int index) { return points[index]; });
}

OBB OBB::findOBB(Array<Point*> const& points)
{
    return fit(points.getCardinality(), [&points](unsigned int index) { return *points[index]; });
}

Matrix OBB::solveEigen3(Matrix symmetric)
{
    EigenSystem eigen;
    if (!solveSymmetricEigen(symmetric, eigen))
        return {};
    // Undoes the mirroring of the Householder step.
    eigen.vectors.setColumnVector(0, -eigen.vectors.getColumnVector(0));
    return eigen.vectors;
}

bool OBB::contains(OBB const& box) const
{
    // Along each of our axes, the furthest corner lies one projected radius beyond the centre.
    OBB const local = Frame(base, origin).transformToLocal(box);
    return isAtMost(Vector(local.origin).abs() + local.getAABBExtent(), extent);
}

bool OBB::intersects(OBB const& box) const
{
    // Everything along our own axes: the other box's axes are the columns of `cosines`.
    OBB const local = Frame(base, origin).transformToLocal(box);
    Matrix const& cosines = local.base;
    Vector const offset = local.origin;
    Vector const margin(parallelEdgeMargin, parallelEdgeMargin, parallelEdgeMargin);
    Matrix const reach = cosines.abs() + Matrix(margin, margin, margin);

    if (!isAtMost(offset.abs(), extent + reach.transform(box.extent)))
        return false;
    if (!isAtMost(cosines.transformTransposed(offset).abs(), reach.transformTransposed(extent) + box.extent))
        return false;

    // Our axis i crossed with the other box's axis j.
    for (int j = 0; j < 3; ++j) {
        int const j1 = (j + 1) % 3;
        int const j2 = (j + 2) % 3;
        for (int i = 0; i < 3; ++i) {
            int const i1 = (i + 1) % 3;
            int const i2 = (i + 2) % 3;
            float const distance = std::fabs(offset[i2] * cosines(i1, j) - offset[i1] * cosines(i2, j));
            float const radius = extent[i1] * reach(i2, j) + extent[i2] * reach(i1, j);
            float const otherRadius = box.extent[j1] * reach(i, j2) + box.extent[j2] * reach(i, j1);
            if (distance > radius + otherRadius)
                return false;
        }
    }
    return true;
}

bool OBB::intersects(Plane const& plane) const
{
    float const radius = base.transformTransposed(plane.getNormal()).abs().dot(extent.abs());
    return plane.getDistanceTo(origin) <= radius;
}

} // namespace tvk
