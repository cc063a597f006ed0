#include "detectors/tvk_rbheightfielddetectorbase.h"

namespace tvk {

namespace {

/// Closer than this, the line from a sphere's centre to the surface is too short to give a direction.
constexpr float leastNormalDistance = 1e-4f;

/// The cells along one axis that lie under a stretch of grid coordinates. Rounding towards zero gives the first cell
/// to a stretch that ends less than a cell before the grid.
struct CellRange {
    CellRange(float low, float high, unsigned int resolution)
    {
        // Clamped as floats, so that any value converts safely.
        float const end = static_cast<float>(resolution);
        first = static_cast<int>(clamp(low, 0.0f, end));
        last = min(static_cast<int>(clamp(high, -1.0f, end)), static_cast<int>(resolution) - 2);
    }

    int first = 0;
    int last = 0;
};

/// A point dropped onto the plane of one of a cell's triangles. That triangle has its right angle, as seen from above,
/// at `corner`; u and v are the shares of the way from there to its neighbours along x and along z.
struct Projection {
    Projection(Point const& source, Point const& corner, Point const& alongX, Point const& alongZ)
    {
        Vector const xSide = alongX - corner;
        Vector const zSide = alongZ - corner;
        Vector const offset = xSide.cross(zSide).getPerpendicularProjection(source - corner);
        point = corner + offset;
        u = offset.getX() / xSide.getX();
        v = offset.getZ() / zSide.getZ();
    }

    Point point;
    float u = 0.0f;
    float v = 0.0f;
};

} // namespace

void RBHeightFieldDetectorBase::onInsert()
{
    if (getElement1()->getElementId() == HEIGHT_FIELD_ELEMENT)
        swapElements();
    RBMultipleContactCollisionDetector::onInsert();
}

bool RBHeightFieldDetectorBase::update()
{
    RBHeightFieldGeometry const& field = getField();
    if (field.isEmpty())
        return false;
    fieldFrame = getRBElement2()->getGlobalGeometryFrame();
    cellSize.set(field.getXSize() / static_cast<float>(field.getXResolution() - 1), 1.0f,
                 field.getZSize() / static_cast<float>(field.getZResolution() - 1));
    return true;
}

float RBHeightFieldDetectorBase::getThreshold(float dt) const
{
    return getCollisionEpsilon() + max(0.0f, -fieldFrame.getYAxis().dot(getRigidBody1()->getVelocity())) * dt;
}

void RBHeightFieldDetectorBase::handlePoint(Point const& gridPoint, float threshold)
{
    RBHeightFieldGeometry const& field = getField();
    bool const isOverGrid = gridPoint.getX() >= 0.0f && gridPoint.getZ() >= 0.0f &&
                            gridPoint.getX() <= static_cast<float>(field.getXResolution() - 1) &&
                            gridPoint.getZ() <= static_cast<float>(field.getZResolution() - 1);
    if (!isOverGrid)
        return;
    float const gap = gridPoint.getY() - field.getHeightAtNormalizedPoint(gridPoint);
    if (gap < threshold)
        addContactPoint(gridPoint, field.getNormalAtNormalizedPoint(gridPoint), gap, threshold);
}

void RBHeightFieldDetectorBase::addContactPoint(Point const& gridPoint, Vector const& normal, float gap,
                                                float /*threshold*/)
{
    Vector const halfSize(0.5f * getField().getXSize(), 0.0f, 0.5f * getField().getZSize());
    Point const point = fieldFrame.transformToParent(gridPoint.multiplyComponentWise(cellSize) - halfSize);
    Direction const up(normal);
    // On a slope, the distance along the normal is shorter than the vertical gap by the slope's cosine.
    float const error = up.getY() * gap - 0.5f * getCollisionEpsilon();
    insertContactConstraint(point, -fieldFrame.transformToParent(up), error, 0, 0, 0);
}

void RBHeightFieldDetectorBase::handleSphere(Point const& centre, float radius, float dt)
{
    RBHeightFieldGeometry const& field = getField();
    Vector const extent(radius, 0.0f, radius);
    Point const low = field.normalized(centre - extent);
    Point const high = field.normalized(centre + extent);
    CellRange const columns(low.getX(), high.getX(), field.getXResolution());
    CellRange const rows(low.getZ(), high.getZ(), field.getZResolution());
    bool inside = false;
    Direction up;
    Point const surface = field.getClosestPoint(centre, &inside, &up, nullptr, nullptr, nullptr, nullptr);
    if (inside) {
        liftOut(surface, up, centre, radius);
        return;
    }

    for (int row = rows.first; row <= rows.last; ++row) {
        for (int column = columns.first; column <= columns.last; ++column) {
            Point points[2];
            int const count =
                closestPoints(static_cast<unsigned int>(column), static_cast<unsigned int>(row), centre, points);
            for (int index = 0; index < count; ++index)
                handleSurfacePoint(points[index], centre, radius, dt);
        }
    }
}

/// A cell answers for its inside, its two low sides and the corner between them; the rest is its neighbours'.
int RBHeightFieldDetectorBase::closestPoints(unsigned int column, unsigned int row, Point const& centre,
                                             Point (&points)[2]) const
{
    RBHeightFieldGeometry const& field = getField();
    Point const p00 = field.getSamplePoint(column, row);
    Point const p10 = field.getSamplePoint(column + 1, row);
    Point const p01 = field.getSamplePoint(column, row + 1);
    Projection const lower(centre, p00, p10, p01);
    if (lower.u > 1.0f || lower.v >= 1.0f)
        return 0;
    if (lower.u < 0.0f || lower.v < 0.0f) {
        points[0] = p00 + (p10 - p00) * max(lower.u, 0.0f) + (p01 - p00) * max(lower.v, 0.0f);
        return isNearestOnRim(points[0], centre, column, row, lower.u < 0.0f, lower.v < 0.0f) ? 1 : 0;
    }

    Point const p11 = field.getSamplePoint(column + 1, row + 1);
    Projection const upper(centre, p11, p01, p10);
    bool const isOverLower = lower.u + lower.v <= 1.0f;
    bool const isValley = p01.getY() + p10.getY() - p00.getY() - p11.getY() < 0.0f;
    if (isValley) {
        int count = 0;
        if (isOverLower)
            points[count++] = lower.point;
        if (upper.u + upper.v <= 1.0f)
            points[count++] = upper.point;
        return count;
    }

    if (isOverLower)
        points[0] = lower.point;
    else if (upper.u + upper.v < 1.0f)
        points[0] = upper.point;
    else
        points[0] = LineSegment(p10, p01).getPointAt(0.5f * (upper.u - upper.v + 1.0f));
    return 1;
}

/// The triangles past the low sides of cell (column, row) are those of its neighbours in x and z that meet the side
/// or the first sample. On level ground the surface there goes on towards the centre, and comes nearer to it than the
/// rim: the nearer point is the neighbour's to offer, and the rim's would push the shape sideways.
bool RBHeightFieldDetectorBase::isNearestOnRim(Point const& rimPoint, Point const& centre, unsigned int column,
                                               unsigned int row, bool isPastX, bool isPastZ) const
{
    RBHeightFieldGeometry const& field = getField();
    Vector const toCentre = centre - rimPoint;
    // The surface beyond comes nearer when the way from the rim into a triangle past it, square to the rim, leads
    // towards the centre.
    auto const comesNearer = [&](int columnStep, int rowStep, Vector const& rim) {
        int const otherColumn = static_cast<int>(column) + columnStep;
        int const otherRow = static_cast<int>(row) + rowStep;
        if (otherColumn < 0 || otherRow < 0 || otherColumn >= static_cast<int>(field.getXResolution()) ||
            otherRow >= static_cast<int>(field.getZResolution()))
            return false;
        Vector const inward =
            field.getSamplePoint(static_cast<unsigned int>(otherColumn), static_cast<unsigned int>(otherRow)) -
            rimPoint;
        return (rim.getLengthSquared() == 0.0f ? inward : Direction(rim).getPerpendicularProjection(inward))
                   .dot(toCentre) > 0.0f;
    };

    Point const p00 = field.getSamplePoint(column, row);
    if (isPastX && isPastZ) {
        // The first sample, where the triangles of three neighbours meet the cell's.
        return !comesNearer(-1, 0, {}) && !comesNearer(0, -1, {}) && !comesNearer(1, -1, {}) && !comesNearer(-1, 1, {});
    }
    if (isPastX)
        return !comesNearer(-1, 1, field.getSamplePoint(column, row + 1) - p00);
    return !comesNearer(1, -1, field.getSamplePoint(column + 1, row) - p00);
}

/// A centre inside the field leaves it along the normal of the triangle over it, by its depth under that triangle's
/// plane, as from a slab's top face. The cells around offer points to the side, which would throw the shape sideways.
void RBHeightFieldDetectorBase::liftOut(Point const& surface, Direction const& up, Point const& centre, float radius)
{
    // On a slope, the depth along the normal is the depth straight down times the normal's y.
    float const depth = up.getY() * (surface.getY() - centre.getY());
    insertContactConstraint(fieldFrame.transformToParent(centre + up.scale(depth)), -fieldFrame.transformToParent(up),
                            -depth - (0.5f * getCollisionEpsilon() + radius), 0, 0, 0);
}

void RBHeightFieldDetectorBase::handleSurfacePoint(Point const& surfacePoint, Point const& centre, float radius,
                                                   float dt)
{
    Vector const offset = surfacePoint - centre;
    float const distance = offset.getLength();
    Vector const down =
        distance < leastNormalDistance ? -Vector(getField().getNormalAtPoint(surfacePoint)) : offset / distance;
    Direction const normal(fieldFrame.transformToParent(down));
    Point const point = fieldFrame.transformToParent(surfacePoint);

    float const margin = getCollisionEpsilon();
    float approach = 0.0f;
    if (distance > margin) {
        Vector const velocity = getRigidBody1()->getGlobalPointVelocity(point) - getRigidBody2()->getVelocity();
        approach = max(0.0f, normal.dot(velocity)) * dt;
    }
    if (distance < margin + radius + approach)
        insertContactConstraint(point, normal, distance - (0.5f * margin + radius), 0, 0, 0);
}

} // namespace tvk
