/*
 * Loads convex polyhedra from point and polygon lists, intact and spoilt, and checks the linked
 * vertices, edges and faces that result and the queries that run on them. A polygon list holds
 * corner indices with -1 after each face, so the cube's six faces of four corners take 30 entries.
 * The cube variants add vertices that lie flat in a side or an edge, where a search from neighbour
 * to neighbour may see no gain. Answers are judged against worked values, the box geometry or a
 * direct calculation, and two helpers state what a successful and a failed load must leave behind.
 */
#include "shapes/tvk_rbboxgeometry.h"
#include "shapes/tvk_rbshapeelements.h"
#include "support/matchers.h"
#include "support/memory_check.h"
#include "support/polyhedra.h"
#include "support/random_geometry.h"
#include "support/world.h"

#include <cstring>
#include <functional>

using namespace test;
using namespace tvk;

namespace {

using ConvexPolyhedron = MemoryTest;
using Geometry = RBConvexPolyhedronGeometry;

unsigned int sizeOf(std::vector<int> const& polygons)
{
    return static_cast<unsigned int>(polygons.size());
}

// Holds for a closed solid without holes. The counts must satisfy Euler's formula, as a cube does
// with 12 + 2 = 8 + 6, and the links between features must agree in both directions. A failed
// ASSERT leaves this helper but not the test that called it.
void expectSoundTopology(Geometry const& shape)
{
    ASSERT_EQ(shape.getEdgeCount() + 2, shape.getVertexCount() + shape.getFaceCount());
    // Counts an edge only when it is met from its face1. An edge is met from both of its faces, so
    // the sum equals the edge count exactly when no edge is skipped or counted twice.
    unsigned int edgesMet = 0;
    for (unsigned int index = 0; index < shape.getFaceCount(); ++index) {
        Geometry::Face* const face = shape.getFace(index);
        EXPECT_EQ(shape.getFaceIndex(face), index);
        // The mean of the vertices lies strictly inside a convex solid, so a negative projection
        // proves that the normal points outwards.
        EXPECT_LT(face->plane.getNormalProjection(shape.getVertexMean()), 0);
        ASSERT_EQ(face->edgeCount, face->vertexCount);
        for (unsigned int corner = 0; corner < face->vertexCount; ++corner) {
            Geometry::Vertex* const from = face->getVertices()[corner];
            // The modulo joins the last corner back to the first, and edge number `corner` must be
            // the one that runs between these two.
            Geometry::Vertex* const to = face->getVertices()[(corner + 1) % face->vertexCount];
            Geometry::Edge* const edge = face->getEdges()[corner];
            EXPECT_NEAR(face->plane.getNormalProjection(from->point), 0, 1e-4f);
            EXPECT_TRUE(from->faces.contains(face) && from->edges.contains(edge) && to->edges.contains(edge));
            EXPECT_TRUE(edge->joins(from, to));
            // The two faces of an edge walk it in opposite directions: face1 goes from vertex1 to
            // vertex2, face2 the other way. A face that starts this side at vertex1 must therefore
            // be face1.
            EXPECT_EQ(edge->vertex1 == from ? edge->face1 : edge->face2, face);
            EXPECT_TRUE(
                isNear(edge->vertex1->point + edge->direction.scale(edge->length), edge->vertex2->point, 1e-4f));
            edgesMet += edge->face1 == face;
        }
    }
    EXPECT_EQ(edgesMet, shape.getEdgeCount());
}

Point closestPoint(RBGeometry const& shape, Point const& point, bool* inside, Direction* normal = nullptr)
{
    return shape.getClosestPoint(point, inside, normal, nullptr, nullptr, nullptr, nullptr);
}

// States what a failed load must leave: no features at all, and queries that answer with a miss
// instead of reading vertices that are not there.
void expectEmptyAndSafe(Geometry const& shape)
{
    EXPECT_EQ(shape.getVertexCount() + shape.getEdgeCount() + shape.getFaceCount(), 0u);
    EXPECT_TRUE(shape.support({1, 0, 0}, {}) == Geometry::Support());
    float t = 0;
    Array<float> ts;
    EXPECT_FALSE(shape.getLineIntersection({-2, 0, 0}, {2, 0, 0}, &t, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(shape.getLineIntersections({-2, 0, 0}, {2, 0, 0}, &ts, nullptr, nullptr, nullptr, nullptr));
    // Starts as true so that the query has to write the answer itself.
    bool inside = true;
    closestPoint(shape, {}, &inside);
    EXPECT_FALSE(inside);
}

/// A cube with a ninth vertex in the middle of its -x side.
PolyhedronData cubeWithFlatVertex()
{
    // The erased five entries are the -x side, four corners and their -1. Four triangles around
    // the new vertex 8 replace it, which keeps the solid closed: 9 vertices and 9 faces on 16
    // edges.
    PolyhedronData data = cubeData();
    data.points.emplace_back(-0.5f, 0.0f, 0.0f);
    data.polygons.erase(data.polygons.begin(), data.polygons.begin() + 5);
    data.polygons.insert(data.polygons.end(), {0, 1, 8, -1, 1, 3, 8, -1, 3, 2, 8, -1, 2, 0, 8, -1});
    return data;
}

/// A cube whose top is two faces, between which an edge runs from the middle of one rim to the middle of the other.
PolyhedronData cubeWithSplitTop()
{
    // Vertices 8 and 9 halve the rims from 2 to 6 and from 3 to 7. The sides below those rims list
    // them as a fifth corner, because an edge such as 3 to 9 must have the same two ends in both
    // of its faces.
    PolyhedronData data = cubeData();
    data.points.insert(data.points.end(), {{0, 0.5f, -0.5f}, {0, 0.5f, 0.5f}});
    data.polygons = {0, 1,  3, 2, -1, 4, 6,  7, 5, -1, 0, 4,  5, 1, -1, 1, 5, 7, 9,
                     3, -1, 7, 6, 8,  9, -1, 9, 8, 2,  3, -1, 0, 2, 8,  6, 4, -1};
    return data;
}

/// A cube with a ninth vertex in the middle of its -x side, and a tenth in the middle of the edge from 4 to 6.
PolyhedronData cubeWithFlatVertices()
{
    // Vertex 9 lies within an edge, so just two faces and two edges meet there. The totals are 10
    // vertices, 9 faces and 17 edges.
    PolyhedronData data = cubeData();
    data.points.insert(data.points.end(), {{-0.5f, 0, 0}, {0.5f, 0, -0.5f}});
    data.polygons = {0, 1, 8, -1, 1,  3, 8, -1, 3, 2,  8, -1, 2, 0, 8,  -1, 4, 9, 6, 7, 5, -1,
                     0, 4, 5, 1,  -1, 1, 5, 7,  3, -1, 7, 6,  2, 3, -1, 0,  2, 6, 9, 4, -1};
    return data;
}

TEST_F(ConvexPolyhedron, LoadingLinksVerticesEdgesAndFaces)
{
    // Besides plain solids these include a long ring of narrow sides, a plate 500 wide and 0.01
    // thick, and vertices without a real corner.
    for (PolyhedronData const& data : {cubeData(), tetrahedronData(), prismData(3), prismData(40),
                                       boxData(500, 0.01f, 500), cubeWithFlatVertices()}) {
        Polyhedron const shape(data);
        ASSERT_EQ(shape.getVertexCount(), data.points.size());
        expectSoundTopology(shape);
    }
}

TEST_F(ConvexPolyhedron, EveryFormOfCoordinatesLoadsAlike)
{
    std::vector<int> const polygons = {0, 2, 1, -1, 0, 1, 3, -1, 0, 3, 2, -1, 1, 2, 3, -1};
    float const floats[] = {0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 12};
    std::vector<double> const doubles(std::begin(floats), std::end(floats));
    // The 12 counts single coordinates, not points. The four points average to (4, 8, 12) / 4 =
    // (1, 2, 3), with a different value on each axis so that swapped axes would show.
    Geometry const fromFloats(floats, 12, polygons.data(), 16);
    Geometry const fromDoubles(doubles.data(), 12, polygons.data(), 16);
    EXPECT_TRUE(isNear(fromFloats.getVertexMean(), {1, 2, 3}));
    EXPECT_TRUE(isNear(fromDoubles.getVertexMean(), {1, 2, 3}));

    // Brings the base class's loadGeometry overloads into public reach, for the call below that
    // takes vertices as its source.
    struct Reloading : Geometry {
        using Geometry::Geometry;
        using Geometry::loadGeometry;
    } shape(floats, 12, polygons.data(), 16);
    // The source is the shape's own first vertex, so the points have to be read before the load
    // gives up the old vertices.
    EXPECT_TRUE(shape.loadGeometry(shape.getVertex(0), 4, polygons.data(), 16));
    EXPECT_TRUE(isNear(shape.getVertexMean(), {1, 2, 3}));
    expectSoundTopology(shape);
}

TEST_F(ConvexPolyhedron, MalformedLoadLeavesAnEmptyShapeThatLoadsAgain)
{
    using Data = PolyhedronData;
    // Each entry spoils a fresh cube in one way. Swapping the first two indices, for example,
    // makes the first face run along the diagonals 0 to 3 and 1 to 2, which raises the edge count
    // from 12 to 14. Cutting the list to 25 entries drops the sixth face and leaves four edges
    // with a single face.
    std::pair<char const*, std::function<void(Data&)>> const faults[] = {
        {"no points", [](Data& data) { data.points.clear(); }},
        {"no polygons", [](Data& data) { data.polygons.clear(); }},
        {"NaN", [](Data& data) { data.points[2].setY(NAN); }},
        {"infinity", [](Data& data) { data.points[7].setX(INFINITY); }},
        {"too large to compute with", [](Data& data) { data = cubeData(1e30f); }},
        {"index too large", [](Data& data) { data.polygons[1] = 8; }},
        {"negative index", [](Data& data) { data.polygons[1] = -2; }},
        {"no final -1", [](Data& data) { data.polygons.pop_back(); }},
        {"empty face", [](Data& data) { data.polygons.push_back(-1); }},
        {"face of two corners", [](Data& data) { data.polygons.insert(data.polygons.end(), {0, 1, -1}); }},
        {"repeated corner", [](Data& data) { data.polygons[3] = 1; }},
        {"face without area", [](Data& data) { data = boxData(1, 0, 1); }},
        {"missing face", [](Data& data) { data.polygons.resize(25); }},
        {"more edges than fit", [](Data& data) { std::swap(data.polygons[0], data.polygons[1]); }},
        {"edge on three faces", [](Data& data) { std::copy_n(&data.polygons[0], 4, &data.polygons[5]); }},
        {"unused vertex", [](Data& data) { data.points.emplace_back(); }},
        {"two solids",
         [](Data& data) {
             // Two separate closed cubes pair up their edges correctly, yet 24 + 2 edges do not
             // match 16 + 12 vertices and faces, so the counts give them away.
             for (Point const& point : cubeData(2).points)
                 data.points.push_back(point);
             // Indices move up by 8 to reach the second cube's points, while the -1 that ends a
             // face must stay as it is.
             for (int index : cubeData().polygons)
                 data.polygons.push_back(index < 0 ? index : index + 8);
         }},
    };

    // One shape goes through the whole table, so each failed load has a solid to discard, and the
    // tetrahedron loaded afterwards shows that the failure did no lasting harm.
    Polyhedron shape(cubeData());
    for (auto const& [name, spoil] : faults) {
        SCOPED_TRACE(name);
        Data data = cubeData();
        spoil(data);
        EXPECT_FALSE(data.loadInto(shape));
        expectEmptyAndSafe(shape);
        ASSERT_TRUE(tetrahedronData().loadInto(shape));
        expectSoundTopology(shape);
    }

    Data const cube = cubeData();
    EXPECT_FALSE(shape.loadGeometry(cube.points.data(), 8, nullptr, 30));
    // The cast picks the overload for float coordinates, which a bare nullptr would leave open.
    EXPECT_FALSE(
        shape.loadGeometry(static_cast<float const*>(nullptr), 24, cube.polygons.data(), sizeOf(cube.polygons)));
    EXPECT_FALSE(shape.loadGeometry(nullptr, 8, 0.001f));
    expectEmptyAndSafe(shape);
}

TEST_F(ConvexPolyhedron, PolygonListTooLargeToHoldIsRefusedBeforeItIsRead)
{
    // A list of triangles alone makes the largest face block: a record, with its three corners and three edges, for
    // every four entries. The first length below is the shortest for which that passes 4 GiB. The lists themselves
    // are the cube's 30 entries.
    std::uint64_t const triangleRecord = sizeof(Geometry::Face) + 5 * sizeof(void*);
    // Dividing and adding one gives the fewest records whose bytes pass 0xFFFFFFFF, and each
    // record stands for four entries. With a record of 100 bytes that would be 42949673 records,
    // or 171798692 entries. The arithmetic is done in 64 bits so that it cannot wrap here.
    auto const shortestOverflowing = static_cast<unsigned int>(4 * (std::uint64_t{0xFFFFFFFF} / triangleRecord + 1));
    PolyhedronData const cube = cubeData();
    Polyhedron shape(cube);
    for (unsigned int size : {shortestOverflowing, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(shape.loadGeometry(cube.points.data(), 8, cube.polygons.data(), size));
        expectEmptyAndSafe(shape);
        // Gives the next length a loaded shape again, so that its refusal also has something to
        // empty.
        ASSERT_TRUE(cube.loadInto(shape));
    }
}

// Cube indices are sums: 4 for the +x side, 2 for +y and 1 for +z, so vertex 5 is (0.5, -0.5,
// 0.5). A lookup answers only when one feature fits. Vertices 0 and 3 lie across a diagonal and
// share no edge, while 0 and 1 are joined by an edge and so share two faces, which names neither.
TEST_F(ConvexPolyhedron, FeaturesAreFoundFromTheirVertices)
{
    Polyhedron const cube(cubeData());
    Polyhedron const other(cubeData());
    auto const vertex = [&](unsigned int index) { return cube.getVertex(index); };

    EXPECT_EQ(Geometry::findEdge(vertex(1), vertex(0)), cube.getEdge(0));
    EXPECT_EQ(Geometry::findEdge(vertex(0), vertex(3)), nullptr);
    EXPECT_EQ(Geometry::findFace(vertex(0), vertex(5)), cube.getFace(2));
    EXPECT_EQ(Geometry::findFace(vertex(0), vertex(1)), nullptr);
    EXPECT_EQ(Geometry::findFace(vertex(0), vertex(7)), nullptr);
    // Vertices 7 and 5 alone would share two faces; the third vertex settles which one is meant.
    EXPECT_EQ(Geometry::findFace(vertex(7), vertex(1), vertex(5)), cube.getFace(3));
    EXPECT_EQ(Geometry::findFace(vertex(0), vertex(3), vertex(5)), nullptr);
    EXPECT_EQ(Geometry::findFace(cube.getEdge(0), Geometry::findEdge(vertex(4), vertex(5))), cube.getFace(2));
    EXPECT_EQ(Geometry::findFace(cube.getEdge(0), Geometry::findEdge(vertex(6), vertex(7))), nullptr);

    EXPECT_EQ(cube.getEdgeIndex(cube.getEdge(11)), 11u);
    EXPECT_EQ(cube.getVertexIndex(vertex(5)), 5u);
    // Membership goes by the object and not by its position: the other cube has equal coordinates,
    // yet its features are not found here.
    EXPECT_EQ(cube.getEdgeIndex(other.getEdge(0)), notFound);
    EXPECT_EQ(cube.getVertexIndex(other.getVertex(0)), notFound);
    EXPECT_EQ(cube.getFaceIndex(other.getFace(0)), notFound);

    // The four corners of this face tie along +x, and vertex 4 wins. The second direction has a
    // single farthest corner.
    EXPECT_EQ(cube.getFace(1)->support({1, 0, 0}, {}).vertex, vertex(4));
    EXPECT_EQ(cube.getFace(1)->support({0, 1, 1}, {}).vertex, vertex(7));
}

TEST_F(ConvexPolyhedron, SupportReachesTheFarthestVertexFromAnyHint)
{
    Random random(1);
    PolyhedronData const solids[] = {prismData(24), cubeWithFlatVertex(), cubeWithFlatVertices(), cubeWithSplitTop()};
    for (int round = 0; round < 120; ++round) {
        // The first four rounds leave each solid unplaced, so that the axis directions tie
        // exactly. Later rounds turn and shift it, which lets rounding disturb the ties.
        Frame const frame = round < 4 ? Frame() : randomFrame(random, 3);
        Polyhedron const shape(solids[round % 4].placedAt(frame));
        for (Vector const& local :
             {Vector(1, 0, 0), Vector(-1, 0, 1), Vector(0, 1, 0), Vector(0, -1, 0.1f), randomVector(random)}) {
            Vector const direction = frame.transformToParent(local);
            float farthest = -FLT_MAX;
            for (unsigned int index = 0; index < shape.getVertexCount(); ++index)
                farthest = std::max(farthest, direction.dot(shape.getVertex(index)->point));
            // Tries each vertex as the starting point. On the cube with vertex 8 at (-0.5, 0, 0),
            // direction (1, 0, 0) gives that vertex and its four neighbours the same -0.5, so a
            // search that stops without a gain would miss the far side at 0.5. Distances are
            // compared, not vertices, because several may be equally far.
            for (unsigned int hint = 0; hint < shape.getVertexCount(); ++hint)
                ASSERT_NEAR(direction.dot(Point(shape.support(direction, shape.getVertex(hint)))), farthest, 1e-5f);
        }
    }
}

TEST_F(ConvexPolyhedron, SupportKeepsAHintThatTiesAndDropsAStaleOne)
{
    Polyhedron shape(prismData(40));
    // The last of 80 vertices, a number that the cube loaded below does not have.
    Geometry::Support const kept = shape.getVertex(79);
    // The upper end of the prism ties along +y, and a hint that is already among the farthest must
    // come back unchanged.
    EXPECT_TRUE(shape.support({0, 1, 0}, kept) == kept);

    // From here on `kept` refers to a vertex of the former solid. It has to be replaced by one of
    // the cube's, both when asked for a valid support and when passed straight in as a hint.
    ASSERT_TRUE(cubeData().loadInto(shape));
    EXPECT_LT(shape.getVertexIndex(shape.getValidSupport(kept).vertex), 8u);
    EXPECT_TRUE(isNear(Point(shape.support({1, 1, 1}, kept)), {0.5f, 0.5f, 0.5f}));
}

TEST_F(ConvexPolyhedron, SegmentsThatStartOrEndInTheSolid)
{
    struct {
        Point from, to;
        // Fraction of the way at which the first hit lies, or -1 for a miss. From -2 to 2 the
        // cube's side at -0.5 is reached after 1.5 of 4, which is 0.375.
        float nearest;
        Vector normal;
        // Return value of getLineIntersections, which is also true for a segment that stays within
        // the solid and crosses nothing.
        bool touches;
        // Number of reported crossings. Stopping on the surface at t = 1 or leaving it at once at
        // t = 0 counts none, though getLineIntersection reports both as hits.
        unsigned int crossings;
    } const cases[] = {
        {{-2, 0, 0}, {2, 0, 0}, 0.375f, {-1, 0, 0}, true, 2},
        {{0, 0, 0}, {2, 0, 0}, 0.25f, {1, 0, 0}, true, 1},
        {{-0.2f, 0, 0}, {0.2f, 0, 0}, -1, {}, true, 0},
        {{-1, 0, 0}, {-0.5f, 0, 0}, 1, {-1, 0, 0}, true, 0},
        {{-1, 0, 0}, {0, 1, 0}, 0.5f, {-1, 0, 0}, true, 1},
        {{-2, 0, 0}, {0, 2, 0}, -1, {}, false, 0},
        {{NAN, 0, 0}, {2, 0, 0}, -1, {}, false, 0},
        // From a point of the surface: into the solid, out of it, along its face, and out past a neighbouring face.
        {{-0.5f, 0, 0}, {2, 0, 0}, 0.4f, {1, 0, 0}, true, 1},
        {{-0.5f, 0, 0}, {-2, 0, 0}, 0, {-1, 0, 0}, true, 0},
        {{-0.5f, 0, 0}, {-0.5f, 2, 0}, 0.25f, {0, 1, 0}, true, 1},
        {{-0.5f, 0.4f, 0}, {-1, 2, 0}, 0, {-1, 0, 0}, true, 0},
    };

    Polyhedron const cube(cubeData());
    for (auto const& row : cases) {
        SCOPED_TRACE(testing::Message() << row.from << " to " << row.to);
        // A miss must leave this value alone, which is why the table uses -1 for it too.
        float t = -1;
        Direction normal;
        bool const hit = cube.getLineIntersection(row.from, row.to, &t, &normal, nullptr, nullptr, nullptr);
        EXPECT_EQ(hit, row.nearest >= 0);
        EXPECT_EQ(t, row.nearest);
        EXPECT_TRUE(!hit || isNear(normal, row.normal));

        Array<float> ts;
        Array<int> data;
        EXPECT_EQ(cube.getLineIntersections(row.from, row.to, &ts, nullptr, nullptr, &data, nullptr), row.touches);
        EXPECT_EQ(ts.getCardinality(), row.crossings);
        EXPECT_EQ(data.getCardinality(), row.crossings);
    }
}

TEST_F(ConvexPolyhedron, CubeAnswersAsTheBoxDoes)
{
    Polyhedron const cube(cubeData());
    RBBoxGeometry const box(1, 1, 1);
    Random random(2);
    for (int round = 0; round < 1000; ++round) {
        // The first round starts at the centre, where the six sides are equally near.
        Point const from = round == 0 ? Point() : randomPoint(random, 1.2f);
        Point const to = randomPoint(random, 1.2f);
        Array<float> ts, boxTs;
        Array<Direction> normals, boxNormals;
        cube.getLineIntersections(from, to, &ts, &normals, nullptr, nullptr, nullptr);
        box.getLineIntersections(from, to, &boxTs, &boxNormals, nullptr, nullptr, nullptr);
        ASSERT_EQ(ts.getCardinality(), boxTs.getCardinality());
        for (unsigned int index = 0; index < ts.getCardinality(); ++index) {
            EXPECT_NEAR(ts[index], boxTs[index], 1e-4f);
            EXPECT_TRUE(isNear(normals[index], boxNormals[index]));
        }

        bool inside = false, insideBox = false;
        Point const closest = closestPoint(cube, from, &inside);
        Point const closestOnBox = closestPoint(box, from, &insideBox);
        float const distance = signedDistance(cube, from);
        // Within 1e-3 of the surface, rounding may put the same point inside one shape and outside
        // the other.
        EXPECT_TRUE(inside == insideBox || std::abs(distance) < 1e-3f) << from;
        // Closest points are compared only from more than 0.1 outside. From within, several sides
        // can be equally near, and the two shapes may choose differently.
        EXPECT_TRUE(distance <= 0.1f || isNear(closest, closestOnBox, 1e-3f)) << from << closest << closestOnBox;
    }
}

TEST_F(ConvexPolyhedron, ClosestPointAgreesWithBruteForce)
{
    Random random(3);
    for (PolyhedronData const& data : {tetrahedronData(), prismData(12), cubeWithFlatVertices()}) {
        Frame const frame = randomFrame(random, 5);
        Polyhedron const shape(data.placedAt(frame));
        for (int round = 0; round < 500; ++round) {
            Point const point = frame.transformToParent(randomPoint(random));
            float const distance = signedDistance(shape, point);
            // So close to the surface the sign of the distance depends on rounding, and the check
            // of `inside` would mean nothing.
            if (std::abs(distance) < 1e-3f)
                continue;
            bool inside = false;
            Direction normal;
            Point const closest = closestPoint(shape, point, &inside, &normal);
            // Outside points within 0.1 of the surface get the wider tolerance; the others must be
            // right to 2e-3.
            float const tolerance = inside || distance > 0.1f ? 2e-3f : 0.011f;
            EXPECT_EQ(inside, distance < 0);
            EXPECT_NEAR(signedDistance(shape, closest), 0, tolerance);
            // The distance is negative inside, so the same step along the outward normal leads
            // back inwards to the point.
            EXPECT_TRUE(isNear(closest + normal.scale(distance), point, tolerance));
        }
    }
}

TEST_F(ConvexPolyhedron, ScalingCarriesPlanesEdgesAndBoxAlong)
{
    Random random(4);
    PolyhedronData const data = prismData(5).placedAt(randomFrame(random, 2));
    Polyhedron const original(data);
    // The negative factor mirrors the solid through the origin, so normals and edge directions
    // must turn round for the topology check to pass.
    for (float factor : {3.0f, 0.25f, -2.0f}) {
        SCOPED_TRACE(factor);
        Polyhedron shape(data);
        shape.scale(factor);

        expectSoundTopology(shape);
        EXPECT_TRUE(isNear(shape.getVertexMean(), original.getVertexMean().scale(factor)));
        EXPECT_LT(signedDistance(shape, shape.getVertexMean()), 0);
        // Tests points halfway between a vertex and the mean, so that rounding at the sides of the
        // box cannot decide the result.
        for (unsigned int index = 0; index < shape.getVertexCount(); ++index)
            EXPECT_TRUE(shape.getOBB().contains(shape.getVertex(index)->point.getMidpointTo(shape.getVertexMean())));
    }
}

TEST_F(ConvexPolyhedron, DamagedDataIsRefusedOrSafeToQuery)
{
    Random random(5);
    auto const wildFloat = [&] {
        // Fills the upper half of a float's bits: the sign, the whole exponent and the top of the
        // fraction. Infinities, NaNs and extremely large or small numbers therefore all turn up.
        std::uint32_t const bits = random.below(1u << 16) << 16;
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };

    Geometry shape;
    // Both live across rounds, so each load replaces an earlier result and the hint may come from
    // a solid that is gone.
    Geometry::Support hint;
    for (int round = 0; round < 2000; ++round) {
        PolyhedronData data = prismData(3 + round % 4);
        while (random.chance(0.6f))
            data.points[random.below(6)].set(static_cast<int>(random.below(3)), wildFloat());
        // Yields -2 to 11: an invalid negative, the end mark -1, and indices that lie beyond the
        // smaller prisms' points.
        while (random.chance(0.3f))
            data.polygons[random.below(sizeOf(data.polygons))] = static_cast<int>(random.below(14)) - 2;
        // Every fourth round, when the prism has three sides, loads from the points alone through
        // another overload.
        bool const loaded = round % 4 ? data.loadInto(shape) : shape.loadGeometry(data.points.data(), 6, wildFloat());
        ASSERT_EQ(loaded, !shape.isEmpty());

        Point const point = random.chance(0.5f) ? randomPoint(random) : Point{wildFloat(), wildFloat(), wildFloat()};
        float t = 0;
        Direction normal;
        if (shape.getLineIntersection(point, randomPoint(random), &t, &normal, nullptr, nullptr, nullptr)) {
            // Also fails for NaN, since both comparisons are then false.
            EXPECT_TRUE(t >= 0 && t <= 1) << t;
        }
        closestPoint(shape, point, nullptr, &normal);
        hint = shape.support(point, hint);
        EXPECT_EQ(shape.getVertexIndex(hint.vertex) != notFound, loaded);
    }
}

TEST_F(ConvexPolyhedron, ElementBoundsEncloseTheFittedBox)
{
    // A box fits a box exactly, wherever it lies in the shape's frame, so these bounds are tight.
    Random random(6);
    for (int round = 0; round < 20; ++round) {
        Polyhedron shape(boxData(1, 2, 3).placedAt(randomFrame(random, 4)));
        Frame const frame = randomFrame(random, 5);
        RBConvexPolyhedronElement element(&shape, nullptr);
        AABB bounds;
        static_cast<RBElement&>(element).computeBounds(bounds, frame);
        for (int axis = 0; axis < 3; ++axis) {
            // The dot product of this row and a local point is the point's parent coordinate along
            // `axis`, apart from the frame's origin. Support along the row therefore finds the
            // vertex that sets the bound.
            Vector const along = frame.getBase().getRowVector(axis);
            EXPECT_NEAR(bounds.getMax()[axis], frame.transformToParent(Point(shape.support(along, {})))[axis], 1e-4f);
            EXPECT_NEAR(bounds.getMin()[axis], frame.transformToParent(Point(shape.support(-along, {})))[axis], 1e-4f);
        }
    }
}

TEST(ConvexPolyhedronInAWorld, MadeByIDItStopsRaysOnceLoaded)
{
    World world;
    std::unique_ptr<Item> const geometry(world.module->createInstanceOf(2013));
    Item* const element = world.module->createInstanceOf(2029);
    ASSERT_TRUE(geometry && element);
    auto& shape = static_cast<Geometry&>(*geometry);
    static_cast<RBElement*>(element)->setGeometry(&shape);
    static_cast<RBElement*>(element)->setMaterial(world.material);
    RigidBody* const body = world.addStaticBody(at(5, 0, 0));
    body->insertElement(static_cast<RBElement*>(element));

    Point hit;
    auto const castRay = [&] {
        body->setFrame(at(5, 0, 0)); // Has the bounds refitted.
        world.step();
        return world.module->raycast({}, {1, 0, 0}, nullptr, &hit);
    };
    // The body is already in the world with its element, but an empty shape must not stop the ray.
    EXPECT_FALSE(castRay());
    ASSERT_TRUE(cubeData().loadInto(shape));
    EXPECT_TRUE(castRay());
    // The cube reaches 0.5 from its centre at x = 5, so the ray meets it at 4.5.
    EXPECT_TRUE(isNear(hit, {4.5f, 0, 0}, 1e-3f));
    // The geometry is released when this scope ends, so the body whose element uses it has to go
    // first.
    world.destroyBody(body);
}

} // namespace
