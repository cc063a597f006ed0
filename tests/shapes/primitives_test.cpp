/*
 * Checks spheres, capsules and boxes on their own: where segments cross them, their closest points
 * and their support points. Random shapes are judged by a signed distance, which is negative
 * inside, and tables of worked cases cover tangents, seams, flat boxes and zero lengths. Small
 * wrappers turn the output parameters of the line queries into crossings sorted by their place on
 * the segment, so that both forms of the query can be compared. The last tests fix the numbering
 * of a box's corners, edges and faces.
 */
#include "support/matchers.h"
#include "support/memory_check.h"
#include "support/random_geometry.h"
#include "support/shape_oracles.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

using namespace tvk;
using namespace test;

namespace {

using Primitives = MemoryTest;

// `t` is the fraction of the way from the segment's start to its end.
struct Crossing {
    float t = 0;
    Vector normal;
};

std::vector<Crossing> allCrossings(RBGeometry const& shape, Point const& from, Point const& to)
{
    Array<float> ts;
    Array<Direction> normals;
    bool const crossed = shape.getLineIntersections(from, to, &ts, &normals, nullptr, nullptr, nullptr);
    // The return value must agree with the array: true exactly when something was added.
    EXPECT_EQ(crossed, !ts.isEmpty());

    std::vector<Crossing> crossings;
    for (unsigned int index = 0; index < ts.getCardinality(); ++index)
        crossings.push_back({ts[index], normals[index]});
    // Sorting means that the tests do not depend on the order in which a shape reports its
    // crossings.
    std::sort(crossings.begin(), crossings.end(), [](auto const& a, auto const& b) { return a.t < b.t; });
    return crossings;
}

std::optional<Crossing> firstCrossing(RBGeometry const& shape, Point const& from, Point const& to)
{
    float t = 0;
    Direction normal;
    if (!shape.getLineIntersection(from, to, &t, &normal, nullptr, nullptr, nullptr))
        return {};
    return Crossing{t, normal};
}

/// Calls `check` with a sphere, a capsule and a box of random sizes, many times over.
template <class Check>
void forRandomShapes(Random& random, int rounds, Check const& check)
{
    // Stops at the first round with a failure, so that one fault is not reported thousands of
    // times. A round makes three calls to `check`.
    for (int round = 0; round < rounds && !testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE(round);
        check(RBSphereGeometry(random.uniform(0.2f, 2)));
        // Every tenth round gives the capsule no extent, which leaves a sphere.
        Vector const extent = round % 10 == 0 ? Vector() : randomVector(random, 1.2f);
        check(RBCapsuleGeometry(extent, random.uniform(0.2f, 1)));
        check(RBBoxGeometry(Point(randomVector(random, 0.1f, 2))));
    }
}

/// On a convex shape, only a step along an outward normal gains its whole length in distance.
void expectOnSurface(RBGeometry const& shape, Point const& point, Vector const& normal)
{
    EXPECT_NEAR(signedDistance(shape, point), 0, 1e-3f) << shape.getClassName();
    EXPECT_NEAR(signedDistance(shape, point + normal), 1, 1e-3f) << shape.getClassName();
}

TEST_F(Primitives, SegmentsCrossWhereTheSignedDistanceChangesSign)
{
    Random random(1);
    int entries = 0;
    forRandomShapes(random, 3000, [&](RBGeometry const& shape) {
        // One start in five is drawn from a smaller range, to get more segments that begin inside
        // the shape.
        Point const from = randomPoint(random, random.chance(0.8f) ? 4 : 1);
        Point const to = randomPoint(random, 2);
        Passage const passage = findPassage(shape, from, to);
        // If the line barely touches the shape, or an end lies almost on the surface, rounding
        // decides how many crossings there are. The return leaves just this call, and the next
        // shape goes on.
        for (float distance : {passage.clearance, signedDistance(shape, from), signedDistance(shape, to)}) {
            if (std::fabs(distance) < 0.005f)
                return;
        }

        // Holds the entry before the exit. A segment that starts inside has no entry, one that
        // ends inside has no exit.
        std::vector<float> expected;
        for (auto const& t : {passage.entry, passage.exit}) {
            if (t)
                expected.push_back(*t);
        }
        // Turns an allowed error of 1e-3 in distance into one in `t`: for a segment of length 4
        // that is 0.00025.
        float const tolerance = 1e-3f / from.getDistanceTo(to);
        std::vector<Crossing> const crossings = allCrossings(shape, from, to);
        ASSERT_EQ(crossings.size(), expected.size()) << shape.getClassName();
        for (std::size_t index = 0; index < expected.size(); ++index) {
            EXPECT_NEAR(crossings[index].t, expected[index], tolerance) << shape.getClassName();
            expectOnSurface(shape, from + (to - from) * crossings[index].t, crossings[index].normal);
        }

        auto const first = firstCrossing(shape, from, to);
        if (!first && !passage.entry && shape.hasCapability(RBCapsuleGeometry::classID()))
            return; // from inside, a capsule need not report the way out
        ASSERT_EQ(first.has_value(), !expected.empty()) << shape.getClassName();
        if (first) {
            // Exact equality is meant: both queries have to arrive at the same numbers.
            EXPECT_EQ(first->t, crossings[0].t);
            EXPECT_EQ(first->normal, crossings[0].normal);
        }
        entries += passage.entry.has_value();
    });
    // Shows that the skips above have not left the test without real entries.
    EXPECT_GT(entries, 1500);
}

TEST_F(Primitives, SegmentsInSpecialPositions)
{
    RBSphereGeometry const sphere(1);
    // The extent runs from the centre to the middle of a cap, so this capsule reaches to x = 1 +
    // 0.5 on either side. Coming from x = 3 towards -3, a segment enters after 1.5 of 6, at t =
    // 0.25.
    RBCapsuleGeometry const capsule(Vector(1, 0, 0), 0.5f);
    RBCapsuleGeometry const slanted(Vector(0.6f, 0, 0.8f), 0.5f);
    RBCapsuleGeometry const round(Vector(), 1);
    RBBoxGeometry const cube(2, 2, 2);
    // A Point gives half sizes, three numbers give full ones. This slab therefore reaches to y =
    // 0.05, whereas the cube above reaches to 1.
    RBBoxGeometry const slab(Point(100, 0.05f, 100));
    Vector const x(1, 0, 0), y(0, 1, 0);
    // At x = 1.2, which is 0.2 past the middle of the cap, the surface lies at height sqrt(0.5 *
    // 0.5 - 0.2 * 0.2) = sqrt(0.21), about 0.458.
    float const capHeight = std::sqrt(0.21f);

    struct Case {
        char const* name;
        RBGeometry const& shape;
        Point from, to;
        // In order of `t`, as allCrossings returns them. A tangent counts as one crossing, and a
        // segment without length has none even on the surface.
        std::vector<Crossing> expected;
    } const cases[] = {
        {"sphere, tangent", sphere, {-1, 1, 0}, {1, 1, 0}, {{0.5f, y}}},
        {"sphere, ends on the surface", sphere, {-2, 0, 0}, {-1, 0, 0}, {{1, -x}}},
        {"sphere, from afar", sphere, {-8192, 0.6f, 0}, {0, 0.6f, 0}, {{1 - 0.8f / 8192, {-0.8f, 0.6f, 0}}}},
        {"sphere, clear from afar", sphere, {-8192, 1.5f, 0}, {8192, 1.5f, 0}, {}},
        {"sphere, no length", sphere, {1, 0, 0}, {1, 0, 0}, {}},
        {"capsule, down the axis", capsule, {3, 0, 0}, {-3, 0, 0}, {{0.25f, x}, {0.75f, -x}}},
        {"capsule, up the axis to the centre", capsule, {-3, 0, 0}, {0, 0, 0}, {{0.5f, -x}}},
        {"capsule, along a slanted axis", slanted, {1.8f, 0, 2.4f}, {0, 0, 0}, {{0.5f, {0.6f, 0, 0.8f}}}},
        {"capsule, beside the axis", capsule, {3, 0.3f, 0}, {1, 0.3f, 0}, {{0.8f, {0.8f, 0.6f, 0}}}},
        {"capsule, parallel and clear", capsule, {3, 0.6f, 0}, {-3, 0.6f, 0}, {}},
        {"capsule, nearly parallel and clear", capsule, {50, 0, 0}, {-50, 4, 0}, {}},
        {"capsule, ends inside a cap",
         capsule,
         {1.2f, 2, 0},
         {1.2f, 0, 0},
         {{1 - capHeight / 2, {0.4f, 2 * capHeight, 0}}}},
        {"capsule, through the seam", capsule, {1, 2, 0}, {1, -2, 0}, {{0.375f, y}, {0.625f, -y}}},
        {"capsule, tangent to the side", capsule, {0, 0.5f, -1}, {0, 0.5f, 1}, {{0.5f, y}}},
        {"capsule, tangent to a cap", capsule, {1.5f, -1, 0}, {1.5f, 1, 0}, {{0.5f, x}}},
        {"capsule, no length", capsule, {1.5f, 0, 0}, {1.5f, 0, 0}, {}},
        {"capsule, no extent", round, {0, 2, 0}, {0, -2, 0}, {{0.25f, y}, {0.75f, -y}}},
        {"box, parallel and clear", cube, {-2, 1.5f, 0}, {2, 1.5f, 0}, {}},
        {"box, in the plane of a face", cube, {-2, 1, 0}, {2, 1, 0}, {{0.25f, -x}, {0.75f, x}}},
        {"box, ends on the surface", cube, {-2, 0, 0}, {-1, 0, 0}, {{1, -x}}},
        {"flat box, from below", slab, {0, -1, 0}, {0, 1, 0}, {{0.475f, -y}, {0.525f, y}}},
        {"flat box, near the rim", slab, {99.9f, 1, 0}, {99.9f, 0, 0}, {{0.95f, y}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Crossing> const crossings = allCrossings(c.shape, c.from, c.to);
        ASSERT_EQ(crossings.size(), c.expected.size());
        for (std::size_t index = 0; index < crossings.size(); ++index) {
            EXPECT_NEAR(crossings[index].t, c.expected[index].t, 1e-5f);
            EXPECT_TRUE(isNear(crossings[index].normal, c.expected[index].normal, 1e-3f));
        }
        auto const first = firstCrossing(c.shape, c.from, c.to);
        ASSERT_EQ(first.has_value(), !c.expected.empty());
        if (first) {
            EXPECT_EQ(first->t, crossings[0].t);
        }
    }
}

TEST_F(Primitives, CapsuleSeamIsCrossedExactlyOnce)
{
    Random random(2);
    for (int round = 0; round < 2000; ++round) {
        RBCapsuleGeometry const capsule(randomVector(random), 0.5f);
        // The cross product is perpendicular to the axis, so stepping along it from the end of the
        // extent reaches the ring where side and cap meet.
        Direction const outward(capsule.getExtent().cross(randomVector(random)));
        Point const seam = Point(capsule.getExtent()) + outward * 0.5f;
        Vector const approach = (outward + randomVector(random, 0.4f)).normalize();

        // The segment starts 1 before the seam and ends 9 beyond it, which puts the seam at t =
        // 0.1. Side and cap both border on it: three crossings would mean that both reported it,
        // and one that neither did.
        std::vector<Crossing> const crossings = allCrossings(capsule, seam + approach, seam - approach * 9);

        ASSERT_EQ(crossings.size(), 2u) << round;
        ASSERT_NEAR(crossings[0].t, 0.1f, 1e-5f) << round;
        // The second crossing must be the far side and not the seam again.
        ASSERT_GT(crossings[1].t, 0.11f) << round;
    }
}

TEST_F(Primitives, LineQueriesTouchOnlyWhatTheyReport)
{
    Random random(3);
    forRandomShapes(random, 2, [](RBGeometry const& shape) {
        Point const from(-9, 0, 0), to(9, 0, 0);
        // These starting values differ from anything a hit would write, so a change after the miss
        // below would show.
        float t = 7;
        Direction normal(0, 0, 1);
        int reserved = 7, data = 7, extraData = 7;
        EXPECT_FALSE(shape.getLineIntersection(from, Point(-8, 0, 0), &t, &normal, &reserved, &data, &extraData));
        EXPECT_TRUE(t == 7 && normal.getZ() == 1 && data == 7 && extraData == 7);
        EXPECT_TRUE(shape.getLineIntersection(from, to, &t, nullptr, &reserved, nullptr, nullptr));
        // The shapes surround the origin, halfway along the segment, so a value below 0.5 is the
        // way in.
        EXPECT_LT(t, 0.5f);

        Array<float> ts;
        Array<int> datas, extraDatas;
        // The arrays are not cleared between the calls. Results are appended, two crossings each
        // time, which makes four.
        for (int call = 0; call < 2; ++call)
            EXPECT_TRUE(shape.getLineIntersections(from, to, &ts, nullptr, &reserved, &datas, &extraDatas));
        EXPECT_EQ(ts.getCardinality(), 4u);
        EXPECT_EQ(std::vector<int>(datas.begin(), datas.end()), std::vector<int>(4, 0));
        EXPECT_EQ(std::vector<int>(extraDatas.begin(), extraDatas.end()), std::vector<int>(4, 0));
        EXPECT_EQ(reserved, 7);
    });
}

TEST_F(Primitives, ClosestPointIsTheSignedDistanceAwayAlongTheNormal)
{
    Random random(4);
    forRandomShapes(random, 1000, [&](RBGeometry const& shape) {
        // One point in ten is the centre, where a sphere has no nearest side and must still give a
        // unit normal.
        Point const point = random.chance(0.1f) ? Point() : randomPoint(random, 2);
        float const distance = signedDistance(shape, point);
        bool inside = false;
        Direction normal;

        Point const closest = shape.getClosestPoint(point, &inside, &normal, nullptr, nullptr, nullptr, nullptr);

        EXPECT_EQ(inside, distance < 0) << shape.getClassName();
        expectOnSurface(shape, closest, normal);
        // Inside, the negative distance makes this step go back from the surface to the point.
        EXPECT_TRUE(isNear(closest + normal * distance, point)) << shape.getClassName();
        // Leaving out the optional outputs must not change the point.
        EXPECT_EQ(shape.getClosestPoint(point, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), closest);
    });
}

TEST_F(Primitives, ClosestPointOnTheSurfaceAndAtTheCentre)
{
    RBSphereGeometry const sphere(1);
    RBCapsuleGeometry const capsule(Vector(1, 0, 0), 1);
    RBBoxGeometry const cube(2, 2, 2);
    struct Case {
        RBGeometry const& shape;
        Point point, closest;
        // A point on the surface counts as inside for the box, which then gives a zero normal, but
        // as outside for sphere and capsule, which give a real one. Ties have fixed winners: from
        // its centre the sphere goes to +x and the cube to -z.
        bool inside, hasNormal;
    } const cases[] = {
        {sphere, {0, 1, 0}, {0, 1, 0}, false, true}, {capsule, {0, 1, 0}, {0, 1, 0}, false, true},
        {cube, {0, 1, 0}, {0, 1, 0}, true, false},   {sphere, {}, {1, 0, 0}, true, true},
        {cube, {}, {0, 0, -1}, true, true},          {cube, {0.5f, 0.5f, 0}, {0.5f, 1, 0}, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(&c - cases);
        // Starts as the opposite of the expected answer, so that the query has to set it.
        bool inside = !c.inside;
        Direction normal;
        EXPECT_EQ(c.shape.getClosestPoint(c.point, &inside, &normal, nullptr, nullptr, nullptr, nullptr), c.closest);
        EXPECT_EQ(inside, c.inside);
        EXPECT_EQ(!normal.isZero(), c.hasNormal);
    }
}

TEST_F(Primitives, SupportIsWhereTheDirectionIsAnOutwardNormal)
{
    Random random(5);
    forRandomShapes(random, 200, [&](auto const& shape) {
        Direction const direction = randomDirection(random);
        // The direction is stretched by 0.001 to 100, since its length must not affect the result.
        expectOnSurface(shape, shape.support(direction * random.uniform(0.001f, 100), Point()), direction);
    });

    // A zero direction still gives a definite point: the sphere's +x side, and the origin for a
    // capsule. Across the capsule's axis both ends tie, and the end of the positive extent wins.
    EXPECT_EQ(RBSphereGeometry(2).support({}, {}), Point(2, 0, 0));
    EXPECT_EQ(RBCapsuleGeometry({1, 0, 0}, 0.5f).support({}, {}), Point());
    EXPECT_EQ(RBCapsuleGeometry({1, 0, 0}, 0.5f).support({0, 1, 0}, {}), Point(1, 0.5f, 0));
    EXPECT_EQ(RBBoxGeometry(2, 4, 6).support({0, 1, -1}, {}), Point(-1, 2, -3));
}

TEST_F(Primitives, BoxCornersAreNumberedRoundTheTopThenTheBottomFace)
{
    RBBoxGeometry const box(2, 4, 6);
    Vector const half(1, 2, 3);
    int const signs[8][3] = {{1, 1, 1},  {1, -1, 1},  {-1, -1, 1},  {-1, 1, 1},
                             {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};
    for (unsigned int corner = 0; corner < RBBoxGeometry::cornerCount; ++corner) {
        SCOPED_TRACE(corner);
        Point const expected(signs[corner][0] * half.getX(), signs[corner][1] * half.getY(),
                             signs[corner][2] * half.getZ());
        EXPECT_EQ(box.getCorners()[corner], expected);
        // Along its own diagonal a corner is the only farthest point.
        EXPECT_EQ(box.support(Vector(expected), {}), expected);
    }

    // Directions that lie in a face or along an edge tie between corners; a zero component takes the negative side.
    struct Tie {
        Vector direction;
        // For (1, 0, 0) the zero y and z take their negative sides, which gives (1, -2, -3),
        // corner 5. Negative zero counts as zero, so the last two directions both lead to corner
        // 6.
        unsigned int corner;
    } const ties[] = {
        {{1, 0, 0}, 5}, {{0, 1, 0}, 7}, {{0, 0, 1}, 2},  {{-1, 0, 0}, 6},    {{1, 1, 0}, 4},
        {{1, 0, 1}, 1}, {{0, 1, 1}, 3}, {{0, -1, 1}, 2}, {{-0.0f, 0, 0}, 6}, {{}, 6},
    };
    for (Tie const& tie : ties) {
        SCOPED_TRACE(tie.direction);
        EXPECT_EQ(box.support(tie.direction, {}), box.getCorners()[tie.corner]);
    }
}

TEST_F(Primitives, BoxFeaturesFollowItsSize)
{
    RBBoxGeometry box(1, 1, 1);
    Point const *a = nullptr, *b = nullptr;
    // The pointers are taken before the box is resized and read afterwards, so they must lead to
    // corners that follow the new size.
    box.getEdgePoints(7, &a, &b);
    box.setXSize(2);
    box.setYSize(4);
    box.setZSize(6);
    EXPECT_EQ(*a, Point(-1, 2, -3));
    EXPECT_EQ(*b, Point(1, 2, -3));
    EXPECT_EQ(Vector(box.getXSize(), box.getYSize(), box.getZSize()), Vector(2, 4, 6));

    std::set<std::pair<Point const*, Point const*>> edges;
    float totalLength = 0;
    for (unsigned int edge = 0; edge < box.getEdgeCount(); ++edge) {
        box.getEdgePoints(edge, &a, &b);
        // Ordering the two pointers makes an edge count once, whichever end comes first.
        edges.insert(std::minmax(a, b));
        totalLength += a->getDistanceTo(*b);
    }
    EXPECT_EQ(edges.size(), 12u);
    // Four edges run along each axis, 48 in total. The count above alone would accept diagonals
    // between corners.
    EXPECT_EQ(totalLength, 4 * (2 + 4 + 6));

    for (unsigned int face = 0; face < box.getFaceCount(); ++face) {
        Plane const plane = box.getFacePlane(face);
        // Faces 0 to 2 look along +x, +y and +z, and faces 3 to 5 the opposite ways. Face 4 has 4
        // % 3 = 1 and so looks along -y.
        EXPECT_EQ(plane.getNormal().get(face % 3), face < 3 ? 1 : -1);
        expectOnSurface(box, plane.getPoint(), plane.getNormal());
    }
}

} // namespace
