// Loading and topology. The queries are in tvk_rbconvexpolyhedronqueries.cpp.
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"

#include "foundation/tvk_scratch.h"
#include "shapes/tvk_convexhull.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace tvk {

namespace {

using Vertex = RBConvexPolyhedronGeometry::Vertex;
using Edge = RBConvexPolyhedronGeometry::Edge;
using Face = RBConvexPolyhedronGeometry::Face;

constexpr int endOfPolygon = -1;
/// Three corners that turn by less than the angle with this sine are in line: rounding would decide their plane.
constexpr float colinearSine = 1e-3f;
/// The error of a vertex's position along a direction, relative to its distance from the origin.
constexpr float relativeRoundingError = 8.0f * FLT_EPSILON;

/// Appends each polygon's number of corners. False unless all have three or more, in range and followed by -1.
bool readFaceSizes(int const* polygons, unsigned int size, unsigned int vertexCount, Array<unsigned int>& faceSizes)
{
    unsigned int corners = 0;
    for (unsigned int position = 0; position < size; ++position) {
        int const index = polygons[position];
        if (index == endOfPolygon && corners >= 3) {
            faceSizes.insert(corners);
            corners = 0;
        } else if (index >= 0 && static_cast<unsigned int>(index) < vertexCount) {
            ++corners;
        } else {
            return false;
        }
    }
    return corners == 0;
}

/// The length of a face's record, in pointers: the fixed fields, which hold the first corner, then corners and edges.
constexpr std::uint64_t getRecordLength(unsigned int corners)
{
    static_assert(sizeof(Face) % sizeof(void*) == 0 && alignof(Face) == alignof(void*));
    return sizeof(Face) / sizeof(void*) - 1 + 2 * std::uint64_t{corners};
}

/// Whether the vertices, edges and faces of a solid with `vertexCount` vertices and a polygon list of `size` entries
/// can each have one block, judged from the counts before the list is read. A polygon takes at least four entries,
/// three corners and its -1, and a closed surface has half as many edges as corners. A triangle's record outweighs
/// the two pointers that each further corner adds, so a list of triangles alone makes the largest face block.
bool fitsInBlocks(unsigned int vertexCount, unsigned int size)
{
    static_assert(getRecordLength(3) >= 4 * 2);
    constexpr std::uint64_t largestBlock = UINT_MAX;
    std::uint64_t const faceBlock = (size / 4 * getRecordLength(3) + 2 * (size % 4)) * sizeof(void*);
    return std::uint64_t{vertexCount} * sizeof(Vertex) <= largestBlock &&
           std::uint64_t{size / 2} * sizeof(Edge) <= largestBlock && faceBlock <= largestBlock;
}

/// The sine of the angle by which the path through three points turns; NaN when one of its legs has no length.
float sineOfTurn(Point const& first, Point const& second, Point const& third)
{
    Vector const along = second - first;
    Vector const onward = third - second;
    return along.cross(onward).getLength() / (along.getLength() * onward.getLength());
}

bool turnsAtEveryCorner(Face const& face)
{
    auto const corner = [&](unsigned int index) { return face.getVertices()[index % face.vertexCount]->point; };
    for (unsigned int index = 0; index < face.vertexCount; ++index) {
        if (!(sineOfTurn(corner(index), corner(index + 1), corner(index + 2)) >= colinearSine))
            return false;
    }
    return true;
}

/// Takes the plane through the first three corners that are not in line or, on a sliver that has no such three,
/// through those that are least so. False for a face without area.
bool fitPlane(Face& face)
{
    Vertex* const* const corners = face.getVertices();
    Point const& first = corners[0]->point;
    float bestSine = 0.0f;
    for (unsigned int index = 2; index < face.vertexCount && bestSine < colinearSine; ++index) {
        Point const& second = corners[index - 1]->point;
        Point const& third = corners[index]->point;
        float const sine = sineOfTurn(first, second, third);
        if (sine > bestSine) {
            bestSine = sine;
            face.plane = Plane(first, second, third);
        }
    }
    // Lengths at either end of the range of floats leave a plane that could not be normalised.
    return bestSine > 0.0f && Vector(face.plane.getNormal()).getLengthSquared() > 0.5f &&
           face.plane.getPoint().isFinite();
}

void measure(Edge& edge)
{
    Vector const span = edge.vertex2->point - edge.vertex1->point;
    edge.direction = Direction(span, false);
    edge.length = span.getLength();
}

/// Reverses the order of the corners; edge k still joins corner k to the next.
void reverseWinding(Face& face)
{
    std::reverse(face.getVertices() + 1, face.getVertices() + face.vertexCount);
    std::reverse(face.getEdges(), face.getEdges() + face.edgeCount);
}

template <class Coordinate>
Point readPoint(Coordinate const* coordinates, unsigned int index)
{
    Coordinate const* const xyz = coordinates + 3 * index;
    return Point(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2]));
}

} // namespace

RBConvexPolyhedronGeometry::RBConvexPolyhedronGeometry(float const* coordinates, unsigned int count,
                                                       int const* polygons, unsigned int size)
{
    loadGeometry(coordinates, count, polygons, size);
}

RBConvexPolyhedronGeometry::RBConvexPolyhedronGeometry(double const* coordinates, unsigned int count,
                                                       int const* polygons, unsigned int size)
{
    loadGeometry(coordinates, count, polygons, size);
}

RBConvexPolyhedronGeometry::RBConvexPolyhedronGeometry(Point const* points, unsigned int count, int const* polygons,
                                                       unsigned int size)
{
    loadGeometry(points, count, polygons, size);
}

RBConvexPolyhedronGeometry::~RBConvexPolyhedronGeometry()
{
    deallocateData();
}

template <class PointAt>
bool RBConvexPolyhedronGeometry::load(unsigned int count, PointAt pointAt, int const* polygons, unsigned int size)
{
    // The points are read before the old records go, as they may be those very records.
    bool const isPlausible = polygons && count > 0 && count < size && fitsInBlocks(count, size);
    Vertex* const loaded = isPlausible ? new Vertex[count] : nullptr;
    for (unsigned int index = 0; loaded && index < count; ++index)
        loaded[index].point = pointAt(index);
    deallocateData();
    if (!loaded)
        return false;

    vertices = loaded;
    vertexCount = count;
    if (!precalcFeatures(polygons, size))
        deallocateData();
    return !isEmpty();
}

bool RBConvexPolyhedronGeometry::loadGeometry(float const* coordinates, unsigned int count, int const* polygons,
                                              unsigned int size)
{
    auto const pointAt = [=](unsigned int index) { return readPoint(coordinates, index); };
    return load(coordinates ? count / 3 : 0, pointAt, polygons, size);
}

bool RBConvexPolyhedronGeometry::loadGeometry(double const* coordinates, unsigned int count, int const* polygons,
                                              unsigned int size)
{
    auto const pointAt = [=](unsigned int index) { return readPoint(coordinates, index); };
    return load(coordinates ? count / 3 : 0, pointAt, polygons, size);
}

bool RBConvexPolyhedronGeometry::loadGeometry(Point const* points, unsigned int count, int const* polygons,
                                              unsigned int size)
{
    auto const pointAt = [=](unsigned int index) { return points[index]; };
    return load(points ? count : 0, pointAt, polygons, size);
}

bool RBConvexPolyhedronGeometry::loadGeometry(Vertex const* source, int count, int const* polygons, unsigned int size)
{
    auto const pointAt = [=](unsigned int index) { return source[index].point; };
    return load(source && count > 0 ? static_cast<unsigned int>(count) : 0, pointAt, polygons, size);
}

bool RBConvexPolyhedronGeometry::loadGeometry(Point const* points, unsigned int count, float tolerance)
{
    // A hull that fails is empty, and is refused as such.
    ConvexHull hull(tolerance);
    hull.generate(points, count);
    return loadGeometry(hull.getVertices()->getArray(), hull.getVertices()->getCardinality(),
                        hull.getPolygonData()->getArray(), hull.getPolygonData()->getCardinality());
}

bool RBConvexPolyhedronGeometry::precalcFeatures(int const* polygons, unsigned int size)
{
    static Scratch<Array<unsigned int>> faceSizes;
    ScopedClear const clearFaceSizes(faceSizes);
    if (!readFaceSizes(polygons, size, vertexCount, faceSizes) || faceSizes.isEmpty())
        return false;

    // A closed surface has V + F - 2 edges, and each of them is a side of two polygons.
    unsigned int const sideCount = size - faceSizes.getCardinality();
    if (sideCount != 2 * (std::uint64_t{vertexCount} + faceSizes.getCardinality() - 2))
        return false;
    edgeCount = sideCount / 2;
    if (!buildFaces(faceSizes, polygons) || !buildEdges() || !buildNeighbours())
        return false;

    auto const isSound = [](Vertex const& vertex) { return vertex.point.isFinite() && !vertex.faces.isEmpty(); };
    if (!std::all_of(vertices, vertices + vertexCount, isSound))
        return false;
    measureVertices();
    return obb.getOrigin().isFinite() && obb.getAABBExtent().isFinite() && std::isfinite(roundingError);
}

bool RBConvexPolyhedronGeometry::buildFaces(Array<unsigned int> const& faceSizes, int const* polygons)
{
    std::uint64_t blockLength = 0;
    for (unsigned int corners : faceSizes)
        blockLength += getRecordLength(corners);
    // The load has seen to it that the block fits in an allocation.
    faceBlock = allocateObject(static_cast<std::size_t>(blockLength * sizeof(void*)), L"RBConvexPolyhedron Face");
    if (!faceBlock)
        return false;

    void** record = static_cast<void**>(faceBlock);
    for (unsigned int corners : faceSizes) {
        Face* const face = ::new (static_cast<void*>(record)) Face;
        record += getRecordLength(corners);
        face->next = reinterpret_cast<Face*>(record);
        face->vertexCount = corners;
        faces.insert(face);

        for (unsigned int corner = 0; corner < corners; ++corner) {
            Vertex* const vertex = vertices + polygons[corner];
            face->getVertices()[corner] = vertex;
            bool const isRepeated = !vertex->faces.insert(face);
            if (isRepeated)
                return false;
        }
        polygons += corners + 1;
        if (!fitPlane(*face))
            return false;
        hasStraightCorners = hasStraightCorners || !turnsAtEveryCorner(*face);
    }
    return true;
}

bool RBConvexPolyhedronGeometry::buildEdges()
{
    edges = new Edge[edgeCount];
    if (!edges)
        return false;

    // There are twice as many sides as edges, so if no edge is refused, every edge is made and has two faces.
    unsigned int edgesMade = 0;
    for (Face* face : faces) {
        Vertex* const* const corners = face->getVertices();
        for (unsigned int corner = 0; corner < face->vertexCount; ++corner) {
            if (!insertEdge(corners[corner], corners[(corner + 1) % face->vertexCount], face, &edgesMade))
                return false;
        }
    }
    return true;
}

bool RBConvexPolyhedronGeometry::buildNeighbours()
{
    // Each edge has two ends, so the table holds two entries for each.
    neighbours = static_cast<Vertex const**>(
        allocateObject(std::size_t{2} * edgeCount * sizeof(Vertex const*), L"RBConvexNeighbours"));
    if (!neighbours)
        return false;

    unsigned int entry = 0;
    for (unsigned int index = 0; index < vertexCount; ++index) {
        Vertex& vertex = vertices[index];
        vertex.firstNeighbour = entry;
        vertex.neighbourCount = vertex.edges.getCardinality();
        for (Edge const* edge : vertex.edges)
            neighbours[entry++] = edge->vertex1 == &vertex ? edge->vertex2 : edge->vertex1;
    }
    return true;
}

bool RBConvexPolyhedronGeometry::insertEdge(Vertex* a, Vertex* b, Face* face, unsigned int* edgesMade)
{
    Edge* edge = findEdge(a, b);
    bool const hasRoom = edge ? !edge->face2 : *edgesMade < edgeCount;
    if (!hasRoom || face->edgeCount == face->vertexCount)
        return false;

    if (edge) {
        edge->face2 = face;
    } else {
        edge = edges + (*edgesMade)++;
        edge->vertex1 = a;
        edge->vertex2 = b;
        edge->face1 = face;
        measure(*edge);
        a->edges.insert(edge);
        b->edges.insert(edge);
    }
    face->getEdges()[face->edgeCount++] = edge;
    return true;
}

void RBConvexPolyhedronGeometry::measureVertices()
{
    static Scratch<Array<Point*>> points;
    ScopedClear const clearPoints(points);

    vertexMean = Point();
    roundingError = 0.0f;
    for (unsigned int index = 0; index < vertexCount; ++index) {
        Point& point = vertices[index].point;
        points.insert(&point);
        vertexMean += Vector(point).scale(1.0f / static_cast<float>(vertexCount));
        roundingError = std::max(roundingError, relativeRoundingError * point.getMagnitude());
    }
    obb = OBB::findOBB(points);
}

void RBConvexPolyhedronGeometry::scale(float factor)
{
    if (isEmpty())
        return;

    // A negative factor mirrors the solid through its origin, which turns every face inside out.
    bool const mirrors = factor < 0.0f;
    for (unsigned int index = 0; index < vertexCount; ++index)
        vertices[index].point = vertices[index].point.scale(factor);
    for (Face* face : faces) {
        Direction const normal = face->plane.getNormal();
        face->plane = Plane(face->getVertices()[0]->point, mirrors ? -normal : normal);
        if (mirrors)
            reverseWinding(*face);
    }
    for (unsigned int index = 0; index < edgeCount; ++index) {
        if (mirrors)
            std::swap(edges[index].vertex1, edges[index].vertex2);
        measure(edges[index]);
    }
    measureVertices();
    changeVersion();
}

void RBConvexPolyhedronGeometry::deallocateData()
{
    MemoryManager::deallocate(faceBlock);
    faceBlock = nullptr;
    faces.clear();
    delete[] edges;
    edges = nullptr;
    edgeCount = 0;
    delete[] vertices;
    vertices = nullptr;
    vertexCount = 0;
    MemoryManager::deallocate(neighbours);
    neighbours = nullptr;
    obb = OBB();
    vertexMean = Point();
    roundingError = 0.0f;
    hasStraightCorners = false;
    changeVersion();
}

Edge* RBConvexPolyhedronGeometry::findEdge(Vertex const* a, Vertex const* b)
{
    Vertex const* const searched = a->edges.getCardinality() > b->edges.getCardinality() ? b : a;
    for (Edge* edge : searched->edges) {
        if (edge->joins(a, b))
            return edge;
    }
    return nullptr;
}

Face* RBConvexPolyhedronGeometry::findFace(Edge const* edge1, Edge const* edge2)
{
    for (Face* face : {edge1->face1, edge1->face2}) {
        if (face == edge2->face1 || face == edge2->face2)
            return face;
    }
    return nullptr;
}

Face* RBConvexPolyhedronGeometry::findFace(Vertex const* a, Vertex const* b)
{
    Edge const* const edge = findEdge(a, b);
    for (Face* face : a->faces) {
        bool const areNeighbours = edge && (edge->face1 == face || edge->face2 == face);
        if (!areNeighbours && b->faces.contains(face))
            return face;
    }
    return nullptr;
}

Face* RBConvexPolyhedronGeometry::findFace(Vertex const* a, Vertex const* b, Vertex const* c)
{
    for (Face* face : a->faces) {
        if (b->faces.contains(face) && c->faces.contains(face))
            return face;
    }
    return nullptr;
}

} // namespace tvk
