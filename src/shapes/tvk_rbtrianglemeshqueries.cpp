/*
 * Answers segment, nearest-point and box queries on a triangle mesh by walking its tree of
 * quantized boxes. A public query picks how vertices are read, through inQueryForm, and hands the
 * work to a Search built for that form, so the walks make no such choice per triangle. The nearest
 * searches keep their state in references the caller owns: each better face lowers the best
 * distance, and a segment search also shortens the segment, which prunes the nodes still to come.
 * Callers must set that state before the walk and read the winning face from it afterwards.
 */
#include "shapes/tvk_rbtrianglemeshgeometry.h"

#include "foundation/tvk_scratch.h"

namespace tvk {

namespace {

constexpr int noFace = -1;

struct Internal {
    static constexpr auto getIndices = &RBTriangleMeshGeometry::getIndicesInternal;
    static constexpr auto getVertex = &RBTriangleMeshGeometry::getVertexInternalNoScale;
};

struct External {
    static constexpr auto getIndices = &RBTriangleMeshGeometry::getIndicesExternal;
    static constexpr auto getVertex = &RBTriangleMeshGeometry::getVertexExternalNoScale;
};

// Inherits getIndices and hides getVertex: scaling moves the vertices but leaves the indices
// alone.
struct ExternalScaled : External {
    static constexpr auto getVertex = &RBTriangleMeshGeometry::getVertexExternalScaled;
};

// A static inside the collect template would give each instantiation its own array; from here all
// of them share one.
Array<unsigned int>& getCandidates()
{
    static Scratch<Array<unsigned int>> candidates;
    return candidates;
}

} // namespace

/// The walks over the tree, written once for the three ways to read a vertex.
template <class Form>
class RBTriangleMeshGeometry::Search {
public:
    explicit Search(RBTriangleMeshGeometry const* mesh) : mesh(*mesh), tree(mesh->tree) {}

    // Leaves delta at full length, so no crossing is pruned and t stays a fraction of the whole
    // segment.
    void findCrossings(LineSegment const& segment, Crossings const& crossings) const
    {
        Point const origin = segment.getOrigin();
        Vector const delta = segment.getExtent();
        alongSegment(0, origin, delta, getSegmentBox(origin, delta), [&](unsigned int face) {
            Triangle const triangle = getTriangle(face);
            float t = 0.0f;
            if (triangle.intersects(segment, &t))
                crossings.append(t, triangle.getNormal(), static_cast<int>(face), mesh.getExtraGeometryData(face));
        });
    }

    void testFace(unsigned int face, Point const& origin, Vector& delta, AABB& box, int& best,
                  float& bestDistance) const
    {
        float t = 0.0f;
        if (!getTriangle(face).intersects(LineSegment(origin, delta), &t))
            return;
        // t is a fraction of the segment as shortened so far, so only the length makes hits
        // comparable, and it must be taken before delta is scaled. With delta 10 long, a hit at t
        // = 0.4 gives 4 and cuts delta to 4; a later one at t = 0.5 gives 2.
        float const distance = t * delta.getLength();
        if (distance < bestDistance) {
            delta *= t;
            box = getSegmentBox(origin, delta);
            bestDistance = distance;
            best = static_cast<int>(face);
        }
    }

    void findClosestFace(unsigned int node, Point const& origin, Vector& delta, AABB& box, int& best,
                         float& bestDistance) const
    {
        // alongSegment holds references to the same delta and box that testFace changes; copies
        // would keep the walk at full length.
        alongSegment(node, origin, delta, box,
                     [&](unsigned int face) { testFace(face, origin, delta, box, best, bestDistance); });
    }

    void findClosestFaceToPoint(unsigned int number, Point const& point, int& best, float& bestSquared) const
    {
        if (tree.isEmpty())
            return;
        AABBOptimizedNode const& node = tree.getNode(number);
        // A leaf's key stays infinite, which is below no distance, so only inner children are descended.
        float keys[2] = {INFINITY, INFINITY};
        for (unsigned int side = 0; side < 2; ++side) {
            unsigned int const child = node.getChild(side);
            if (node.isLeaf(side))
                testFaceToPoint(child, point, best, bestSquared);
            else
                keys[side] = square(tree.dequantizeAABB(&tree.getNode(child)).getDistanceTo(point));
        }

        unsigned int const nearer = keys[1] <= keys[0] ? 1 : 0;
        // The bound is read again for the second child. With keys 4 and 9 and a bound of 25, a
        // face found at 6.25 in the first child rules out the second.
        for (unsigned int side : {nearer, 1 - nearer}) {
            if (keys[side] < bestSquared)
                findClosestFaceToPoint(node.getChild(side), point, best, bestSquared);
        }
    }

    /// Appends those of the triangles near `box` that `accepts` lets through.
    template <class Box, class Accepts>
    void collect(Box const& box, Array<RBTriangle>* triangles, Accepts const& accepts) const
    {
        Array<unsigned int>& candidates = getCandidates();
        ScopedClear const clearCandidates(candidates);
        tree.Collide(box, candidates, nullptr);
        for (unsigned int face : candidates) {
            Triangle const triangle = getTriangle(face);
            Point const a = triangle.getVertex(0), b = triangle.getVertex(1), c = triangle.getVertex(2);
            if (accepts(a, b, c)) {
                // The qualified call runs this class's own getTriangleMaterial even if a derived
                // class overrides it.
                triangles->insert(RBTriangle(a, b, c, static_cast<int>(face), mesh.getExtraGeometryData(face),
                                             mesh.RBTriangleMeshGeometry::getTriangleMaterial(face)));
            }
        }
    }

private:
    // All use of Form is here, so another way of reading needs just two member pointers and a
    // branch in inQueryForm.
    Triangle getTriangle(unsigned int face) const
    {
        unsigned int a = 0, b = 0, c = 0;
        (mesh.*Form::getIndices)(face, a, b, c);
        return {(mesh.*Form::getVertex)(a), (mesh.*Form::getVertex)(b), (mesh.*Form::getVertex)(c)};
    }

    /// Visits the triangles in the nodes that a segment crosses. The visitor may shorten `delta` and `box`.
    template <class Visit>
    void alongSegment(unsigned int start, Point const& origin, Vector const& delta, AABB const& box,
                      Visit const& visit) const
    {
        // Reads delta and box afresh at each call, so nodes tested after a hit are judged by the
        // shortened segment.
        auto const isCrossed = [&](AABBOptimizedNode const& node) {
            AABB const nodeBox = tree.dequantizeAABB(&node);
            return nodeBox.intersects(box) && nodeBox.intersects(origin, delta);
        };
        // An infinite or NaN delta visits nothing, so such a query ends as a miss.
        if (delta.isFinite())
            tree.descend(start, isCrossed, visit);
    }

    void testFaceToPoint(unsigned int face, Point const& point, int& best, float& bestSquared) const
    {
        float const squared = getTriangle(face).getSquaredDistanceTo(point);
        if (squared < bestSquared) {
            bestSquared = squared;
            best = static_cast<int>(face);
        }
    }

    // Both refer into the mesh, so a Search must not outlive it; here each one is a temporary made
    // for a single query.
    RBTriangleMeshGeometry const& mesh;
    AABBOptimizedTree const& tree;
};

// The query is a generic lambda, compiled for each form. This body must precede its callers,
// because its auto return type is deduced from it.
template <class Query>
auto RBTriangleMeshGeometry::inQueryForm(Query const& query) const
{
    // Internal data takes precedence: useScale is not consulted, and vertices are read unscaled.
    if (hasInternalData())
        return query(Search<Internal>(this));
    return useScale ? query(Search<ExternalScaled>(this)) : query(Search<External>(this));
}

bool RBTriangleMeshGeometry::getLineIntersections(Point const& from, Point const& to, Array<float>* ts,
                                                  Array<Direction>* normals, int*, Array<int>* geometryData,
                                                  Array<int>* extraGeometryData) const
{
    Crossings const crossings{ts, normals, geometryData, extraGeometryData};
    inQueryForm([&](auto const& search) { search.findCrossings(LineSegment(from, to), crossings); });
    return !ts->isEmpty();
}

bool RBTriangleMeshGeometry::getLineIntersection(Point const& from, Point const& to, float* t, Direction* normal, int*,
                                                 int* geometryData, int* extraGeometryData) const
{
    int best = noFace;
    float distance = FLT_MAX;
    Vector delta = to - from;
    // Saved now, because the walk shortens delta.
    float const length = delta.getLength();
    AABB box = getSegmentBox(from, delta);
    findClosestFace(0, from, delta, box, best, distance);
    if (best == noFace)
        return false;

    // Relative to the whole segment again: a hit 2 along a length of 10 gives 0.2. A segment of no
    // length gives 0 instead of dividing by it.
    if (t)
        *t = length > 0.0f ? distance / length : 0.0f;
    describeFace(best, normal, geometryData, extraGeometryData);
    return true;
}

float RBTriangleMeshGeometry::getPointDistance(Point const& point, Point* closest, Direction* normal, float maxDistance,
                                               int* geometryData, int* extraGeometryData) const
{
    int best = noFace;
    // FLT_MAX squared overflows to infinity, which still lets every finite squared distance in. A
    // face must be nearer than maxDistance, not just at it.
    float squaredDistance = square(maxDistance);
    findClosestFaceToPoint(0, point, best, squaredDistance);
    if (best == noFace)
        return FLT_MAX;

    if (closest)
        *closest = readTriangle(best).getClosestPoint(point);
    describeFace(best, normal, geometryData, extraGeometryData);
    return std::sqrt(squaredDistance);
}

Point RBTriangleMeshGeometry::getClosestPoint(Point const& point, bool* inside, Direction* normal, int*,
                                              int* geometryData, int* extraGeometryData, ElementInteraction*) const
{
    Point closest;
    getPointDistance(point, &closest, normal, FLT_MAX, geometryData, extraGeometryData);
    // A mesh counts as a bare surface here, so no point is ever inside it.
    if (inside)
        *inside = false;
    return closest;
}

// The face must be a real one: noFace would turn into 4294967295 as a 32-bit unsigned number, so
// callers return before this on a miss.
void RBTriangleMeshGeometry::describeFace(unsigned int triangle, Direction* normal, int* geometryData,
                                          int* extraGeometryData) const
{
    if (normal)
        *normal = readTriangle(triangle).getNormal();
    if (geometryData)
        *geometryData = static_cast<int>(triangle);
    if (extraGeometryData)
        *extraGeometryData = getExtraGeometryData(triangle);
}

void RBTriangleMeshGeometry::collectTriangles(AABB const& box, Array<RBTriangle>* triangles, int*,
                                              ElementInteraction*) const
{
    // Compares boxes only, so a triangle may be kept without touching: one with corners (0, 0, 0),
    // (4, 0, 0) and (0, 4, 0) passes for a small box around (3, 3, 0).
    auto const touchesBox = [&](Point const& a, Point const& b, Point const& c) {
        AABB triangleBox;
        getAABBFromPoints(a, b, c, triangleBox);
        return box.intersects(triangleBox);
    };
    inQueryForm([&](auto const& search) { search.collect(box, triangles, touchesBox); });
}

void RBTriangleMeshGeometry::collectTriangles(OBB const& box, Array<RBTriangle>* triangles, int*) const
{
    // Takes every candidate of the tree, so the result may hold triangles that merely lie near the
    // box.
    auto const any = [](Point const&, Point const&, Point const&) { return true; };
    inQueryForm([&](auto const& search) { search.collect(box, triangles, any); });
}

void RBTriangleMeshGeometry::testFace(unsigned int triangle, Point const& origin, Vector& delta, AABB& box, int& best,
                                      float& bestDistance) const
{
    inQueryForm([&](auto const& search) { search.testFace(triangle, origin, delta, box, best, bestDistance); });
}

// The box must enclose the segment from origin along delta, as getSegmentBox makes it, or nodes on
// the way are skipped.
void RBTriangleMeshGeometry::findClosestFace(unsigned int node, Point const& origin, Vector& delta, AABB& box,
                                             int& best, float& bestDistance) const
{
    inQueryForm([&](auto const& search) { search.findClosestFace(node, origin, delta, box, best, bestDistance); });
}

void RBTriangleMeshGeometry::findClosestFaceToPoint(unsigned int node, Point const& point, int& best,
                                                    float& bestSquaredDistance) const
{
    inQueryForm([&](auto const& search) { search.findClosestFaceToPoint(node, point, best, bestSquaredDistance); });
}

// The searches in a form that the caller names.

void RBTriangleMeshGeometry::testFaceInternalNoScale(unsigned int triangle, Point origin, Vector& delta, AABB& box,
                                                     int& best, float& bestDistance) const
{
    // Suits only a mesh with internal data; the form is not checked here, so the caller must know
    // it.
    Search<Internal>(this).testFace(triangle, origin, delta, box, best, bestDistance);
}

void RBTriangleMeshGeometry::testFaceExternalNoScale(unsigned int triangle, Point origin, Vector& delta, AABB& box,
                                                     int& best, float& bestDistance) const
{
    Search<External>(this).testFace(triangle, origin, delta, box, best, bestDistance);
}

void RBTriangleMeshGeometry::testFaceExternalScaled(unsigned int triangle, Point origin, Vector& delta, AABB& box,
                                                    int& best, float& bestDistance) const
{
    // Vertices are scaled as they are read, so origin, delta and the distance are in scaled units.
    Search<ExternalScaled>(this).testFace(triangle, origin, delta, box, best, bestDistance);
}

void RBTriangleMeshGeometry::findClosestFaceInternalNoScale(unsigned int node, Point origin, Vector& delta, AABB& box,
                                                            int& best, float& bestDistance) const
{
    Search<Internal>(this).findClosestFace(node, origin, delta, box, best, bestDistance);
}

void RBTriangleMeshGeometry::findClosestFaceExternalNoScale(unsigned int node, Point origin, Vector& delta, AABB& box,
                                                            int& best, float& bestDistance) const
{
    Search<External>(this).findClosestFace(node, origin, delta, box, best, bestDistance);
}

void RBTriangleMeshGeometry::findClosestFaceExternalScaled(unsigned int node, Point origin, Vector& delta, AABB& box,
                                                           int& best, float& bestDistance) const
{
    Search<ExternalScaled>(this).findClosestFace(node, origin, delta, box, best, bestDistance);
}

void RBTriangleMeshGeometry::findClosestFaceToPointInternalNoScale(unsigned int node, Point point, int& best,
                                                                   float& bestSquared) const
{
    Search<Internal>(this).findClosestFaceToPoint(node, point, best, bestSquared);
}

void RBTriangleMeshGeometry::findClosestFaceToPointExternalNoScale(unsigned int node, Point point, int& best,
                                                                   float& bestSquared) const
{
    Search<External>(this).findClosestFaceToPoint(node, point, best, bestSquared);
}

void RBTriangleMeshGeometry::findClosestFaceToPointExternalScaled(unsigned int node, Point point, int& best,
                                                                  float& bestSquared) const
{
    // The bound is squared in scaled units, so it cannot be carried over from an unscaled search.
    Search<ExternalScaled>(this).findClosestFaceToPoint(node, point, best, bestSquared);
}

} // namespace tvk
