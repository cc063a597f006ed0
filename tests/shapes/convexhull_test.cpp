/*
 * Builds convex hulls from point clouds and checks them against known facts about the input, such
 * as its volume or that it has none. Accepted clouds go through loadHull, and the tests read faces
 * and vertices back from the shape; refusals and line intersection are checked on ConvexHull
 * directly. Generators have fixed seeds, so a failing round repeats while the order of draws stays
 * the same.
 */
#include "shapes/tvk_convexhull.h"
#include "support/matchers.h"
#include "support/memory_check.h"
#include "support/polyhedra.h"
#include "support/random_geometry.h"

using namespace test;
using namespace tvk;

namespace {

using Hull = MemoryTest;
using Cloud = std::vector<Point>;

Cloud placed(Cloud const& cloud, Frame const& frame)
{
    return PolyhedronData{cloud, {}}.placedAt(frame).points;
}

/// The load succeeds only for a closed surface.
bool loadHull(RBConvexPolyhedronGeometry& shape, Cloud const& cloud, float tolerance = 0.001f)
{
    return shape.loadGeometry(cloud.data(), static_cast<unsigned int>(cloud.size()), tolerance);
}

/// Negative when the faces are wound the wrong way.
float volumeOf(RBConvexPolyhedronGeometry const& shape)
{
    Point const apex = shape.getVertexMean();
    // Each triangle forms a tetrahedron with the vertex mean, worth a sixth of the triple product.
    // In a unit cube each side lies 0.5 from the mean and adds 1/6, so six sides give 1.
    float volume = 0;
    forEachTriangle(shape, [&](Point const& a, Point const& b, Point const& c) {
        volume += (a - apex).dot((b - apex).cross(c - apex)) / 6;
    });
    return volume;
}

/// The corner tetrahedron, with its first 13 points on one edge, where they fill a half of their own.
Cloud tetrahedronWithColinearHalf()
{
    Cloud cloud;
    for (int step = 0; step <= 12; ++step)
        cloud.emplace_back(static_cast<float>(step) / 12, 0.0f, 0.0f);
    // The edge points already include (0, 0, 0) and (1, 0, 0), so these two complete the corners.
    // The 11 points drawn below must stay inside, or the expected volume of 1/6 no longer holds.
    cloud.insert(cloud.end(), {{0, 1, 0}, {0, 0, 1}});
    Random random(1);
    while (cloud.size() < 26)
        cloud.emplace_back(randomVector(random, 0.05f, 0.3f));
    return cloud;
}

/// A unit cube filled with 5 x 5 x 5 points, each given twice.
Cloud lattice()
{
    Cloud cloud;
    // Indices from 125 on repeat the first 125, as the last coordinate wraps: 12 and 137 both give
    // (2, 2, 0), scaled to (0.5, 0.5, 0).
    for (int index = 0; index < 250; ++index)
        cloud.push_back(Point(float(index % 5), float(index / 5 % 5), float(index / 25 % 5)).scale(0.25f));
    return cloud;
}

TEST_F(Hull, KeepsNearlyAllOfASolidInAnyOrientation)
{
    struct {
        char const* name;
        Cloud cloud;
        // The ramp is a triangle of area 1.5 drawn out over 2. The plate measures 100 x 0.1 x 40,
        // since boxData takes half sizes.
        float volume;
        int rounds;
    } const solids[] = {
        {"corner tetrahedron", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0f / 6, 100},
        {"regular tetrahedron", tetrahedronData().points, 8 * std::sqrt(3.0f) / 27, 100},
        {"ramp", {{0, 0, 0}, {3, 0, 0}, {0, 1, 0}, {0, 0, 2}, {3, 0, 2}, {0, 1, 2}}, 3, 100},
        {"cube", cubeData().points, 1, 100},
        {"plate", boxData(50, 0.05f, 20).points, 400, 20},
        {"octahedron", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}, 4.0f / 3, 100},
        {"colinear half", tetrahedronWithColinearHalf(), 1.0f / 6, 20},
        {"lattice", lattice(), 1, 2},
    };

    // Besides random ones, the solid as given and turned a half turn about the y axis, which flips the fitted box.
    Frame const fixedFrames[] = {Frame(), Frame(Matrix().rotate(Vector(0, pi, 0)), Point())};
    Random random(2);
    for (auto const& solid : solids) {
        for (int round = 0; round < solid.rounds; ++round) {
            SCOPED_TRACE(testing::Message() << solid.name << ", round " << round);
            RBConvexPolyhedronGeometry shape;
            // The lattice has two rounds and so meets the fixed frames alone. All solids share the
            // generator, so changing the rounds of one changes the random frames of those after
            // it.
            Frame const frame = round < 2 ? fixedFrames[round] : randomFrame(random, 3);
            ASSERT_TRUE(loadHull(shape, placed(solid.cloud, frame)));
            // Simplifying may cost up to 12 % of the volume, but the hull must not outgrow the
            // solid, even by rounding.
            EXPECT_GE(volumeOf(shape), 0.88f * solid.volume);
            EXPECT_LE(volumeOf(shape), solid.volume);
        }
    }
}

TEST_F(Hull, OfARandomCloudIsConvexAndClimbable)
{
    Random random(3);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        Cloud cloud;
        for (int count = 0; count < 8 + round; ++count)
            cloud.push_back(randomPoint(random));
        RBConvexPolyhedronGeometry shape;
        ASSERT_TRUE(loadHull(shape, cloud));

        for (unsigned int face = 0; face < shape.getFaceCount(); ++face) {
            Plane const plane = shape.getFacePlane(face);
            float farthest = -FLT_MAX;
            for (unsigned int index = 0; index < shape.getVertexCount(); ++index)
                farthest = std::max(farthest, plane.getNormalProjection(shape.getVertex(index)->point));
            // A larger value means that a vertex lies in front of the face, so the hull is not
            // convex; a smaller one means that the plane floats off the hull.
            ASSERT_NEAR(farthest, 0, 3e-3f);
            // The support search must get as far as the scan over all vertices; stopping early at
            // a nearer vertex fails here.
            ASSERT_NEAR(plane.getNormalProjection(shape.support(plane.getNormal(), {})), farthest, 1e-3f);
        }
    }
}

TEST_F(Hull, LargerToleranceGivesFewerFaces)
{
    RBConvexPolyhedronGeometry fine, coarse;
    ASSERT_TRUE(loadHull(fine, prismData(24).points, 0.001f));
    ASSERT_TRUE(loadHull(coarse, prismData(24).points, 0.2f));
    EXPECT_LT(coarse.getFaceCount(), fine.getFaceCount());
}

TEST_F(Hull, CloudWithoutVolumeIsRefusedAndEmptiesTheOutputs)
{
    Random random(4);
    Cloud const cube = cubeData().points;
    // The NAN case starts with a usable tetrahedron, so one bad point must spoil the whole cloud.
    // At 1e30 the product of two lengths overflows a float.
    Cloud const unusable[] = {
        {},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        Cloud(20, Point(1, 2, 3)),
        boxData(1, 0, 1).points,
        placed(boxData(1, 0, 1).points, randomFrame(random, 100)),
        placed(boxData(1, 0, 0.001f).points, randomFrame(random)),
        placed(boxData(1, 0, 0).points, randomFrame(random)),
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {NAN, 0, 0}},
        cubeData(1e30f).points,
    };

    ConvexHull hull;
    for (Cloud const& cloud : unusable) {
        SCOPED_TRACE(&cloud - unusable);
        // Filled again in each round, so that empty outputs afterwards are the work of the refused
        // call. The copy taken in between must keep its data.
        ASSERT_TRUE(hull.generate(cube.data(), 8));
        ConvexHull const copy = hull;
        EXPECT_FALSE(hull.generate(cloud.data(), static_cast<unsigned int>(cloud.size())));
        EXPECT_TRUE(hull.getVertices()->isEmpty() && hull.getPolygonData()->isEmpty());
        EXPECT_EQ(copy.getVertices()->getCardinality(), 8u);
        EXPECT_EQ(copy.getPolygonData()->getCardinality(), 30u);
        EXPECT_EQ(copy.getTolerance(), 0.001f);
    }
}

TEST_F(Hull, CloudTooLargeToCopyIsRefusedBeforeItIsRead)
{
    // 2^28 points take 4 GiB, more than any block can hold. The counts lie: only eight points are there.
    Cloud const cube = cubeData().points;
    // In 32 bits, 2^28 x 16 bytes wraps to 0, which would pass for a tiny request.
    for (unsigned int count : {1u << 28, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        ConvexHull hull;
        ASSERT_TRUE(hull.generate(cube.data(), 8));
        EXPECT_FALSE(hull.generate(cube.data(), count));
        EXPECT_TRUE(hull.getVertices()->isEmpty() && hull.getPolygonData()->isEmpty());

        RBConvexPolyhedronGeometry shape;
        EXPECT_FALSE(shape.loadGeometry(cube.data(), count, 0.001f));
        EXPECT_TRUE(shape.isEmpty());
    }
}

TEST_F(Hull, LineIntersectionIsTheNearestPointOfTheFirstLine)
{
    ConvexHull const hull;
    Point result;
    // Each line is a point and a direction. These two pass 5 apart, at (3, 0, 0) and (3, 0, 5),
    // and the point on the first is returned.
    ASSERT_TRUE(hull.getLineIntersection({-1, 0, 0}, {2, 0, 0}, {4, 1, 5}, {1, 1, 0}, result));
    EXPECT_TRUE(isNear(result, {3, 0, 0}));
    EXPECT_FALSE(hull.getLineIntersection({0, 0, 0}, {1, 1, 0}, {0, 0, 1}, {-2, -2, 0}, result));
    EXPECT_FALSE(hull.getLineIntersection({0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, result));
}

} // namespace
