/*
 * Checks height fields mainly by comparing them with a second source of truth: a triangle mesh
 * made from the same terrain, or a ramp or flat plane whose answers are plain. Rays, height and
 * normal lookups, closest points and box queries all have to agree on the same two triangles per
 * cell. The later tests load bad, aliased or random data and check that a refused load leaves an
 * empty shape that can still be queried.
 */
#include "support/matchers.h"
#include "support/memory_check.h"
#include "support/random_geometry.h"
#include "support/rounding_mode.h"
#include "support/terrain.h"
#include "triangles.h"

#include <algorithm>

using namespace tvk;
using namespace test;

namespace {

using HeightFieldShape = MemoryTest;

// The counts are cells, not samples: 11 x 7 cells of 0.75 reach from -4.125 to 4.125 in x and from
// -2.625 to 2.625 in z.
Terrain roughTerrain(Random& random)
{
    return {11, 7, [&](float, float) { return random.uniform(-1, 1); }, 0.75f};
}

/// The crossings in order, with those on a shared edge once.
std::vector<float> distinctCrossings(RBGeometry const& shape, Point const& from, Point const& to)
{
    AllHits const hits(shape, from, to);
    std::vector<float> ts(hits.ts.begin(), hits.ts.end());
    std::sort(ts.begin(), ts.end());
    // Needs sorted input, since b - a would otherwise be negative and count as equal. A ray
    // through an edge may hit both neighbours, and the two shapes need not report that alike.
    ts.erase(std::unique(ts.begin(), ts.end(), [](float a, float b) { return b - a < 1e-5f; }), ts.end());
    return ts;
}

TEST_F(HeightFieldShape, CrossingsAgreeWithAMeshOfItsTrianglesInEveryDirection)
{
    // The generator is created inside, so both rounding modes see the same terrain and rays.
    inBothRoundingModes([] {
        Random random(1);
        Terrain const terrain = roughTerrain(random);
        HeightField const field(terrain);
        Mesh const mesh(terrain.toMesh());

        // Sixteen bearings: along the columns, rows and both diagonals, and through each octant between them.
        for (int round = 0; round < 1600; ++round) {
            float const bearing = static_cast<float>(round % 16) * pi / 8;
            Vector const reach(std::cos(bearing), random.uniform(-0.3f, 0.3f), std::sin(bearing));
            // Braces draw the three numbers from left to right, which a call in parentheses would
            // not promise. The range goes past the grid, so some rays start, end or pass outside
            // it.
            Point const middle{random.uniform(-5, 5), random.uniform(-0.5f, 0.5f), random.uniform(-3, 3)};
            Point const from = middle - reach * random.uniform(0.1f, 8), to = middle + reach * random.uniform(0.1f, 8);
            SCOPED_TRACE(round);

            std::vector<float> const actual = distinctCrossings(field, from, to);
            std::vector<float> const expected = distinctCrossings(mesh, from, to);
            ASSERT_EQ(actual.size(), expected.size());
            for (std::size_t index = 0; index < actual.size(); ++index)
                EXPECT_NEAR(actual[index], expected[index], 1e-3f);
            // Looks at the hits as reported, because distinctCrossings sorts them and would hide a
            // wrong order.
            AllHits const hits(field, from, to);
            EXPECT_TRUE(std::is_sorted(hits.ts.begin(), hits.ts.end()));
            EXPECT_TRUE(isNear(NearestHit(field, from, to).normal, NearestHit(mesh, from, to).normal));
        }
    });
}

TEST_F(HeightFieldShape, EverySampleIsOnTheSurfaceUpToTheFarEdges)
{
    // Sizes such as 0.1 and 0.37 have no exact binary form, so samples on the far edges may land
    // slightly past the last cell and must still be found.
    for (float cellSize : {1.0f, 0.1f, 0.37f, 91.3f}) {
        Random random(2);
        Terrain const terrain(
            11, 7, [&](float, float) { return random.uniform(-1, 1); }, cellSize);
        HeightField const field(terrain);
        for (Point const& sample : terrain.samples) {
            EXPECT_NEAR(field.getHeightAtPoint(sample), sample.getY(), 1e-4f);
            // The ray starts 1 above the sample and is 4 long, so it hits at 1/4.
            EXPECT_NEAR(NearestHit(field, sample + Vector(0, 1, 0), sample - Vector(0, 3, 0)).t, 0.25f, 1e-4f);
        }
    }
}

TEST_F(HeightFieldShape, HeightAndNormalAreThoseOfTheTriangleBelow)
{
    Random random(3);
    Terrain const terrain = roughTerrain(random);
    HeightField const field(terrain);
    Mesh const mesh(terrain.toMesh());
    for (int round = 0; round < 200; ++round) {
        Point const above{random.uniform(-4, 4), 2, random.uniform(-2.5f, 2.5f)};
        // Heights stay within 1 of zero and the points within the grid, so this ray from 2 down to
        // -2 always hits. At t = 0.375 the surface is at 2 - 4 x 0.375 = 0.5.
        NearestHit const hit(mesh, above, above - Vector(0, 4, 0));
        EXPECT_NEAR(field.getHeightAtPoint(above), 2 - 4 * hit.t, 1e-5f);
        EXPECT_TRUE(isNear(field.getNormalAtPoint(above), hit.normal));
    }
}

TEST_F(HeightFieldShape, BorderPlanesReachLessThanACellBeyondTheGrid)
{
    HeightField const ramp(Terrain(4, 4, [](float x, float) { return x; }));
    // The grid ends at 2. Half a cell further the border triangle's plane simply continues, giving
    // 2.5 and not a clamped 2; a full cell out, at 3, there is no height and the normal points up.
    for (float side : {-1.0f, 1.0f}) {
        EXPECT_FLOAT_EQ(ramp.getHeightAtPoint({2.5f * side, 0, 0}), 2.5f * side);
        for (Point const& off : {Point(3 * side, 0, 0), Point(0, 0, 3 * side), Point(1e30f * side, 0, 0)}) {
            EXPECT_EQ(ramp.getHeightAtPoint(off), -FLT_MAX);
            EXPECT_TRUE(isNear(ramp.getNormalAtPoint(off), Vector(0, 1, 0)));
        }
    }
}

TEST_F(HeightFieldShape, ClosestPointIsVerticalAndInsideOnlyBelowTheGrid)
{
    HeightField const ramp(Terrain(4, 4, [](float x, float) { return x; }));
    // The point is first clamped to the grid in x and z, then moved vertically: (9, -5, 1) goes to
    // (2, 2, 1). Being inside takes a position strictly below the surface and not off the grid,
    // though the border itself still counts.
    struct {
        Point point, closest;
        bool inside;
    } const cases[] = {{{1, 5, 1}, {1, 1, 1}, false}, {{1, 1, 1}, {1, 1, 1}, false},  {{1, -5, 1}, {1, 1, 1}, true},
                       {{2, -5, 2}, {2, 2, 2}, true}, {{9, -5, 1}, {2, 2, 1}, false}, {{1, -5, -9}, {1, 1, -2}, false}};
    for (auto const& row : cases) {
        SCOPED_TRACE(row.point);
        // Starts as the wrong answer, so a call that fails to write it is noticed.
        bool inside = !row.inside;
        Direction normal;
        EXPECT_TRUE(
            isNear(ramp.getClosestPoint(row.point, &inside, &normal, nullptr, nullptr, nullptr, nullptr), row.closest));
        EXPECT_EQ(inside, row.inside);
        EXPECT_TRUE(isNear(normal, Vector(-1, 1, 0).normalize()));
    }
}

TEST_F(HeightFieldShape, TheSurfaceItselfCountsAsBelow)
{
    HeightField const field(Terrain(4, 4, flatAt(5)));
    // A hit needs one end above 5 and the other at or below it. Going from 5 to 6 therefore hits
    // at once, while 5 to 4 and 4 to 5 never get above the surface and give -1, a miss.
    struct {
        float fromY, toY, t;
    } const cases[] = {{5, 6, 0}, {5, 4, -1}, {6, 5, 1}, {4, 5, -1}, {5, 5, -1}};
    for (auto const& row : cases)
        EXPECT_EQ(NearestHit(field, {-1.5f, row.fromY, 0.25f}, {2, row.toY, 1}).t, row.t)
            << row.fromY << " to " << row.toY;
}

TEST_F(HeightFieldShape, CollectsTheCellsUnderABoxWithinItsHeights)
{
    double const heights[] = {0, 1, 2, 10, 11, 12, 20, 21, 22};
    RBHeightFieldGeometry const field(heights, 3, 3, 2, 4);
    EXPECT_TRUE(isNear(field.getAABB().getMin(), Point(-1, 0, -2)));
    EXPECT_TRUE(isNear(field.getAABB().getMax(), Point(1, 22, 2)));

    // A cell's first index is 2 x (row x 3 + column), with 3 the samples in a row, so 4 and 5 are
    // skipped. Heights are tested per triangle: for 10.25 to 10.75, triangle 0 tops out at 10 and
    // triangle 7 starts at 11, so both are left out. A box far off in x is clamped to the last
    // column.
    struct {
        AABB box;
        std::vector<int> indices;
    } const cases[] = {{AABB(Vector(FLT_MAX, FLT_MAX, FLT_MAX)), {0, 1, 2, 3, 6, 7, 8, 9}},
                       {{{0.5f, 0, 1}, {0.1f, 99, 0.1f}}, {8, 9}},
                       {{{0, 10.5f, 0}, {9, 0.25f, 9}}, {1, 2, 3, 6}},
                       {{{1e20f, 0, -1}, {0.1f, 99, 0.1f}}, {2, 3}},
                       {{{0, 24, 0}, {9, 1, 9}}, {}}};
    for (auto const& row : cases)
        EXPECT_EQ(collectIndices(field, row.box), row.indices);

    Array<RBTriangle> triangles;
    field.collectTriangles(field.getAABB(), &triangles, nullptr, nullptr);
    // Both triangles of the first cell, split from (-1, 10, 0) to (0, 1, -2) and wound so that
    // their normals point up.
    Point const corners[] = {{-1, 0, -2}, {-1, 10, 0}, {0, 1, -2}, {-1, 10, 0}, {0, 11, 0}, {0, 1, -2}};
    for (unsigned int corner = 0; corner < 6; ++corner)
        EXPECT_EQ(triangles[corner / 3].getTriangle().getVertex(corner % 3), corners[corner]);
}

TEST_F(HeightFieldShape, MalformedLoadsAreRefusedAndLeaveItEmpty)
{
    float const good[] = {1, 2, 3, 4}, notANumber[] = {1, 2, NAN, 4}, infinite[] = {1, 2, 3, -INFINITY};
    // Some cases pass a careless check: -2 x -2 is a valid 4, 65536 x 65536 wraps to 0 in 32 bits,
    // and 1e-44 is positive but its reciprocal overflows a float.
    struct {
        float const* heights;
        int columns, rows;
        float xSize, zSize;
    } const cases[] = {{nullptr, 2, 2, 1, 1},      {good, 1, 4, 1, 1},        {good, 4, 1, 1, 1},
                       {good, -2, -2, 1, 1},       {good, 2, 2, 0, 1},        {good, 2, 2, 1, -1},
                       {good, 2, 2, NAN, 1},       {good, 2, 2, 1, INFINITY}, {good, 2, 2, 1e-44f, 1},
                       {good, 65536, 65536, 1, 1}, {notANumber, 2, 2, 1, 1},  {infinite, 2, 2, 1, 1}};
    for (auto const& row : cases) {
        SCOPED_TRACE(&row - cases);
        RBHeightFieldGeometry field(good, 2, 2, 1, 1);
        EXPECT_FALSE(field.loadGeometry(row.heights, row.columns, row.rows, row.xSize, row.zSize));
        // The load in the constructor counts as one and the refused load as another, since it also
        // changes the contents.
        EXPECT_EQ(field.getVersion(), 2u);
        EXPECT_EQ(field.getXResolution(), 0u);
        EXPECT_EQ(field.getHeightAtPoint({}), -FLT_MAX);
        expectEmpty(field);
    }
}

TEST_F(HeightFieldShape, ReloadsFromItsOwnSamples)
{
    HeightField field(Terrain(3, 3, [](float, float z) { return z; }));
    // The source is the shape's own storage, so it must be read before it is released or
    // overwritten. Two rows of four samples are taken, those at z = -1.5 and -0.5.
    ASSERT_TRUE(field.loadGeometry(field.getHeightFieldData(), 4, 2, 3, 1));
    EXPECT_EQ(field.getMinHeight(), -1.5f);
    EXPECT_EQ(field.getMaxHeight(), -0.5f);
}

TEST_F(HeightFieldShape, SurvivesArbitraryData)
{
    Random random(4);
    RBHeightFieldGeometry field;
    int accepted = 0;
    for (int round = 0; round < 1500; ++round) {
        int const columns = 1 + static_cast<int>(random.below(7)), rows = 2 + static_cast<int>(random.below(4));
        std::vector<float> heights(columns * rows);
        for (float& height : heights)
            height = hostileFloat(random, 0.05f);
        float const xSize = std::fabs(hostileFloat(random, 0.2f)), zSize = std::fabs(hostileFloat(random, 0.2f));
        accepted += field.loadGeometry(heights.data(), columns, rows, xSize, zSize);
        // The same field is used throughout and queried after refused loads too, so leftovers of
        // an earlier load would show up. The macro is needed because a fatal failure inside the
        // helper only returns from the helper.
        ASSERT_NO_FATAL_FAILURE(runHostileQueries(field, random)) << round;
    }
    // Guards against a run in which nearly every load is refused and the queries meet just empty
    // shapes.
    EXPECT_GT(accepted, 750);
}

} // namespace
