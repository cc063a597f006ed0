/*
 * Checks segments, triangles, planes, boxes, the eigenvalue solver and slab clipping against
 * answers reached another way: a numeric search, projected corners, an oracle from the support
 * headers, or hand-worked tables. The helpers at the top draw random shapes and compute the slow
 * answers; the tests then compare these with the closed-form queries. Each random test seeds its
 * own generator with a fixed number, so a failing trial can be found again by the index that many
 * of them trace. The order of draws is part of that: an extra draw changes every later trial of
 * the same generator. Many tests run their whole body through inBothRoundingModes, with the
 * generator created inside the body.
 */
#include "foundation/tvk_array.h"
#include "math/tvk_slabclipping.h"
#include "support/matchers.h"
#include "support/math_oracles.h"
#include "support/memory_check.h"
#include "support/random_geometry.h"
#include "support/rounding_mode.h"

#include <algorithm>
#include <vector>

using namespace tvk;
using namespace test;

namespace {

// Bounds the gap between a closed-form distance and a searched one. The search stops with a
// parameter interval of 1e-4, so on an extent of length 2 it can be about 2e-4 off, well inside
// this limit. Checks that involve no search use tighter bounds.
constexpr float distanceTolerance = 2e-3f;

/// The least value of a convex function, by ternary search.
template <class Function>
float minimize(Function const& f, float low = 0, float high = 1)
{
    // Each pass keeps 55% of the interval, so a range of 1 takes 16 passes and one of 60 takes 23.
    // The probes sit close to the middle because that discards more per pass than probes at the
    // thirds would.
    while (high - low > 1e-4f) {
        float const left = low + 0.45f * (high - low);
        float const right = low + 0.55f * (high - low);
        // For a convex function the least value cannot lie beyond the probe with the larger value,
        // so that end is dropped. On a tie the low end moves, which is still right because the
        // minimum then lies between the probes.
        if (f(left) < f(right))
            high = right;
        else
            low = left;
    }
    return f(low);
}

float searchDistance(LineSegment const& segment, Point const& point)
{
    return minimize([&](float t) { return segment.getPointAt(t).getDistanceTo(point); });
}

/// 0.3 to 2 long, or of no length; often with one or two zero components.
Vector randomExtent(Random& random)
{
    // Zeroing comes before the length is set, so a vector with cleared components still gets a
    // length from 0.3 to 2.
    Vector direction = randomDirection(random);
    for (int axis = 0; axis < 3; ++axis) {
        if (random.chance(0.25f))
            direction[axis] = 0;
    }
    // All three components are cleared in about one draw of 64; that vector is returned as it is,
    // since it has no direction to normalize. Callers must therefore cope with segments of no
    // length and triangles of no area.
    return direction == Vector() ? direction : direction.normalize() * random.uniform(0.3f, 2);
}

LineSegment randomSegment(Random& random)
{
    // A braced list evaluates its elements from left to right, so the origin is drawn before the
    // extent. Ordinary call parentheses would leave that order to the compiler and the trials
    // could differ between builds.
    return {randomPoint(random), randomExtent(random)};
}
Triangle randomTriangle(Random& random)
{
    return {randomPoint(random), randomExtent(random), randomExtent(random)};
}
OBB randomBox(Random& random)
{
    return {randomRotation(random), randomPoint(random, 2), randomVector(random, 0.15f, 2)};
}

// Gives the eight corners with z changing fastest: the first has all signs negative, the second
// differs from it only in z. The extent is a half-size, scaled by the signs in the box's own axes,
// then turned by the base and moved to the origin.
std::vector<Point> cornersOf(OBB const& box)
{
    std::vector<Point> corners;
    for (float x : {-1.0f, 1.0f}) {
        for (float y : {-1.0f, 1.0f}) {
            for (float z : {-1.0f, 1.0f})
                corners.push_back(box.getOrigin() +
                                  box.getBase().transform(box.getExtent().multiplyComponentWise(Vector(x, y, z))));
        }
    }
    return corners;
}

/// The widest gap between the boxes' projected corners on any of the fifteen axes; negative when they overlap.
double widestGap(OBB const& a, OBB const& b)
{
    // These are the axes of the separating axis theorem for two boxes: three face normals from
    // each box and the nine cross products of their edges. If none of them separates the corners,
    // the boxes overlap.
    std::vector<Direction> axes;
    for (int i = 0; i < 3; ++i) {
        axes.emplace_back(a.getBase().getColumnVector(i));
        axes.emplace_back(b.getBase().getColumnVector(i));
        for (int j = 0; j < 3; ++j)
            axes.emplace_back(a.getBase().getColumnVector(i).cross(b.getBase().getColumnVector(j)));
    }
    auto const project = [](std::vector<Point> const& corners, Direction const& axis) {
        // The range starts out empty, with infinite ends the wrong way round, so the first corner
        // sets both. Sums are taken in double to keep rounding in the oracle well below that of
        // the float code it judges.
        std::pair<double, double> range{HUGE_VAL, -HUGE_VAL};
        for (Point const& p : corners) {
            double const along = double{p[0]} * axis[0] + double{p[1]} * axis[1] + double{p[2]} * axis[2];
            range = {std::min(range.first, along), std::max(range.second, along)};
        }
        return range;
    };

    std::vector<Point> const cornersA = cornersOf(a);
    std::vector<Point> const cornersB = cornersOf(b);
    double gap = -HUGE_VAL;
    for (Direction const& axis : axes) {
        auto const [lowA, highA] = project(cornersA, axis);
        auto const [lowB, highB] = project(cornersB, axis);
        // Only one of the two differences can be positive. If A covers 0 to 2 and B covers 3 to 5,
        // they are -5 and 1, so the gap is 1. Taking the largest over the axes means a single
        // separating axis is enough to make the result positive.
        gap = std::max({gap, lowA - highB, lowB - highA});
    }
    return gap;
}

TEST(Segments, DistancesMatchASearch)
{
    inBothRoundingModes([] {
        Random random(1);
        for (int trial = 0; trial < 1500; ++trial) {
            SCOPED_TRACE(trial);
            LineSegment const a = randomSegment(random);
            LineSegment b = randomSegment(random);
            // Every third pair is parallel, with the second extent a multiple of the first,
            // possibly reversed. The closest points are then often not unique, so the checks below
            // measure the distance between the reported points and do not compare s and t with
            // fixed values.
            if (trial % 3 == 0)
                b = {b.getOrigin(), a.getExtent() * random.uniform(-2, 2)};
            // Starts outside the valid range, so a parameter that is never written fails the range
            // check.
            float s = -1;
            float t = -1;

            float const toPoint = std::sqrt(a.getSquaredDistanceTo(b.getOrigin(), &s));
            ASSERT_NEAR(toPoint, searchDistance(a, b.getOrigin()), distanceTolerance);
            ASSERT_NEAR(toPoint, a.getPointAt(s).getDistanceTo(b.getOrigin()), 1e-5f);

            float const distance = std::sqrt(a.getSquaredDistanceTo(b, &s, &t));
            // The search runs along a and relies on the point distance, which the assertions above
            // have just tested in this trial. The distance from a moving point on a line to a
            // segment is convex, as the ternary search needs.
            ASSERT_NEAR(distance, minimize([&](float u) { return std::sqrt(b.getSquaredDistanceTo(a.getPointAt(u))); }),
                        distanceTolerance);
            ASSERT_NEAR(distance, a.getPointAt(s).getDistanceTo(b.getPointAt(t)), 1e-5f);
            ASSERT_TRUE(s >= 0 && s <= 1 && t >= 0 && t <= 1);
        }
    });
}

TEST(Segments, DistancesMatchABruteForceAtEveryScale)
{
    // Pairs that cross, pairs at a small angle, parallel pairs and pairs with a point among them, at scales from a
    // millimetre to a kilometre. An angle below the parallel bound (about 3.5e-4 rad) is left out but for 0 and
    // 1e-5, where treating the pair as parallel costs at most the length times the angle.
    float const angles[] = {-1, 0, 1e-5f, 1e-3f, 3e-2f};
    inBothRoundingModes([&] {
        Random random(21);
        for (float const scale : {1e-3f, 1e-2f, 1e-1f, 1.0f, 1e1f, 1e3f}) {
            for (int trial = 0; trial < 600; ++trial) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << " trial " << trial);
                LineSegment const a{randomPoint(random, scale), randomExtent(random) * scale};
                LineSegment b{randomPoint(random, scale), randomExtent(random) * scale};
                if (float const angle = angles[trial % 5]; angle >= 0) {
                    // The rotation axis is perpendicular to a's extent, so the angle of the turn
                    // is exactly the angle between the two segments. Another axis would give a
                    // smaller one.
                    Direction const axis(randomDirection(random).cross(a.getExtent()));
                    Vector const turned = Matrix().rotate(axis * angle).transform(a.getExtent());
                    // Starting b near a's origin keeps the pair close together, where a small
                    // angle matters most. With a up to 2 long and a factor up to 2, b is at most 4
                    // times the scale, so an angle of 1e-5 treated as parallel costs up to 4e-5
                    // times the scale, inside the 5e-5 allowed below.
                    b = {a.getOrigin() + randomVector(random, 0.3f * scale), turned * random.uniform(-2, 2)};
                }
                float s = -1;
                float t = -1;
                float const distance = std::sqrt(a.getSquaredDistanceTo(b, &s, &t));
                ASSERT_NEAR(distance, segmentDistance(a, b), 5e-5f * scale);
                ASSERT_TRUE(s >= 0 && s <= 1 && t >= 0 && t <= 1);
                ASSERT_NEAR(distance, a.getPointAt(s).getDistanceTo(b.getPointAt(t)), 1e-5f * scale);
            }
        }
    });
}

TEST(Segments, ParallelAndZeroLengthPairs)
{
    LineSegment const rail({-5, 0, 0}, Point(5, 0, 0));
    float s = -1;
    float t = -1;
    // A Vector as second argument is an extent, while the Point used for the rail is an end point.
    // The segment of no length sits above x = 0, halfway along a rail from -5 to 5, hence t = 0.5.
    EXPECT_FLOAT_EQ(LineSegment({0, 1, 0}, Vector()).getSquaredDistanceTo(rail, nullptr, &t), 1);
    EXPECT_FLOAT_EQ(t, 0.5f);

    // Every point of this segment is equally far from the rail, so the expected values fix the
    // choice among ties: s = 0 at x = 1, and (1 + 5) / 10 = 0.6 along the rail.
    EXPECT_FLOAT_EQ(LineSegment({1, 2, 0}, Vector(1, 0, 0)).getSquaredDistanceTo(rail, &s, &t), 4);
    EXPECT_EQ(s, 0);
    EXPECT_FLOAT_EQ(t, 0.6f);
}

TEST(Triangles, PointDistanceMatchesASearch)
{
    inBothRoundingModes([] {
        Random random(2);
        for (int trial = 0; trial < 400; ++trial) {
            SCOPED_TRACE(trial);
            Triangle triangle = randomTriangle(random);
            // Every eighth triangle has its third vertex on the line through the first two, up to
            // two edge lengths either way, so it has no area and no usable normal.
            if (trial % 8 == 0)
                triangle.setVertex(2, triangle.getPointAt(random.uniform(-2, 2), 0));
            Point const point = randomPoint(random, 1.5f);

            // The triangle is cut into slices from (s, 0) to (s, 1 - s), and the point's distance
            // to each slice is found directly. Only s is searched, and the distance stays convex
            // in s because the triangle is convex. At s = 1 the slice shrinks to a vertex.
            float const searched = minimize([&](float s) {
                return std::sqrt(
                    LineSegment(triangle.getPointAt(s, 0), triangle.getPointAt(s, 1 - s)).getSquaredDistanceTo(point));
            });
            float const distance = std::sqrt(triangle.getSquaredDistanceTo(point));
            ASSERT_NEAR(distance, searched, distanceTolerance);
            ASSERT_NEAR(distance, triangle.getClosestPoint(point).getDistanceTo(point), 1e-5f);
        }
    });
}

TEST(Triangles, SegmentDistanceAndHitMatchASearch)
{
    inBothRoundingModes([] {
        Random random(3);
        int hits = 0;
        for (int trial = 0; trial < 2000; ++trial) {
            SCOPED_TRACE(trial);
            Triangle const triangle = randomTriangle(random);
            LineSegment segment = randomSegment(random);
            // One trial in four runs parallel to the triangle's plane, and one in four starts near
            // the inner point (0.3, 0.3) so that enough segments pass through. The rest stay fully
            // random.
            if (trial % 4 == 0)
                segment = {segment.getOrigin(), triangle.getNormal().getPerpendicularProjection(segment.getExtent())};
            else if (trial % 4 == 1)
                segment = {triangle.getPointAt(0.3f, 0.3f) + randomVector(random, 0.3f), segment.getExtent()};

            float r = -1;
            float s = -1;
            float t = -1;
            float const distance = std::sqrt(triangle.getSquaredDistanceTo(segment, &r, &s, &t));
            float const searched =
                minimize([&](float u) { return std::sqrt(triangle.getSquaredDistanceTo(segment.getPointAt(u))); });
            float const length = segment.getExtent().getLength();
            // The dot product over the length is the sine of the angle to the plane, so the bound
            // is about 1.2 degrees. A segment of no length gives 0 <= 0 and counts as grazing too.
            bool const grazes = std::fabs(triangle.getNormal().dot(segment.getExtent())) <= 0.021f * length;
            bool const grazesThrough = grazes && searched < distanceTolerance;
            // A segment that passes through at a grazing angle gets extra room in proportion to
            // its length: for length 2 the bound is 0.002 + 0.02 = 0.022.
            ASSERT_NEAR(distance, searched, distanceTolerance + (grazesThrough ? 0.01f * length : 0));
            ASSERT_NEAR(distance, segment.getPointAt(r).getDistanceTo(triangle.getPointAt(s, t)), 1e-4f);
            ASSERT_TRUE(r >= 0 && r <= 1 && s >= 0 && t >= 0 && s + t <= 1.000001f);

            // At a shallow angle or with a tiny normal, rounding can decide between hit and miss,
            // so only the distance checks above apply to those trials.
            if (grazes || triangle.getNormal().getOriginalLength() < 0.01f)
                continue;
            float hitAt = -1;
            bool const hit = triangle.intersects(segment, &hitAt);
            // Compares with exactly zero: whenever the hit test reports a crossing, the distance
            // query must return 0 and not merely something small.
            ASSERT_EQ(hit, distance == 0);
            // On a miss the hit parameter is expected to be FLT_MAX, not the -1 it started with;
            // on a hit it must match the parameter from the distance query.
            ASSERT_NEAR(hitAt, hit ? r : FLT_MAX, 1e-4f);
            hits += hit;
        }
        // Keeps the test from passing on misses alone, for instance after a change to how the
        // random shapes are drawn.
        EXPECT_GT(hits, 50);
    });
}

TEST(Triangles, DistancesStayAccurateCloseToALargeTriangle)
{
    inBothRoundingModes([] {
        Random random(4);
        for (int trial = 0; trial < 100; ++trial) {
            Frame const frame = randomFrame(random);
            Triangle const ground = frame.transformToParent(Triangle({}, Vector(100, 0, 0), Vector(0, 100, 0)));
            // The triangle's legs are 100 long and x + y is at most 90, so the point lies over the
            // inside and its distance is its height of 0.01. The longest sideways extent below
            // raises the sum to 92, still inside.
            Point const above(random.uniform(30, 45), random.uniform(30, 45), 0.01f);
            ASSERT_NEAR(std::sqrt(ground.getSquaredDistanceTo(frame.transformToParent(above))), 0.01f, 1e-4f);
            for (Vector const& extent : {Vector(), Vector(1, 1, 0), Vector(1, 0, 1)}) {
                LineSegment const segment = frame.transformToParent(LineSegment(above, extent));
                ASSERT_NEAR(std::sqrt(ground.getSquaredDistanceTo(segment)), 0.01f, 1e-4f);
            }
        }
    });
}

TEST(Triangles, BoundariesAndTies)
{
    Triangle const triangle({}, Vector(2, 0, 0), Vector(0, 2, 0));
    // The first segment ends exactly on the vertex (2, 0, 0) and the second crosses the long edge
    // at (1, 1, 0); both count as hits. The third lies in the triangle's plane and runs across it,
    // and that counts as a miss.
    EXPECT_TRUE(triangle.intersects({{2, 0, 1}, Vector(0, 0, -1)}));
    EXPECT_TRUE(triangle.intersects({{1, 1, -1}, Vector(0, 0, 2)}));
    EXPECT_FALSE(triangle.intersects({{-1, 1, 0}, Vector(4, 0, 0)}));

    // Ties go to the later vertex. Along (0, -1, 0) vertices 0 and 1 both project to 0 and vertex
    // 1 wins; along (0, 0, 1) all three tie and vertex 2 wins.
    EXPECT_EQ(triangle.support({-1, -1, 0}, {}), triangle.getVertex(0));
    EXPECT_EQ(triangle.support({0, -1, 0}, {}), triangle.getVertex(1));
    EXPECT_EQ(triangle.support({0, 0, 1}, {}), triangle.getVertex(2));
}

TEST(Planes, MeasureAndCrossLines)
{
    Plane const plane({0, 0, 1}, {2, 0, 1}, {0, 2, 1});
    // The four-number form is normalized, so (0, 0, 3, -3) is the plane z = 1. The order of the
    // three points makes the normal face up.
    EXPECT_EQ(plane, Plane(0, 0, 3, -3));
    EXPECT_EQ(plane.getPoint(), Point(0, 0, 1));
    EXPECT_EQ((-plane).getNormalProjection(5, 5, 4), -3);
    // Parallel here means facing the same way, so a plane is not parallel to its own negation.
    EXPECT_FALSE(plane.isParallellTo(-plane));

    float t = 0;
    // The segment must go past the plane: ending at z = 2 crosses z = 1, but ending exactly at z =
    // 1 does not count.
    EXPECT_TRUE(plane.intersectsLine({}, {0, 0, 2}));
    EXPECT_FALSE(plane.intersectsLine({}, {0, 0, 1}));
    EXPECT_FALSE(plane.getLineIntersection({}, {1, 0, 0}, &t));
    // The line goes on beyond its second point: z falls from 5 by 2 per unit of t, so it reaches 1
    // at t = 2.
    EXPECT_TRUE(plane.getLineIntersection({0, 0, 5}, {1, 0, 3}, &t));
    EXPECT_EQ(t, 2);
}

TEST(Planes, InputThatNamesNoPlaneIsInvalid)
{
    Point const p(1, 2, 3);
    Point const same[] = {p, p, p};
    // Covers zero normals, points that are equal or in one line, too few points for a fit, and
    // values that are infinite or not a number. Negating an invalid plane must leave it invalid.
    for (Plane const& plane : {Plane(p, Vector()), Plane(p, Direction()), Plane({}, p, p.scale(2)), -Plane(0, 0, 0, 1),
                               Triangle(p, p, Point()).getPlane(), Plane(same, 3), Plane(same, 2), Plane(NAN, 0, 1, 0),
                               Plane(0, 0, 1, NAN), Plane(p, Vector(0, INFINITY, 0)), Plane(p, Vector(NAN, 0, 0))})
        EXPECT_FALSE(plane.isValid()) << plane.getNormal() << plane.getNormalProjection(Point());
}

/// Points that spread by `spread` about `centre`.
std::vector<Point> randomCloud(Random& random, Point const& centre, float spread, int count)
{
    std::vector<Point> points;
    for (int index = 0; index < count; ++index)
        points.push_back(centre + randomVector(random, spread));
    return points;
}

TEST(Planes, LeastSquaresOfACloudWithoutSpreadIsInvalid)
{
    // Variances near spread squared lie far below the least that a fit accepts, whatever the solve makes of them.
    Random random(12);
    for (float const spread : {1e-12f, 1e-15f, 1e-20f}) {
        int valid = 0;
        for (int trial = 0; trial < 2000; ++trial) {
            std::vector<Point> const points = randomCloud(random, {}, spread, 3 + random.below(10));
            // Valid results are counted, not asserted one by one, so a failure reports once per
            // spread how many of the 2000 clouds were accepted.
            valid += Plane(points.data(), static_cast<int>(points.size())).isValid();
        }
        EXPECT_EQ(valid, 0) << spread;
    }
}

TEST(Planes, LeastSquaresFindsThePlaneOfANoisyCloud)
{
    inBothRoundingModes([] {
        Random random(5);
        for (int trial = 0; trial < 200; ++trial) {
            Frame const frame = trial == 0 ? Frame() : randomFrame(random, 3);
            std::vector<Point> points;
            for (int index = 0; index < 30; ++index)
                points.push_back(
                    frame.transformToParent(randomPoint(random).multiplyComponentWise(Vector(1, 2, 1e-3f))));

            Plane const plane(points.data(), 30);
            ASSERT_TRUE(plane.isValid());
            // The fitted normal may face either way along the frame's z axis, so the cross product
            // is compared with zero. A zero normal would pass this as well, which is why validity
            // is asserted first.
            ASSERT_TRUE(isNear(plane.getNormal().cross(frame.getZAxis()), {}, 2e-3f));
            // The frame's origin is not the mean of the 30 points, but it lies in the plane they
            // were scattered around, so its distance must stay within the noise.
            ASSERT_LT(plane.getDistanceTo(frame.getOrigin()), 1e-3f);
        }
    });
}

/// Reaches the solver that the planes and the boxes fit with.
struct EigenSolver : Plane {
    using Plane::solveEigen3;
};

/// A symmetric matrix: random entries, or a rotated diagonal with two equal values, or one of rank one.
Matrix randomSymmetric(Random& random, int kind)
{
    if (kind == 0) {
        Matrix m;
        // Fills the upper triangle and mirrors each entry, so the matrix is exactly symmetric.
        for (int row = 0; row < 3; ++row) {
            for (int column = row; column < 3; ++column)
                m(row, column) = m(column, row) = random.uniform(-1, 1);
        }
        return m;
    }
    Matrix const turn = randomRotation(random);
    // Two equal values leave their eigenvectors free to turn within a plane, and rank one does the
    // same for the two zeros. The test can therefore check only that the columns are orthonormal
    // and satisfy the equation, not which vectors come back.
    Vector const values = kind == 1 ? Vector(0.5f, 0.5f, -1) : Vector(0, 0, 1);
    return turn.transpose() * Matrix::diagonal(values) * turn;
}

TEST(EigenSolve, AnyFiniteMatrixSolvesOrIsRefused)
{
    // A solve either gives orthonormal columns with m v = lambda v, the values from the largest down, or is
    // refused with the identity and the values left as they were. The off-diagonal elements of the first rows
    // have squares far below the smallest float; in the sixth, the small elements are below the smallest normal
    // float once the matrix is scaled to its largest.
    struct {
        Matrix m;
        // True forbids a refusal; false accepts either outcome, provided that the result is
        // consistent.
        bool mustSolve;
    } rows[] = {
        {Matrix(1, 0, 1e-25f, 0, 2, 0, 1e-25f, 0, 3), true},
        {Matrix(1, 1e-25f, 1e-25f, 1e-25f, 2, 1e-30f, 1e-25f, 1e-30f, 3), true},
        {Matrix(1e-30f, 0, 2e-30f, 0, 3e-30f, 1e-30f, 2e-30f, 1e-30f, 0), true},
        {Matrix(1e30f, 2e30f, 3e30f, 2e30f, -1e30f, 1e30f, 3e30f, 1e30f, 2e30f), true},
        {Matrix(5e-26f, 5e-26f, 5e-26f, 5e-26f, 5e-26f, 2e16f, 5e-26f, 2e16f, 5e-26f), true},
        {Matrix(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX), false},
    };
    std::vector<std::pair<Matrix, bool>> cases;
    for (auto const& row : rows)
        cases.emplace_back(row.m, row.mustSolve);
    Random random(22);
    for (float const scale : {1e-30f, 1e-22f, 1e-15f, 1e-5f, 1.0f, 1e5f, 1e15f, 1e20f, 1e30f}) {
        for (int trial = 0; trial < 60; ++trial)
            cases.emplace_back(randomSymmetric(random, trial % 3).scale(scale), true);
    }

    inBothRoundingModes([&] {
        int solved = 0;
        for (auto const& [m, mustSolve] : cases) {
            SCOPED_TRACE(testing::Message() << m);
            // Marks a refusal, as the solver then leaves the values alone. It cannot be taken for
            // a solution, since only seven times the identity has 7 as all three eigenvalues.
            Point const untouched(7, 7, 7);
            Point values = untouched;
            Matrix const vectors = EigenSolver::solveEigen3(m, values);
            if (values == untouched) {
                ASSERT_FALSE(mustSolve);
                ASSERT_EQ(vectors, Matrix());
                continue;
            }
            ++solved;
            EigenErrors const errors = measureEigenSolution(m, vectors, values);
            ASSERT_LT(errors.orthonormality, 1e-5);
            ASSERT_LT(errors.residual, 1e-5);
            ASSERT_TRUE(values[0] >= values[1] && values[1] >= values[2]) << values;
        }
        // Only the row filled with FLT_MAX may be refused, so at most one case may be missing from
        // the count.
        EXPECT_GE(solved, static_cast<int>(cases.size()) - 1);
    });
}

TEST(AlignedBoxes, TouchingCounts)
{
    // The arguments are centre and half-size, so the box covers x from 0 to 2, y from -1 to 3 and
    // z from -2 to 4. The point (5, -5, 0) is 3 past it in x and 4 in y, hence the distance of 5.
    AABB const box({1, 1, 1}, {1, 2, 3});
    EXPECT_TRUE(box.contains(box));
    EXPECT_FALSE(box.contains(AABB({1, 1, -1.5f}, {1, 1, 1})));
    EXPECT_TRUE(box.contains(Point(2, -1, 4)));
    EXPECT_FALSE(box.contains(Point(1, 3.01f, 1)));
    EXPECT_TRUE(box.intersects(AABB({-1, 1, 1}, {1, 1, 1})));
    EXPECT_FALSE(box.intersects(AABB({1, 1, -3.01f}, {1, 1, 1})));
    EXPECT_EQ(box.getDistanceTo({1, 2, 3}), 0);
    EXPECT_EQ(box.getDistanceTo({5, -5, 0}), 5);
}

TEST(AlignedBoxes, SegmentTestAllowsANearMissPastAnEdge)
{
    // The allowance applies only beside an edge. Starting at y = 0.05 the path passes the edge at
    // (-1, 1) by about 0.035 and still counts as a hit; at 0.15 it passes by about 0.106 and
    // misses. The last row runs only 0.01 above a face and is a miss, so the faces get no such
    // allowance.
    struct {
        Point start;
        Vector travel;
        bool hits;
    } const cases[] = {
        {{1, 0, 0}, {}, true},
        {{2, 0, 0}, {}, false},
        {{3, 0, 0}, {-2, 0, 0}, true},
        {{3, 0, 0}, {-1.9f, 0, 0}, false},
        {{0, 0, -3}, {0, 0, -9}, false},
        {{-2, 0.05f, 0}, {2, 2, 0}, true},
        {{-2, 0.15f, 0}, {2, 2, 0}, false},
        {{-2, 1.01f, 0}, {4, 0, 0}, false},
    };
    for (auto const& row : cases)
        EXPECT_EQ(AABB({1, 1, 1}).intersects(row.start, row.travel), row.hits) << row.start << row.travel;
}

TEST(AlignedBoxes, LineDistanceMatchesASearch)
{
    inBothRoundingModes([] {
        Random random(6);
        for (int trial = 0; trial < 3000; ++trial) {
            SCOPED_TRACE(trial);
            AABB const box{randomPoint(random), randomVector(random, 0.15f, 1)};
            LineSegment const line{randomPoint(random, 2), randomExtent(random)};

            // If t were left unset, every comparison with it would fail.
            float t = NAN;
            Vector onBox;
            float const distance = std::sqrt(box.getSquaredDistanceTo(line, &t, &onBox[0], &onBox[1], &onBox[2]));
            // The query treats the segment as an endless line, so t may leave 0 to 1. With extents
            // of at least 0.3, a range of 30 reaches at least 9 units each way.
            ASSERT_NEAR(distance, minimize([&](float u) { return box.getDistanceTo(line.getPointAt(u)); }, -30, 30),
                        distanceTolerance);
            ASSERT_NEAR(distance, line.getPointAt(t).getDistanceTo(box.getOrigin() + onBox), 1e-4f);
            ASSERT_LT(box.getDistanceTo(box.getOrigin() + onBox), 1e-4f);
        }
    });
}

TEST(OrientedBoxes, QueriesAgreeWithTheCorners)
{
    inBothRoundingModes([] {
        Random random(7);
        for (int trial = 0; trial < 1500; ++trial) {
            SCOPED_TRACE(trial);
            OBB const a = randomBox(random);
            OBB b = randomBox(random);
            // Equal bases make matching edges parallel, so their cross products give no direction
            // and the face normals have to decide.
            if (trial % 5 == 0)
                b.setBase(a.getBase());
            // Boxes that barely touch or barely miss are left out, because rounding could tip the
            // answer either way.
            if (double const gap = widestGap(a, b); std::fabs(gap) > 1e-4) {
                ASSERT_EQ(a.intersects(b), gap < 0);
            }

            // A box a fifth of the size, moved close to a's centre, is often fully inside, partly
            // inside or outside, so both answers of the containment check occur.
            b.scale(0.2f);
            b.setOrigin(a.getOrigin() + randomVector(random, 0.5f));
            Plane const plane{b.getOrigin() + randomVector(random, 0.5f), randomDirection(random)};
            int inside = 0;
            int abovePlane = 0;
            // The centre is a valid start for the maximum, since on every axis some corner lies at
            // least as far out.
            Point highest = b.getOrigin();
            for (Point const& corner : cornersOf(b)) {
                inside += a.contains(corner);
                abovePlane += plane.getNormalProjection(corner) > 0;
                highest = componentMax(highest, corner);
            }
            // Boxes are convex, so one contains the other exactly when it contains all eight
            // corners. In the same way, a plane cuts a box when it has corners on both sides.
            ASSERT_EQ(a.contains(b), inside == 8);
            ASSERT_EQ(b.intersects(plane), abovePlane > 0 && abovePlane < 8);
            ASSERT_TRUE(isNear(b.getAABB().getMax(), highest));
        }
    });
}

TEST(OrientedBoxes, TouchingCounts)
{
    // The box reaches x = 2 and z = 4. The neighbour centred at 3 starts at exactly 2 and touches,
    // the one at 3.001 leaves a gap, and the plane z = 4 lies along the top face.
    OBB const box(Matrix(), {1, 1, 1}, {1, 2, 3});
    EXPECT_TRUE(box.contains(box));
    EXPECT_TRUE(box.intersects(AABB({3, 1, 1}, {1, 1, 1})));
    EXPECT_FALSE(box.intersects(AABB({3.001f, 1, 1}, {1, 1, 1})));
    EXPECT_TRUE(box.intersects(Plane(0, 0, 1, -4)));
}

TEST(OrientedBoxes, FitRecoversABoxFromItsCorners)
{
    // Declared first and so destroyed last, after the vectors and pointer arrays of every trial
    // have been released.
    MemoryCheck const memoryCheck;
    inBothRoundingModes([] {
        Random random(8);
        for (int trial = 0; trial < 300; ++trial) {
            OBB const box = randomFrame(random, 5).transformToParent(AABB({0.5f, 1, 1.5f}));
            std::vector<Point> corners = cornersOf(box);
            // Holds pointers into corners, which must not grow or move while the fit uses them.
            Array<Point*> pointers;
            for (Point& corner : corners)
                pointers.insert(&corner);

            OBB const fitted = OBB::findOBB(pointers);
            Vector extent = fitted.getExtent();
            // The fit may return the axes in any order, so the half-sizes are sorted before
            // comparison; the original ones, 0.5, 1 and 1.5, already ascend.
            std::sort(&extent[0], &extent[0] + 3);
            ASSERT_TRUE(isNear(extent, box.getExtent(), 1e-4f));
            ASSERT_TRUE(isNear(fitted.getOrigin(), box.getOrigin(), 1e-4f));
        }
    });
}

TEST(OrientedBoxes, FitEnclosesAnyCloudAndNeverLosesToTheAlignedBox)
{
    inBothRoundingModes([] {
        Random random(9);
        for (int trial = 0; trial < 500; ++trial) {
            SCOPED_TRACE(trial);
            Frame const frame = trial % 2 ? randomFrame(random, 5) : Frame();
            // May have zero components, so the clouds include flat ones, lines and single spots as
            // well as solid ones.
            Vector const spread = randomExtent(random);
            std::vector<Point> points(1 + random.below(20));
            for (Point& point : points)
                point = frame.transformToParent(randomPoint(random).multiplyComponentWise(spread));

            OBB box = OBB::findOBB(points.data(), static_cast<unsigned int>(points.size()));
            ASSERT_NEAR(box.getBase().getDeterminant(), 1, 1e-4f);
            // The size is taken before the box is enlarged: the margin is there to absorb rounding
            // in the containment check and must not count towards the volume.
            Vector const size = box.getExtent() * 2;
            box.enlarge(1e-4f);
            Point lowest = points[0];
            Point highest = points[0];
            for (Point const& point : points) {
                ASSERT_TRUE(box.contains(point));
                lowest = componentMin(lowest, point);
                highest = componentMax(highest, point);
            }
            Vector const aligned = highest - lowest;
            // A flat cloud gives both boxes a volume near zero, where a bare comparison would be
            // decided by rounding; the added 1e-4 prevents that.
            ASSERT_LE(size[0] * size[1] * size[2], aligned[0] * aligned[1] * aligned[2] + 1e-4f);
        }
    });
}

TEST(OrientedBoxes, FitOfACloudWithoutSpreadIsATinyBoxAroundIt)
{
    Random random(13);
    for (float const spread : {1e-12f, 1e-15f, 1e-20f}) {
        for (int trial = 0; trial < 2000; ++trial) {
            SCOPED_TRACE(testing::Message() << spread << " trial " << trial);
            // Starts at a single point, where the cloud has no spread at all. A plane fit may
            // refuse such input, but the box fit must still return a proper rotation.
            std::vector<Point> const points = randomCloud(random, {}, spread, 1 + random.below(10));
            OBB const box = OBB::findOBB(points.data(), static_cast<unsigned int>(points.size()));
            ASSERT_NEAR(box.getBase().getDeterminant(), 1, 1e-4f);
            // The limit shrinks with the cloud, so a fit that fell back to a box of fixed size
            // would fail.
            ASSERT_LE(box.getExtent().getMagnitude(), 2 * spread);
            ASSERT_LE(box.getOrigin().getMagnitude(), 2 * spread);
        }
    }
}

constexpr float slabExtent[] = {1, 9, 9};
// Clipping lets points lie this far out along x, where the half-width is 1, so cut points land
// here and not at 1.
constexpr float face = 1 + slabTolerance;

TEST(Slabs, SegmentsAreOrderedAndCut)
{
    // The points come back in ascending order along the axis, even when the segment is outside and
    // not cut, as in the third row. In the first row y is twice x, so the cuts fall at y = 2 *
    // face. The last two rows run along the face: x = 1.0005 is within the tolerance and 1.002 is
    // beyond it.
    struct {
        Point given[2];
        bool outside;
        Point clipped[2];
    } cases[] = {
        {{{-3, -6, 0}, {3, 6, 0}}, false, {{-face, -2 * face, 0}, {face, 2 * face, 0}}},
        {{{3, 0, 0}, {-0.5f, 0, 0}}, false, {{-0.5f, 0, 0}, {face, 0, 0}}},
        {{{3, 0, 0}, {2, 0, 0}}, true, {{2, 0, 0}, {3, 0, 0}}},
        {{{1.0005f, 0, 0}, {1.0005f, 1, 0}}, false, {{1.0005f, 0, 0}, {1.0005f, 1, 0}}},
        {{{-1.002f, 0, 0}, {-1.002f, 1, 0}}, true, {{-1.002f, 0, 0}, {-1.002f, 1, 0}}},
    };
    // The rows are not const because the clipping reorders and cuts the given points in place.
    for (auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        EXPECT_EQ(clipSegmentToSlab(0, slabExtent, row.given[0], row.given[1]), row.outside);
        EXPECT_TRUE(isNear(row.given[0], row.clipped[0]));
        EXPECT_TRUE(isNear(row.given[1], row.clipped[1]));
    }
}

TEST(Slabs, PolygonsAreCutFromTheClosingEdgeOn)
{
    // The output starts with the edge from the last point to the first. For the triangle that
    // gives (0, 2), then (0, 0), then the two cuts that replace the corner at x = 2; the slanted
    // edge has x + y = 2, so its cut is at y = 2 - face. A polygon wholly outside and an empty one
    // both give no points.
    std::vector<Point> const cases[][2] = {
        {{{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}},
         {{-face, -2, 0}, {face, -2, 0}, {face, 2, 0}, {-face, 2, 0}}},
        {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 2, 0}, {0, 0, 0}, {face, 0, 0}, {face, 2 - face, 0}}},
        {{{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, {}},
        {{}, {}},
    };
    for (auto const& [given, clipped] : cases) {
        // The polygon is replaced in place and can grow, as the triangle does from three points to
        // four, so the buffer has to be sized for the result and not for the input.
        Point points[maxClippedPoints];
        std::copy(given.begin(), given.end(), points);
        int count = static_cast<int>(given.size());
        clipPolygonToSlab(0, slabExtent, points, count);
        ASSERT_EQ(count, static_cast<int>(clipped.size()));
        for (int index = 0; index < count; ++index)
            EXPECT_TRUE(isNear(points[index], clipped[index]));
    }
}

} // namespace
