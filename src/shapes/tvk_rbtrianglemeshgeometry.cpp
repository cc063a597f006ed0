#include "shapes/tvk_rbtrianglemeshgeometry.h"

#include "foundation/tvk_scratch.h"
#include "shapes/tvk_aabbtree.h"

#include <algorithm>
#include <cstring>

namespace tvk {

namespace {

/// A scale within this of 1 counts as none.
constexpr float scaleTolerance = 0.0001f;
constexpr unsigned int stripIndexStride = sizeof(std::uint16_t);
/// The build tree takes two nodes for each triangle, in one block.
constexpr unsigned int maxTriangleCount = INT_MAX / (2 * sizeof(AABBTreeNode));
constexpr wchar_t const* vertexTag = L"RBTriangleMeshGeometry/Vertices";

/// The host's buffers may have any alignment.
template <class T>
T readUnaligned(void const* array, std::size_t index)
{
    T value;
    std::memcpy(&value, static_cast<char const*>(array) + index * sizeof(T), sizeof(T));
    return value;
}

template <class Real>
Point pointAt(Real const* coordinates, std::size_t vertex)
{
    Real const* const xyz = coordinates + 3 * vertex;
    return {static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2])};
}

Point pointAt(Point const* points, std::size_t vertex)
{
    return points[vertex];
}

/// Whether the scale turns the mesh into its mirror image: the product of its factors is negative. The signs are
/// counted, since the product itself can underflow.
bool isMirror(Vector const& scale)
{
    int negative = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (scale[axis] == 0.0f)
            return false;
        negative += scale[axis] < 0.0f;
    }
    return negative % 2 == 1;
}

/// A mirror image keeps the order of the corners, which would turn every face to the other side; exchanging each
/// triangle's last two corners turns it back.
void rewind(unsigned int* indices, unsigned int triangleCount)
{
    for (unsigned int triangle = 0; triangle < triangleCount; ++triangle)
        std::swap(indices[3 * triangle + 1], indices[3 * triangle + 2]);
}

/// The corners of the box around the points it has been shown.
struct Span {
    Point low{FLT_MAX, FLT_MAX, FLT_MAX};
    Point high{-FLT_MAX, -FLT_MAX, -FLT_MAX};

    void include(Point const& point)
    {
        low = componentMin(low, point);
        high = componentMax(high, point);
    }

    void include(Triangle const& triangle)
    {
        for (unsigned int corner = 0; corner < 3; ++corner)
            include(triangle.getVertex(corner));
    }
};

} // namespace

RBTriangleMeshGeometry::RBTriangleMeshGeometry(float const* coordinates, unsigned int vertexCount, int const* indices,
                                               unsigned int triangleCount, Vector const& scale)
{
    loadGeometry(coordinates, vertexCount, indices, triangleCount, scale);
}

RBTriangleMeshGeometry::RBTriangleMeshGeometry(double const* coordinates, unsigned int vertexCount, int const* indices,
                                               unsigned int triangleCount, Vector const& scale)
{
    loadGeometry(coordinates, vertexCount, indices, triangleCount, scale);
}

RBTriangleMeshGeometry::RBTriangleMeshGeometry(Point const* vertices, unsigned int vertexCount, int const* indices,
                                               unsigned int triangleCount, Vector const& scale)
{
    loadGeometry(vertices, vertexCount, indices, triangleCount, scale);
}

bool RBTriangleMeshGeometry::loadGeometry(float const* coordinates, unsigned int vertexCount, int const* indices,
                                          unsigned int triangleCount, Vector const& scale)
{
    return copyGeometry(coordinates, vertexCount, indices, triangleCount, scale);
}

bool RBTriangleMeshGeometry::loadGeometry(double const* coordinates, unsigned int vertexCount, int const* indices,
                                          unsigned int triangleCount, Vector const& scale)
{
    return copyGeometry(coordinates, vertexCount, indices, triangleCount, scale);
}

bool RBTriangleMeshGeometry::loadGeometry(Point const* vertices, unsigned int vertexCount, int const* indices,
                                          unsigned int triangleCount, Vector const& scale)
{
    return copyGeometry(vertices, vertexCount, indices, triangleCount, scale);
}

template <class Coordinate>
bool RBTriangleMeshGeometry::copyGeometry(Coordinate const* coordinates, unsigned int newVertexCount,
                                          int const* newIndices, unsigned int newTriangleCount, Vector newScale)
{
    if ((newVertexCount > 0 && !coordinates) || (newTriangleCount > 0 && !newIndices) ||
        newTriangleCount > maxTriangleCount)
        return refuse();

    // The copies are made before anything is freed, because the source may be the mesh's own arrays.
    OwnedBlock<Point> vertexCopy(newVertexCount, vertexTag);
    OwnedBlock<unsigned int> indexCopy(3 * newTriangleCount, L"RBTriangleMeshGeometry/Indices");
    if (vertexCopy.getCardinality() < newVertexCount || indexCopy.getCardinality() < 3 * newTriangleCount)
        return refuse();
    for (unsigned int vertex = 0; vertex < newVertexCount; ++vertex)
        vertexCopy[vertex] = pointAt(coordinates, vertex).multiplyComponentWise(newScale);
    std::copy_n(newIndices, indexCopy.getCardinality(), indexCopy.begin());
    if (isMirror(newScale))
        rewind(indexCopy.begin(), newTriangleCount);

    // A material table that was filled ahead of the first load is kept.
    if (indices)
        materialTable.clear();
    deallocateData();
    Point* const copiedVertices = vertexCopy.begin();
    unsigned int* const copiedIndices = indexCopy.begin();
    setStorage(Storage::OWN_ARRAYS, copiedVertices, copiedIndices, std::move(vertexCopy), std::move(indexCopy));
    vertexCount = newVertexCount;
    triangleCount = newTriangleCount;
    indexCount = 3 * newTriangleCount;
    setScale(newScale);
    return isDataSound() ? precalcFeatures() : refuse();
}

bool RBTriangleMeshGeometry::loadExternalGeometry(void* newVertices, unsigned int newVertexCount,
                                                  unsigned int newVertexStride, void* newIndices,
                                                  unsigned int newIndexCount, unsigned int newIndexStride,
                                                  VertexDataType, IndexDataType, float*, float*, void* newExtraData,
                                                  ExtraDataType extraType, Vector const& newScale)
{
    materialTable.clear();
    triangleMaterials.release();
    setStorage(Storage::HOST_BUFFERS, newVertices, newIndices);
    vertexCount = newVertexCount;
    vertexStride = newVertexStride;
    indexCount = newIndexCount;
    indexStride = newIndexStride;
    triangleCount = indexStride == stripIndexStride ? indexCount : indexCount / 3;
    setExtraDataArray(newExtraData, extraType);
    extraDataCameWithBuffers = true;
    setScale(newScale);
    return areCountsUsable() && isDataSound() ? precalcFeatures() : refuse();
}

bool RBTriangleMeshGeometry::setExternalGeometry(void* newVertices, void* newIndices)
{
    setStorage(Storage::HOST_BUFFERS, newVertices, newIndices);
    return isDataSound() || refuse();
}

bool RBTriangleMeshGeometry::scale(float factor)
{
    Vector const reach = Vector(getAABB().getOrigin()).abs() + getAABB().getExtent();
    if (!hasInternalData() || !(reach * factor * paddedReach).isFinite())
        return false;
    for (Point& vertex : ownVertices)
        vertex = vertex.scale(factor);
    if (factor < 0.0f)
        rewind(ownIndices.begin(), triangleCount);
    return precalcFeatures();
}

void RBTriangleMeshGeometry::setScale(Vector const& newScale)
{
    loadScale = newScale;
    Vector const deviation = (loadScale - Vector(1.0f, 1.0f, 1.0f)).abs();
    useScale = maxOf3(deviation.getX(), deviation.getY(), deviation.getZ()) > scaleTolerance;
}

/// The one place where the arrays that the mesh reads change, and where its own are freed. It reads `newVertices` and
/// `newIndices` from now on. Each of its own arrays gives way to the one passed in, which may be none, unless the new
/// buffer lies in it: an array of the mesh's own that comes back as a buffer has to live on.
void RBTriangleMeshGeometry::setStorage(Storage newStorage, void* newVertices, void* newIndices,
                                        OwnedBlock<Point> newOwnVertices, OwnedBlock<unsigned int> newOwnIndices)
{
    if (!ownVertices.contains(newVertices))
        std::swap(ownVertices, newOwnVertices);
    if (!ownIndices.contains(newIndices))
        std::swap(ownIndices, newOwnIndices);
    storage = newStorage;
    vertices = newVertices;
    indices = newIndices;
}

/// Whether every byte offset into the external buffers, and a copy of the vertices, fit 32 bits.
bool RBTriangleMeshGeometry::areCountsUsable() const
{
    return triangleCount <= maxTriangleCount && std::uint64_t{triangleCount} * indexStride <= INT_MAX &&
           std::uint64_t{vertexCount} * std::max<std::uint64_t>(vertexStride, sizeof(Point)) <= INT_MAX;
}

bool RBTriangleMeshGeometry::isDataSound() const
{
    if ((vertexCount > 0 && !vertices) || (triangleCount > 0 && !indices))
        return false;
    for (unsigned int vertex = 0; vertex < vertexCount; ++vertex) {
        if (!getVertex(vertex).isFinite())
            return false;
    }
    for (unsigned int triangle = 0; triangle < triangleCount; ++triangle) {
        unsigned int a = 0, b = 0, c = 0;
        getIndices(triangle, a, b, c);
        if (std::max({a, b, c}) >= vertexCount)
            return false;
    }
    return true;
}

void RBTriangleMeshGeometry::deallocateData()
{
    setStorage(Storage::EMPTY, nullptr, nullptr);
    vertexCount = triangleCount = indexCount = 0;
    vertexStride = packedVertexStride;
    indexStride = packedIndexStride;
    triangleMaterials.release();
    if (extraDataCameWithBuffers)
        setExtraDataArray(nullptr, EXTRA_INT32);
}

/// Leaves the mesh empty, and returns false for the load to pass on.
bool RBTriangleMeshGeometry::refuse()
{
    deallocateData();
    materialTable.clear();
    tree.clear();
    obb = OBB();
    setExtent(AABB());
    return false;
}

bool RBTriangleMeshGeometry::precalcFeatures()
{
    OwnedBlock<Point> gathered(hasInternalData() ? 0 : vertexCount, vertexTag);
    for (unsigned int vertex = 0; vertex < gathered.getCardinality(); ++vertex)
        gathered[vertex] = readVertex(vertex);
    return (buildTree() && fitBoxes(hasInternalData() ? ownVertices.begin() : gathered.begin())) || refuse();
}

bool RBTriangleMeshGeometry::buildTree()
{
    static Scratch<AABBTree> scaffold;
    tree.clear();
    if (triangleCount == 0)
        return true;
    return scaffold.Build(this) && (scaffold.getPrimitivesSize() == 0 || tree.Build(&scaffold));
}

/// False when there was no memory for the points, or when they lie further apart than a float can tell.
bool RBTriangleMeshGeometry::fitBoxes(Point const* points)
{
    if (vertexCount == 0) {
        obb = OBB();
        setExtent(AABB());
        return true;
    }
    if (!points)
        return false;

    Span span;
    for (unsigned int vertex = 0; vertex < vertexCount; ++vertex)
        span.include(points[vertex]);
    AABB const bounds = AABB::fromCorners(span.low, span.high);
    if (!bounds.getExtent().isFinite())
        return false;

    obb = OBB::findOBB(points, vertexCount);
    // The fit squares the coordinates, so it overflows long before they do.
    if (!obb.getOrigin().isFinite() || !obb.getAABBExtent().isFinite())
        obb = OBB(Matrix(), bounds.getOrigin(), bounds.getExtent());
    setExtent(bounds);
    return true;
}

Point RBTriangleMeshGeometry::getVertex(unsigned int vertex) const
{
    return hasInternalData() ? getVertexInternalNoScale(vertex) : getVertexExternalScaled(vertex);
}

Point RBTriangleMeshGeometry::readVertex(unsigned int vertex) const
{
    return hasInternalData() || useScale ? getVertex(vertex) : getVertexExternalNoScale(vertex);
}

void RBTriangleMeshGeometry::getIndices(unsigned int triangle, unsigned int& a, unsigned int& b, unsigned int& c) const
{
    if (hasInternalData())
        getIndicesInternal(triangle, a, b, c);
    else
        getIndicesExternal(triangle, a, b, c);
}

Triangle RBTriangleMeshGeometry::readTriangle(unsigned int triangle) const
{
    unsigned int a = 0, b = 0, c = 0;
    getIndices(triangle, a, b, c);
    return {readVertex(a), readVertex(b), readVertex(c)};
}

void RBTriangleMeshGeometry::setExtraDataArray(void* data, ExtraDataType type)
{
    extraData = data;
    extraDataType = type;
    extraDataCameWithBuffers = false;
}

int RBTriangleMeshGeometry::getExtraGeometryData(unsigned int const& triangle) const
{
    if (!extraData)
        return 0;
    switch (extraDataType) {
    case EXTRA_INT32:
        return readUnaligned<std::int32_t>(extraData, triangle);
    case EXTRA_INT16:
        return readUnaligned<std::int16_t>(extraData, triangle);
    default:
        return readUnaligned<std::uint16_t>(extraData, triangle);
    }
}

void RBTriangleMeshGeometry::setTriangleMaterialList(unsigned char const* list)
{
    OwnedBlock<unsigned char> copy(list ? triangleCount : 0, L"RBTriangleMeshGeometry");
    std::copy_n(list, copy.getCardinality(), copy.begin());
    triangleMaterials = std::move(copy);
}

RBMaterial* RBTriangleMeshGeometry::getTriangleMaterial(unsigned int triangle) const
{
    if (triangle >= triangleMaterials.getCardinality())
        return nullptr;
    unsigned int const entry = triangleMaterials[triangle];
    return entry < materialTable.getCardinality() ? materialTable[entry] : nullptr;
}

void RBTriangleMeshGeometry::getAABB(unsigned int triangle, AABB& box) const
{
    getAABB(&triangle, 1, box);
}

void RBTriangleMeshGeometry::getAABB(unsigned int* primitives, unsigned int count, AABB& box) const
{
    if (!primitives || count == 0)
        return;
    Span span;
    for (unsigned int index = 0; index < count; ++index)
        span.include(readTriangle(primitives[index]));
    box = getPaddedBox(span.low, span.high);
}

float RBTriangleMeshGeometry::getSplitValue(unsigned int primitive, unsigned int axis) const
{
    Triangle const triangle = readTriangle(primitive);
    return (triangle.getVertex(0)[axis] + triangle.getVertex(1)[axis] + triangle.getVertex(2)[axis]) / 3.0f;
}

float RBTriangleMeshGeometry::getSplitValue(unsigned int* primitives, unsigned int count, AABB const&,
                                            unsigned int axis) const
{
    // In double, because a float sum over a large mesh far from the origin drifts right out of the node.
    double sum = 0.0;
    for (unsigned int index = 0; index < count; ++index)
        sum += getSplitValue(primitives[index], axis);
    return static_cast<float>(sum / count);
}

bool RBTriangleMeshGeometry::isTriangleValid(unsigned int primitive) const
{
    Triangle const triangle = readTriangle(primitive);
    return RBTriangle::isValid(triangle.getVertex(0), triangle.getVertex(1), triangle.getVertex(2));
}

} // namespace tvk
