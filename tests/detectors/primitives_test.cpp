// What is particular to the detectors of spheres, capsules and boxes, and scenes built of them.
#include "detectors/tvk_rbboxdetector.h"
#include "support/contacts.h"
#include "support/matchers.h"
#include "support/polyhedra.h"
#include "support/random_geometry.h"
#include "support/shape_oracles.h"

using namespace tvk;
using namespace test;

namespace {

TEST(Spheres, AHeadOnBounceKeepsMomentumAndReturnsTheRestitution)
{
    Space world;
    world.material->setNominalRestitution(std::sqrt(0.5f));
    RigidBody* const a = world.addSphere(at(-2, 0, 0));
    RigidBody* const b = world.addSphere(at(2, 0, 0));
    a->setVelocity(7, 0, 0, true);
    b->setVelocity(-3, 0, 0, true);

    world.run(1);

    EXPECT_TRUE(isNear(a->getVelocity() + b->getVelocity(), {4, 0, 0}, 1e-4f));
    EXPECT_TRUE(isNear(b->getVelocity() - a->getVelocity(), {5, 0, 0}, 0.5f));
}

TEST(Spheres, ACentreThatGivesNoNormalMakesNoContact)
{
    Space world;
    world.addSphere(at(0, 0, 0));
    world.addSphere(at(0, 0, 0));
    world.addBox(at(8, 0, 0));
    world.addSphere(at(8.5f, 0, 0));
    world.addCapsule(at(16, 0, 0), 1, 0.25f);
    world.addSphere(at(16.25f, 0, 0));
    world.addCapsule(at(24, 0, 0));
    world.addCapsule(turned({pi / 2, 0, 0}, {24, 0, 0}));

    EXPECT_TRUE(stepAndGetContacts(world).empty());
}

TEST(Spheres, TouchFromAGapOfNoneUpToTheMarginWhichOnlyAPolyhedronIncludes)
{
    // Binary fractions, so that the gaps are exact and the boundary is met exactly.
    float const epsilon = 1.0f / 32;
    enum Partner { SPHERE, CAPSULE, BOX, POLYHEDRON };
    struct Case {
        Partner partner;
        float gap;
        bool touches;
    };
    Case const cases[] = {
        {SPHERE, 0, true},
        {SPHERE, epsilon - 1.0f / 1024, true},
        {SPHERE, epsilon, false},
        {CAPSULE, 0, true},
        {CAPSULE, epsilon - 1.0f / 1024, true},
        {CAPSULE, epsilon, false},
        {BOX, 0, true},
        {BOX, epsilon - 1.0f / 1024, true},
        {BOX, epsilon, false},
        {POLYHEDRON, 0, true},
        {POLYHEDRON, epsilon, true},
        {POLYHEDRON, epsilon + 1.0f / 1024, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "partner " << c.partner << ", gap " << c.gap);
        Space world;
        world.module->setCollisionEpsilon(epsilon);
        if (c.partner == SPHERE)
            world.addSphere(Frame());
        else if (c.partner == CAPSULE)
            world.addCapsule(Frame(), 1, 0.5f);
        else if (c.partner == BOX)
            world.addBox(Frame());
        else
            world.addPolyhedron(Frame(), cubeData());
        world.addSphere(at(1 + c.gap, 0, 0));

        Contacts const contacts = stepAndGetContacts(world);

        ASSERT_EQ(contacts.size(), c.touches ? 1u : 0u);
        if (c.touches) {
            EXPECT_EQ(contacts[0]->getConstraintError(), c.gap - epsilon / 2);
        }
    }
}

TEST(Capsules, CrossingOnesTouchOnceAndParallelOnesAtBothEndsOfTheSharedStretch)
{
    struct Case {
        char const* name;
        Frame frame;
        float halfLength;
        std::vector<float> heights;
    };
    Case const cases[] = {
        {"crossing", turned({pi / 2, 0, 0}, {1.015f, 0.3f, 0}), 1, {0.3f}},
        {"side by side", at(1.015f, 0, 0), 1, {-1, 1}},
        {"staggered", at(1.015f, 0.5f, 0), 1, {-0.5f, 1}},
        {"head to toe", turned({pi, 0, 0}, {1.015f, 0, 0}), 0.25f, {-0.25f, 0.25f}},
        {"of no length", at(1.015f, 0.2f, 0), 0, {0.2f}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Space world;
        world.addCapsule(Frame(), 1, 0.5f);
        world.addCapsule(c.frame, c.halfLength, 0.5f);

        Contacts contacts = stepAndGetContacts(world);

        std::sort(contacts.begin(), contacts.end(),
                  [](auto* a, auto* b) { return a->getPoint()[1] < b->getPoint()[1]; });
        ASSERT_EQ(contacts.size(), c.heights.size());
        for (std::size_t index = 0; index < contacts.size(); ++index) {
            EXPECT_TRUE(isNear(contacts[index]->getPoint(), {0.5075f, c.heights[index], 0}));
            EXPECT_NEAR(contacts[index]->getConstraintError(), 0.005f, 1e-5f);
        }
    }
}

TEST(BoxAndCapsule, ARollingCapsuleRestsOnTwoContactsUnderItsAxis)
{
    World world;
    world.preventSleep();
    world.addFloor();
    RigidBody* const capsule = world.addCapsule(turned({0, 0, pi / 2}, {0, 0.26f, 0}), 1, 0.25f);
    world.run(1);
    capsule->setVelocity(0, 0, 0.1f, true);
    capsule->setAngularVelocity(0.4f, 0, 0, true);
    world.run(0.25f);

    Frame const frame = capsule->getFrame();
    Contacts const contacts = stepAndGetContacts(world);

    ASSERT_EQ(contacts.size(), 2u);
    for (RBContactConstraint const* row : contacts) {
        EXPECT_NEAR(frame.transformToLocal(row->getPoint()).getMagnitude(), std::hypot(1.0f, 0.255f), 0.01f);
        EXPECT_NEAR(frame.getYAxis().cross(0, 1, 0).dot(row->getPoint() - frame.getOrigin()), 0, 1e-4f);
    }
    EXPECT_NEAR(capsule->getVelocity().getZ(), 0.1f, 0.01f);
}

TEST(BoxAndCapsule, EitherEndReportsTheWholeGapOfAFastCapsule)
{
    // A gap of 0.1 that the capsule more than closes in the step; the end at +extent is the top one. The solver needs
    // the whole gap to let the capsule close it.
    float const gap = 0.1f;
    float const centre = 0.5f + gap + 0.25f + 0.5f;
    struct Case {
        char const* name;
        Frame frame;
        float error;
    };
    Case const cases[] = {
        {"upright above", at(0, centre, 0), gap - margin / 2},
        {"upright below", at(0, -centre, 0), gap - margin / 2},
        {"lying above", turned({0, 0, pi / 2}, {0, 0.5f + gap + 0.25f, 0}), gap - margin / 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Space world;
        world.addBox(Frame(), {1, 1, 1}, 0);
        RigidBody* const capsule = world.addCapsule(c.frame, 0.5f, 0.25f);
        world.step();
        capsule->setVelocity(0, c.frame.getOrigin().getY() > 0 ? -12.0f : 12.0f, 0, true);

        Contacts const contacts = stepAndGetContacts(world);

        ASSERT_FALSE(contacts.empty());
        EXPECT_NEAR(getLeastError(contacts), c.error, 1e-5f);
    }
}

TEST(Boxes, TouchInAsManyPointsAsTheirFeaturesShare)
{
    float const gap = 0.015f;
    float const halfDiagonal = std::sqrt(0.5f);
    Vector const ontoCorner = Vector(1, 0, -1).normalize() * std::acos(1 / std::sqrt(3.0f));
    struct Case {
        char const* name;
        Frame lower;
        Frame upper;
        std::size_t count;
    };
    // The lower cube's top is at y = 0.
    Case const cases[] = {
        {"face on face", at(0, -0.5f, 0), at(0, 0.5f + gap, 0), 4},
        {"overhanging", at(0, -0.5f, 0), at(0.6f, 0.5f + gap, 0.3f), 4},
        {"twisted", at(0, -0.5f, 0), turned({0, pi / 4, 0}, {0, 0.5f + gap, 0}), 8},
        {"edge on face", at(0, -0.5f, 0), turned({0, 0, pi / 4}, {0, halfDiagonal + gap, 0.4f}), 2},
        {"corner on face", at(0, -0.5f, 0), turned(ontoCorner, {0, std::sqrt(0.75f) + gap, 0}), 1},
        {"edge across edge", turned({pi / 4, 0, 0}, {0, -halfDiagonal, 0}),
         turned({0, 0, pi / 4}, {0.1f, halfDiagonal + gap, 0.2f}), 1},
    };
    Random random(2);
    for (Case const& c : cases) {
        // In any orientation and either order, and sunk in as well as apart.
        for (int trial = 0; trial < 8; ++trial) {
            SCOPED_TRACE(testing::Message() << c.name << ' ' << trial);
            Space world;
            Frame const scene = randomFrame(random);
            float const sunk = trial < 4 ? 0 : 0.04f;
            Frame frames[] = {scene.transformToParent(c.lower), scene.transformToParent(c.upper)};
            frames[1].translate(scene.getYAxis().scale(-sunk));
            RigidBody* const bodies[] = {world.addBox(frames[trial % 2]), world.addBox(frames[1 - trial % 2])};

            Contacts const contacts = stepAndGetContacts(world);

            EXPECT_EQ(contacts.size(), c.count);
            for (RBContactConstraint const* row : contacts) {
                EXPECT_NEAR(row->getConstraintError(), gap - sunk - margin / 2, 1e-4f);
                EXPECT_TRUE(isNear(getNormalFrom(bodies[trial % 2], row), scene.getYAxis(), 1e-4f));
                for (Frame const& frame : frames)
                    EXPECT_NEAR(signedDistance(RBBoxGeometry(1, 1, 1), frame, row->getPoint()), 0, 0.026f);
            }
        }
    }
}

TEST(Boxes, FacesTouchAtTheMarginItselfButNotBeyond)
{
    // Binary fractions, so that the gaps are exact and the boundary is met exactly.
    float const epsilon = 1.0f / 32;
    for (float gap : {epsilon, epsilon + 1.0f / 1024}) {
        SCOPED_TRACE(gap);
        Space world;
        world.module->setCollisionEpsilon(epsilon);
        world.addBox(at(0, -0.5f, 0));
        world.addBox(at(0, 0.5f + gap, 0));

        Contacts const contacts = stepAndGetContacts(world);

        ASSERT_EQ(contacts.size(), gap == epsilon ? 4u : 0u);
        for (RBContactConstraint const* row : contacts)
            EXPECT_EQ(row->getConstraintError(), epsilon / 2);
    }
}

TEST(Boxes, RowsFollowTheElementsWhenTheReferenceFaceChangesSides)
{
    // Whichever cube stands on its edge, the other has the reference face.
    Space world;
    RigidBody* const lower = world.addBox(Frame());
    RigidBody* const upper = world.addBox(at(0, 1, 0));
    for (int round = 0; round < 5; ++round) {
        RigidBody* const flat = round % 2 == 0 ? lower : upper;
        for (RigidBody* body : {lower, upper}) {
            float const height = body == lower ? 0 : 0.51f + std::sqrt(0.5f);
            body->setFrame(turned({0, 0, body == flat ? 0 : pi / 4}, {0, height, 0}));
        }

        Contacts const contacts = stepAndGetContacts(world);

        ASSERT_EQ(contacts.size(), 2u);
        for (RBContactConstraint const* row : contacts) {
            EXPECT_EQ(row->getBody1(), flat);
            EXPECT_TRUE(isNear(getNormalFrom(lower, row), {0, 1, 0}, 1e-3f));
        }
    }
}

class OpenBoxDetector : public RBBoxDetector {
public:
    using RBBoxDetector::findSeparatingAxis;
    using RBBoxDetector::intersect;
    using RBBoxDetector::minDistSqr;
};

TEST(Boxes, TheChosenAxisSeparatesOrElseOverlapsLeast)
{
    MemoryCheck const memory;
    Random random(3);
    auto const randomBox = [&] {
        Frame const frame = randomFrame(random, 0.8f);
        return OBB(frame.getBase(), frame.getOrigin(), randomVector(random, 0.1f, 1));
    };
    for (int trial = 0; trial < 2000; ++trial) {
        OBB const a = randomBox();
        OBB const b = randomBox();
        auto const getAxis = [&](int axis) {
            if (axis <= 6)
                return (axis <= 3 ? a : b).getBase().getColumnVector((axis - 1) % 3);
            return a.getBase().getColumnVector((axis - 7) % 3).cross(b.getBase().getColumnVector((axis - 7) / 3));
        };
        auto const getSeparation = [&](int axis) {
            Vector const along = getAxis(axis).normalize();
            auto const radius = [&](OBB const& box) {
                return box.getBase().transformTransposed(along).abs().dot(box.getExtent());
            };
            return std::fabs(along.dot(b.getOrigin() - a.getOrigin())) - radius(a) - radius(b);
        };

        float const chosen = getSeparation(OpenBoxDetector().findSeparatingAxis(a, b));

        for (int axis = 1; axis <= 15; ++axis) {
            if (getAxis(axis).getLengthSquared() > 0.021f) {
                ASSERT_GT(chosen, std::min(getSeparation(axis), 0.0f) - 1e-4f)
                    << "trial " << trial << ", axis " << axis;
            }
        }
    }
}

TEST(Boxes, LinesAreMeasuredUnlessParallelOrOutOfReach)
{
    MemoryCheck const memory;
    OpenBoxDetector detector;
    Vector const u(1, 0, 0);
    Vector const v(0.6f, 0, 0.8f);
    Point const p = Point() - u * 2;
    Point const q = Point(0, 3, 0) + v;
    float s = 0;
    float t = 0;

    EXPECT_TRUE(isNear(detector.intersect(p, u, q, v), {0, 1.5f, 0}));
    EXPECT_EQ(detector.intersect(p, u, q, u), p);
    EXPECT_NEAR(detector.minDistSqr(p, u, q, v, 3, 3, &s, &t), 9, 1e-5f);
    EXPECT_TRUE(isNear({s, t, 0}, Vector(2, -1, 0)));
    EXPECT_EQ(detector.minDistSqr(p, u, q, v, 1.9f, 3, &s, &t), FLT_MAX);
    EXPECT_EQ(detector.minDistSqr(p, u, q, v, 3, 0.9f, &s, &t), FLT_MAX);
    EXPECT_EQ(detector.minDistSqr(p, u, q, u, 3, 3, &s, &t), FLT_MAX);
}

/// Unit cubes on the floor, in five layers: a stack, or a square pyramid of 55.
class Pile {
public:
    Pile(World& world, bool isPyramid)
    {
        world.addFloor();
        for (int layer = 0; layer < 5; ++layer) {
            int const side = isPyramid ? 5 - layer : 1;
            auto const place = [&](int index) { return 1.25f * (static_cast<float>(2 * index + 1 - side) / 2); };
            for (int index = 0; index < side * side; ++index) {
                starts.emplace_back(place(index % side), 0.5f + static_cast<float>(layer), place(index / side));
                boxes.push_back(world.addBox(Frame(starts.back())));
            }
        }
    }

    std::size_t countAwake() const
    {
        return static_cast<std::size_t>(std::count_if(boxes.begin(), boxes.end(), std::mem_fn(&RigidBody::isActive)));
    }

    /// Sideways; the boxes also rise by the gaps that they keep.
    float getDrift() const
    {
        float drift = 0;
        for (std::size_t index = 0; index < boxes.size(); ++index) {
            Vector const moved = boxes[index]->getOrigin() - starts[index];
            EXPECT_NEAR(moved.getY(), 0, 0.06f);
            drift = std::max(drift, std::hypot(moved.getX(), moved.getZ()));
        }
        return drift;
    }

    std::vector<RigidBody*> boxes;
    std::vector<Point> starts;
};

TEST(PilesSlow, KeptAwakeTheyStandStill)
{
    for (bool isPyramid : {false, true}) {
        SCOPED_TRACE(isPyramid ? "pyramid" : "stack");
        World world;
        world.preventSleep();
        Pile const pile(world, isPyramid);

        world.run(9);
        unsigned int const allocations = world.memory.getAllocationCount();
        world.run(1);

        EXPECT_LT(pile.getDrift(), 0.03f);
        // In the stack, faces of the same size are clipped to anything from four to eight points as they sway.
        if (isPyramid) {
            EXPECT_EQ(world.memory.getAllocationCount(), allocations);
        }
    }
}

TEST(PilesSlow, LeftAloneTheySleepUntilABallStrikes)
{
    for (bool isPyramid : {false, true}) {
        SCOPED_TRACE(isPyramid ? "pyramid" : "stack");
        World world;
        Pile const pile(world, isPyramid);

        world.run(1.5f);
        EXPECT_EQ(pile.countAwake(), 0u);
        EXPECT_LT(pile.getDrift(), 0.03f);

        world.addSphere(at(-5, 3, 0), 0.5f, 5)->setVelocity(15, 0, 0, true);
        world.run(0.5f);
        EXPECT_EQ(pile.countAwake(), pile.boxes.size());
    }
}

} // namespace
