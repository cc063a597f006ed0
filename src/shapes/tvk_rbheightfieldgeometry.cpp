/*
 * Loads a grid of heights and answers point, normal and triangle queries on the surface they span.
 * Both loads go through copyHeights, which fills the two axes, the height range and the sample
 * block together, or through refuse, which clears them all. Queries arrive in local coordinates,
 * are turned into grid units by Axis, and end in getFacet, which picks the triangle under the
 * point. Collecting triangles skips that step and walks the cells under a box directly. Functions
 * that read samples rely on a loaded field, so emptiness is tested before they are reached.
 */
#include "shapes/tvk_rbheightfieldgeometry.h"

#include <algorithm>

namespace tvk {

/// The sizes must also leave the conversions to and from grid units finite.
bool RBHeightFieldGeometry::Axis::isUsable() const
{
    // The resolution is tested first, so getEnd() is at least 1 in the other tests. A NaN size
    // fails the comparison with 0, an infinite one the product, and a tiny one the quotient.
    return resolution >= 2 && size > 0.0f && std::isfinite(size * getEnd()) && std::isfinite(getCellsPerLength());
}

// With size 10 and 5 samples, coordinate 2.5 gives (5 + 2.5) * 4 / 10 = 3. Coordinates beyond the
// far edge stay uncapped, so that reaches can still tell how far off the grid they are.
float RBHeightFieldGeometry::Axis::toGrid(float coordinate) const
{
    float const halfSize = size * 0.5f;
    float const gridCoordinate = (halfSize + coordinate) * getEnd() / size;
    // Rounding must not carry a point of the far edge off the grid.
    return coordinate <= halfSize ? std::min(gridCoordinate, getEnd()) : gridCoordinate;
}

// A coordinate on or between the edges comes back unchanged, and getClosestPoint depends on that.
// Others land just inside the edge, or on it where the float cannot resolve the step: 5 -
// FLT_EPSILON is 5 again.
float RBHeightFieldGeometry::Axis::pullOverGrid(float coordinate) const
{
    float const halfSize = size * 0.5f;
    if (coordinate > halfSize)
        coordinate = halfSize - FLT_EPSILON;
    return coordinate < -halfSize ? FLT_EPSILON - halfSize : coordinate;
}

// The inverse of toGrid: with size 10 and 5 samples, sample 3 lies at 3 * 10 / 4 - 5 = 2.5.
float RBHeightFieldGeometry::Axis::getSamplePosition(unsigned int sample) const
{
    return static_cast<float>(sample) * size / getEnd() - size * 0.5f;
}

// Both comparisons are strict and fail for NaN. With 5 samples the accepted range runs from above
// -1 to below 5.
bool RBHeightFieldGeometry::Axis::reaches(float gridCoordinate) const
{
    return gridCoordinate > -1.0f && gridCoordinate - getEnd() < 1.0f;
}

/// Clamps as a float, so that any value converts safely, and again as an integer, which a float may not resolve.
unsigned int RBHeightFieldGeometry::Axis::getNearestCell(float gridCoordinate) const
{
    // Cell i lies between samples i and i + 1, so the last cell is resolution - 2. With 5 samples,
    // grid coordinate 4 is put in cell 3. The subtraction would wrap for fewer than two samples.
    return min(static_cast<unsigned int>(clamp(gridCoordinate, 0.0f, getEnd())), resolution - 2);
}

// Takes a local coordinate, not a grid one. Beyond an edge it gives the border cell.
unsigned int RBHeightFieldGeometry::Axis::getCellUnder(float coordinate) const
{
    return getNearestCell((coordinate + size * 0.5f) / size * getEnd());
}

RBHeightFieldGeometry::RBHeightFieldGeometry(float const* heights, int xResolution, int zResolution, float xSize,
                                             float zSize)
{
    loadGeometry(heights, xResolution, zResolution, xSize, zSize);
}

RBHeightFieldGeometry::RBHeightFieldGeometry(double const* heights, int xResolution, int zResolution, float xSize,
                                             float zSize)
{
    loadGeometry(heights, xResolution, zResolution, xSize, zSize);
}

// The two overloads differ only in the sample type with which they instantiate copyHeights.
bool RBHeightFieldGeometry::loadGeometry(float const* source, int xResolution, int zResolution, float xSize,
                                         float zSize)
{
    return copyHeights(source, xResolution, zResolution, xSize, zSize);
}

bool RBHeightFieldGeometry::loadGeometry(double const* source, int xResolution, int zResolution, float xSize,
                                         float zSize)
{
    return copyHeights(source, xResolution, zResolution, xSize, zSize);
}

template <class Height>
bool RBHeightFieldGeometry::copyHeights(Height const* source, int xResolution, int zResolution, float xSize,
                                        float zSize)
{
    // A negative count becomes 0, which isUsable rejects; cast directly, it would wrap to a huge
    // one. The axes are overwritten before they are checked, so each failure below has to go
    // through refuse.
    xAxis = {static_cast<unsigned int>(max(xResolution, 0)), xSize};
    zAxis = {static_cast<unsigned int>(max(zResolution, 0)), zSize};
    if (!source || !xAxis.isUsable() || !zAxis.isUsable())
        return refuse();

    // The copy is made before the samples are freed, because they may be the source.
    OwnedBlock<float> copy(std::uint64_t{xAxis.resolution} * zAxis.resolution, L"HeightFieldData");
    minHeight = FLT_MAX;
    maxHeight = -FLT_MAX;
    for (float& sample : copy) {
        // The finiteness test comes after the conversion, so it judges the float that is stored
        // and not the source value.
        sample = static_cast<float>(*source++);
        if (!std::isfinite(sample))
            return refuse();
        minHeight = std::min(minHeight, sample);
        maxHeight = std::max(maxHeight, sample);
    }
    // Two finite heights can still be too far apart: -3e38 and 3e38 differ by 6e38, which
    // overflows a float.
    if (!copy.begin() || !std::isfinite(maxHeight - minHeight))
        return refuse();

    // The old samples are replaced only here, once nothing can fail any more.
    heights = std::move(copy);
    setExtent(-xSize * 0.5f, xSize * 0.5f, minHeight, maxHeight, -zSize * 0.5f, zSize * 0.5f);
    return true;
}

/// Leaves the field empty, and returns false for the load to pass on.
bool RBHeightFieldGeometry::refuse()
{
    // isEmpty looks at this block alone, so releasing it is what marks the field as empty.
    heights.release();
    xAxis = zAxis = Axis();
    minHeight = maxHeight = 0.0f;
    setExtent(AABB());
    return false;
}

// The indices are not checked; column and row must be below the resolutions of their axes.
Point RBHeightFieldGeometry::getSamplePoint(unsigned int column, unsigned int row) const
{
    return {xAxis.getSamplePosition(column), getSample(column, row), zAxis.getSamplePosition(row)};
}

Point RBHeightFieldGeometry::normalized(Point const& point) const
{
    return {xAxis.toGrid(point.getX()), point.getY(), zAxis.toGrid(point.getZ())};
}

// Unlike getNearestCell, this moves the point itself, so that getFacet interpolates and does not
// extend a border plane.
Point RBHeightFieldGeometry::clampToGrid(Point const& gridPoint) const
{
    return {clamp(gridPoint.getX(), 0.0f, xAxis.getEnd()), gridPoint.getY(),
            clamp(gridPoint.getZ(), 0.0f, zAxis.getEnd())};
}

bool RBHeightFieldGeometry::isOnGrid(Point const& gridPoint) const
{
    // The test for emptiness is needed: an empty axis has getEnd() == -1, so that grid coordinate
    // -0.5 would pass reaches and getFacet would read samples that do not exist.
    return !isEmpty() && xAxis.reaches(gridPoint.getX()) && zAxis.reaches(gridPoint.getZ());
}

// Needs a loaded field. Heights of 0 at h00, 1 at h10, 2 at h01 and 5 at h11 give 5 + 0.25 * (2 -
// 5) + 0.25 * (1 - 5) = 3.25 at fx = fz = 0.75. On the diagonal both formulas agree: 1.5 at fx =
// fz = 0.5.
RBHeightFieldGeometry::Facet RBHeightFieldGeometry::getFacet(Point const& gridPoint) const
{
    unsigned int const column = xAxis.getNearestCell(gridPoint.getX());
    unsigned int const row = zAxis.getNearestCell(gridPoint.getZ());
    // Beyond the grid the cell is a border cell and these leave the range 0 to 1, which extends
    // its plane outwards.
    float const fx = gridPoint.getX() - static_cast<float>(column);
    float const fz = gridPoint.getZ() - static_cast<float>(row);

    // Both triangles hold the diagonal's ends h10 and h01; the lower one adds h00, the upper one h11.
    float const h10 = getSample(column + 1, row);
    float const h01 = getSample(column, row + 1);
    if (fx + fz <= 1.0f) {
        float const h00 = getSample(column, row);
        return {h00 + fx * (h10 - h00) + fz * (h01 - h00), h10 - h00, h01 - h00};
    }
    float const h11 = getSample(column + 1, row + 1);
    return {h11 + (1.0f - fx) * (h01 - h11) + (1.0f - fz) * (h10 - h11), h11 - h01, h11 - h10};
}

float RBHeightFieldGeometry::getHeightAtNormalizedPoint(Point gridPoint) const
{
    return isOnGrid(gridPoint) ? getFacet(gridPoint).height : -FLT_MAX;
}

Direction RBHeightFieldGeometry::getNormalAtNormalizedPoint(Point gridPoint) const
{
    if (!isOnGrid(gridPoint))
        return Direction(0.0f, 1.0f, 0.0f, true);
    Facet const facet = getFacet(gridPoint);
    // The normal of y = f(x, z) is (-df/dx, 1, -df/dz). The rises are per cell, so they are scaled
    // to slopes: a rise of 2 over a cell of length 0.5 is a slope of 4.
    return Direction(-facet.xRise * xAxis.getCellsPerLength(), 1.0f, -facet.zRise * zAxis.getCellsPerLength(), false);
}

/// How far the point is above the surface. It is meant to be over the grid, and is put back where rounding moved it.
float RBHeightFieldGeometry::deltaheight(Point const& gridPoint) const
{
    return gridPoint.getY() - getFacet(clampToGrid(gridPoint)).height;
}

float RBHeightFieldGeometry::getHeightAtPoint(Point point) const
{
    return getHeightAtNormalizedPoint(normalized(point));
}

Direction RBHeightFieldGeometry::getNormalAtPoint(Point point) const
{
    return getNormalAtNormalizedPoint(normalized(point));
}

Point RBHeightFieldGeometry::getClosestPoint(Point const& point, bool* inside, Direction* normal, int*, int*, int*,
                                             ElementInteraction*) const
{
    Point closest(xAxis.pullOverGrid(point.getX()), point.getY(), zAxis.pullOverGrid(point.getZ()));
    // The comparison must come before setY. Until then the heights are equal, so a difference
    // means that x or z was pulled in.
    bool const isOverGrid = closest == point;
    closest.setY(getHeightAtPoint(closest));
    if (normal)
        *normal = getNormalAtPoint(closest);
    if (inside)
        *inside = isOverGrid && point.getY() < closest.getY();
    // In an empty field the height looked up above is -FLT_MAX, which must not be returned as a
    // position.
    return isEmpty() ? Point() : closest;
}

void RBHeightFieldGeometry::collectTriangles(AABB const& box, Array<RBTriangle>* triangles, int*,
                                             ElementInteraction*) const
{
    Point const low = box.getMin();
    Point const high = box.getMax();
    // The condition is a negated overlap test, so a box with a NaN height bound is turned away
    // too.
    if (isEmpty() || !(low.getY() <= maxHeight && high.getY() >= minHeight))
        return;

    // Keeps a triangle whose height range meets that of the box; touching counts. There is no such
    // test for x and z, where the choice of cells has to do.
    auto const offer = [&](Point const& a, Point const& b, Point const& c, unsigned int index) {
        auto const [lowest, highest] = std::minmax({a.getY(), b.getY(), c.getY()});
        if (highest >= low.getY() && lowest <= high.getY())
            triangles->insert(RBTriangle(a, b, c, static_cast<int>(index), 0, nullptr));
    };

    unsigned int const firstColumn = xAxis.getCellUnder(low.getX());
    unsigned int const lastColumn = max(xAxis.getCellUnder(high.getX()), firstColumn);
    unsigned int const firstRow = zAxis.getCellUnder(low.getZ());
    unsigned int const lastRow = max(zAxis.getCellUnder(high.getZ()), firstRow);
    for (unsigned int row = firstRow; row <= lastRow; ++row) {
        // The two right corners of a cell are the left corners of the next, so each step along the
        // row computes only two new points.
        Point p00 = getSamplePoint(firstColumn, row);
        Point p01 = getSamplePoint(firstColumn, row + 1);
        for (unsigned int column = firstColumn; column <= lastColumn; ++column) {
            Point const p10 = getSamplePoint(column + 1, row);
            Point const p11 = getSamplePoint(column + 1, row + 1);
            // With 5 samples along x, the cell in column 2 of row 1 gets 2 * (1 * 5 + 2) = 14 and
            // 15. The stride is the sample count, not the cell count, so the numbers jump between
            // rows.
            unsigned int const index = 2 * (row * xAxis.resolution + column);
            offer(p00, p01, p10, index);
            offer(p01, p11, p10, index + 1);
            p00 = p10;
            p01 = p11;
        }
    }
}

} // namespace tvk
