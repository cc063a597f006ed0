/*
 * Tests triangle meshes, the bounding box trees and the cache of triangles that detectors refer to
 * by slot. Mesh queries are mostly checked by loading the same MeshData into the mesh under test
 * and into a HostMesh, whose answers serve as the reference. A mesh either takes its data through
 * loadGeometry or is pointed at external buffers, and many tests run both ways on one mesh, so
 * that a load also has to replace what the previous one left. The tree tests use points on a line,
 * whose splits can be worked out by hand, and the cache tests follow slots through insertion,
 * release and eviction.
 */
#include "detectors/tvk_rbtrianglecache.h"
#include "rigidbody/tvk_rbmaterial.h"
#include "shapes/tvk_aabbtree.h"
#include "support/matchers.h"
#include "support/memory_check.h"
#include "support/random_geometry.h"
#include "support/terrain.h"
#include "triangles.h"

#include <algorithm>
#include <numeric>
#include <set>

using namespace tvk;
using namespace test;

namespace {

using TriangleMesh = MemoryTest;
using CustomMesh = MemoryTest;
using BoxTree = MemoryTest;
using TriangleCache = MemoryTest;
using Geometry = RBTriangleMeshGeometry;

/// A mesh as a renderer might hold it: interleaved with other data, and not aligned.
class HostBuffers {
public:
    // The stored positions are the data's divided by the scale, so a mesh that applies the scale
    // ends up with the data's own positions and can be compared with the same reference. With
    // scale (2, 0.5, -4) the point (2, 1, 4) is stored as (1, 2, -1).
    explicit HostBuffers(MeshData const& data, Vector const& scale = {1, 1, 1})
        : vertexCount(data.getVertexCount()), triangleCount(data.getTriangleCount()), scale(scale),
          vertices(1 + vertexCount * vertexStride), indices(1 + triangleCount * indexStride), extraData(triangleCount)
    {
        for (unsigned int vertex = 0; vertex < vertexCount; ++vertex) {
            Point const unscaled = data.points[vertex].multiplyComponentWise(scale.invert());
            // Vertex n starts at byte 1 + 17 * n, which need not be aligned for a float, so the
            // bytes are copied instead of written through a float pointer.
            std::memcpy(&vertices[1 + vertex * vertexStride], unscaled.getData(), 3 * sizeof(float));
        }
        for (unsigned int index = 0; index < 3 * triangleCount; ++index) {
            // Indices are cut to 16 bits. The meshes compared with the reference stay below 65536
            // vertices, but a wild index from the arbitrary data test can wrap into the valid
            // range here.
            auto const value = static_cast<std::uint16_t>(data.indices[index]);
            // The first part finds the triangle's record and the second the corner in it: index 4
            // is corner 1 of triangle 1, at byte 1 + 7 + 2 = 10.
            std::memcpy(&indices[1 + index / 3 * indexStride + index % 3 * sizeof value], &value, sizeof value);
        }
        // HostMesh reports its triangle's index plus this same offset, so extra data can be
        // compared directly between the two.
        std::iota(extraData.begin(), extraData.end(), HostMesh::extraDataOffset);
    }

    // Hands over pointers into this object's own vectors, past the one leading byte. That byte
    // also keeps the vertex and index pointers from being null when there is no data, which
    // matters because null buffers are refused.
    bool loadInto(Geometry& mesh)
    {
        return mesh.loadExternalGeometry(vertices.data() + 1, vertexCount, vertexStride, indices.data() + 1,
                                         3 * triangleCount, indexStride, Geometry::VERTEX_FLOAT, Geometry::INDEX_UINT16,
                                         nullptr, nullptr, extraData.data(), Geometry::EXTRA_INT32, scale);
    }

    // Twelve bytes of position and five of filler; an index record likewise has six bytes of
    // indices and one of filler.
    static constexpr unsigned int vertexStride = 17;
    static constexpr unsigned int indexStride = 7;
    // The counts must stay declared before the vectors: members are initialized in order of
    // declaration, and the vectors take their sizes from the counts.
    unsigned int vertexCount;
    unsigned int triangleCount;
    Vector scale;
    std::vector<char> vertices;
    std::vector<char> indices;
    std::vector<int> extraData;
};

// The default strides describe tightly packed data: three 16-bit indices make 6 bytes and three
// floats make 12. An index stride of 2 turns the indices into a strip.
bool loadPacked(Geometry& mesh, void* vertices, unsigned int vertexCount, void* indices, unsigned int indexCount,
                unsigned int indexStride = 6, unsigned int vertexStride = 12)
{
    return mesh.loadExternalGeometry(vertices, vertexCount, vertexStride, indices, indexCount, indexStride,
                                     Geometry::VERTEX_FLOAT, Geometry::INDEX_UINT16, nullptr, nullptr, nullptr,
                                     Geometry::EXTRA_INT32);
}

MeshData scatteredTriangles(Random& random, unsigned int count, Point const& centre)
{
    MeshData data;
    while (data.getTriangleCount() < count) {
        Point const a = centre + randomVector(random, 4);
        Point const b = a + randomVector(random), c = a + randomVector(random);
        // The length of the cross product is twice the area, so triangles of area 0.05 or less are
        // drawn again. Slivers could be judged differently by the mesh and the reference.
        if ((b - a).cross(c - a).getLength() > 0.1f)
            data.addTriangle(a, b, c);
    }
    return data;
}

void expectSameCrossings(Geometry const& mesh, HostMesh const& oracle, Point const& from, Point const& to)
{
    // Hits may come in any order, but a triangle reported twice has to show up as a difference,
    // hence multisets rather than sets.
    AllHits const actual(mesh, from, to), expected(oracle, from, to);
    EXPECT_EQ(std::multiset<int>(actual.triangles.begin(), actual.triangles.end()),
              std::multiset<int>(expected.triangles.begin(), expected.triangles.end()));

    NearestHit const hit(mesh, from, to), expectedHit(oracle, from, to);
    // On a mismatch this leaves the helper at once, since the fields of a hit that was not found
    // have nothing to be compared with.
    ASSERT_EQ(hit.found, expectedHit.found);
    EXPECT_NEAR(hit.t, expectedHit.t, 1e-4f);
    EXPECT_EQ(hit.triangle, expectedHit.triangle);
    EXPECT_EQ(hit.extraData, expectedHit.extraData);
    EXPECT_TRUE(isNear(hit.normal, expectedHit.normal));
}

void expectAgreesWithBruteForce(Geometry const& mesh, MeshData const& data, Random& random)
{
    HostMesh const oracle(data);
    for (int round = 0; round < 40; ++round) {
        // Aiming close to a point inside a random triangle makes most segments pass through
        // something; segments placed at random would mostly miss and compare nothing.
        Triangle const target = data.getTriangle(random.below(data.getTriangleCount()));
        Point const aim = target.getPointAt(0.3f, 0.3f) + randomVector(random, 0.1f);
        Vector const reach = randomVector(random, 5);
        expectSameCrossings(mesh, oracle, aim + reach, aim - reach);

        Point const point = aim + reach * 0.3f;
        Point const closest = oracle.getClosestPoint(point, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The tolerance leaves room for positions around 5000, where neighbouring floats are about
        // 0.0005 apart.
        EXPECT_NEAR(mesh.getPointDistance(point, nullptr, nullptr, FLT_MAX, nullptr, nullptr),
                    closest.getDistanceTo(point), 2e-3f);

        AABB const box(point, randomVector(random, 0, 1));
        std::vector<int> const collected = collectIndices(mesh, box);
        // The comparison goes one way: what the reference collects must be reported exactly once,
        // while the mesh may report further triangles near the box.
        for (int touching : collectIndices(oracle, box))
            EXPECT_EQ(std::count(collected.begin(), collected.end(), touching), 1);
    }

    // A corner is where a tree's box is most likely to fall short.
    for (unsigned int index = 0; index < data.indices.size(); index += 1 + random.below(4)) {
        std::vector<int> const collected = collectIndices(mesh, AABB(data.points[data.indices[index]], Vector()));
        ASSERT_EQ(std::count(collected.begin(), collected.end(), static_cast<int>(index / 3)), 1);
    }
}

TEST_F(TriangleMesh, QueriesAgreeWithBruteForceInEveryFormAndFarFromTheOrigin)
{
    Random random(1);
    for (unsigned int count : {1, 2, 2000}) {
        for (Point const& centre : {Point(), Point(5000, -5000, 5000)}) {
            SCOPED_TRACE(testing::Message() << count << " triangles at " << centre);
            MeshData const data = scatteredTriangles(random, count, centre);
            HostBuffers plain(data), scaled(data, {2, 0.5f, -4});

            Mesh mesh(data);
            // Has to follow the load, because loading drops the extra data. Without it the
            // comparison of extra data with the reference would fail.
            mesh.setExtraDataArray(plain.extraData.data(), Geometry::EXTRA_INT32);
            expectAgreesWithBruteForce(mesh, data, random);
            for (HostBuffers* buffers : {&plain, &scaled}) {
                ASSERT_TRUE(buffers->loadInto(mesh));
                EXPECT_EQ(mesh.getUseScale(), buffers == &scaled);
                expectAgreesWithBruteForce(mesh, data, random);
            }
        }
    }
}

TEST_F(TriangleMesh, AScaleCountsOnlyBeyondItsToleranceOnAnyAxis)
{
    // The tolerance is 1e-4 on each axis alone, below 1 and above it.
    MeshData const data = Terrain(1, 1).toMesh();
    // A factor of 1.00005 is off by 0.00005 and ignored, 1.0002 is off by 0.0002 and used, and -1
    // is off by 2. Each axis gets its own row, so that a check that skips one axis fails.
    struct {
        Vector scale;
        bool used;
    } const cases[] = {
        {{1, 1, 1}, false},      {{1.00005f, 1, 1}, false}, {{1, 0.99995f, 1}, false}, {{1, 1, 1.00005f}, false},
        {{1.0002f, 1, 1}, true}, {{1, 0.9998f, 1}, true},   {{1, 1, 1.0002f}, true},   {{-1, 1, 1}, true},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << row.scale);
        Geometry mesh;
        ASSERT_TRUE(mesh.loadGeometry(data.points.data(), data.getVertexCount(), data.indices.data(),
                                      data.getTriangleCount(), row.scale));
        EXPECT_EQ(mesh.getUseScale(), row.used);
        HostBuffers buffers(data, row.scale);
        ASSERT_TRUE(buffers.loadInto(mesh));
        EXPECT_EQ(mesh.getUseScale(), row.used);
    }
}

TEST_F(TriangleMesh, SegmentsThroughSharedCornersAndEdgesFindWhatBruteForceFinds)
{
    // Exactly through the centre vertex, which six triangles share, through shared edges, and along the rim.
    MeshData const data = Terrain(2, 2).toMesh();
    Mesh const mesh(data);
    HostMesh const oracle(data);
    Point const aims[] = {{0, 0, 0}, {0.5f, 0, -0.5f}, {0.5f, 0, 0}, {1, 0, 0.25f}, {1, 0, 1}};
    for (Point const& aim : aims) {
        SCOPED_TRACE(aim);
        AllHits const hits(mesh, aim + Vector(0, 1, 0), aim - Vector(0, 3, 0));
        AllHits const expected(oracle, aim + Vector(0, 1, 0), aim - Vector(0, 3, 0));
        // Without a hit in the reference, two empty results would agree and the case would prove
        // nothing.
        ASSERT_FALSE(expected.ts.isEmpty());
        EXPECT_EQ(std::multiset<int>(hits.triangles.begin(), hits.triangles.end()),
                  std::multiset<int>(expected.triangles.begin(), expected.triangles.end()));
        // The segment runs from y = 1 down to y = -3 and meets the flat terrain at y = 0, a
        // quarter of the way along.
        EXPECT_FLOAT_EQ(NearestHit(mesh, aim + Vector(0, 1, 0), aim - Vector(0, 3, 0)).t, 0.25f);
    }
}

TEST_F(TriangleMesh, WithoutAValidTriangleNothingIsLeftOfTheLastLoad)
{
    // The first triangle repeats a corner; the second is 10 long but only 0.001 high. Such
    // triangles are accepted and counted, yet no query may find them.
    MeshData slivers;
    slivers.addTriangle({0, 0, 0}, {0, 0, 0}, {1, 0, 1});
    slivers.addTriangle({-5, 0, 0.1f}, {5, 0, 0.1f}, {0, 0, 0.101f});
    for (MeshData const& data : {MeshData(), slivers}) {
        Mesh mesh(Terrain(2, 2).toMesh());
        EXPECT_TRUE(data.loadInto(mesh));
        EXPECT_EQ(mesh.getTriangleCount(), data.getTriangleCount());
        expectEmpty(mesh);

        // Fills the mesh again, so that the external load also has something to clear away.
        Terrain(2, 2).loadInto(mesh);
        HostBuffers buffers(data);
        EXPECT_TRUE(buffers.loadInto(mesh));
        expectEmpty(mesh);
    }
}

TEST_F(TriangleMesh, MalformedLoadsAreRefusedAndLeaveItEmpty)
{
    float good[] = {-9, 0, -9, 0, 0, 9, 9, 0, -9};
    float notANumber[] = {-9, 0, -9, 0, NAN, 9, 9, 0, -9};
    // Every coordinate is finite here, but the distance between the outer two overflows a float.
    float tooWide[] = {-FLT_MAX, 0, -9, 0, 0, 9, FLT_MAX, 0, -9};
    double const beyondFloat[] = {-9, 0, -9, 0, 1e300, 9, 9, 0, -9};
    int const indices[] = {0, 1, 2}, beyond[] = {0, 1, 3}, negative[] = {0, -1, 2};
    std::uint16_t shortIndices[] = {0, 1, 2}, shortBeyond[] = {0, 3, 2};
    Geometry mesh;

    // Each entry has one thing wrong with it. Some counts are chosen to wrap in 32 bits:
    // 0x55555556 triangles need 0x100000002 indices, which would pass for 2, and a stride of
    // 0x80000000 puts the third vertex at offset 0x100000000, which would pass for 0.
    std::function<bool()> const loads[] = {
        [&] { return mesh.loadGeometry(static_cast<float*>(nullptr), 3, indices, 1); },
        [&] { return mesh.loadGeometry(good, 3, nullptr, 1); },
        [&] { return mesh.loadGeometry(notANumber, 3, indices, 1); },
        [&] { return mesh.loadGeometry(tooWide, 3, indices, 1); },
        [&] { return mesh.loadGeometry(beyondFloat, 3, indices, 1); },
        [&] {
            return mesh.loadGeometry(good, 3, indices, 1, {1, 1, FLT_MAX});
        },
        [&] { return mesh.loadGeometry(good, 3, beyond, 1); },
        [&] { return mesh.loadGeometry(good, 3, negative, 1); },
        [&] { return mesh.loadGeometry(good, 0x10000001, indices, 1); },
        [&] { return mesh.loadGeometry(good, 3, indices, 0x55555556); },
        [&] { return loadPacked(mesh, nullptr, 3, shortIndices, 3); },
        [&] { return loadPacked(mesh, good, 3, nullptr, 3); },
        [&] { return loadPacked(mesh, notANumber, 3, shortIndices, 3); },
        [&] { return loadPacked(mesh, good, 3, shortBeyond, 3); },
        [&] { return loadPacked(mesh, good, 0x10000001, shortIndices, 3); },
        [&] { return loadPacked(mesh, good, 3, shortIndices, 0xFFFFFFFF); },
        [&] { return loadPacked(mesh, good, 3, shortIndices, 3, 6, 0x80000000); },
        [&] { return mesh.setExternalGeometry(good, shortBeyond); },
    };
    for (auto const& load : loads) {
        SCOPED_TRACE(&load - loads);
        for (bool wasExternal : {false, true}) {
            ASSERT_TRUE(wasExternal ? loadPacked(mesh, good, 3, shortIndices, 3)
                                    : mesh.loadGeometry(good, 3, indices, 1));
            // The version has to rise even though the load is refused, because the old triangles
            // are gone and whoever compares versions must notice that.
            unsigned int const version = mesh.getVersion();
            EXPECT_FALSE(load());
            EXPECT_GT(mesh.getVersion(), version);
            EXPECT_EQ(mesh.getTriangleCount() + mesh.getVertexCount(), 0u);
            expectEmpty(mesh);
        }
    }
}

TEST_F(TriangleMesh, SurvivesArbitraryData)
{
    Random random(2);
    Geometry mesh;
    int accepted = 0;
    for (int round = 0; round < 1500; ++round) {
        MeshData data;
        // There is at least one vertex, which keeps the bound passed to below() for the indices
        // above zero. The number of indices may be zero but is always a multiple of three.
        for (unsigned int count = 1 + random.below(8); count > 0; --count)
            data.points.push_back({hostileFloat(random, 0.1f), hostileFloat(random, 0.1f), hostileFloat(random, 0.1f)});
        for (unsigned int count = 3 * random.below(8); count > 0; --count)
            data.indices.push_back(
                static_cast<int>(random.below(random.chance(0.01f) ? 0xFFFFFFFF : data.getVertexCount())));

        HostBuffers buffers(data);
        accepted += random.chance(0.5f) ? data.loadInto(mesh) : buffers.loadInto(mesh);
        // The result is ignored on purpose: whether the scale is applied or refused, the bounds
        // below must stay finite.
        if (random.chance(0.2f))
            mesh.scale(hostileFloat(random, 0.5f));
        ASSERT_TRUE(mesh.getOBB().getAABBExtent().isFinite());
        ASSERT_NO_FATAL_FAILURE(runHostileQueries(mesh, random)) << round;
    }
    // Guards the test itself: if nearly all loads were refused, the queries would run on empty
    // meshes and show little.
    EXPECT_GT(accepted, 750);
}

TEST_F(TriangleMesh, ReloadsFromItsOwnArrays)
{
    Mesh mesh(Terrain(2, 2, flatAt(1)).toMesh());
    // The source is the memory that this load replaces, so it must be read before it is let go.
    // The height of 1 becomes 3, which the ray from 4 down to 0 meets at t = 0.25.
    ASSERT_TRUE(mesh.loadGeometry(mesh.getVerices(), mesh.getVertexCount(), reinterpret_cast<int*>(mesh.getIndices()),
                                  mesh.getTriangleCount(), {1, 3, 1}));
    EXPECT_FLOAT_EQ(NearestHit(mesh, {0.2f, 4, 0.2f}, {0.2f, 0, 0.2f}).t, 0.25f);

    std::uint16_t corners[] = {0, 6, 2};
    // The external load now points at vertices the mesh itself owns, so they have to outlive the
    // switch. Corners 0, 6 and 2 span half of the terrain, and the unchanged height gives the same
    // t.
    ASSERT_TRUE(loadPacked(mesh, mesh.getVertices(), 9, corners, 3, 6, sizeof(Point)));
    EXPECT_FLOAT_EQ(NearestHit(mesh, {-0.5f, 4, -0.5f}, {-0.5f, 0, -0.5f}).t, 0.25f);
}

TEST_F(TriangleMesh, ReadsAStripAndFollowsMovedBuffers)
{
    std::vector<float> vertices = {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1};
    std::uint16_t strip[] = {0, 1, 2, 3};
    Geometry mesh;
    // Each triangle starts one index after the last, so four indices give (0, 1, 2) and (1, 2, 3).
    ASSERT_TRUE(loadPacked(mesh, vertices.data(), 4, strip, 2, 2));
    EXPECT_EQ(mesh.getTriangleCount(), 2u);

    std::vector<float> moved = vertices;
    ASSERT_TRUE(mesh.setExternalGeometry(moved.data(), strip));
    // With the old buffer flattened to zeros, the rays below can only hit if the mesh reads the
    // moved one.
    std::fill(vertices.begin(), vertices.end(), 0.0f);
    // The winding is not turned for every other triangle.
    EXPECT_TRUE(isNear(NearestHit(mesh, {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}).normal, Vector(0, 1, 0)));
    EXPECT_TRUE(isNear(NearestHit(mesh, {0.8f, 1, 0.8f}, {0.8f, -1, 0.8f}).normal, Vector(0, -1, 0)));
}

TEST_F(TriangleMesh, ExtraDataIsReadByItsTypeAndGoesWithTheBuffers)
{
    Mesh mesh(Terrain(1, 1).toMesh());
    std::uint16_t values[] = {7, 0xFFFF};
    mesh.setExtraDataArray(values, Geometry::EXTRA_INT16);
    // The same bits, 0xFFFF, read as -1 when signed and as 65535 when unsigned.
    EXPECT_EQ(mesh.getExtraGeometryData(1), -1);
    mesh.setExtraDataArray(values, Geometry::EXTRA_UINT16);
    EXPECT_EQ(mesh.getExtraGeometryData(1), 65535);

    HostBuffers buffers(Terrain(1, 1).toMesh());
    buffers.loadInto(mesh);
    Terrain(4, 4).loadInto(mesh);
    // The old buffer held values for 2 triangles and the new mesh has 32. The last one must give 0
    // instead of reading past the end of the old array.
    EXPECT_EQ(mesh.getExtraGeometryData(31), 0);
}

TEST_F(TriangleMesh, MaterialsSurviveScalingButNotALoad)
{
    RBMaterial ice, grass;
    Mesh mesh(Terrain(2, 1, flatAt(1)).toMesh());
    mesh.getMaterialTable().insert(&ice);
    mesh.getMaterialTable().insert(&grass);
    // Entries index the material table: 1 is grass and 0 is ice, while 2 and 255 lie beyond its
    // two materials and give a null material.
    unsigned char const list[] = {1, 0, 2, 255};
    mesh.setTriangleMaterialList(list);
    // Passing the mesh its own list must not lose the entries, as would happen if the old list
    // were released before the copy.
    mesh.setTriangleMaterialList(mesh.getTriangleMaterialList());
    unsigned int const version = mesh.getVersion();

    ASSERT_TRUE(mesh.scale(10));
    EXPECT_FALSE(mesh.scale(FLT_MAX));
    // One step for the scaling that worked and none for the refused one, which has to leave the
    // mesh as it was.
    EXPECT_EQ(mesh.getVersion(), version + 1);
    EXPECT_FLOAT_EQ(NearestHit(mesh, {9, 20, 4}, {9, 0, 4}).t, 0.5f);
    EXPECT_TRUE(isNear(mesh.getAABB().getMax(), Point(10, 10, 5)));
    EXPECT_TRUE(isNear(mesh.getOBB().getAABBExtent(), Vector(10, 0, 5), 1e-3f));

    Array<RBTriangle> triangles;
    mesh.collectTriangles(mesh.getAABB(), &triangles, nullptr, nullptr);
    ASSERT_EQ(triangles.getCardinality(), 4u);
    RBMaterial* const expected[] = {&grass, &ice, nullptr, nullptr};
    // The order in which triangles are collected is left open, so each is matched through its own
    // index.
    for (RBTriangle const& triangle : triangles)
        EXPECT_EQ(triangle.getMaterial(), expected[triangle.getIndex()]);

    Terrain(2, 1).loadInto(mesh);
    EXPECT_FALSE(mesh.hasTriangleMaterials());
    EXPECT_TRUE(mesh.getMaterialTable().isEmpty());

    HostBuffers buffers(Terrain(2, 1).toMesh());
    buffers.loadInto(mesh);
    // An external mesh refuses to be scaled, and its bounds keep their size.
    EXPECT_FALSE(mesh.scale(10));
    EXPECT_TRUE(isNear(mesh.getAABB().getExtent(), Vector(1, 0, 0.5f)));
}

/// A closed tetrahedron away from the origin, its faces wound counter-clockwise as seen from outside.
MeshData tetrahedron()
{
    MeshData data;
    data.points = {{1, 2, 3}, {3, 2, 3}, {1, 4, 3}, {1, 2, 5}};
    data.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    return data;
}

/// How many faces of a closed convex mesh turn their winding's normal away from its centre.
int countOutwardFaces(Geometry const& mesh)
{
    // The mean of the corners lies inside a convex solid, so a face looks outward if its normal
    // points the same way as the line from there to the middle of the face. The mesh must have at
    // least one vertex.
    Vector centre;
    for (unsigned int vertex = 0; vertex < mesh.getVertexCount(); ++vertex)
        centre += mesh.getVertex(vertex);
    centre = centre / static_cast<float>(mesh.getVertexCount());

    int outward = 0;
    for (unsigned int face = 0; face < mesh.getTriangleCount(); ++face) {
        unsigned int a = 0, b = 0, c = 0;
        mesh.getIndices(face, a, b, c);
        Triangle const triangle(mesh.getVertex(a), mesh.getVertex(b), mesh.getVertex(c));
        Vector const fromCentre = triangle.getPointAt(1.0f / 3, 1.0f / 3) - Point(centre);
        outward += triangle.getNormal().dot(fromCentre) > 0;
    }
    return outward;
}

TEST_F(TriangleMesh, AMirroringScaleKeepsEveryFaceOutward)
{
    // A mirror is a scale whose factors have a negative product; two negative factors make a half turn instead.
    MeshData const data = tetrahedron();
    // For example, (1, 0.5, -3) has the product -1.5 and needs its index order changed, while (1,
    // -1, -2) has the product 2 and keeps it.
    struct {
        Vector scale;
        bool keepsOrder;
    } const cases[] = {
        {{1, 1, 1}, true}, {{-1, -1, -1}, false}, {{-2, 1, 1}, false}, {{1, 0.5f, -3}, false}, {{1, -1, -2}, true},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << row.scale);
        Geometry mesh;
        ASSERT_TRUE(mesh.loadGeometry(data.points.data(), data.getVertexCount(), data.indices.data(),
                                      data.getTriangleCount(), row.scale));
        EXPECT_EQ(countOutwardFaces(mesh), 4);
        unsigned int* const indices = mesh.getIndices();
        // The mesh stores its own copy of the indices, so a changed order shows up as a difference
        // from the data.
        EXPECT_EQ(std::equal(indices, indices + data.indices.size(), data.indices.begin()), row.keepsOrder);

        // From outside toward the centre, every ray meets a face that looks back at it.
        Point const centre = mesh.getOBB().getOrigin();
        for (unsigned int face = 0; face < 4; ++face) {
            unsigned int a = 0, b = 0, c = 0;
            mesh.getIndices(face, a, b, c);
            Point const onFace =
                Triangle(mesh.getVertex(a), mesh.getVertex(b), mesh.getVertex(c)).getPointAt(0.3f, 0.3f);
            // Starts at three times the distance of the face and ends at the centre, so it crosses
            // the surface once, from outside.
            NearestHit const hit(mesh, centre + (onFace - centre) * 3, centre);
            ASSERT_TRUE(hit.found);
            EXPECT_GT(hit.normal.dot(onFace - centre), 0);
        }

        Geometry mirrored;
        data.loadInto(mirrored);
        // The mesh is mirrored first and then loaded from its own arrays, so a mirroring row turns
        // the order a second time. The faces must look outward after both.
        ASSERT_TRUE(mirrored.scale(-1));
        ASSERT_TRUE(mirrored.loadGeometry(mirrored.getVertices(), mirrored.getVertexCount(),
                                          reinterpret_cast<int*>(mirrored.getIndices()), mirrored.getTriangleCount(),
                                          row.scale));
        EXPECT_EQ(countOutwardFaces(mirrored), 4);
    }
}

TEST_F(TriangleMesh, ClosestPointKeepsTheWindingsNormalAndRespectsTheLimit)
{
    Mesh const mesh(Terrain(4, 4).toMesh());
    Point const below(-1.8f, -3, -1.7f);
    // These start with values other than the expected ones, so the checks show that the call
    // really writes them.
    bool inside = true;
    Direction normal;
    int triangle = -1;
    EXPECT_TRUE(isNear(mesh.getClosestPoint(below, &inside, &normal, nullptr, &triangle, nullptr, nullptr),
                       Point(-1.8f, 0, -1.7f)));
    EXPECT_FALSE(inside);
    EXPECT_TRUE(isNear(normal, Vector(0, 1, 0)));
    EXPECT_EQ(triangle, 0);

    // The surface is 3 away, beyond the limit of 2.9, so nothing is found. FLT_MAX stands for
    // that, and also answers a point that is not a number.
    EXPECT_EQ(mesh.getPointDistance(below, nullptr, nullptr, 2.9f, nullptr, nullptr), FLT_MAX);
    EXPECT_EQ(mesh.getPointDistance({NAN, 0, 0}, nullptr, nullptr, FLT_MAX, nullptr, nullptr), FLT_MAX);
}

TEST_F(TriangleMesh, AnOrientedBoxCollectsAlongItself)
{
    MeshData const data = Terrain(32, 32).toMesh();
    // The beam is narrow, but turned by 45 degrees. An upright box around it would reach about
    // 14.5 each way and take in some 80% of the triangles, so the limit of a fifth below only
    // holds if the beam's own orientation is used.
    OBB const beam(Matrix().rotate(Vector(0, pi / 4, 0)), Point(), Vector(20, 1, 0.5f));
    Array<RBTriangle> triangles;
    Mesh(data).collectTriangles(beam, &triangles, nullptr);

    std::set<int> collected;
    for (RBTriangle const& triangle : triangles)
        collected.insert(triangle.getIndex());
    // Whatever has a point inside the beam must be collected; triangles that merely come near it
    // may be.
    for (unsigned int index = 0; index < data.getTriangleCount(); ++index)
        EXPECT_TRUE(collected.count(index) || !beam.contains(data.getTriangle(index).getPointAt(0.3f, 0.3f)));
    EXPECT_LT(collected.size(), data.getTriangleCount() / 5);
}

TEST_F(CustomMesh, ReportsBothSidesOfASharedEdgeAndKeepsEarlierEntries)
{
    HostMesh const mesh(Terrain(1, 1).toMesh());
    AllHits hits(mesh, {0, 1, 0}, {0, -3, 0});
    // This segment misses the mesh, yet the call returns true and has to leave the two hits
    // already in the list alone.
    EXPECT_TRUE(mesh.getLineIntersections({5, 1, 0}, {5, -1, 0}, &hits.ts, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(hits.ts.getCardinality(), 2u);
    for (int index = 0; index < 2; ++index) {
        EXPECT_EQ(hits.ts[index], 0.25f);
        EXPECT_EQ(hits.triangles[index], index);
        EXPECT_EQ(hits.extraData[index], index + HostMesh::extraDataOffset);
    }
    expectEmpty(HostMesh(MeshData()));
}

TEST_F(CustomMesh, AssignmentKeepsTheSlotsThatDetectorsHold)
{
    HostMesh mesh(Terrain(1, 1).toMesh());
    HostMesh const copy = mesh;
    // Detectors keep slot numbers, so assigning another mesh's contents must not empty this mesh's
    // cache. The version still has to differ from the copy's.
    int const slot = mesh.getTriangleCache()->insertTriangle(RBTriangle({}, {}, {}, 7, 0, nullptr));
    mesh = copy;
    EXPECT_NE(mesh.getVersion(), copy.getVersion());
    EXPECT_EQ(mesh.getTriangleCache()->getCachedTriangle(slot)->getRBTriangle().getIndex(), 7);
}

/// Points on the x axis.
struct Beads : AABBTreeMeshProvider {
    explicit Beads(std::vector<float> positions, unsigned int leafSize = 1)
        : positions(std::move(positions)), leafSize(leafSize)
    {}

    unsigned int getPolygonCount() const override { return static_cast<unsigned int>(positions.size()); }
    void getAABB(unsigned int* beads, unsigned int count, AABB& box) const override
    {
        // The range must not be empty, since both results are dereferenced.
        auto const [low, high] =
            std::minmax_element(beads, beads + count, [&](auto a, auto b) { return positions[a] < positions[b]; });
        box = AABB::fromCorners({positions[*low], 0, 0}, {positions[*high], 0, 0});
    }
    float getSplitValue(unsigned int bead, unsigned int) const override { return positions[bead]; }
    // Splits at the middle of the box, so beads at 0 to 3 are parted at 1.5.
    float getSplitValue(unsigned int*, unsigned int, AABB const& box, unsigned int) const override
    {
        return box.getOrigin().getX();
    }
    // With a leaf size of 1 every leaf ends up with a single bead; a size of 2 leaves pairs
    // together.
    bool shouldSubdivide(unsigned int*, unsigned int count, AABB const&) const override { return count > leafSize; }
    bool isTriangleValid(unsigned int) const override { return true; }

    std::vector<float> positions;
    unsigned int leafSize;
};

TEST_F(BoxTree, PutsTheHigherHalfLeftAndWalksDepthFirst)
{
    Beads beads({1, 3, 0, 2}), none({}), pairs({1, 3, 0, 2}, 2);
    AABBTree tree;
    ASSERT_TRUE(tree.Build(&beads));
    EXPECT_FALSE(tree.Build(&none));
    // The first split at 1.5 puts beads 1 and 3, at 3 and 2, on the left. Splits at 2.5 and 0.5
    // then order each half, giving 1, 3, 0, 2. Refusing the empty provider must leave this tree in
    // place.
    EXPECT_EQ(std::vector(tree.getIndices(), tree.getIndices() + 4), (std::vector<unsigned int>{1, 3, 0, 2}));

    std::vector<unsigned int> depths;
    auto const note = [](AABBTreeNode const*, unsigned int depth, void* user) {
        static_cast<std::vector<unsigned int>*>(user)->push_back(depth);
        return true;
    };
    // Walk returns the greatest depth it reached, with the root at 1, rather than the seven nodes
    // it visited.
    EXPECT_EQ(tree.Walk(note, &depths), 3u);
    EXPECT_EQ(depths, (std::vector<unsigned int>{1, 2, 3, 3, 2, 3, 3}));
    EXPECT_EQ(tree.Walk([](AABBTreeNode const*, unsigned int, void*) { return false; }, nullptr), 1u);

    AABBOptimizedTree compact;
    ASSERT_TRUE(compact.Build(&tree));
    unsigned int const allocations = memory.getAllocationCount();
    // The rebuilt tree is smaller and has to fit into the memory already held.
    ASSERT_TRUE(tree.Build(&pairs));
    EXPECT_EQ(memory.getAllocationCount(), allocations);
    // A compact tree needs one primitive per leaf, so the pairs are refused. The earlier tree
    // stays, with the 3 inner nodes that its 4 leaves need.
    EXPECT_FALSE(compact.Build(&tree));

    int nodes = 0;
    EXPECT_TRUE(
        compact.Walk([](AABBOptimizedNode const*, void* count) { return ++*static_cast<int*>(count) > 0; }, &nodes));
    EXPECT_EQ(nodes, 3);
}

TEST_F(BoxTree, FindsEveryPrimitiveOfAVeryDeepTree)
{
    Beads beads({1});
    // Each bead is three times as far out as the last, so only the farthest lies above the middle
    // of the box. Each split takes off one bead, which makes the tree 75 deep.
    while (beads.positions.size() < 75)
        beads.positions.push_back(3 * beads.positions.back());
    AABBTree tree;
    AABBOptimizedTree compact;
    ASSERT_TRUE(tree.Build(&beads) && compact.Build(&tree));
    EXPECT_EQ(tree.Walk(nullptr, nullptr), 75u);

    for (unsigned int bead = 0; bead < 75; ++bead) {
        Array<unsigned int> found;
        compact.Collide(AABB({beads.positions[bead], 0, 0}, Vector()), found, nullptr);
        EXPECT_NE(found.find(bead), notFound) << bead;
    }
}

RBTriangle numbered(int index, float height = 0)
{
    return {{0, height, 0}, {1, height, 0}, {0, height, 1}, index, 0, nullptr};
}

TEST_F(TriangleCache, NeighboursShareTheKeysOfSharedFeatures)
{
    RBTriangleCache cache;
    // Kept as a copy, so that the second insertion can't disturb it if the cache moves its
    // entries.
    RBCachedTriangle const first =
        *cache.getCachedTriangle(cache.insertTriangle({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 0, nullptr}));
    RBCachedTriangle const second =
        *cache.getCachedTriangle(cache.insertTriangle({{1, 1, 1}, {0, 0, 1}, {1, 0, 0}, 1, 0, nullptr}));
    EXPECT_EQ(first.getVertex(0), 1065353216u);
    EXPECT_EQ(second.getVertex(0), 2097152000u);
    EXPECT_EQ(first.getVertex(2), second.getVertex(1));
    // The edge between (1, 0, 0) and (0, 0, 1) runs in opposite directions in the two triangles.
    // Its key must not depend on the direction, and a sum of the two vertex keys, as checked for
    // edge 0, does not.
    EXPECT_EQ(first.getEdge(1), second.getEdge(2));
    EXPECT_EQ(first.getEdge(0), first.getVertex(0) + first.getVertex(1));
}

TEST_F(TriangleCache, AnEntryTakesTheReloadedTriangleAndKeepsItsReferences)
{
    RBTriangleCache cache;
    int const slot = cache.insertTriangle(numbered(-5));
    unsigned int const oldKey = cache.getCachedTriangle(slot)->getEdge(0);
    EXPECT_EQ(cache.insertTriangle(numbered(-5, 2.5f)), slot);
    EXPECT_NE(cache.getCachedTriangle(slot)->getEdge(0), oldKey);

    // Two insertions gave the entry two references. Releasing one leaves it held, so the turnover
    // below must not evict it.
    cache.removeTriangle(slot);
    for (int index = 0; index < 200; ++index) {
        cache.removeTriangle(cache.insertTriangle(numbered(index)));
        cache.optimize();
    }
    EXPECT_EQ(cache.getCachedTriangle(slot)->getRBTriangle().getTriangle().getOrigin().getY(), 2.5f);
}

TEST_F(TriangleCache, EvictsTheOldestOnlyWhileLargeAndMostlyReleased)
{
    // Neither 32 entries, all released, nor 40 with exactly half released lead to eviction. With
    // 21 of 40 released, slot 0 goes and leaves 20 of 39, then slot 1 goes and leaves 19 of 38,
    // which is no longer more than half. Freed slots are reused last first, hence 1, 0 and then
    // the new slot 40.
    struct {
        int entries, released;
        std::vector<int> nextSlots;
    } const cases[] = {{32, 32, {32}}, {40, 20, {40}}, {40, 21, {1, 0, 40}}};
    for (auto const& [entries, released, nextSlots] : cases) {
        RBTriangleCache cache;
        for (int index = 0; index < entries; ++index)
            ASSERT_EQ(cache.insertTriangle(numbered(index)), index);
        for (int slot = 0; slot < released; ++slot)
            cache.removeTriangle(slot);
        cache.optimize();
        for (int slot : nextSlots)
            EXPECT_EQ(cache.insertTriangle(numbered(100 + slot)), slot);
    }
}

TEST_F(TriangleCache, HeldTrianglesKeepTheirSlotsAndChurnStopsAllocating)
{
    for (unsigned int distinct : {8, 5000}) {
        Random random(3);
        RBTriangleCache cache;
        // Two places may hold the same triangle, so its slot has to survive until both have let
        // go.
        std::vector<std::pair<int, int>> held(distinct / 8 + 1);
        auto const hold = [&](std::pair<int, int>& place) {
            place.first = static_cast<int>(random.below(distinct));
            place.second = cache.insertTriangle(numbered(place.first));
        };
        std::for_each(held.begin(), held.end(), hold);

        unsigned int warmAllocations = 0;
        for (int round = 0; round < 40000; ++round) {
            auto& place = held[round % held.size()];
            ASSERT_EQ(cache.insertTriangle(numbered(place.first)), place.second);
            // One release for the insertion just made and one for the place's own hold, after
            // which the place takes another triangle.
            cache.removeTriangle(place.second);
            cache.removeTriangle(place.second);
            hold(place);
            cache.optimize();
            // By now every place has been refilled several times, so the cache should have reached
            // its full size and the remaining rounds must not allocate.
            if (round == 5000)
                warmAllocations = memory.getAllocationCount();
        }
        EXPECT_EQ(memory.getAllocationCount(), warmAllocations);
    }
}

} // namespace
