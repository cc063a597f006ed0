#pragma once

#include "math/tvk_obb.h"
#include "shapes/tvk_aabboptimizedtree.h"
#include "shapes/tvk_aabbtreemeshprovider.h"
#include "shapes/tvk_ownedblock.h"
#include "shapes/tvk_rbcustomtrianglemeshgeometry.h"

#include <cstring>

namespace tvk {

/// An indexed triangle mesh, either copied at load (internal) or read in place from the host's buffers (external).
/// It is two-sided and has no inside; normals follow the order of the indices. Degenerate triangles keep their
/// numbers but are never reported. Queries give the triangle's number as geometry data, with its extra data.
///
/// A load refuses null arrays, vertices that are not finite once scaled, indices beyond the vertices, and counts too
/// large to store. It then returns false and leaves the mesh empty. Every load advances the version and drops the
/// previous materials.
class TVK_API RBTriangleMeshGeometry : public RBCustomTriangleMeshGeometry, public AABBTreeMeshProvider {
    TVK_ITEM(RBTriangleMeshGeometry, RBCustomTriangleMeshGeometry, 2045)

public:
    /// External vertices are always three floats, and external indices always unsigned 16-bit values.
    enum VertexDataType : int { VERTEX_FLOAT };
    enum IndexDataType : int { INDEX_UINT16 };
    enum ExtraDataType : int { EXTRA_INT32, EXTRA_INT16, EXTRA_UINT16 };

    RBTriangleMeshGeometry() = default;
    /// These load at once; after a refusal `getTriangleCount` is 0.
    RBTriangleMeshGeometry(float const* coordinates, unsigned int vertexCount, int const* indices,
                           unsigned int triangleCount, Vector const& scale = Vector(1.0f, 1.0f, 1.0f));
    RBTriangleMeshGeometry(double const* coordinates, unsigned int vertexCount, int const* indices,
                           unsigned int triangleCount, Vector const& scale = Vector(1.0f, 1.0f, 1.0f));
    RBTriangleMeshGeometry(Point const* vertices, unsigned int vertexCount, int const* indices,
                           unsigned int triangleCount, Vector const& scale = Vector(1.0f, 1.0f, 1.0f));
    RBTriangleMeshGeometry(RBTriangleMeshGeometry const&) = delete;
    RBTriangleMeshGeometry& operator=(RBTriangleMeshGeometry const&) = delete;

    /// Copies three indices for each triangle, and the vertices times `scale`. The arrays may be the mesh's own. A
    /// scale that mirrors the mesh (the product of its factors is negative) exchanges each triangle's last two
    /// indices in the copy, so that its faces keep their side, as `scale` does with a negative factor.
    bool loadGeometry(float const* coordinates, unsigned int vertexCount, int const* indices,
                      unsigned int triangleCount, Vector const& scale = Vector(1.0f, 1.0f, 1.0f));
    bool loadGeometry(double const* coordinates, unsigned int vertexCount, int const* indices,
                      unsigned int triangleCount, Vector const& scale = Vector(1.0f, 1.0f, 1.0f));
    bool loadGeometry(Point const* vertices, unsigned int vertexCount, int const* indices, unsigned int triangleCount,
                      Vector const& scale = Vector(1.0f, 1.0f, 1.0f));

    /// Uses the host's buffers, which need no alignment and must outlive their use. The strides are the bytes from one
    /// vertex, and from one triangle's first index, to the next. An index stride of 2 means a strip of `indexCount`
    /// triangles, in a buffer of two more indices than that; any other means `indexCount` / 3 triangles. The two
    /// float pointers are not read. `extraData` may be null, and is dropped together with the buffers. The host's
    /// indices are read as they are, so a scale that mirrors the mesh turns every face to its other side; a host
    /// that mirrors a mesh this way keeps its indices in the mirrored order itself.
    bool loadExternalGeometry(void* vertices, unsigned int vertexCount, unsigned int vertexStride, void* indices,
                              unsigned int indexCount, unsigned int indexStride, VertexDataType vertexType,
                              IndexDataType indexType, float*, float*, void* extraData, ExtraDataType extraType,
                              Vector const& scale = Vector(1.0f, 1.0f, 1.0f));
    /// Follows external buffers that have moved. They are checked as in a load, but the bounds and the tree stay.
    /// A mesh that was internal takes them to be packed.
    bool setExternalGeometry(void* vertices, void* indices);

    /// Multiplies the vertices of an internal mesh and rebuilds its bounds and tree, keeping its materials. A negative
    /// factor mirrors the mesh, and each triangle's last two indices change places so that its faces keep their side.
    /// False, with the mesh unchanged, when it is external or a vertex would not be finite.
    bool scale(float factor);

    /// The crossing nearest to `from`.
    bool getLineIntersection(Point const& from, Point const& to, float* t, Direction* normal, int* reserved,
                             int* geometryData, int* extraGeometryData) const override;
    /// Appends the crossings unsorted. True when `ts` then holds any entry.
    bool getLineIntersections(Point const& from, Point const& to, Array<float>* ts, Array<Direction>* normals,
                              int* reserved, Array<int>* geometryData, Array<int>* extraGeometryData) const override;
    Point getClosestPoint(Point const& point, bool* inside, Direction* normal, int* reserved, int* geometryData,
                          int* extraGeometryData, ElementInteraction* interaction) const override;
    /// The distance to the nearest triangle; `FLT_MAX`, with nothing written, when none is nearer than `maxDistance`.
    float getPointDistance(Point const& point, Point* closest, Direction* normal, float maxDistance, int* geometryData,
                           int* extraGeometryData) const;

    /// Appends the triangles whose own boxes touch `box`.
    void collectTriangles(AABB const& box, Array<RBTriangle>* triangles, int* reserved,
                          ElementInteraction* interaction) const override;
    bool hasTriangleMaterials() const override { return triangleMaterials.begin() != nullptr; }
    /// Null without a material list, and for a triangle whose byte is beyond the table.
    RBMaterial* getTriangleMaterial(unsigned int triangle) const override;
    /// Appends the triangles near `box`, without testing them one by one.
    virtual void collectTriangles(OBB const& box, Array<RBTriangle>* triangles, int* reserved) const;

    /// True for a mesh that reads arrays of its own, and for an empty one.
    bool hasInternalData() const { return storage != Storage::HOST_BUFFERS; }
    /// The scale given to the last load.
    Vector const& getScale() const { return loadScale; }
    /// False when the scale is so close to 1 that the queries of an external mesh leave it out.
    bool getUseScale() const { return useScale; }
    /// The box fitted to the vertices.
    OBB getOBB() const { return obb; }

    unsigned int getVertexCount() const { return vertexCount; }
    unsigned int getVertexStride() const { return vertexStride; }
    /// With the scale applied.
    Point getVertex(unsigned int vertex) const;
    Point getVertexInternalNoScale(unsigned int vertex) const { return ownVertices[vertex]; }
    Point getVertexExternalNoScale(unsigned int vertex) const
    {
        float coordinates[3];
        std::memcpy(coordinates, byteOffset(vertices, vertex * vertexStride), sizeof coordinates);
        return Point(coordinates);
    }
    Point getVertexExternalScaled(unsigned int vertex) const
    {
        return getVertexExternalNoScale(vertex).multiplyComponentWise(loadScale);
    }
    /// The mesh's own vertices; null for an external mesh.
    Point* getVertices() const { return hasInternalData() ? ownVertices.begin() : nullptr; }
    Point* getVerices() const { return getVertices(); }
    /// The vertex buffer in use, whoever owns it.
    void* getVerticesExternal() const { return vertices; }

    unsigned int getTriangleCount() const { return triangleCount; }
    unsigned int getIndicesSize() const { return indexCount; }
    unsigned int getIndexStride() const { return indexStride; }
    void getIndices(unsigned int triangle, unsigned int& a, unsigned int& b, unsigned int& c) const;
    void getIndicesInternal(unsigned int triangle, unsigned int& a, unsigned int& b, unsigned int& c) const
    {
        a = ownIndices[3 * triangle];
        b = ownIndices[3 * triangle + 1];
        c = ownIndices[3 * triangle + 2];
    }
    void getIndicesExternal(unsigned int triangle, unsigned int& a, unsigned int& b, unsigned int& c) const
    {
        std::uint16_t corners[3];
        std::memcpy(corners, byteOffset(indices, triangle * indexStride), sizeof corners);
        a = corners[0];
        b = corners[1];
        c = corners[2];
    }
    /// The mesh's own indices; null for an external mesh.
    unsigned int* getIndices() const { return hasInternalData() ? ownIndices.begin() : nullptr; }

    /// One value for each triangle, in an array that the host keeps. It stays through an internal load.
    void setExtraDataArray(void* data, ExtraDataType type);
    void* getExtraDataArray() const { return extraData; }
    /// 0 without an array.
    int getExtraGeometryData(unsigned int const& triangle) const;

    /// The materials that the triangles' bytes select. The host keeps the materials themselves.
    Array<RBMaterial*>& getMaterialTable() { return materialTable; }
    void setMaterialTable(Array<RBMaterial*> const& table) { materialTable = table; }
    /// Copies one byte for each triangle, so it comes after the load. Null removes the list.
    void setTriangleMaterialList(unsigned char const* list);
    unsigned char* getTriangleMaterialList() const { return triangleMaterials.begin(); }

    using RBCustomTriangleMeshGeometry::getAABB;
    /// The boxes of triangles are 1% larger than they need be.
    void getAABB(unsigned int triangle, AABB& box) const;
    void getAABBFromPoints(Point a, Point b, Point c, AABB& box) const
    {
        box = getPaddedBox(componentMin(componentMin(a, b), c), componentMax(componentMax(a, b), c));
    }

    unsigned int getPolygonCount() const override { return triangleCount; }
    void getAABB(unsigned int* primitives, unsigned int count, AABB& box) const override;
    float getSplitValue(unsigned int primitive, unsigned int axis) const override;
    float getSplitValue(unsigned int* primitives, unsigned int count, AABB const& box,
                        unsigned int axis) const override;
    bool shouldSubdivide(unsigned int*, unsigned int, AABB const&) const override { return true; }
    bool isTriangleValid(unsigned int primitive) const override;

protected:
    void* byteOffset(void* pointer, unsigned int bytes) const { return static_cast<char*>(pointer) + bytes; }

    /// When the segment crosses the triangle nearer than `bestDistance`, makes it the best, and cuts `delta` and the
    /// segment's `box` at the crossing. Each search comes for the mesh as it is, and for each way to read a vertex.
    void testFace(unsigned int triangle, Point const& origin, Vector& delta, AABB& box, int& best,
                  float& bestDistance) const;
    void testFaceInternalNoScale(unsigned int, Point, Vector&, AABB&, int&, float&) const;
    void testFaceExternalNoScale(unsigned int, Point, Vector&, AABB&, int&, float&) const;
    void testFaceExternalScaled(unsigned int, Point, Vector&, AABB&, int&, float&) const;

    /// The same for all triangles below a node of the tree.
    void findClosestFace(unsigned int node, Point const& origin, Vector& delta, AABB& box, int& best,
                         float& bestDistance) const;
    void findClosestFaceInternalNoScale(unsigned int, Point, Vector&, AABB&, int&, float&) const;
    void findClosestFaceExternalNoScale(unsigned int, Point, Vector&, AABB&, int&, float&) const;
    void findClosestFaceExternalScaled(unsigned int, Point, Vector&, AABB&, int&, float&) const;

    /// Looks below a node for a triangle that is nearer to the point than the best.
    void findClosestFaceToPoint(unsigned int node, Point const& point, int& best, float& bestSquaredDistance) const;
    void findClosestFaceToPointInternalNoScale(unsigned int, Point, int&, float&) const;
    void findClosestFaceToPointExternalNoScale(unsigned int, Point, int&, float&) const;
    void findClosestFaceToPointExternalScaled(unsigned int, Point, int&, float&) const;

private:
    /// Whose arrays the mesh reads.
    enum class Storage {
        /// None: no vertices and no triangles.
        EMPTY,
        /// Its own copies, `ownVertices` and `ownIndices`, with the scale applied.
        OWN_ARRAYS,
        /// The host's buffers, through the strides. An array of the mesh's own that such a buffer lies in is kept.
        HOST_BUFFERS,
    };

    /// A query picks its way to read a vertex at its start, so that its loops need not ask.
    template <class Form>
    class Search;
    template <class Query>
    auto inQueryForm(Query const& query) const;

    template <class Coordinate>
    bool copyGeometry(Coordinate const* coordinates, unsigned int newVertexCount, int const* newIndices,
                      unsigned int newTriangleCount, Vector newScale);
    void setScale(Vector const& newScale);
    void setStorage(Storage newStorage, void* newVertices, void* newIndices, OwnedBlock<Point> newOwnVertices = {},
                    OwnedBlock<unsigned int> newOwnIndices = {});
    bool areCountsUsable() const;
    bool isDataSound() const;
    void deallocateData();
    bool precalcFeatures();
    bool fitBoxes(Point const* points);
    bool buildTree();
    bool refuse();

    /// As the queries see them.
    Point readVertex(unsigned int vertex) const;
    Triangle readTriangle(unsigned int triangle) const;
    void describeFace(unsigned int triangle, Direction* normal, int* geometryData, int* extraGeometryData) const;

    static AABB getPaddedBox(Point const& low, Point const& high)
    {
        // Far from the origin, the centre of a thin box is rounded by more than the padding.
        Point const centre = Vector(low) * 0.5f + Vector(high) * 0.5f;
        return {centre, componentMax((high - low) * paddedHalf, componentMax(high - centre, centre - low))};
    }

    /// The half extent of a triangle's box, as a share of its size.
    static constexpr float paddedHalf = 0.505f;
    /// How far from the origin, in multiples of the vertices' reach (the largest coordinate on each axis), the boxes
    /// of the mesh and its tree can reach. A box spans up to twice the reach, so its half extent is at most
    /// 2 paddedHalf reach, and with its centre within the reach its corners lie within (1 + 2 paddedHalf) reach.
    /// As paddedHalf is at least one half, 4 paddedHalf bounds that and the span alike.
    static constexpr float paddedReach = 4.0f * paddedHalf;
    static constexpr unsigned int packedVertexStride = 3 * sizeof(float);
    static constexpr unsigned int packedIndexStride = 3 * sizeof(std::uint16_t);

    AABBOptimizedTree tree;
    OBB obb;
    Storage storage = Storage::EMPTY;
    bool useScale = false;

    OwnedBlock<Point> ownVertices;
    OwnedBlock<unsigned int> ownIndices;
    void* vertices = nullptr;
    unsigned int vertexCount = 0;
    unsigned int vertexStride = packedVertexStride;
    void* indices = nullptr;
    unsigned int triangleCount = 0;
    unsigned int indexCount = 0;
    unsigned int indexStride = packedIndexStride;

    void* extraData = nullptr;
    ExtraDataType extraDataType = EXTRA_INT32;
    bool extraDataCameWithBuffers = false;
    Vector loadScale;
    Array<RBMaterial*> materialTable;
    OwnedBlock<unsigned char> triangleMaterials;
};

} // namespace tvk
