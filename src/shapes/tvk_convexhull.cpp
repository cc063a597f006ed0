#include "shapes/tvk_convexhull.h"

#include "math/tvk_frame.h"
#include "math/tvk_obb.h"
#include "math/tvk_util.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace tvk {

namespace {

constexpr float minimumTolerance = 0.001f;
constexpr float maximumTolerance = 0.999f;
constexpr float mergeDistancePerTolerance = 0.1f;
/// A shorter edge has no reliable direction.
constexpr float minimumEdgeLength = 0.001f;
/// A cut keeps this far from every corner, so that each corner is plainly on one side of it.
constexpr float vertexClearance = 0.01f;
/// How far a refused cut moves inward before it is tried again.
constexpr float planeStep = 0.001f;
/// Crossings of one cut that are closer than this become one corner.
constexpr float crossingMergeDistance = 0.001f;
/// The exterior test costs up to the fourth power of the number of points, so larger sets are thinned out in halves.
constexpr unsigned int splitSize = 12;
/// The squared sine of the angle below which two lines are parallel.
constexpr float parallelLimit = 1e-5f;
/// A cloud thinner than this fraction of its coordinates is flat but for rounding.
constexpr float flatness = 16.0f * FLT_EPSILON;
/// The most points a cloud may have. The working copies of a cloud, and the arrays of its exterior points, which grow
/// by doubling, must each fit in one block.
constexpr unsigned int largestCloud = (UINT_MAX / sizeof(Point) - 2) / 2;

Array<Point> copyPoints(Point const* first, unsigned int count)
{
    Array<Point> copy(count);
    copy.resize(count);
    std::copy_n(first, count, copy.begin());
    return copy;
}

/// Whether the points are finite and span three dimensions: with the longest offset projected out of all the offsets,
/// and then the longest of what is left, some offset must remain.
bool hasVolume(Array<Point> const& cloud)
{
    Array<Vector> offsets(cloud.getCardinality());
    float reach = 0.0f;
    for (Point const& point : cloud) {
        if (!std::isfinite(point.getMagnitudeSquared()))
            return false;
        reach = std::max(reach, point.getMagnitude());
        offsets.insert(point - cloud[0]);
    }

    for (int dimension = 0; dimension < 3; ++dimension) {
        Vector longest;
        for (Vector const& offset : offsets) {
            if (offset.getLengthSquared() > longest.getLengthSquared())
                longest = offset;
        }
        if (longest.getLength() <= flatness * reach)
            return false;
        for (Vector& offset : offsets)
            offset = longest.getPerpendicularProjection(offset);
    }
    return true;
}

/// Maps the cloud into the space in which the box is the cube [-1, 1]^3. False when the arithmetic breaks down, as it
/// does for a cloud at either end of the range of floats.
bool normalizeCloud(Array<Point>& cloud, OBB const& box)
{
    constexpr float wellOutsideTheCube = 2.0f;
    Frame const frame(box.getBase(), box.getOrigin());
    Vector const inverseExtent = box.getExtent().invert();
    for (Point& point : cloud)
        point = frame.transformToLocal(point).multiplyComponentWise(inverseExtent);
    return std::all_of(cloud.begin(), cloud.end(),
                       [](Point const& point) { return point.getMagnitude() < wellOutsideTheCube; });
}

/// The plane through three points, with the origin behind it.
Plane planeFacingAwayFromOrigin(Point const& a, Point const& b, Point const& c)
{
    Plane const plane(a, b, c);
    return plane.getNormalProjection(Point()) > 0.0f ? -plane : plane;
}

Plane movedBy(Plane const& plane, Vector const& offset)
{
    return Plane(plane.getPoint() + offset, plane.getNormal());
}

} // namespace

struct ConvexHull::HullPoint {
    TVK_ALLOCATED(HullPoint)

    Point position;
};

struct ConvexHull::HullPlane {
    TVK_ALLOCATED(HullPlane)

    bool allPointsBehind(Array<Point> const& cloud, float slack) const
    {
        return std::all_of(cloud.begin(), cloud.end(),
                           [&](Point const& point) { return plane.getNormalProjection(point) < slack; });
    }

    Plane plane;
};

struct ConvexHull::HullPolygon {
    TVK_ALLOCATED(HullPolygon)

    /// Counter-clockwise as seen from outside.
    Array<HullPoint*> corners;
};

/// What one plane leaves of the volume. It is built beside the volume, so that a cut which cannot be closed does no
/// harm.
class ConvexHull::Cut {
public:
    /// New corners are handed to `owner`.
    Cut(Plane const& plane, Array<HullPoint*>& owner) : plane(plane), owner(owner) {}
    Cut(Cut const&) = delete;
    Cut& operator=(Cut const&) = delete;
    ~Cut()
    {
        for (HullPolygon* face : faces)
            delete face;
    }

    /// Adds the part of a face that lies behind the plane.
    void clip(HullPolygon const& face)
    {
        faces.insert(new HullPolygon);
        Array<HullPoint*>& kept = faces.getLastElement()->corners;
        RimEdge rimEdge;

        HullPoint* previous = face.corners.getLastElement();
        for (HullPoint* current : face.corners) {
            float const before = plane.getNormalProjection(previous->position);
            float const after = plane.getNormalProjection(current->position);
            if (before <= 0.0f)
                kept.insert(previous);
            if (before * after < 0.0f) {
                Vector const edge = current->position - previous->position;
                HullPoint* const crossing = getCrossing(previous->position + edge.scale(before / (before - after)));
                (before < 0.0f ? rimEdge.to : rimEdge.from) = crossing;
                // Both crossings of a narrow face may have merged into one corner.
                if (kept.find(crossing) == notFound)
                    kept.insert(crossing);
            }
            previous = current;
        }

        if (rimEdge.from != rimEdge.to)
            rim.insert(rimEdge);
    }

    /// Drops the faces that were cut away and covers the hole with a new one; false when none fits it.
    bool close()
    {
        for (unsigned int index = 0; index < faces.getCardinality();) {
            if (faces[index]->corners.getCardinality() < 3)
                delete faces.removeElement(index);
            else
                ++index;
        }
        if (crossings.isEmpty())
            return true;

        faces.insert(new HullPolygon);
        return walkRim(faces.getLastElement()->corners);
    }

    /// Takes the volume's old faces in exchange, and frees them when it goes.
    void replace(Array<HullPolygon*>& volume) { std::swap(faces, volume); }

private:
    /// An edge that the cut has given to a face, in the sense in which the closing face must run along it.
    struct RimEdge {
        bool operator==(RimEdge const& other) const { return from == other.from && to == other.to; }

        HullPoint* from = nullptr;
        HullPoint* to = nullptr;
    };

    /// The two faces of an edge find the same crossing, and so share one record.
    HullPoint* getCrossing(Point const& position)
    {
        for (HullPoint* crossing : crossings) {
            if (crossing->position.getDistanceTo(position) < crossingMergeDistance)
                return crossing;
        }
        crossings.insert(new HullPoint{position});
        owner.insert(crossings.getLastElement());
        return crossings.getLastElement();
    }

    /// Orders the crossings counter-clockwise about their mean. The walk must run along every edge of the rim once.
    bool walkRim(Array<HullPoint*>& corners) const
    {
        unsigned int const count = crossings.getCardinality();
        if (count < 3 || rim.getCardinality() != count)
            return false;

        Point mean;
        for (HullPoint const* crossing : crossings)
            mean += Vector(crossing->position).scale(1.0f / static_cast<float>(count));

        HullPoint* current = crossings[0];
        do {
            corners.insert(current);
            HullPoint* const next = findSuccessor(current, mean);
            if (rim.find({current, next}) == notFound || !next || corners.getCardinality() > count)
                return false;
            current = next;
        } while (current != crossings[0]);
        return corners.getCardinality() == count;
    }

    HullPoint* findSuccessor(HullPoint const* current, Point const& mean) const
    {
        Vector const reference = (current->position - mean).normalize();
        HullPoint* successor = nullptr;
        float smallestAngle = FLT_MAX;
        for (HullPoint* candidate : crossings) {
            Vector const spoke = (candidate->position - mean).normalize();
            if (candidate == current || plane.getNormal().dot(reference.cross(spoke)) <= 0.0f)
                continue;
            float const angle = clampedAcos(reference.dot(spoke));
            if (angle < smallestAngle) {
                smallestAngle = angle;
                successor = candidate;
            }
        }
        return successor;
    }

    Plane const plane;
    Array<HullPoint*>& owner;
    Array<HullPolygon*> faces;
    Array<HullPoint*> crossings;
    Array<RimEdge> rim;
};

ConvexHull::ConvexHull(ConvexHull const& other)
{
    *this = other;
}

ConvexHull& ConvexHull::operator=(ConvexHull const& other)
{
    vertices = other.vertices;
    polygonData = other.polygonData;
    tolerance = other.tolerance;
    mergeDistance = other.mergeDistance;
    epsilon = other.epsilon;
    return *this;
}

ConvexHull::~ConvexHull()
{
    cleanUp();
}

bool ConvexHull::generate(Point const* cloud, unsigned int count)
{
    // A cloud that is too large is refused as an empty one is, before it is copied.
    return generate(copyPoints(cloud, cloud && count <= largestCloud ? count : 0));
}

bool ConvexHull::generate(Array<Point> const& input)
{
    Array<Point> cloud = input; // Copied first: it may be this hull's own output.
    vertices.clear();
    polygonData.clear();
    tolerance = tolerance > minimumTolerance ? std::min(tolerance, maximumTolerance) : minimumTolerance;
    mergeDistance = std::max(mergeDistancePerTolerance * tolerance, 4.0f * epsilon);
    if (cloud.getCardinality() > largestCloud || !hasVolume(cloud))
        return false;

    Vector const mean = centerPoints(cloud);
    OBB const box = OBB::findOBB(cloud.getArray(), cloud.getCardinality());
    if (!normalizeCloud(cloud, box))
        return false;

    Array<Point> exterior;
    findExteriorPoints(cloud, exterior);
    collectFacePlanes(mergeClosePoints(exterior));

    createCube();
    for (HullPlane const* face : planes) {
        // This ends at the latest when the plane has passed the whole volume.
        Plane plane = face->plane;
        while (!sliceVolume(plane))
            plane = movedBy(plane, plane.getNormal().scale(-planeStep));
    }
    writeFaces();
    cleanUp();

    Frame const frame(box.getBase(), box.getOrigin());
    for (Point& vertex : vertices)
        vertex = frame.transformToParent(vertex.multiplyComponentWise(box.getExtent())) + mean;
    return !vertices.isEmpty();
}

Vector ConvexHull::centerPoints(Array<Point>& cloud) const
{
    Vector mean;
    if (cloud.isEmpty())
        return mean;

    float const weight = 1.0f / static_cast<float>(cloud.getCardinality());
    for (Point const& point : cloud)
        mean += Vector(point).scale(weight);
    for (Point& point : cloud)
        point -= mean;
    return mean;
}

void ConvexHull::findExteriorPoints(Array<Point> cloud, Array<Point>& exterior) const
{
    unsigned int const count = cloud.getCardinality();
    if (count > splitSize) {
        unsigned int const half = count / 2;
        Array<Point> survivors;
        findExteriorPoints(copyPoints(cloud.begin(), half), survivors);
        findExteriorPoints(copyPoints(cloud.begin() + half, count - half), survivors);
        cloud = survivors;
    }

    Array<Point> centered = cloud;
    centerPoints(centered);
    unsigned int const countBefore = exterior.getCardinality();
    for (unsigned int index = 0; index < cloud.getCardinality(); ++index) {
        if (isExteriorPoint(centered, centered[index]))
            exterior.insert(cloud[index]);
    }

    // Points on one line span no plane to be tested against, yet any of them may be a corner of the whole cloud.
    if (exterior.getCardinality() == countBefore)
        exterior.insert(&cloud);
}

bool ConvexHull::isExteriorPoint(Array<Point> const& cloud, Point const& point) const
{
    for (Point const& second : cloud) {
        if (!isExteriorEdge(cloud, point, second - point))
            continue;
        for (Point const& third : cloud) {
            if (!colinear(point, second, third) &&
                HullPlane{planeFacingAwayFromOrigin(point, second, third)}.allPointsBehind(cloud, epsilon))
                return true;
        }
    }
    return false;
}

bool ConvexHull::isExteriorEdge(Array<Point> const& cloud, Point const& start, Vector edge) const
{
    if (edge.getLength() < minimumEdgeLength)
        return false;
    Direction const axis(edge.normalize(), true);
    Vector const towardOrigin = axis.getPerpendicularProjection(Point() - start);
    if (towardOrigin.getLength() == 0.0f)
        return false;
    Vector const inward = towardOrigin.normalize();

    // The widest angles about the edge, on either side of the inward direction, at which a point is seen.
    float leftAngle = 0.0f;
    float rightAngle = 0.0f;
    for (Point const& point : cloud) {
        Vector const offset = axis.getPerpendicularProjection(point - start);
        // The offset of a point on the edge's line is rounding noise, which may point anywhere.
        if (offset.getLength() < epsilon)
            continue;
        Vector const spoke = offset.normalize();
        float& widest = axis.dot(inward.cross(spoke)) > 0.0f ? leftAngle : rightAngle;
        widest = std::max(widest, clampedAcos(inward.dot(spoke)));
        if (leftAngle + rightAngle > pi)
            return false;
    }
    return true;
}

bool ConvexHull::colinear(Point const& a, Point const& b, Point const& c) const
{
    return (b - a).cross(c - b).getLength() < epsilon;
}

Array<Point> ConvexHull::mergeClosePoints(Array<Point> const& cloud) const
{
    float const squaredLimit = std::max(mergeDistance * mergeDistance, 2.0f * FLT_EPSILON);
    Array<Point> merged;
    for (Point const& point : cloud) {
        Point* nearest = nullptr;
        float nearestSquared = squaredLimit;
        for (Point& candidate : merged) {
            float const squared = candidate.getSquaredDistanceTo(point);
            if (squared < nearestSquared) {
                nearestSquared = squared;
                nearest = &candidate;
            }
        }
        if (nearest)
            *nearest = nearest->getMidpointTo(point);
        else
            merged.insert(point);
    }
    return merged;
}

void ConvexHull::collectFacePlanes(Array<Point> cloud)
{
    // The tests take the origin for a point inside the solid. The mean is one; the centre of the box need not be.
    Vector const mean = centerPoints(cloud);

    for (Point const* first = cloud.begin(); first != cloud.end(); ++first) {
        for (Point const* second = first + 1; second != cloud.end(); ++second) {
            if (!isExteriorEdge(cloud, *first, *second - *first))
                continue;
            for (Point const* third = second + 1; third != cloud.end(); ++third) {
                if (colinear(*first, *second, *third))
                    continue;
                HullPlane const candidate{planeFacingAwayFromOrigin(*first, *second, *third)};
                if (!hasPlaneFacing(candidate.plane.getNormal()) && candidate.allPointsBehind(cloud, epsilon))
                    planes.insert(new HullPlane{movedBy(candidate.plane, mean)});
            }
        }
    }
}

bool ConvexHull::hasPlaneFacing(Vector const& normal) const
{
    return std::any_of(planes.begin(), planes.end(),
                       [&](HullPlane const* face) { return face->plane.getNormal().dot(normal) > 1.0f - tolerance; });
}

void ConvexHull::createCube()
{
    constexpr unsigned int cubeFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                              {1, 5, 7, 3}, {7, 6, 2, 3}, {0, 2, 6, 4}};
    for (float x : {-1.0f, 1.0f}) {
        for (float y : {-1.0f, 1.0f}) {
            for (float z : {-1.0f, 1.0f})
                points.insert(new HullPoint{Point(x, y, z)});
        }
    }
    for (auto const& face : cubeFaces) {
        polygons.insert(new HullPolygon);
        for (unsigned int corner : face)
            polygons.getLastElement()->corners.insert(points[corner]);
    }
}

bool ConvexHull::sliceVolume(Plane const& plane)
{
    if (!isClearOfCorners(plane))
        return false;

    Cut cut(plane, points);
    for (HullPolygon const* polygon : polygons)
        cut.clip(*polygon);
    if (!cut.close())
        return false;
    cut.replace(polygons);
    return true;
}

bool ConvexHull::isClearOfCorners(Plane const& plane) const
{
    for (HullPolygon const* polygon : polygons) {
        for (HullPoint const* corner : polygon->corners) {
            if (std::abs(plane.getNormalProjection(corner->position)) < vertexClearance)
                return false;
        }
    }
    return true;
}

void ConvexHull::writeFaces()
{
    for (HullPolygon const* polygon : polygons) {
        for (HullPoint const* corner : polygon->corners) {
            unsigned int index = vertices.find(corner->position);
            if (index == notFound)
                vertices.insert(corner->position, &index);
            polygonData.insert(static_cast<int>(index));
        }
        polygonData.insert(-1);
    }
}

void ConvexHull::cleanUp()
{
    auto const deleteAll = [](auto& records) {
        for (auto* record : records)
            delete record;
        records.clear();
    };
    deleteAll(polygons);
    deleteAll(points);
    deleteAll(planes);
}

bool ConvexHull::getLineIntersection(Point point1, Vector direction1, Point point2, Vector direction2,
                                     Point& result) const
{
    // |w + s d1 - t d2|^2 is least where a s + b t + f = 0 and b s + c t + g = 0.
    Vector const w = point1 - point2;
    float const a = direction1.dot(direction1);
    float const b = -direction1.dot(direction2);
    float const c = direction2.dot(direction2);
    float const f = w.dot(direction1);
    float const g = -w.dot(direction2);
    float const determinant = std::abs(a * c - b * b);
    if (determinant == 0.0f || determinant < parallelLimit * a * c)
        return false;

    result = point1 + direction1.scale((b * g - c * f) / determinant);
    return true;
}

} // namespace tvk
