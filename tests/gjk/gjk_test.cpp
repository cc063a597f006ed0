/*
 * Checks the distance search and the ray cast against slower answers: oriented box tests, gap
 * functions and tables of known results. A solver is built from two frames, two shapes and a first
 * support for each; after that either its separation and closest points are read, or rayCast is
 * called. The separation runs from the first shape to the second in the space that holds both
 * frames, and is zero when they intersect.
 */
#include "gjk/tvk_gjk.h"
#include "shapes/tvk_shapeadapters.h"
#include "support/matchers.h"
#include "support/memory_check.h"
#include "support/random_geometry.h"
#include "support/shape_oracles.h"

using namespace tvk;
using namespace test;

namespace {

using GJKDistance = MemoryTest;
using GJKRayCast = MemoryTest;
using BoxQuery = GJKSolver<RBBoxAdapter, RBBoxAdapter>;

/// The square root of the tolerance, rounded up.
constexpr float resolution = 0.011f;

// Allows 1000 steps, far more than the 32 of the casts, so that the answer is judged and not the
// limit. The last argument is true where the distance is read straight away and false where
// rayCast follows.
BoxQuery measure(RBBoxGeometry const& a, Frame const& frameA, RBBoxGeometry const& b, Frame const& frameB)
{
    return {frameA, frameB, &a, &b, a.getStartingSupport(), b.getStartingSupport(), 1000, true};
}

RBBoxGeometry randomBox(Random& random)
{
    return RBBoxGeometry(Point(randomVector(random, 0.2f, 1.5f)));
}

// The corner serves as half the box's size, so the margin moves every face outwards by that much.
// A negative one shrinks the box, and 0 gives the box itself.
OBB grownBy(float margin, RBBoxGeometry const& box, Frame const& frame)
{
    return {frame.getBase(), frame.getOrigin(), box.getCorner() + Vector(margin, margin, margin)};
}

// Demands a verdict just where a margin of 0.001 cannot change it: boxes that meet even after one
// is shrunk must intersect, and boxes apart even after it is grown must not. In between, either
// answer passes.
void expectMatchesBruteForce(RBBoxGeometry const& a, Frame const& frameA, RBBoxGeometry const& b, Frame const& frameB)
{
    constexpr float band = 1e-3f;
    BoxQuery const query = measure(a, frameA, b, frameB);
    OBB const solidB = grownBy(0, b, frameB);
    if (grownBy(-band, a, frameA).intersects(solidB)) {
        EXPECT_TRUE(query.isIntersecting());
        EXPECT_EQ(query.getSeparation(), Vector());
    } else if (!grownBy(band, a, frameA).intersects(solidB)) {
        ASSERT_FALSE(query.isIntersecting());
        float const gap = gapBetween(a, frameA, b, frameB);
        // An error of 1.2e-4 in the squared distance means 0.011 at a gap of 0 but about 0.0006 at
        // 0.1, so wider gaps are held to a tighter bound.
        EXPECT_NEAR(query.getSeparation().getLength(), gap, gap > 0.1f ? 2e-3f : resolution);

        Point onA, onB;
        query.getClosestPoints(onA, onB);
        EXPECT_NEAR(signedDistance(a, onA), 0, resolution);
        EXPECT_NEAR(signedDistance(b, onB), 0, resolution);
        EXPECT_TRUE(
            isNear(frameB.transformToParent(onB) - frameA.transformToParent(onA), query.getSeparation(), 1e-4f));
    }
}

TEST_F(GJKDistance, RandomBoxesMatchBruteForce)
{
    Random random(1);
    for (int round = 0; round < 1500 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        RBBoxGeometry const a = randomBox(random), b = randomBox(random);
        Frame const frameA = randomFrame(random, 2);
        Frame frameB = randomFrame(random, 2);
        expectMatchesBruteForce(a, frameA, b, frameB);

        // The same pair again, moved to within a hair of touching, on either side.
        Vector const separation = measure(a, frameA, b, frameB).getSeparation();
        // Taking back the separation makes the boxes touch, and the random part then parts or
        // overlaps them. With a separation of 0.5 and a draw of 0.004, B moves by 0.496 and a gap
        // of 0.004 remains.
        frameB.translate(separation.normalize() * random.uniform(-0.01f, 0.01f) - separation);
        expectMatchesBruteForce(a, frameA, b, frameB);
    }
}

TEST_F(GJKDistance, AlignedStacksMatchBruteForce)
{
    // Symmetry puts the origin on edges and faces of the simplex, however deep the overlap.
    RBBoxGeometry const cube(1, 1, 1);
    Random random(2);
    for (Frame const& lower : {Frame(), randomFrame(random, 5), randomFrame(random, 5)}) {
        // Unit cubes touch at height 1. The heights 0.998 and 1.002 lie just outside the band of
        // 0.001, so both still demand a verdict.
        for (float height : {0.0f, 0.5f, 0.9f, 0.99f, 0.998f, 1.002f, 1.01f, 1.05f, 2.0f}) {
            for (Vector const& shift :
                 {Vector(), Vector(0.5f, 0, 0), Vector(0.25f, 0, 0.25f), Vector(0.3f, 0, -0.6f)}) {
                for (float turn : {0.0f, pi / 4, pi / 2}) {
                    SCOPED_TRACE(testing::Message() << lower << ", " << height << ", " << shift << ", " << turn);
                    Frame const upper(Matrix().rotate({0, turn, 0}), Point(0, height, 0) + shift);
                    expectMatchesBruteForce(cube, lower, cube, lower.transformToParent(upper));
                }
            }
        }
    }
}

TEST_F(GJKDistance, SmallBoxOverVastGround)
{
    RBBoxGeometry const cube(1, 1, 1), ground(1000, 1, 1000);
    // Lowers the ground by half its thickness, which puts its top at y = 0.
    Frame const groundFrame(Point(0, -0.5f, 0));
    Random random(3);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        Frame frame(round % 2 ? randomRotation(random) : Matrix().rotate({0, random.uniform(0, pi), 0}));
        // Half the height of the turned cube, and so the height of its centre when it just touches
        // the ground.
        float const restingHeight = grownBy(0, cube, frame).getAABBExtent().getY();
        Vector const place = randomVector(random, round % 3 ? 490 : 5);

        frame.setOrigin(place.getX(), restingHeight + 0.02f, place.getZ());
        ASSERT_TRUE(isNear(measure(ground, groundFrame, cube, frame).getSeparation(), {0, 0.02f, 0}, 0.005f));
        ASSERT_TRUE(isNear(measure(cube, frame, ground, groundFrame).getSeparation(), {0, -0.02f, 0}, 0.005f));

        frame.translate(0, -0.04f, 0);
        ASSERT_TRUE(measure(ground, groundFrame, cube, frame).isIntersecting());
        ASSERT_TRUE(measure(cube, frame, ground, groundFrame).isIntersecting());
    }
}

TEST_F(GJKDistance, CapsuleIsMeasuredWithOrWithoutItsRadius)
{
    Random random(4);
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        RBBoxGeometry const box = randomBox(random);
        RBCapsuleGeometry const capsule(randomVector(random), 0.4f);
        Frame const boxFrame = randomFrame(random, 2), capsuleFrame = randomFrame(random, 2);
        float const gap = gapBetween(box, boxFrame, capsule, capsuleFrame);

        GJKSolver<RBBoxAdapter, RBCapsuleAdapter> const whole(boxFrame, capsuleFrame, &box, &capsule, {}, {}, 32, true);
        GJKSolver<RBBoxAdapter, RBCapsuleCoreAdapter> const core(boxFrame, capsuleFrame, &box, &capsule, {}, {},
                                                                 gjkIterationLimit(8), true);

        ASSERT_NEAR(whole.getSeparation().getLength(), max(gap, 0.0f), resolution);
        // The core leaves out the radius of 0.4 and so can be apart while the whole capsule
        // overlaps: at a gap of -0.1 the whole gives 0 and the core 0.3.
        ASSERT_NEAR(core.getSeparation().getLength(), max(gap + 0.4f, 0.0f), resolution);
    }
}

/// A box whose supports are handles on its corners, as a polyhedron's are on its vertices.
struct CornerAdapter {
    using Shape = RBBoxGeometry;
    using Support = Point const*;

    static Support start(Shape const* box, Support proposed) { return proposed ? proposed : &box->getCorner(); }
    static Point const& position(Support corner) { return *corner; }
    // `best` is read at once and so must not be null. A corner replaces it only by reaching
    // strictly farther, so a tie keeps the handle that came in.
    static Support support(Shape const* box, Vector const& direction, Support best)
    {
        for (Point const& corner : box->getCorners()) {
            if (direction.dot(corner) > direction.dot(*best))
                best = &corner;
        }
        return best;
    }
};
using PointQuery = GJKSolver<CornerAdapter, GJKFixedPointAdapter>;

TEST_F(GJKDistance, SimplexSpansTheFeatureNearestToAPoint)
{
    // Clamping each coordinate to the cube's range of -1 to 1 gives the closest point. Three
    // clamped coordinates mean a corner, two an edge with 2 corners, and one a face, of which the
    // simplex holds 3.
    RBBoxGeometry const cube(2, 2, 2);
    struct Case {
        Point point, closest;
        unsigned int corners;
    } const cases[] = {
        {{-2, 3, 4}, {-1, 1, 1}, 1}, {{-2, 3, 0.5f}, {-1, 1, 0.5f}, 2}, {{-2, 0.2f, 0.5f}, {-1, 0.2f, 0.5f}, 3}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.corners);
        PointQuery const query({}, {}, &cube, nullptr, nullptr, c.point, gjkIterationLimit(8), true);
        Set<Point const*> corners;
        query.collectSupportFeatures(corners);

        EXPECT_TRUE(isNear(c.point - query.getSeparation(), c.closest));
        EXPECT_EQ(corners.getCardinality(), c.corners);
        // Each corner found must lie in the plane through the closest point at right angles to the
        // separation. In the edge case, (-1, 2, 0) against (0, 0, -1.5) gives 0.
        for (Point const* corner : corners)
            EXPECT_NEAR(query.getSeparation().dot(*corner - c.closest), 0, 1e-5f);
    }

    for (Point const& inner : {Point(), Point(0.5f, 0.5f, 0.5f), Point(0.9f, 0, 0), Point(0.1f, 0.2f, 0.7f)})
        EXPECT_TRUE(PointQuery({}, {}, &cube, nullptr, nullptr, inner, gjkIterationLimit(8), true).isIntersecting());
}

TEST_F(GJKDistance, LastSupportsSettleTheNextSearchInOneStep)
{
    RBBoxGeometry const rod(20, 1, 1);
    Point const nextToCorner(-10.1f, 3, 3);
    PointQuery const first({}, {}, &rod, nullptr, nullptr, nextToCorner, 16, true);
    EXPECT_EQ(**first.getSupportA(), Point(-10, 0.5f, 0.5f));
    // One step is enough because the search starts from the corner where the first one ended.
    PointQuery const warm({}, {}, &rod, nullptr, *first.getSupportA(), *first.getSupportB(), 1, true);
    EXPECT_TRUE(isNear(warm.getSeparation(), {-0.1f, 2.5f, 2.5f}));
}

// Sends `moving` from 5.5 away towards a spot near the target's centre, so that some casts hit and
// some pass. A miss is checked against the clearance over the whole path, a hit by its gap, point
// and normal.
template <class A, class B>
void expectCastMatchesBruteForce(Random& random, A const& moving, B const& target, int& hits)
{
    constexpr float length = 8;
    Frame const targetFrame = randomFrame(random);
    Frame const start(randomRotation(random), targetFrame.getOrigin() + randomDirection(random) * 5.5f);
    Direction const direction(targetFrame.getOrigin() + randomVector(random, 3) - start.getOrigin());
    auto const frameAt = [&](float distance) {
        return Frame(start.getBase(), start.getOrigin() + direction * distance);
    };
    auto const gapAt = [&](float distance) { return gapBetween(moving, frameAt(distance), target, targetFrame); };
    SCOPED_TRACE(testing::Message() << moving.getClassName() << " against " << target.getClassName());

    float lambda = 0;
    Point point;
    Vector normal;
    GJKSolver<GJKAdapter<A>, GJKAdapter<B>> query(start, targetFrame, &moving, &target, {}, {}, 32, false);
    if (!query.rayCast(direction, &lambda, &point, &normal, length)) {
        EXPECT_GT(findPassage([&](float t) { return gapAt(t * length); }).clearance, 0);
        return;
    }

    ++hits;
    float const gap = gapAt(lambda);
    // Convex shapes that move without turning overlap over one stretch of the path. A gap of about
    // zero, with a normal against the motion, therefore marks the first contact and not the last.
    EXPECT_GT(gap, -1e-4f);
    EXPECT_LT(gap, resolution);
    EXPECT_NEAR(signedDistance(moving, frameAt(lambda), point), 0, resolution);
    EXPECT_NEAR(signedDistance(target, targetFrame, point), 0, resolution);

    // The normal is that of a plane between the shapes, which the cast was approaching.
    EXPECT_LT(direction.dot(normal), 0);
    Vector const unit = normal.normalize();
    // The normal points from the target to the moving shape, so these are the points where each
    // reaches farthest towards the other. The start frame will do for turning the direction, as
    // the cast keeps its rotation.
    Point const rear = frameAt(lambda).transformToParent(moving.support(start.transformToLocal(-unit), {}));
    Point const front = targetFrame.transformToParent(target.support(targetFrame.transformToLocal(unit), {}));
    EXPECT_NEAR(unit.dot(rear - front), 0, 1e-4f);
}

TEST_F(GJKRayCast, StopsAtFirstContactAndMissesNoHit)
{
    Random random(5);
    int hits = 0;
    for (int round = 0; round < 60 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        auto const forEachShape = [&](auto const& visit) {
            visit(RBSphereGeometry(random.uniform(0.2f, 1.5f)));
            Vector const extent = randomVector(random);
            visit(RBCapsuleGeometry(extent, random.uniform(0.2f, 0.8f)));
            visit(randomBox(random));
        };
        forEachShape([&](auto const& moving) {
            forEachShape([&](auto const& target) { expectCastMatchesBruteForce(random, moving, target, hits); });
        });
    }
    // Three kinds against three make 540 casts in 60 rounds; the count shows that the checks of a
    // hit really ran.
    EXPECT_GT(hits, 150);
}

TEST_F(GJKRayCast, BoundsAndDegenerateCasts)
{
    RBBoxGeometry const cube(1, 1, 1);
    Vector const down(0, -1, 0);
    struct Case {
        char const* name;
        float height;
        Vector direction;
        float maxLambda;
        std::optional<float> lambda;
    } const cases[] = {
        {"face on face", 3, down, 10, 2},
        {"touching", 1, down, 10, 0},
        {"touching, moving away", 1, -down, 10, 0},
        {"lambda counts directions", 3, down * 4, 10, 0.5f},
        {"contact at the bound", 3, down, 2, 2},
        {"contact past the bound", 3, down, 1.9f, {}},
        {"moving away", 3, -down, 10, {}},
        {"moving past", 3, {1, 0, 0}, 10, {}},
        {"standing still", 3, {}, 10, {}},
        {"overlapping", 0.9f, -down, 10, 0},
        {"overlapping, negative bound", 0.5f, down, -1, 0},
        {"concentric", 0, down, 10, 0},
    };
    // Cubes of side 1 at height 3 have 2 left to fall, so `down * 4` gives a lambda of 0.5, and a
    // bound of 2 is just reached.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BoxQuery query(Frame(Point(0, c.height, 0)), {}, &cube, &cube, {}, {}, 32, false);
        float lambda = -7;
        Vector normal(7, 7, 7);

        EXPECT_EQ(query.rayCast(c.direction, &lambda, nullptr, &normal, c.maxLambda), c.lambda.has_value());

        EXPECT_EQ(lambda, c.lambda.value_or(-7));
        // A miss leaves both outputs at their marks, -7 and 7, while a hit at 0 has a zero normal.
        if (lambda > 0)
            EXPECT_TRUE(isNear(normal.normalize(), -down));
        else
            EXPECT_EQ(normal, c.lambda ? Vector() : Vector(7, 7, 7));
        query.restart(&cube, &cube, {}, {}, false);
        EXPECT_EQ(query.rayCast(c.direction, nullptr, nullptr, nullptr, c.maxLambda), c.lambda.has_value());
    }
}

// One step cannot settle that the ball passes 2.1 beside the other, so the cast answers with a
// hit; 32 steps show the miss. A hit at the limit is therefore no proof of contact.
TEST_F(GJKRayCast, IterationLimitCountsAsAHit)
{
    RBSphereGeometry const ball(1);
    for (int limit : {1, 32}) {
        GJKSolver<RBSphereAdapter, RBSphereAdapter> query(Frame(Point(2.1f, 9, 0)), {}, &ball, &ball, {}, {}, limit,
                                                          false);
        EXPECT_EQ(query.rayCast({0, -1, 0}, nullptr, nullptr, nullptr, 20), limit == 1);
    }
}

} // namespace
