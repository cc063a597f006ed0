/*
 * Checks the arithmetic of scalars, vectors, matrices, quaternions, frames and inertia tensors,
 * above all where a formula breaks down: zero vectors, half turns, singular matrices, NaN and huge
 * moments. Expected values come from small tables or from a second route to the same result, so
 * that the forms of a rotation are held against each other. Two conventions run through the tests:
 * a matrix product applies its left factor first, a quaternion product its right one. Random
 * inputs have a fixed seed in each test, so a failure repeats.
 */
#include "foundation/tvk_debugstream.h"
#include "math/tvk_inertiatensor.h"
#include "math/tvk_quaternion.h"
#include "support/matchers.h"
#include "support/memory_check.h"
#include "support/random_geometry.h"
#include "support/rounding_mode.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

using namespace tvk;
using namespace test;

// A Direction stays at 16 bytes although it also remembers its original length, so there is no
// room for a further member.
static_assert(sizeof(Vector) == 16 && sizeof(Point) == 16 && sizeof(Direction) == 16);
static_assert(std::is_trivially_copyable_v<Direction> && std::is_trivially_copyable_v<Frame> &&
              std::is_trivially_copyable_v<InertiaTensor> && std::is_trivially_copyable_v<Triangle>);

namespace {

/// The axis-angle formula.
Vector turn(Vector const& v, Direction const& axis, float angle)
{
    // The part along the axis stays, the part across it shrinks by the cosine, and the cross
    // product adds the sideways part by the sine. It calls none of the library's rotation code, so
    // it can judge that code.
    return axis.getProjection(v) + axis.getPerpendicularProjection(v) * std::cos(angle) +
           axis.cross(v) * std::sin(angle);
}

Quaternion quaternionOf(Vector const& rotation)
{
    Quaternion result;
    result.setFromRotationVector(rotation);
    return result;
}

TEST(Scalars, LimitsAndNaN)
{
    // Where the bounds cross, the upper one wins, and `clamp` sends NaN to the upper bound too.
    // `clampedAcos` goes the other way: NaN gives pi, its answer for -1.
    EXPECT_EQ(clamp(5, 3, 1), 1);
    EXPECT_EQ(clamp(-5.0f, -1.0f, 2.0f), -1);
    EXPECT_EQ(clamp(NAN, -1.0f, 1.0f), 1);
    EXPECT_FLOAT_EQ(clampedAcos(NAN), pi);
    EXPECT_EQ(clampedAcos(1.0000001f), 0);
    EXPECT_FLOAT_EQ(clampedAsin(2), pi / 2);
    // Compares the sign bits, because 0 and -0 are equal and either would pass an EXPECT_EQ.
    EXPECT_TRUE(std::signbit(min(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(max(0.0f, -0.0f)));
    EXPECT_EQ(sign(0), 1);
}

TEST(Scalars, ClampsHoldAtBothEnds)
{
    struct {
        float value;
        float clamped;
    } const floats[] = {{-5, -1}, {-1, -1}, {0.5f, 0.5f}, {2, 2}, {7, 2}};
    for (auto const& row : floats) {
        EXPECT_EQ(clamp(row.value, -1.0f, 2.0f), row.clamped) << row.value;
        EXPECT_EQ(clamp(static_cast<int>(row.value), -1, 2), static_cast<int>(row.clamped)) << row.value;
    }

    // The arguments just outside -1 and 1 are what rounding makes of a unit vector's dot product.
    // The plain functions would return NaN for them.
    struct {
        float argument;
        float acos;
        float asin;
    } const angles[] = {{-2, pi, -pi / 2}, {-1.0000001f, pi, -pi / 2}, {-0.5f, 2 * pi / 3, -pi / 6},
                        {0, pi / 2, 0},    {0.5f, pi / 3, pi / 6},     {1.0000001f, 0, pi / 2}};
    for (auto const& row : angles) {
        EXPECT_FLOAT_EQ(clampedAcos(row.argument), row.acos) << row.argument;
        EXPECT_FLOAT_EQ(clampedAsin(row.argument), row.asin) << row.argument;
    }
}

TEST(Scalars, LargerPrimesArePrimeAndEndAtTheirArgument)
{
    int count = 0;
    unsigned int n = 0;
    // Feeds each answer back in until the function returns its own argument, which is its answer
    // when it has no larger prime to give, as for 4000000000 below.
    for (; Util::getLargerPrime(n) > n; ++count) {
        n = Util::getLargerPrime(n);
        for (unsigned int divisor = 2; divisor * divisor <= n; ++divisor)
            ASSERT_NE(n % divisor, 0u) << n;
    }
    EXPECT_EQ(count, 26);
    EXPECT_EQ(Util::getLargerPrime(52), 53u);
    EXPECT_EQ(Util::getLargerPrime(4000000000u), 4000000000u);
}

TEST(Vectors, StandardAlgorithmsCanSwapThem)
{
    std::vector<Point> points{{3, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    std::sort(points.begin(), points.end(), [](Point const& a, Point const& b) { return a[0] < b[0]; });
    tvk::swap(points[0], points[1]);
    EXPECT_EQ(points, (std::vector<Point>{{2, 0, 0}, {1, 0, 0}, {3, 0, 0}}));
}

TEST(Vectors, ProjectionsAndAnglesSurviveZero)
{
    Vector const v(3, 4, 5);
    // The vector called on is the axis, and its length does not matter. A zero vector offers no
    // axis, so all of `v` counts as perpendicular and the two parts still add up to `v`.
    EXPECT_EQ(Vector(2, 0, 0).getProjection(v), Vector(3, 0, 0));
    EXPECT_EQ(Vector(2, 0, 0).getPerpendicularProjection(v), Vector(0, 4, 5));
    EXPECT_EQ(Vector().getProjection(v), Vector());
    EXPECT_EQ(Vector().getPerpendicularProjection(v), v);
    EXPECT_EQ(Vector().normalize(), Vector(1, 0, 0));
    // A tiny vector still has a direction here, whereas a Direction made from a length of 1e-8
    // counts as having none.
    EXPECT_TRUE(isNear(Vector(0, 0, 1e-10f).normalize(), {0, 0, 1}));

    EXPECT_EQ(v.getAngleTo(Vector()), 0);
    EXPECT_EQ(Direction().getAngleTo(v), 0);
    EXPECT_FLOAT_EQ(Vector(2, 0, 0).getAngleTo({-3, 0, 0}), pi);
    EXPECT_FLOAT_EQ(Direction(0, 1, 0).getAngleTo(Vector(0, 2, 2)), pi / 4);
    EXPECT_FLOAT_EQ(Direction().getAngleTo(Direction(0, 1, 0)), pi / 2);
}

TEST(Directions, RememberTheirLengthOrThatTheyHadNone)
{
    // Without a usable length a Direction reads (1, 0, 0) with length 0; the cutoff lies between
    // 1e-8 and FLT_EPSILON. Rotations and frames leave such a Direction as it is, but negating it
    // gives an ordinary one of length 1. With `true` as the last argument the components are taken
    // as they are: (3, 4, 0) is not normalized and reports length 1.
    struct {
        Direction direction;
        Vector unit;
        float length;
    } const cases[] = {
        {Direction(3, 4, 0), {0.6f, 0.8f, 0}, 5},
        {Direction(3, 4, 0, true), {3, 4, 0}, 1},
        {Direction(0, 0, FLT_EPSILON), {0, 0, 1}, FLT_EPSILON},
        {Direction(0, 0, 1e-8f), {1, 0, 0}, 0},
        {-Direction(), {-1, 0, 0}, 1},
        {Direction().rotate({0, 0, 1}), {1, 0, 0}, 0},
        {Frame(Matrix().rotate({0, 0, 1})).transformToParent(Direction()), {1, 0, 0}, 0},
        {Frame(Matrix().rotate({0, 0, 1})).transformToLocal(Direction()), {1, 0, 0}, 0},
        {Direction().getPerpendicular(), {1, 0, 0}, 1},
        {Direction(0.8f, 0.6f, 0, true).getPerpendicular(), {0, 0, -1}, 0.6f},
        {Direction(-1, 0, 0).getPerpendicular(), {0, -1, 0}, 1},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(&row - cases);
        EXPECT_TRUE(isNear(row.direction, row.unit));
        EXPECT_FLOAT_EQ(row.direction.getOriginalLength(), row.length);
    }
}

TEST(Matrices, ProductAppliesTheLeftFirstAndInverseUndoesIt)
{
    Random random(1);
    for (int trial = 0; trial < 100; ++trial) {
        // The added diagonal leans the matrix away from singular ones, near which rounding would
        // spoil the inverse.
        Matrix const a = Matrix{randomVector(random), randomVector(random), randomVector(random)} + Matrix().scale(3);
        Matrix const b = randomRotation(random);
        Vector const v = randomVector(random);
        ASSERT_TRUE(isNear((a * b).transform(v), b.transform(a.transform(v))));
        ASSERT_TRUE(isNear(a * a.invert(), Matrix()));
    }
    // A singular matrix inverts to the identity, so a caller gets no sign that the inverse does
    // not exist.
    EXPECT_EQ(Matrix(1, 2, 3, 0, 0, 0, 4, 5, 6).invert(), Matrix());
}

TEST(Matrices, OrthonormalBases)
{
    EXPECT_EQ(Matrix::createONBase({}), Matrix());
    EXPECT_TRUE(isNear(Matrix::createONBase({0, 0, 5}), Matrix({0, 0, 1}, {0, 1, 0}, {-1, 0, 0})));
    EXPECT_NEAR(Matrix::createONBase({-9, 1, 2}).getDeterminant(), 1, 1e-5f);

    // The test allows an error of about a hundredth and ignores handedness: the mirrored -1
    // passes, while a length of 1.02 or a lean of 0.02 fails.
    EXPECT_TRUE(Matrix::diagonal({1.01f, 1, -1}).isOrthonormalized());
    EXPECT_FALSE(Matrix::diagonal({1, 1, 1.02f}).isOrthonormalized());
    EXPECT_FALSE(Matrix({1, 0, 0}, {0, 1, 0}, {0.02f, 0.02f, 1}).isOrthonormalized());
}

TEST(Rotations, AllFormsAgreeWithTheAxisAngleFormulaAndGiveBackTheirVector)
{
    inBothRoundingModes([] {
        Random random(2);
        for (float angle : {0.0f, 1e-5f, 1e-4f, 0.0019f, 0.0021f, 0.01f, 0.3f, 2.0f, 2.2f, 3.0f, 3.1f, 3.2f, 5.0f}) {
            SCOPED_TRACE(angle);
            for (int trial = 0; trial < 100; ++trial) {
                Direction const axis = randomDirection(random);
                Vector const v = randomVector(random);
                Matrix const matrix = Matrix().rotate(axis * angle);
                Quaternion const quaternion = quaternionOf(axis * angle);
                ASSERT_TRUE(isNear(v.rotate(axis * angle), turn(v, axis, angle)));
                ASSERT_TRUE(isNear(quaternion.transform(v), turn(v, axis, angle)));
                ASSERT_TRUE(isNear(Quaternion(matrix).getMatrix(), matrix));

                // A matrix cannot tell a turn from its short way round, so 3.2 comes back as 3.2 -
                // 2 pi, about -3.08. The quaternion holds half the angle and gives back 3.2 and 5
                // whole.
                float const shortWay = angle < pi ? angle : angle - twoPi;
                ASSERT_TRUE(isNear(matrix.getRotationVector(), axis * shortWay, 1e-3f * angle));
                ASSERT_TRUE(isNear(quaternion.getRotationVector(), axis * angle, 1e-3f * angle));
            }
        }
    });
}

TEST(Rotations, AnExactHalfTurnGivesBackItsAxis)
{
    // Half turns written out exactly: the trace is -1 and the rotation's antisymmetric part vanishes.
    struct {
        Matrix matrix;
        Vector axis;
    } const cases[] = {
        {Matrix(1, 0, 0, 0, -1, 0, 0, 0, -1), {1, 0, 0}},
        {Matrix(-1, 0, 0, 0, 1, 0, 0, 0, -1), {0, 1, 0}},
        {Matrix(-1, 0, 0, 0, -1, 0, 0, 0, 1), {0, 0, 1}},
        {Matrix(0, 1, 0, 1, 0, 0, 0, 0, -1), Vector(1, 1, 0).normalize()},
        {Matrix(0, 0, 1, 0, -1, 0, 1, 0, 0), Vector(1, 0, 1).normalize()},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.axis);
        Vector const rotation = row.matrix.getRotationVector();
        EXPECT_NEAR(rotation.getLength(), pi, 1e-5f);
        // A half turn about an axis equals one about its opposite, so either sign is right and the
        // absolute value is compared.
        EXPECT_NEAR(std::fabs(rotation.dot(row.axis)), pi, 1e-5f);
        EXPECT_TRUE(isNear(Matrix().rotate(rotation), row.matrix));
        EXPECT_TRUE(isNear(Quaternion(row.matrix).getMatrix(), row.matrix));
        EXPECT_TRUE(isNear(Matrix().rotate(Matrix().getRotationVectorTo(row.matrix)), row.matrix));
    }
}

TEST(Rotations, TurnAboutTheParentAxes)
{
    Random random(3);
    for (int trial = 0; trial < 100; ++trial) {
        Matrix const start = randomRotation(random);
        Vector const rotation = randomVector(random);
        Matrix const end = start.rotate(rotation);
        ASSERT_TRUE(isNear(end.getColumnVector(1), start.getColumnVector(1).rotate(rotation)));
        ASSERT_TRUE(isNear(start.getRotationVectorTo(end), rotation, 1e-4f));

        // The quaternion on the right acts first, so the start stands there. The matrix product of
        // the same two turns would have it on the left.
        Quaternion product = quaternionOf(rotation);
        product *= Quaternion(start);
        ASSERT_TRUE(isNear(product.getMatrix(), end));
    }
}

TEST(Quaternions, RotationVectorIsSoundAtBothPoles)
{
    // A w rounded to just above 1 would make an arc cosine NaN. Near w = -1 the turn is almost a
    // full circle, 2 pi - 2e-4 about -x, and comes back as the short way, 2e-4 about +x.
    EXPECT_TRUE(isNear(Quaternion(1.0000001f, 1e-4f, 0, 0).getRotationVector(), {2e-4f, 0, 0}, 1e-9f));
    EXPECT_TRUE(isNear(Quaternion(-1, -1e-4f, 0, 0).getRotationVector(), {2e-4f, 0, 0}, 1e-9f));
    EXPECT_EQ(Quaternion().normalize().getW(), 0);
    EXPECT_FLOAT_EQ(Quaternion(0, 3, 0, 4).normalize().getZ(), 0.8f);
}

TEST(Quaternions, SlerpTurnsSteadilyTheShortWay)
{
    Quaternion const start = quaternionOf({0.3f, -1, 0.5f});
    for (float angle : {0.0f, 1e-5f, 1e-3f, 2.5f}) {
        Vector const rotation = Direction(1, 2, 3) * angle;
        Quaternion const end = quaternionOf(rotation) * start;
        for (float t : {0.0f, 0.25f, 1.0f}) {
            Matrix const expected = start.getMatrix().rotate(rotation * t);
            EXPECT_TRUE(isNear(start.slerp(end, t).getMatrix(), expected));
            // A quaternion and its negative are the same rotation, so the path must not change. At
            // 2.5 radians and t = 0.25, both must have turned by 0.625.
            EXPECT_TRUE(isNear(start.slerp(end.negate(), t).getMatrix(), expected));
        }
    }
    EXPECT_EQ(Quaternion(1, 0, 0, 0).slerp({1, 0, 0, 0}, 0.5f).getW(), 1);
}

TEST(Frames, NestedFramesEqualComposedFrames)
{
    inBothRoundingModes([] {
        Random random(4);
        for (int trial = 0; trial < 100; ++trial) {
            Frame const outer = randomFrame(random);
            Frame const inner = randomFrame(random);
            Point const p = randomPoint(random);
            Frame const composed = outer.transformToParent(inner);
            ASSERT_TRUE(isNear(composed.transformToParent(p), outer.transformToParent(inner.transformToParent(p))));
            ASSERT_TRUE(isNear(composed.transformToLocal(composed.transformToParent(p)), p));
            ASSERT_TRUE(isNear(outer.transformToLocal(composed), inner));
        }
    });
}

TEST(Frames, ShapesMoveWithTheirPoints)
{
    Random random(5);
    Frame const frame = randomFrame(random, 3);
    Triangle const triangle({1, 0, 0}, Point(0, 2, 0), Point(1, 1, 3));
    LineSegment const segment({1, 2, 3}, Point(-1, 0, 1));
    OBB const box(randomRotation(random), {1, 2, 3}, {3, 2, 1});
    auto const corner = [](OBB const& b) { return b.getOrigin() + b.getBase().transform(b.getExtent()); };

    // Mapping a shape and then taking a point of it must give the same as taking the point and
    // then mapping it. `map` is a parameter so that both directions of the frame share these
    // checks.
    auto const check = [&](auto const& map) {
        EXPECT_TRUE(isNear(map(triangle).getPointAt(0.2f, 0.7f), map(triangle.getPointAt(0.2f, 0.7f))));
        EXPECT_TRUE(isNear(map(triangle.getNormal()), map(triangle).getNormal()));
        EXPECT_TRUE(map(triangle.getPlane()).epsilonEquals(map(triangle).getPlane(), 1e-5f));
        EXPECT_TRUE(isNear(map(segment).getPointAt(0.3f), map(segment.getPointAt(0.3f))));
        EXPECT_TRUE(isNear(corner(map(box)), map(corner(box))));
        EXPECT_TRUE(isNear(corner(map(box.getAABB())), map(box.getAABB().getMax())));
    };
    check([&](auto const& shape) { return frame.transformToParent(shape); });
    check([&](auto const& shape) { return frame.transformToLocal(shape); });
}

TEST(Frames, RotateAboutAPivot)
{
    Frame frame(Matrix().rotate({1, 0, 0}), {0, 0, 2});
    // The origin lies at (-1, 0, 2) from the pivot. A quarter turn about z takes that to (0, -1,
    // 2), and adding the pivot gives (1, -1, 2).
    frame.rotate({0, 0, pi / 2}, {1, 0, 0});
    EXPECT_TRUE(isNear(frame.getOrigin(), {1, -1, 2}));
    EXPECT_TRUE(isNear(frame.getXAxis(), {0, 1, 0}));

    Frame const before = frame;
    // A zero rotation must leave the frame exactly equal, although going to a far pivot and back
    // could round the origin.
    frame.rotate(Vector(), {100, 7, -3});
    EXPECT_EQ(frame, before);
}

TEST(Frames, OrthonormalizeKeepsTheXAxisOrGivesUp)
{
    // The vectors are the x, y and z axes. In the first case x is scaled to (0, 1, 0), y loses its
    // part along x and becomes (-1, 0, 0), and z is made anew as their cross product, which turns
    // -1 into 1. With a zero x axis, or y parallel to x, the base becomes the identity. The origin
    // stays in all three.
    Matrix const cases[][2] = {
        {{{0, 2, 0}, {-1, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
        {{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, Matrix()},
        {{{0, 1, 0}, {0, 2, 0}, {0, 0, 1}}, Matrix()},
    };
    for (auto const& [drifted, repaired] : cases) {
        Frame frame(drifted, {1, 2, 3});
        frame.orthonormalize();
        EXPECT_TRUE(isNear(frame, Frame(repaired, {1, 2, 3})));
    }
}

TEST(Frames, PrintByRowsAndExportByColumns)
{
    MemoryCheck const memoryCheck;
    struct Lines : DebugStream {
        void output(char const* text) override { lines.push_back(text); }
        std::vector<std::string> lines;
    } stream;
    Frame const frame(Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9), {10, 11, 12});

    stream << frame;
    EXPECT_EQ(stream.lines,
              (std::vector<std::string>{" {10.000000, 11.000000, 12.000000}\n", "{{1.000000, 2.000000, 3.000000}\n",
                                        " {4.000000, 5.000000, 6.000000}\n", " {7.000000, 8.000000, 9.000000}}\n"}));

    // Filled with -1 so that an element left unwritten would show. The columns follow one another,
    // each closed by its bottom-row value, which puts the origin at elements 12 to 14.
    std::vector<float> floats(16, -1);
    std::vector<double> doubles(16, -1);
    Util::createGLMatrixf(floats.data(), frame);
    Util::createGLMatrixd(doubles.data(), frame);
    EXPECT_EQ(floats, (std::vector<float>{1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 10, 11, 12, 1}));
    EXPECT_EQ(doubles, std::vector<double>(floats.begin(), floats.end()));
}

TEST(Inertia, KnowsItsForm)
{
    // The constructor used matters as well as the values: three zero moments give ZERO, but a
    // single 0 stays ISOTROPIC. Code that wants to know whether a tensor vanishes should ask
    // `isZero`, which also accepts 1e-8.
    EXPECT_EQ(InertiaTensor(0, 0, 0).getType(), InertiaTensor::ZERO);
    EXPECT_EQ(InertiaTensor(0.0f).getType(), InertiaTensor::ISOTROPIC);
    EXPECT_EQ(InertiaTensor(2, 2, 2).getType(), InertiaTensor::ISOTROPIC);
    EXPECT_EQ(InertiaTensor(2, 2, 3).getType(), InertiaTensor::DIAGONAL);
    EXPECT_EQ(InertiaTensor(1, 1, 1, 0, 0, 0.5f).getType(), InertiaTensor::GENERAL);
    // The inverted world tensor is GENERAL even in the identity frame, where its matrix is
    // diagonal.
    EXPECT_EQ(InertiaTensor(1, 2, 4).getWorldTensorInverted(Frame()).getType(), InertiaTensor::GENERAL);
    EXPECT_TRUE(InertiaTensor(1e-8f).isZero());
    EXPECT_FALSE(InertiaTensor(0, 0, 1).isZero());

    // The frame sends local x to y, y to z and z to x, so the moments 1, 2, 3 end up as 3, 1, 2
    // and the tensor is still recognized as diagonal.
    InertiaTensor const turned = InertiaTensor(1, 2, 3).getWorldTensor(Frame({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {}));
    EXPECT_EQ(turned.getMatrix(), Matrix::diagonal({3, 1, 2}));
    EXPECT_EQ(turned.getType(), InertiaTensor::DIAGONAL);
}

TEST(Inertia, InverseUndoesTheProductInAnyFrame)
{
    inBothRoundingModes([] {
        Random random(6);
        for (auto const& tensor : {InertiaTensor(2.5f), InertiaTensor(1, 2, 3), InertiaTensor(2, 3, 4, 0.5f, -1, 1)}) {
            for (int trial = 0; trial < 100; ++trial) {
                Frame const frame = randomFrame(random);
                Vector const spin = randomDirection(random);
                Vector const momentum = tensor.transform(spin, frame);
                ASSERT_TRUE(isNear(tensor.getWorldTensor(frame).transform(spin), momentum, 1e-4f));
                ASSERT_TRUE(isNear(tensor.transformInverted(momentum, frame), spin, 1e-4f));
                ASSERT_TRUE(isNear(tensor.getWorldTensorInverted(frame).transform(momentum), spin, 1e-4f));
            }
        }
    });
}

TEST(Inertia, ZeroAndHugeMomentsLockOnlyTheirOwnAxis)
{
    // An inverse of 0 means that no torque turns the body about that axis, and a zero moment is
    // read that way instead of as a division by zero. The others keep their reciprocals: 2 and 4
    // give 0.5 and 0.25. In the last case a determinant would overflow a float, which must not
    // spoil the 0.5 in the middle.
    std::pair<InertiaTensor, Vector> const cases[] = {
        {InertiaTensor(), {}},
        {InertiaTensor(0.0f), {}},
        {InertiaTensor(0, 2, 4), {0, 0.5f, 0.25f}},
        {InertiaTensor(1e30f, 2, FLT_MAX), {0, 0.5f, 0}},
    };
    for (auto const& [tensor, inverse] : cases) {
        EXPECT_TRUE(isNear(tensor.transformInverted({1, 1, 1}, Frame()), inverse));
        EXPECT_TRUE(isNear(tensor.getWorldTensorInverted(Frame()).getMatrix(), Matrix::diagonal(inverse)));
    }
}

} // namespace
