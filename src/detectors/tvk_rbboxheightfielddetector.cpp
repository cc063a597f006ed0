#include "detectors/tvk_rbboxheightfielddetector.h"

#include "shapes/tvk_rbboxgeometry.h"

#include <algorithm>

namespace tvk {

namespace {

constexpr int xAxis = 0;
constexpr int zAxis = 2;

constexpr float signs[RBBoxGeometry::cornerCount][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                                                        {1, -1, -1},  {1, -1, 1},  {1, 1, -1},  {1, 1, 1}};

/// A grid coordinate as a cell and the share of the way through it.
struct CellPlace {
    CellPlace(int cell, float fraction)
        : cell(fraction < 0.0f ? cell - 1 : cell), fraction(fraction < 0.0f ? fraction + 1.0f : fraction)
    {}
    explicit CellPlace(float coordinate)
        : cell(static_cast<int>(coordinate)), fraction(coordinate - std::trunc(coordinate))
    {}

    float getCoordinate() const { return static_cast<float>(cell) + fraction; }
    bool isBetweenLines() const { return fraction > 0.0f; }

    int cell = 0;
    float fraction = 0.0f;
};

/// Calls `visit(line, point)` wherever the segment's coordinate along `axis`, a sum of grid axes, is a whole number.
template <class Visit>
void forEachLineCrossed(LineSegment const& segment, Vector const& axis, Visit visit)
{
    float const from = axis.dot(segment.getOrigin());
    float const to = axis.dot(segment.getEndPoint());
    if (from == to)
        return;
    int const last = static_cast<int>(max(from, to));
    for (int line = static_cast<int>(std::ceil(min(from, to))); line <= last; ++line)
        visit(line, segment.getPointAt((static_cast<float>(line) - from) / (to - from)));
}

} // namespace

/// A side or a diagonal of a cell, from which the ground falls away on both sides.
///
/// Written with its y at 1, the upward normal of a face y = h0 + gx x + gz z (x and z in lengths) is (-gx, 1, -gz):
/// its x is what the face drops per length along x, and its z the same along z. A face that drops by `drop` over a
/// cell of side `cellSize` thus has the tilt drop / cellSize. A normal lies between the normals of the ridge's two
/// faces when each of its tilts lies between theirs; along the ridge itself, where both faces agree, a side of a
/// cell sets no bound.
struct RBBoxHeightFieldDetector::Ridge {
    float startHeight = 0.0f;
    /// From its start to its end, in the field's frame.
    Vector extent;
    /// The bounds that the two faces set on a normal's x and z, for a normal whose y is 1.
    Vector leastTilt{-FLT_MAX, 0.0f, -FLT_MAX};
    Vector greatestTilt{FLT_MAX, 0.0f, FLT_MAX};
};

void RBBoxHeightFieldDetector::onInteract(float dt)
{
    RBMultipleContactCollisionDetector::onInteract(dt);
    if (!update())
        return;

    Frame const frame = getShapeFrame();
    Point const& halfExtents = getGeometry1<RBBoxGeometry>()->getCorner();
    Point corners[RBBoxGeometry::cornerCount];
    Point low(FLT_MAX, FLT_MAX, FLT_MAX);
    Point high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (unsigned int index = 0; index < RBBoxGeometry::cornerCount; ++index) {
        Point const corner = halfExtents.multiplyComponentWise(Vector(signs[index]));
        corners[index] = getField().normalized(frame.transformToParent(corner));
        low = componentMin(low, corners[index]);
        high = componentMax(high, corners[index]);
    }

    float const threshold = getThreshold(dt);
    if (!isNearGround(low, high, threshold))
        return;
    for (Point const& corner : corners)
        handlePoint(corner, threshold);
}

bool RBBoxHeightFieldDetector::isNearGround(Point const& low, Point const& high, float threshold) const
{
    float const columns = static_cast<float>(getField().getXResolution());
    float const rows = static_cast<float>(getField().getZResolution());
    if (!(low.getX() < columns && low.getZ() < rows && high.getX() > 0.0f && high.getZ() > 0.0f))
        return false;

    int const firstColumn = static_cast<int>(max(low.getX(), 0.0f));
    int const lastColumn = static_cast<int>(min(high.getX(), columns - 2.0f)) + 1;
    int const lastRow = static_cast<int>(min(high.getZ(), rows - 2.0f)) + 1;
    for (int row = static_cast<int>(max(low.getZ(), 0.0f)); row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            if (low.getY() < getHeight(column, row) + threshold)
                return true;
        }
    }
    return false;
}

float RBBoxHeightFieldDetector::getHeight(int i, int j) const
{
    RBHeightFieldGeometry const& field = getField();
    return field.getSample(min(static_cast<unsigned int>(max(i, 0)), field.getXResolution() - 1),
                           min(static_cast<unsigned int>(max(j, 0)), field.getZResolution() - 1));
}

bool RBBoxHeightFieldDetector::clip(Point const& gridPoint) const
{
    return gridPoint.getX() >= 0.0f && gridPoint.getX() <= static_cast<float>(getField().getXResolution()) &&
           gridPoint.getZ() >= 0.0f && gridPoint.getZ() <= static_cast<float>(getField().getZResolution());
}

bool RBBoxHeightFieldDetector::clip(Point& a, Point& b) const
{
    float entry = 0.0f;
    float exit = 1.0f;
    if (!getField().clip(a, b, entry, exit))
        return false;

    LineSegment const whole(a, b);
    if (entry > 0.0f)
        a = whole.getPointAt(entry);
    if (exit < 1.0f)
        b = whole.getPointAt(exit);
    return true;
}

void RBBoxHeightFieldDetector::handleEdge(Point const& a, Point const& b, float threshold)
{
    Vector const extent = b - a;
    bool const runsAlongLines = std::fabs(extent.getX()) < FLT_EPSILON || std::fabs(extent.getZ()) < FLT_EPSILON ||
                                std::fabs(extent.getZ() / extent.getX() + 1.0f) < FLT_EPSILON;
    Point start = a;
    Point end = b;
    if (runsAlongLines || !extent.isFinite() || getField().isEmpty() || !clip(start, end))
        return;

    edgeDirection = extent.multiplyComponentWise(getCellSize());
    LineSegment const edge(start, end);
    forEachLineCrossed(edge, {1.0f, 0.0f, 0.0f}, [&](int column, Point const& crossing) {
        if (CellPlace const z(crossing.getZ()); z.isBetweenLines())
            uintercept(column, z.cell, z.fraction, crossing.getY(), threshold);
    });
    forEachLineCrossed(edge, {0.0f, 0.0f, 1.0f}, [&](int row, Point const& crossing) {
        if (CellPlace const x(crossing.getX()); x.isBetweenLines())
            vintercept(x.cell, row, x.fraction, crossing.getY(), threshold);
    });
    forEachLineCrossed(edge, {1.0f, 0.0f, 1.0f}, [&](int diagonal, Point const& crossing) {
        if (CellPlace const x(crossing.getX()); x.isBetweenLines())
            dintercept(x.cell, diagonal - x.cell - 1, x.fraction, 1.0f - x.fraction, crossing.getY(), threshold);
    });
}

void RBBoxHeightFieldDetector::uintercept(int i, int j, float t, float height, float threshold)
{
    interceptGridLine(xAxis, i, j, t, height, threshold);
}

void RBBoxHeightFieldDetector::vintercept(int i, int j, float t, float height, float threshold)
{
    interceptGridLine(zAxis, j, i, t, height, threshold);
}

/// The line is number `line` of those that follow one another along `acrossAxis`. Its part in the cell is a ridge from
/// the sample (line, cell) to the next one along the line, one cell side long. The ground beside it drops by
///
///     dropBefore = h(line - 1) - h(line)      and      dropAfter = h(line) - h(line + 1)
///
/// over a cell across the line, both read along the samples of the ridge's start. It bends down at the line, so that
/// the line stands out of the faces, when it drops more after than before: dropAfter > dropBefore. Elsewhere the line
/// stands no higher than the faces on either side, and gives no contact of its own. The first line has no face before
/// it: it counts as a ridge, with no bound on that side.
void RBBoxHeightFieldDetector::interceptGridLine(int acrossAxis, int line, int cell, float t, float height,
                                                 float threshold)
{
    int const alongAxis = acrossAxis == xAxis ? zAxis : xAxis;
    auto const heightAt = [&](int across, int along) {
        return acrossAxis == xAxis ? getHeight(across, along) : getHeight(along, across);
    };
    CellPlace const place(cell, t);

    Ridge ridge;
    ridge.startHeight = heightAt(line, place.cell);
    ridge.extent[alongAxis] = getCellSize()[alongAxis];
    ridge.extent.setY(heightAt(line, place.cell + 1) - ridge.startHeight);
    float const dropAfter = ridge.startHeight - heightAt(line + 1, place.cell);
    ridge.greatestTilt[acrossAxis] = dropAfter / getCellSize()[acrossAxis];
    if (line >= 1) {
        float const dropBefore = heightAt(line - 1, place.cell) - ridge.startHeight;
        if (dropBefore + FLT_EPSILON > dropAfter)
            return;
        ridge.leastTilt[acrossAxis] = dropBefore / getCellSize()[acrossAxis];
    }

    Point crossing(0.0f, height, 0.0f);
    crossing[acrossAxis] = static_cast<float>(line);
    crossing[alongAxis] = place.getCoordinate();
    interceptRidge(ridge, place.fraction, crossing, threshold);
}

void RBBoxHeightFieldDetector::dintercept(int i, int j, float tx, float tz, float height, float threshold)
{
    CellPlace const x(i, tx);
    CellPlace const z(j, tz);
    float const h00 = getHeight(x.cell, z.cell);
    float const h10 = getHeight(x.cell + 1, z.cell);
    float const h01 = getHeight(x.cell, z.cell + 1);
    float const h11 = getHeight(x.cell + 1, z.cell + 1);
    // The diagonal runs from sample (0, 1) to sample (1, 0) of the cell. The lower triangle, through h00, h10 and
    // h01, and the upper one, through h11, h01 and h10, drop over the cell by
    //
    //     lower: h00 - h10 along x, h00 - h01 along z      upper: h01 - h11 along x, h10 - h11 along z.
    //
    // Going towards greater x or z passes from the lower triangle to the upper, so the ground bends down at the
    // diagonal when the upper one drops more, along x and along z. The two differences are one number,
    //
    //     (h01 - h11) - (h00 - h10) = (h10 - h11) - (h00 - h01) = h01 + h10 - h00 - h11,
    //
    // so testing the drops along x tests those along z as well.
    Vector const lowerDrop(h00 - h10, 0.0f, h00 - h01);
    Vector const upperDrop(h01 - h11, 0.0f, h10 - h11);
    if (lowerDrop.getX() + FLT_EPSILON > upperDrop.getX())
        return;

    // The ridge starts at h01 and runs a cell along x and back a cell along z: at the share t of it, x is t of the way
    // through the cell.
    Vector const perLength = getCellSize().invert();
    Ridge const ridge{h01,
                      {getCellSize().getX(), h10 - h01, -getCellSize().getZ()},
                      lowerDrop.multiplyComponentWise(perLength),
                      upperDrop.multiplyComponentWise(perLength)};
    interceptRidge(ridge, x.fraction, {x.getCoordinate(), height, z.getCoordinate()}, threshold);
}

/// The edge passes through the grid point, over or under the share `t` of the ridge. There the ridge stands at
/// startHeight + t extent.y, and the gap is the edge's height above that.
void RBBoxHeightFieldDetector::interceptRidge(Ridge const& ridge, float t, Point const& gridPoint, float threshold)
{
    float const aboveStart = gridPoint.getY() - ridge.startHeight;
    float const gap = aboveStart - t * ridge.extent.getY();
    bool const isWhollyBelow = aboveStart > 0.0f && aboveStart > ridge.extent.getY();
    if (isWhollyBelow || !(gap < threshold))
        return;

    Vector const across = edgeDirection.cross(ridge.extent);
    if (std::fabs(across.getY()) <= FLT_EPSILON)
        return;
    // The normal is at right angles to both, as long as that keeps it between the normals of the ridge's faces.
    // Divided by its y, it has y 1, as the tilts do.
    Vector normal = across / across.getY();
    for (int axis : {xAxis, zAxis})
        normal[axis] = std::max(std::min(normal[axis], ridge.greatestTilt[axis]), ridge.leastTilt[axis]);
    addContactPoint(gridPoint, normal, gap, threshold);
}

} // namespace tvk
