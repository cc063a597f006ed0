#pragma once

#include "foundation/tvk_array.h"
#include "foundation/tvk_set.h"
#include "math/tvk_direction.h"
#include "math/tvk_frame.h"
#include "math/tvk_obb.h"
#include "math/tvk_plane.h"
#include "math/tvk_point.h"
#include "rigidbody/tvk_rbgeometry.h"

#include <cstdint>
#include <functional>

namespace tvk {

/// Any convex solid, as vertices, edges and faces that know their neighbours.
///
/// It is loaded from vertices and a polygon list: each face's vertex indices, counter-clockwise as seen from outside,
/// followed by -1. A load checks that the list describes a closed surface; that the solid is convex and its faces are
/// wound the right way is the host's duty. A refused load leaves the shape empty, and an empty shape touches nothing.
class TVK_API RBConvexPolyhedronGeometry : public RBGeometry {
    TVK_ITEM(RBConvexPolyhedronGeometry, RBGeometry, 2013)

public:
    class Edge;
    class Face;

    class Vertex {
        TVK_ALLOCATED_AS(L"RBConvexVertex")

    public:
        /// The position in the parent of `frame`.
        Point getPoint(Frame const& frame) const { return frame.transformToParent(point); }

        Point point;
        /// The edges and faces that meet here, in index order.
        Set<Edge*> edges;
        Set<Face*> faces;
        /// The far ends of `edges`, in the same order, as a run of the shape's table of neighbours: the support
        /// mapping climbs over these alone, with one read for each.
        unsigned int firstNeighbour = 0;
        unsigned int neighbourCount = 0;
    };

    /// A handle on one vertex: the result of the support mapping, and the hint from which the next search starts.
    class Support {
        TVK_ALLOCATED_AS(L"RBConvexSupport")

    public:
        Support() = default;
        Support(Vertex const* supporting) : vertex(supporting) {}

        /// The vertex's position; the origin for the null handle.
        operator Point() const { return vertex ? vertex->point : Point(); }

        bool operator==(Support const& other) const { return vertex == other.vertex; }
        bool operator!=(Support const& other) const { return vertex != other.vertex; }
        bool operator<(Support const& other) const { return std::less<Vertex const*>()(vertex, other.vertex); }
        bool operator>(Support const& other) const { return other < *this; }

        Vertex const* vertex = nullptr;
    };

    class Edge {
        TVK_ALLOCATED_AS(L"RBConvexEdge")

    public:
        /// True when both join the same two vertices, in either order.
        bool operator==(Edge const& other) const { return joins(other.vertex1, other.vertex2); }
        bool joins(Vertex const* a, Vertex const* b) const
        {
            return (vertex1 == a && vertex2 == b) || (vertex1 == b && vertex2 == a);
        }

        float getLength() const { return length; }
        /// The unit direction in the parent of `frame`.
        Vector getDirection(Frame const& frame) const { return frame.transformToParent(direction); }

        /// From `vertex1` to `vertex2`.
        Direction direction;
        float length = 0.0f;
        Vertex* vertex1 = nullptr;
        Vertex* vertex2 = nullptr;
        /// The face of lower index, which runs along the edge from `vertex1` to `vertex2`; `face2` runs the other way.
        Face* face1 = nullptr;
        Face* face2 = nullptr;
    };

    /// A record of variable length: its corners and then its edges follow the fixed fields, so a copy is incomplete.
    class TVK_API Face {
        TVK_ALLOCATED_AS(L"RBConvexFace")

    public:
        /// The `vertexCount` corners, counter-clockwise as seen from outside.
        Vertex** getVertices() { return vertices; }
        Vertex* const* getVertices() const { return vertices; }
        /// Edge k joins corner k to the next.
        Edge** getEdges() { return reinterpret_cast<Edge**>(getVertices() + vertexCount); }
        Edge* const* getEdges() const { return reinterpret_cast<Edge* const*>(getVertices() + vertexCount); }

        /// The first of the corners that lie farthest along `direction`; the hint is not used.
        Support support(Vector const& direction, Support const& hint) const;

        /// The normal is of unit length and points out of the solid.
        Plane plane;
        /// Where the following record begins; the last face points at the end of the block.
        Face* next = nullptr;
        unsigned int vertexCount = 0;
        unsigned int edgeCount = 0;
        Vertex* vertices[1] = {};
    };

    RBConvexPolyhedronGeometry() = default;
    /// Each loads as `loadGeometry` does; `isEmpty` tells whether the data was refused.
    RBConvexPolyhedronGeometry(float const* coordinates, unsigned int count, int const* polygons, unsigned int size);
    RBConvexPolyhedronGeometry(double const* coordinates, unsigned int count, int const* polygons, unsigned int size);
    RBConvexPolyhedronGeometry(Point const* points, unsigned int count, int const* polygons, unsigned int size);
    RBConvexPolyhedronGeometry(RBConvexPolyhedronGeometry const&) = delete;
    RBConvexPolyhedronGeometry& operator=(RBConvexPolyhedronGeometry const&) = delete;
    ~RBConvexPolyhedronGeometry() override;

    /// Replaces the shape by a copy of the data. `count` is the number of coordinates, three to a vertex, and `size`
    /// the length of the polygon list with every -1 counted.
    bool loadGeometry(float const* coordinates, unsigned int count, int const* polygons, unsigned int size);
    bool loadGeometry(double const* coordinates, unsigned int count, int const* polygons, unsigned int size);
    /// Here `count` is the number of points.
    bool loadGeometry(Point const* points, unsigned int count, int const* polygons, unsigned int size);
    /// Replaces the shape by the approximate hull of a cloud of points; see `ConvexHull` for the tolerance.
    bool loadGeometry(Point const* points, unsigned int count, float tolerance);

    /// Scales the solid about its origin, with all that is derived from its vertices. Handles and records stay valid.
    void scale(float factor);

    /// Gives `face` its next boundary edge, from `a` to `b`; a new edge takes the index `*edgesMade` and advances it.
    /// False, with nothing changed, when the face, the edge or the edge table is already full.
    bool insertEdge(Vertex* a, Vertex* b, Face* face, unsigned int* edgesMade);

    bool isEmpty() const { return vertexCount == 0; }

    unsigned int getFaceCount() const { return faces.getCardinality(); }
    Face* getFace(unsigned int index) const { return faces[index]; }
    Plane getFacePlane(unsigned int index) const { return faces[index]->plane; }

    unsigned int getEdgeCount() const { return edgeCount; }
    Edge* getEdge(unsigned int index) const
    {
        TVK_ASSERT(index < edgeCount);
        return edges + index;
    }
    void getEdgePoints(unsigned int index, Point const** a, Point const** b) const
    {
        *a = &getEdge(index)->vertex1->point;
        *b = &getEdge(index)->vertex2->point;
    }

    unsigned int getVertexCount() const { return vertexCount; }
    Vertex* getVertex(unsigned int index) const
    {
        TVK_ASSERT(index < vertexCount);
        return vertices + index;
    }

    /// A box fitted around the vertices.
    OBB getOBB() const { return obb; }
    /// The mean of the vertices: a point inside the solid, which the shape's origin need not be.
    Point const& getVertexMean() const { return vertexMean; }

    /// Vertex 0, or the null handle when the shape is empty.
    Support getStartingSupport() const { return vertices; }
    /// `hint` if it is one of the present vertices, else the starting support. A handle kept over a reload must pass
    /// through here before its position is read.
    Support getValidSupport(Support const& hint) const
    {
        return indexOf(hint.vertex, vertices, vertexCount) != notFound ? hint : getStartingSupport();
    }
    /// The vertex farthest along `direction`, found by climbing from `hint`, which may be any handle. Among equals
    /// the first one reached wins.
    Support support(Vector const& direction, Support const& hint) const;

    /// The edge that joins two vertices, or null.
    static Edge* findEdge(Vertex const* a, Vertex const* b);
    /// The face that two edges share, or null.
    static Face* findFace(Edge const* edge1, Edge const* edge2);
    /// A face across which two vertices lie diagonally, or null.
    static Face* findFace(Vertex const* a, Vertex const* b);
    /// A face that has all three for corners, or null.
    static Face* findFace(Vertex const* a, Vertex const* b, Vertex const* c);

    /// For a point inside the solid, the plane of the nearest face; the first among equals.
    Plane const& findNearestPlane(Point const& point) const;

    /// Each gives `notFound` for a record that is not this shape's.
    unsigned int getEdgeIndex(Edge const* edge) const { return indexOf(edge, edges, edgeCount); }
    unsigned int getVertexIndex(Vertex const* vertex) const { return indexOf(vertex, vertices, vertexCount); }
    unsigned int getFaceIndex(Face const* face) const { return faces.find(const_cast<Face*>(face)); }

    /// A segment that starts inside reports where it leaves.
    bool getLineIntersection(Point const& from, Point const& to, float* t, Direction* normal, int* reserved,
                             int* geometryData, int* extraGeometryData) const override;
    /// True whenever a stretch of the segment lies in the solid, even if no crossing lies strictly between its ends.
    bool getLineIntersections(Point const& from, Point const& to, Array<float>* ts, Array<Direction>* normals,
                              int* reserved, Array<int>* geometryData, Array<int>* extraGeometryData) const override;
    Point getClosestPoint(Point const& point, bool* inside, Direction* normal, int* reserved, int* geometryData,
                          int* extraGeometryData, ElementInteraction* interaction) const override;

protected:
    /// Takes the positions of `count` records, which may be this shape's own.
    bool loadGeometry(Vertex const* source, int count, int const* polygons, unsigned int size);
    /// Builds faces, edges and box over freshly loaded vertices. After a false the data is fit only to be deallocated.
    bool precalcFeatures(int const* polygons, unsigned int size);
    /// Frees the records and leaves the shape empty.
    void deallocateData();
    /// The debug link carries no shapes, so this sends nothing.
    void sendDebuggerTriangleData() {}

private:
    /// Works on addresses alone, so `record` may dangle.
    template <class Record>
    static unsigned int indexOf(Record const* record, Record const* first, unsigned int count)
    {
        std::uintptr_t const offset =
            reinterpret_cast<std::uintptr_t>(record) - reinterpret_cast<std::uintptr_t>(first);
        std::uintptr_t const index = offset / sizeof(Record);
        return index < count && offset % sizeof(Record) == 0 ? static_cast<unsigned int>(index) : notFound;
    }

    template <class PointAt>
    bool load(unsigned int count, PointAt pointAt, int const* polygons, unsigned int size);
    bool buildFaces(Array<unsigned int> const& faceSizes, int const* polygons);
    bool buildEdges();
    bool buildNeighbours();
    void measureVertices();

    void* faceBlock = nullptr;
    Array<Face*> faces;
    Edge* edges = nullptr;
    unsigned int edgeCount = 0;
    Vertex* vertices = nullptr;
    unsigned int vertexCount = 0;
    /// Every vertex's neighbours, vertex by vertex; see `Vertex::firstNeighbour`.
    Vertex const** neighbours = nullptr;
    OBB obb;
    Point vertexMean;
    /// How far rounding can move a vertex along a unit direction.
    float roundingError = 0.0f;
    /// Whether a face has a corner in line with its two neighbours.
    bool hasStraightCorners = false;
};

} // namespace tvk
