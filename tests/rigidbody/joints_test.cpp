/*
 * Checks the engine's joints, limits, motors and springs by stepping small worlds and comparing
 * the result with closed-form physics, with the state of the bodies or with the number of rows
 * solved. A table describes six kinds of joint by the freedoms they leave and the functions that
 * add and weaken them, and three tests walk it with many placements. Rows, breaking and events
 * come out of a world step, so the tests set up bodies and joints first, step, and only then read
 * what happened. The later groups cover breaking, lifetime and ownership, limits, motors, springs
 * and the choice of row axes.
 */
#include "support/matchers.h"
#include "support/random_geometry.h"
#include "support/world.h"
#include "tovak.h"

#include <algorithm>
#include <string>

using namespace tvk;
using namespace test;

namespace {

Direction const xAxis(1, 0, 0);
Direction const yAxis(0, 1, 0);
Direction const zAxis(0, 0, 1);

/// Nothing sleeps here, so that the textbook formulas hold.
struct IdealWorld : World {
    // The anchor is fetched once, from the module that the world holds at this moment, and serves
    // as the immovable partner of the joints under test.
    explicit IdealWorld(bool weightless = false)
    {
        preventSleep();
        if (weightless)
            setGravity({});
        ground = module->getWorldAnchor();
    }

    RigidBody* ground = nullptr;
};

// Asks the joint itself what it offers now, which can differ from what the last step solved: a
// broken spring still offers two rows while the module solves none.
unsigned int countRows(RBJoint* joint)
{
    Array<RBConstraint*> rows;
    joint->collectConstraints(&rows);
    return rows.getCardinality();
}

/// The mean time between the rising zero crossings of `measure`.
float measurePeriod(World& world, float seconds, std::function<float()> const& measure)
{
    // Times are counted from the start of the measurement, not of the world, so a caller may first
    // let the motion run on.
    std::vector<float> crossings;
    float last = measure();
    for (float time = 0; time < seconds; time += timeStep) {
        world.step();
        float const value = measure();
        // A value of exactly 0 counts as a crossing here, and as the next `last` it no longer
        // passes the test, so it isn't counted twice. The moment is interpolated on a straight
        // line: from -1 to 3 the crossing lies at -1 / (-1 - 3), a quarter of the step.
        if (last < 0 && value >= 0)
            crossings.push_back(time + timeStep * last / (last - value));
        last = value;
    }
    // Crossings at 0.5, 2.5 and 4.5 enclose two periods, hence 4 / 2 = 2. With fewer than two
    // crossings there is no period, and the 0 fails the comparison with a positive expected one.
    return crossings.size() < 2 ? 0 : (crossings.back() - crossings.front()) / static_cast<float>(crossings.size() - 1);
}

// One row of the table that lets a single test body run over joints whose constructors and
// threshold setters differ.
struct JointKind {
    char const* name;
    /// A letter for each freedom: x, y, z for the translations and X, Y, Z for the rotations, x being the joint's axis.
    std::string freedoms;
    // The number of rows while the joint is intact. It can't be derived from the freedoms: the
    // sliding joint leaves two and still makes six rows.
    unsigned int rowCount;
    // The anchor and the axis are in world coordinates. Kinds that have no use for one of them
    // ignore it, so that one signature fits the table.
    RBBreakableJoint* (*add)(World&, RigidBody*, RigidBody*, Point const& anchor, Direction const& axis);
    // A kind with a single threshold takes the value for the load it carries and drops the other:
    // the ball joint the linear one, the fixed orientation the angular one.
    void (*setThresholds)(RBBreakableJoint*, float linear, float angular);

    // Case matters: for the prismatic joint 'x' is allowed and 'X' is not.
    bool allows(char motion) const { return freedoms.find(motion) != std::string::npos; }
};

template <class Joint>
RBBreakableJoint* addAtAnchor(World& world, RigidBody* body1, RigidBody* body2, Point const& anchor, Direction const&)
{
    // The last argument is the flag that the lifecycle tests set to true to keep the jointed
    // bodies from colliding.
    return world.add<Joint>(body1, body2, anchor, false);
}

template <class Joint>
RBBreakableJoint* addOnAxis(World& world, RigidBody* body1, RigidBody* body2, Point const& anchor,
                            Direction const& axis)
{
    return world.add<Joint>(body1, body2, anchor, axis, false);
}

// The cast is unchecked, so a joint must be handed to the setter from the same table row that
// added it.
template <class Joint>
void setBothThresholds(RBBreakableJoint* joint, float linear, float angular)
{
    static_cast<Joint*>(joint)->setLinearBreakThreshold(linear);
    static_cast<Joint*>(joint)->setAngularBreakThreshold(angular);
}

// The tests take the letters as axes of the joint's own frame, whose x axis is the one passed to
// `add`. Y and Z appear only together here, which lets a test ask about one and mean both.
JointKind const jointKinds[] = {
    {"ball", "XYZ", 3, addAtAnchor<RBBallJoint>,
     [](RBBreakableJoint* joint, float linear, float) { static_cast<RBBallJoint*>(joint)->setBreakThreshold(linear); }},
    {"fixed", "", 6, addAtAnchor<RBFixedJoint>, setBothThresholds<RBFixedJoint>},
    {"fixed orientation", "xyz", 3,
     [](World& world, RigidBody* body1, RigidBody* body2, Point const&, Direction const&) -> RBBreakableJoint* {
         return world.add<RBFixedOrientationJoint>(body1, body2, false);
     },
     [](RBBreakableJoint* joint, float, float angular) {
         static_cast<RBFixedOrientationJoint*>(joint)->setBreakThreshold(angular);
     }},
    {"hinge", "X", 5, addOnAxis<RBHingeJoint>, setBothThresholds<RBHingeJoint>},
    {"sliding", "xX", 6, addOnAxis<RBSlidingJoint>, setBothThresholds<RBSlidingJoint>},
    {"prismatic", "x", 5, addOnAxis<RBPrismaticJoint>, setBothThresholds<RBPrismaticJoint>},
};

/// A body jointed to a static one, with both bodies and the joint placed and turned at random.
struct RandomRig {
    // The joint's frame is drawn from `random` first, then the mount's and the body's. Changing
    // that order or adding a draw changes the placements of the later trials too, since a test
    // shares one generator among its rigs.
    RandomRig(JointKind const& kind, Random& random, bool bodyIsFirst) : jointFrame(randomFrame(random, 0.3f))
    {
        RigidBody* const mount = world.addStaticBody(randomFrame(random));
        body = world.addBody(randomFrame(random, 0.3f));
        // Recorded while the body still stands where it is jointed. Taken after a move, it would
        // count the moved pose as the undisturbed one.
        jointFrameInBody = body->getFrame().transformToLocal(jointFrame);
        joint = kind.add(world, bodyIsFirst ? body : mount, bodyIsFirst ? mount : body, jointFrame.getOrigin(),
                         jointFrame.getXAxis());
    }

    /// Where the body has carried its side of the joint, as seen from the mount's side.
    Frame getDisplacement() const
    {
        // The mount is static, so its side of the joint stays at `jointFrame` in the world. An
        // unmoved body gives the identity, and one that has slid 0.1 along the joint's axis gives
        // the origin (0.1, 0, 0).
        return jointFrame.transformToLocal(body->getFrame().transformToParent(jointFrameInBody));
    }

    IdealWorld world{/*weightless*/ true};
    Frame jointFrame;
    Frame jointFrameInBody;
    RigidBody* body = nullptr;
    RBBreakableJoint* joint = nullptr;
};

} // namespace

// Gives the body unit speed in one motion at a time and looks at what one step leaves of it: 1
// where the kind allows the motion, 0 where it forbids it.
TEST(Joints, EachKindLeavesExactlyItsOwnFreedoms)
{
    Random random(1);
    for (JointKind const& kind : jointKinds) {
        // Twenty-four trials give each of the six motions four random placements, two with the
        // body as second partner and two with it as first.
        for (int trial = 0; trial < 24; ++trial) {
            // Trial 10, for example, has 10 % 6 = 4 and so the motion 'Y': the axis is number 10 %
            // 3 = 1, and it is a turn because 4 >= 3.
            char const motion = "xyzXYZ"[trial % 6];
            SCOPED_TRACE(std::string(kind.name) + ", motion " + motion);
            RandomRig rig(kind, random, trial >= 12);
            Point const anchor = rig.jointFrame.getOrigin();
            Vector const axis = rig.jointFrame.getAxis(trial % 3);
            bool const turning = trial % 6 >= 3;
            rig.body->setAngularVelocity(turning ? axis : Vector(), true);
            // A turn about the anchor needs the centre to move along at ω × r. With the spin alone
            // the anchor point would move as well, and the joint would have two motions to answer
            // instead of one.
            rig.body->setVelocity(turning ? axis.cross(rig.body->getOrigin() - anchor) : axis, true);

            rig.world.step();

            float const speed =
                axis.dot(turning ? rig.body->getAngularVelocity() : rig.body->getGlobalPointVelocity(anchor));
            EXPECT_NEAR(speed, kind.allows(motion) ? 1 : 0, 0.02f);
            EXPECT_EQ(countRows(rig.joint), kind.rowCount);
            // The mount and the body add no rows of their own, so the solver's count has to be
            // exactly the joint's.
            EXPECT_EQ(rig.world.module->getSolvedConstraints().getCardinality(), kind.rowCount);
        }
    }
}

// Displaces the body after jointing it and loads it with a steady pull in a random direction. The
// error must be gone and stay gone, except along the freedoms, where the pull may carry the body
// far off.
TEST(Joints, EachKindPullsADisplacedBodyBackAndHoldsItUnderLoad)
{
    Random random(2);
    for (JointKind const& kind : jointKinds) {
        for (int trial = 0; trial < 12; ++trial) {
            SCOPED_TRACE(std::string(kind.name) + ", trial " + std::to_string(trial));
            RandomRig rig(kind, random, trial % 2 == 0);
            rig.body->translate(randomVector(random, 0.05f));
            rig.body->rotate(randomVector(random, 0.1f));
            rig.world.setGravity(randomDirection(random) * 2);

            rig.world.run(1.5f);

            Frame const displacement = rig.getDisplacement();
            // An allowed direction is replaced by 0 and so passes whatever the distance travelled.
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(kind.allows("xyz"[axis]) ? 0 : displacement.getOrigin()[axis], 0, 0.005f);
            // The two axis directions cover the three rotations: a turn about y or z tilts the x
            // axis, and a turn about x shows only in the y axis. A hinge is therefore held to the
            // first check and excused from the second.
            EXPECT_TRUE(kind.allows('Y') || isNear(displacement.getXAxis(), xAxis, 0.005f));
            EXPECT_TRUE(kind.allows('X') || isNear(displacement.getYAxis(), yAxis, 0.005f));
        }
    }
}

TEST(Joints, CorrectTheirDriftAtTheSolversRateInOneStep)
{
    // A point row acts at the midpoint, and so asks for half the drift; an angular row asks for all of it.
    constexpr float errorReduction = 20;
    // Small, so that as a rotation vector it can be treated like a translation and corrected in
    // proportion.
    Vector const drift(0.03f, -0.02f, 0.01f);
    for (bool turning : {false, true}) {
        SCOPED_TRACE(turning ? "fixed orientation" : "ball");
        IdealWorld world(/*weightless*/ true);
        world.solver->setErrorReduction(errorReduction);
        world.solver->setTolerance(0);
        RigidBody* body = world.addBody();
        if (turning)
            world.add<RBFixedOrientationJoint>(body, world.ground, false);
        else
            world.add<RBBallJoint>(world.ground, body, Point(), false);
        // The body is moved only after the joint has recorded its anchors or its relative
        // orientation; moved earlier, it would show no drift at all.
        turning ? body->rotate(drift) : body->translate(drift);
        Point const midpoint = Point() + drift * 0.5f;

        world.step();

        // The ball joint's rows govern the velocity of the body's point at the midpoint, so that
        // is where it is read. For the x part of 0.03 the ball gives -10 * 0.03 = -0.3, and the
        // fixed orientation -20 * 0.03 = -0.6.
        Vector const correction = turning ? body->getAngularVelocity() : body->getGlobalPointVelocity(midpoint);
        EXPECT_TRUE(isNear(correction, drift * (turning ? -errorReduction : -errorReduction / 2), 1e-4f));
    }
}

TEST(Joints, SliderStaysOnItsAxisHoweverFarItIsTurnedAboutIt)
{
    for (float turn : {0.0f, pi / 2, 2.5f, pi}) {
        SCOPED_TRACE(turn);
        IdealWorld world;
        // A turn about x leaves the x axis where it was, so the same axis can be given for both
        // bodies. The turn shows only in the directions across the axis, from which the joint must
        // still hold the rail.
        RigidBody* slider = world.addBody(Frame(Matrix().rotate(xAxis * turn)));
        world.add<RBPrismaticJoint>(world.ground, slider, Point(), Point(), xAxis, xAxis, false);
        // The 1 along the axis must survive and the 0.5 across it must go, as must the pull of
        // gravity; two seconds later the slider is therefore at x = 2.
        slider->setVelocity(1, 0, 0.5f, true);

        world.run(2);

        EXPECT_TRUE(isNear(slider->getOrigin(), {2, 0, 0}, 0.005f));
    }
}

// Separates two sets of rows: four that the joint shows through `getPointConstraint`, placed at
// the bodies' origins, and five that it hands to the solver.
TEST(Joints, PrismaticJointHoldsItsRailAtTheSlidersAnchorAndShowsTheDriftAtEachOrigin)
{
    Random random(3);
    IdealWorld world(/*weightless*/ true);
    RigidBody* body1 = world.addBody(randomFrame(random));
    RigidBody* body2 = world.addBody(randomFrame(random));
    auto* joint = world.add<RBPrismaticJoint>(body1, body2, Point(0.2f, 0.1f, -0.3f), randomDirection(random), false);
    body2->translate({0.03f, -0.02f, 0.05f});
    body2->rotate({0.01f, 0.02f, -0.01f});
    // The rows are worked out from the poses at the start of the step, and the step then moves
    // both free bodies, so the frames must be copied before it.
    Frame const frame1 = body1->getFrame();
    Frame const frame2 = body2->getFrame();

    world.step();

    // Each body's joint basis in world coordinates: the axis, its perpendicular and the binormal.
    Vector const axis1 = frame1.transformToParent(joint->getLocalAxis1());
    Vector const axis2 = frame2.transformToParent(joint->getLocalAxis2());
    Vector const across1 = frame1.transformToParent(joint->getLocalAxis1().getPerpendicular());
    Vector const across2 = frame2.transformToParent(joint->getLocalAxis2().getPerpendicular());
    // Rows 0 and 1 belong to body 1's basis and rows 2 and 3 to body 2's, which is why the loop
    // below switches frames at row 2.
    Vector const shownAxes[4] = {across1, axis1.cross(across1), across2, axis2.cross(across2)};
    Point const anchor2 = frame2.transformToParent(joint->getLocalPoint2());
    // Points from body 1's anchor to body 2's. The sign matters, because the errors are compared
    // with their sign.
    Vector const halfDrift = (anchor2 - frame1.transformToParent(joint->getLocalPoint1())) * 0.5f;
    for (unsigned int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        RBPointConstraint const* shown = joint->getPointConstraint(row);
        Vector const& axis = shownAxes[row];
        EXPECT_TRUE(isNear(shown->getPoint(), (row < 2 ? frame1 : frame2).getOrigin(), 1e-5f));
        EXPECT_TRUE(isNear(shown->getAxis1(), axis, 1e-5f) && isNear(shown->getAxis2(), axis, 1e-5f));
        EXPECT_NEAR(shown->getConstraintError(), axis.dot(halfDrift), 1e-5f);
    }

    // The solver gets the orientation about the world's axes, then the rail: two rows across body 1's axis at body 2's
    // anchor, which close half the drift across it in a step, as rows at a midpoint do.
    Array<RBConstraint*> rows;
    joint->collectConstraints(&rows);
    // A fatal check, because the loops below index the array up to row 4.
    ASSERT_EQ(rows.getCardinality(), 5u);
    for (unsigned int row = 0; row < 3; ++row) {
        EXPECT_TRUE(rows[row]->isAngularConstraint());
        EXPECT_EQ(rows[row]->getAxis1(), Matrix::identity().getColumnVector(static_cast<int>(row)));
    }
    Vector closed;
    for (unsigned int row = 3; row < 5; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(rows[row]->isPointConstraint());
        auto const* rail = static_cast<RBPointConstraint const*>(rows[row]);
        EXPECT_TRUE(isNear(rail->getPoint(), anchor2, 1e-5f));
        EXPECT_NEAR(rail->getAxis().getLength(), 1, 1e-5f);
        EXPECT_NEAR(rail->getAxis().dot(axis1), 0, 1e-5f);
        // Adding up axis times error rebuilds the vector that the two rows close together. The
        // test thus needn't know which pair of perpendiculars the joint has picked.
        closed += rail->getAxis() * rail->getConstraintError();
    }
    // Only the part across the rail may be closed: with the axis along x, a half drift of (0.3,
    // 0.1, 0) leaves (0, 0.1, 0). The part along the axis is the slider's freedom.
    EXPECT_TRUE(isNear(closed, halfDrift - axis1 * axis1.dot(halfDrift), 1e-5f));
}

// No outside force acts, so the joint may only pass momentum from one body to the other.
TEST(Joints, FreeBallJointedPairKeepsItsMomentumAndItsAnchors)
{
    IdealWorld world(/*weightless*/ true);
    RigidBody* light = world.addBody(Point(-0.5f, 0, 0), 1);
    RigidBody* heavy = world.addBody(Point(0.5f, 0, 0), 3);
    auto* joint = world.add<RBBallJoint>(light, heavy, Point(), false);
    light->setVelocity(0.3f, 1, -0.5f, true);

    for (int step = 0; step < 120; ++step) {
        world.step();
        // With masses of 1 and 3 the sum is v1 + 3 v2, and it must stay what the light body alone
        // was given at the start.
        ASSERT_TRUE(isNear(light->getVelocity() + heavy->getVelocity() * 3, {0.3f, 1, -0.5f}, 1e-4f));
        ASSERT_TRUE(isNear(light->getFrame().transformToParent(joint->getLocalPoint1()),
                           heavy->getFrame().transformToParent(joint->getLocalPoint2()), 0.005f));
    }
}

TEST(Joints, PendulumHasThePhysicalPeriod)
{
    constexpr float inertia = 0.1f;
    IdealWorld world;
    // The bob hangs one unit from the pivot and 0.2 radians aside, little enough for the
    // small-swing formula to hold well within the 3% allowed below.
    RigidBody* bob = world.addBody(Point(std::sin(0.2f), -std::cos(0.2f), 0), 1, InertiaTensor(inertia));
    world.add<RBHingeJoint>(world.ground, bob, Point(), zAxis, false);

    // The body turns about the pivot with its own moment plus m L², here 0.1 + 1 = 1.1, and not
    // like a point mass.
    float const period = twoPi * std::sqrt((inertia + 1) / gravity);
    // The x coordinate rises through zero once per full swing, so the crossings mark whole periods
    // and not halves.
    EXPECT_NEAR(measurePeriod(world, 7, [&] { return bob->getOrigin().getX(); }), period, 0.03f * period);
}

TEST(Joints, HingeHoldsABodyWithoutAnInertiaTensor)
{
    IdealWorld world;
    // The body gets a frame and a mass but no tensor. The hinge still has angular rows to make for
    // it, and these must neither break the joint nor spoil the rows that carry the weight.
    RigidBody* body = world.insertBody(new RigidBody(Frame(), 1));
    auto* hinge = world.add<RBHingeJoint>(world.ground, body, Point(), zAxis, false);

    world.run(0.5f);

    EXPECT_FALSE(hinge->isBroken());
    EXPECT_TRUE(isNear(body->getOrigin(), {}, 0.005f));
}

TEST(JointBreaking, HangingMassBreaksAThresholdBelowItsWeightAndIsHeldAgainOnceRestored)
{
    constexpr float mass = 2;
    // Thresholds and magnitudes are impulses of one step, not forces: a body at rest needs mass *
    // gravity * timeStep from the joint in each step.
    constexpr float load = mass * gravity * timeStep;
    // Two factors below 1 break the joint, among them a threshold of zero, and 1.1 must hold it.
    for (float factor : {0.0f, 0.9f, 1.1f}) {
        SCOPED_TRACE(factor);
        IdealWorld world;
        RigidBody* weight = world.addBody(Point(0, -1, 0), mass);
        auto* joint = world.add<RBBallJoint>(world.ground, weight, Point(), false);
        std::vector<RBJoint*> reported;
        Handler<RBBrokenJointEvent> handler([&](auto& event) { reported.push_back(event.getSource()); });
        joint->setJointEventHandler(&handler);
        // The first second leaves the hanging mass at rest, so that the magnitude is the weight
        // alone when the threshold is set.
        world.run(1);
        EXPECT_NEAR(joint->getConstraintMagnitude(), load, 0.01f * load);

        joint->setBreakThreshold(factor * load);
        world.step(5);
        bool const overloaded = factor < 1;
        EXPECT_EQ(joint->isBroken(), overloaded);
        EXPECT_EQ(joint->getConstraintMagnitude() == 0, overloaded);
        EXPECT_EQ(weight->getVelocity().getY() < -0.1f, overloaded);

        // Restoring the joint alone wouldn't last, since the old threshold still lies below the
        // weight in the overloaded cases.
        joint->setBreakThreshold(FLT_MAX);
        joint->setBroken(false);
        world.run(2);
        EXPECT_FALSE(joint->isBroken());
        EXPECT_NEAR(weight->getOrigin().getY(), -1, 0.005f);
        // One report for one break: neither the further broken steps nor the restoration may add
        // another.
        EXPECT_EQ(reported, std::vector<RBJoint*>(overloaded ? 1 : 0, joint));
    }
}

TEST(JointBreaking, EachThresholdAnswersToItsOwnKindOfLoadAStepLate)
{
    for (JointKind const& kind : jointKinds) {
        // The three bits of `trial` choose the load, the weak side and the blow's sign. Trial 5 is
        // a twist along +y on a joint that is weak against linear load, and so it must hold.
        for (int trial = 0; trial < 8; ++trial) {
            SCOPED_TRACE(std::string(kind.name) + ", trial " + std::to_string(trial));
            bool const twisted = trial & 1;
            bool const weakInTwist = trial & 2;
            // The blow lies along y, across the joint's axis x, so that a hinge or slider has to
            // resist it too.
            Vector const blow(0, trial & 4 ? 1.0f : -1.0f, 0);
            IdealWorld world(/*weightless*/ true);
            RigidBody* body = world.addBody();
            RBBreakableJoint* joint = kind.add(world, world.ground, body, Point(), xAxis);
            kind.setThresholds(joint, weakInTwist ? 10 : 0.1f, weakInTwist ? 0.1f : 10);
            twisted ? body->setAngularVelocity(blow, true) : body->setVelocity(blow, true);

            world.step();
            // The first step solves the blow and only leaves the magnitude behind; it is held
            // against the threshold in the next step.
            EXPECT_FALSE(joint->isBroken());
            world.step();
            EXPECT_EQ(joint->isBroken(), twisted == weakInTwist && !kind.allows(twisted ? 'Y' : 'y'));
            // The joint is already marked as broken, yet the rows of this second step were still
            // solved. They are gone only from the third step on.
            EXPECT_EQ(world.module->getSolvedConstraints().getCardinality(), kind.rowCount);
            world.step();
            EXPECT_EQ(countRows(joint), joint->isBroken() ? 0 : kind.rowCount);
            EXPECT_EQ(world.module->getSolvedConstraints().getCardinality(), countRows(joint));
        }
    }
}

TEST(JointBreaking, HandlersMayDestroyAJointThatHasJustBroken)
{
    for (bool beforeTheSolve : {false, true}) {
        IdealWorld world;
        RigidBody* body = world.addBody();
        auto* joint = world.add<RBFixedJoint>(world.ground, body, Point(), true);
        // This must lie below the weight's impulse in one step, or the joint doesn't break and the
        // handler has nothing to destroy.
        joint->setLinearBreakThreshold(0.01f);
        // The pointer is nulled before `destroy` starts, so a handler call that arrives during or
        // after the destruction finds no joint and does nothing.
        auto const destroyIfBroken = [&](Event&) {
            if (joint && joint->isBroken())
                world.engine.destroy(std::exchange(joint, nullptr));
        };
        Handler<Event> handler(destroyIfBroken);
        beforeTheSolve ? world.module->setConstraintEventHandler(&handler) : joint->setJointEventHandler(&handler);

        // The module's constraint event already finds the joint broken in the second step, while
        // the joint's own event is given a third.
        world.step(beforeTheSolve ? 2 : 3);

        EXPECT_FALSE(joint);
        EXPECT_TRUE(world.module->getSolvedConstraints().isEmpty());
    }
}

TEST(JointBreaking, AHookMayDestroyTheJointAsItsBlockGoes)
{
    // A module that destroys the joint from inside the engine's removal callback. The exchange
    // empties `victim` before `destroy` runs, because removing the joint can call this hook again.
    struct Saboteur : Module {
        void onItemRemoved(Item*) override { getEngine()->destroy(std::exchange(victim, nullptr)); }
        RBJoint* victim = nullptr;
    };
    IdealWorld world;
    auto* joint = world.add<RBBallJoint>(world.ground, world.addBody(), Point(), true);
    Handler<Event> handler([](Event&) { ADD_FAILURE() << "the event names a deleted joint"; });
    joint->setJointEventHandler(&handler);
    // The hook goes in after the joint and is armed last, so the first removal it sees with a
    // victim is the one that the break brings about.
    Saboteur* saboteur = world.add<Saboteur>();
    saboteur->victim = joint;
    joint->setBroken(true);

    world.step();

    // An empty `victim` proves that the hook did run; without this check the test would also pass
    // if nothing had been removed.
    EXPECT_FALSE(saboteur->victim);
}

TEST(JointBreaking, ASpringRestoredJustBeforeTheSolvePullsWithItsOwnForce)
{
    IdealWorld world(/*weightless*/ true);
    RigidBody* body = world.addBody(Point(1.5f, 0, 0));
    auto* spring = world.add<RBSpringDamper>(world.ground, Point(), body, body->getOrigin(), 2.0f, 0.0f, 1.0f);
    // The spring spans 1.5 and so breaks in the very first step. The constraint event comes after
    // the break and before the solve, which is the gap in which the handler mends it.
    spring->setBreakLength(1.2f);
    Handler<Event> restore([&](Event&) { spring->setBroken(false); });
    world.module->setConstraintEventHandler(&restore);

    world.step();

    // The spring's constant of 2 times its stretch of 1.5 - 1 = 0.5, acting for one step towards
    // the ground. Anything else would mean that the mended spring used stale or missing values.
    EXPECT_NEAR(body->getVelocity().getX(), -2 * 0.5f * timeStep, 1e-5f);
}

TEST(JointBreaking, AJointBrokenBeforeItsInsertionReportsItAndLetsItsBodiesCollide)
{
    World world;
    RigidBody* body1 = world.addBody();
    RigidBody* body2 = world.addBody();
    // Built by hand, because the joint must already be broken and have its handler when the engine
    // first sees it.
    auto* joint = new RBBallJoint(body1, body2, Point(), true);
    int reports = 0;
    Handler<RBBrokenJointEvent> handler([&](auto&) { ++reports; });
    joint->setJointEventHandler(&handler);
    joint->setBroken(true);
    world.engine.insert(joint);

    world.step(2);

    // A second step is run to show that the report isn't repeated.
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(body1->canInteractWith(body2));
}

TEST(JointLifecycle, BodiesAreBlockedExactlyWhileTheJointIsInsertedAndIntact)
{
    World world;
    RigidBody* body1 = world.addBody();
    RigidBody* body2 = world.addBody();
    auto* joint = world.add<RBBallJoint>(body1, body2, Point(), true);
    EXPECT_FALSE(body1->canInteractWith(body2));

    // The sequence takes the intact joint through no change, a break, a repair and a second
    // repair, which must not leave an extra block behind.
    for (bool broken : {false, true, false, false}) {
        joint->setBroken(broken);
        world.step();
        EXPECT_EQ(body1->canInteractWith(body2), broken);
    }

    // A copy makes a block of its own.
    world.engine.destroy(world.add<RBBallJoint>(*joint));
    // Destroying the copy may take only the copy's block with it; the original's must go on
    // separating the bodies.
    EXPECT_FALSE(body1->canInteractWith(body2));

    world.engine.remove(joint);
    EXPECT_TRUE(body1->canInteractWith(body2));
    // Mending a joint outside the engine must not bring its block back, neither at once nor in the
    // next step.
    joint->setBroken(false);
    world.step();
    EXPECT_TRUE(body1->canInteractWith(body2));
    world.engine.insert(joint);
    EXPECT_FALSE(body1->canInteractWith(body2));

    world.engine.remove(joint);
    // Breaking a joint that is out of the engine and then deleting it must leave nothing behind
    // for the following step to visit.
    joint->setBroken(true);
    delete joint;
    world.step();
}

TEST(JointLifecycle, JointThatOutlivesItsBodiesRemovalMovesNothingAndReleasesItsBlock)
{
    IdealWorld world(/*weightless*/ true);
    RigidBody* body1 = world.addBody();
    RigidBody* body2 = world.addBody();
    // Counted with both bodies in the engine but before the joint, so that the joint's own
    // additions can be told apart later.
    unsigned int const itemCount = world.engine.getItems()->getCardinality();
    auto* joint = world.add<RBBallJoint>(body1, body2, Point(), true);
    world.step();

    world.engine.remove(body1);
    // Body 2 moves away from its partner. If the joint still acted, it would drag the removed body
    // 1 along, and the exact comparison below would fail.
    body2->setVelocity(1, 0, 0, true);
    world.step(3);
    EXPECT_EQ(body1->getOrigin(), Point());

    world.engine.remove(body2);
    world.engine.destroy(joint);
    // The two bodies account for the difference of 2. A block left behind would make it only 1.
    EXPECT_EQ(world.engine.getItems()->getCardinality(), itemCount - 2);
    // Both bodies are out of the engine by now, so the test has to dispose of them itself.
    world.destroyBody(body1);
    world.destroyBody(body2);
}

TEST(JointLifecycle, ConstraintHandlerMayDeleteAJointAndItsRemovedStaticBody)
{
    IdealWorld world;
    RigidBody* body = world.addBody();
    RigidBody* post = world.addStaticBody();
    auto* joint = world.add<RBBallJoint>(post, body, Point(), false);
    world.engine.remove(post);
    // The joint goes before the post it refers to, and the post can be deleted directly because
    // the engine has already let go of it. The world may step only once with this handler, since a
    // second call would delete both again.
    Handler<Event> handler([&](Event&) {
        world.engine.destroy(joint);
        delete post;
    });
    world.module->setConstraintEventHandler(&handler);

    world.step();

    // One step of free fall: the destroyed joint must not have left any rows for the solver to
    // apply.
    EXPECT_NEAR(body->getVelocity().getY(), -gravity * timeStep, 1e-5f);
}

TEST(JointLifecycle, JointOutlivesTheModuleAndServesTheNextOne)
{
    World world;
    RigidBody* body = world.addBody();
    // The joint hangs from a static body and not from the world anchor, because that one is
    // obtained from the module that is about to be destroyed.
    world.add<RBBallJoint>(world.addStaticBody(), body, Point(), true);
    world.step();

    world.engine.destroy(world.module);
    // The world's pointer must follow the replacement, since the count below is read through it.
    world.module = world.add<RigidBodyModule>(new SorvanicSolver);
    world.step(10);

    EXPECT_EQ(world.module->getSolvedConstraints().getCardinality(), 3u);
    EXPECT_TRUE(isNear(body->getOrigin(), {}, 0.005f));
}

TEST(JointLifecycle, RemovingEverythingAtOnceFreesTheBlockOfAJointToTheWorld)
{
    World world;
    // The locals die in reverse order: the joint first, then the body, then the module that
    // supplies the anchor. The engine must have given them up by then, which `removeAll` sees to.
    std::unique_ptr<Item> const module(world.module);
    RigidBody body(Frame(), 1);
    RBBallJoint joint(world.module->getWorldAnchor(), &body, Point(), true);
    world.engine.insert(&body);
    world.engine.insert(&joint);
    world.step();

    world.engine.removeAll();

    // The test inserted the body and the joint but not the block, so an empty list shows that the
    // joint's own item went too.
    EXPECT_TRUE(world.engine.getItems()->isEmpty());
}

TEST(JointLifecycle, JointedBodiesWakeTogetherAndWakeWhenTheirBlockGoes)
{
    World world;
    world.setGravity({});
    RigidBody* body1 = world.addBody();
    RigidBody* body2 = world.addBody();
    auto* joint = world.add<RBBallJoint>(body1, body2, Point(), true);
    Array<RBConstraint*> rows;
    RBSolveConstraintsEvent const event;

    // A plain `World` is used here because sleep is the subject; a second without motion has to be
    // enough to reach it.
    world.run(1);
    ASSERT_FALSE(body1->isActive() || body2->isActive());
    event.getJointConstraints(body2, &rows);
    EXPECT_TRUE(rows.isEmpty());

    // Only body 1 is touched, and slowly. Body 2 can wake only through the joint.
    body1->setVelocity(0.01f, 0, 0, true);
    world.step();
    EXPECT_TRUE(body2->isActive());
    event.getJointConstraints(body2, &rows);
    EXPECT_EQ(rows.getCardinality(), 3u);

    world.run(1);
    ASSERT_FALSE(body1->isActive() || body2->isActive());
    // Neither body is touched this time. The loss of the block has to wake them, as they may now
    // collide with each other.
    world.engine.destroy(joint);
    world.step();
    EXPECT_TRUE(body1->isActive() && body2->isActive());
}

TEST(JointLimits, RopeIsSlackWithinItsLengthAndHoldsToOneStepsTravel)
{
    IdealWorld world;
    RigidBody* weight = world.addBody(Point(0, -1, 0));
    auto* rope = world.add<RBLinearJointLimit>(world.ground, Point(), weight, weight->getOrigin(), 2.0f);
    // The weight is still falling within the rope's length, so the limit must neither be employed
    // nor offer rows.
    world.step(10);
    EXPECT_FALSE(rope->isEmployed());
    EXPECT_EQ(countRows(rope), 0u);

    // The speed after a free fall of one unit, from -1 to the rope's end at -2.
    float const impactSpeed = std::sqrt(2 * gravity);
    for (int step = 0; step < 180; ++step) {
        world.step();
        // The limit takes hold only once the length is exceeded, so the weight may pass the end by
        // what it travels in a single step, and no further.
        ASSERT_GT(weight->getOrigin().getY(), -2 - impactSpeed * timeStep);
    }
    EXPECT_NEAR(weight->getOrigin().getY(), -2, 0.005f);
    EXPECT_NEAR(rope->getConstraintMagnitude(), gravity * timeStep, 0.01f * gravity * timeStep);

    // A rope does not push.
    weight->setVelocity(0, 2, 0, true);
    world.step();
    // Only gravity may change the upward speed; a rope that worked both ways would have held the
    // weight at -2.
    EXPECT_NEAR(weight->getVelocity().getY(), 2 - gravity * timeStep, 1e-3f);
}

TEST(JointLimits, ConeHoldsToOneStepsTravelAndLetsGoInwards)
{
    constexpr float spin = 2;
    Random random(3);
    for (int trial = 0; trial < 8; ++trial) {
        IdealWorld world(/*weightless*/ true);
        RigidBody* body = world.addBody(randomFrame(random));
        Frame const cone = randomFrame(random);
        // The limit is given the cone's axis in world directions for both bodies, so it starts
        // with an angle of 0. It keeps the axes in the bodies' own coordinates, hence the
        // conversion when the angle is measured.
        auto* limit = world.add<RBAngularJointLimit>(world.addStaticBody(randomFrame(random)), cone.getXAxis(), body,
                                                     cone.getXAxis(), 0.5f);
        body->setAngularVelocity(cone.getYAxis() * spin, true);

        float widest = 0;
        for (int step = 0; step < 18; ++step) {
            world.step();
            // The largest angle is kept, because the last one alone would hide an overshoot that
            // had already been corrected.
            widest = std::max(widest,
                              cone.getXAxis().getAngleTo(body->getFrame().transformToParent(limit->getLocalAxis2())));
        }
        // This bounds both sides: the body must come to the cone's edge and may not pass it by
        // more than one step's turn.
        EXPECT_NEAR(widest, 0.5f, spin * timeStep);

        body->setAngularVelocity(cone.getYAxis() * -spin, true);
        world.step(5);
        // Turning back inwards must cost no speed at all, just as a rope doesn't push.
        EXPECT_TRUE(isNear(body->getAngularVelocity(), cone.getYAxis() * -spin, 1e-3f));
        EXPECT_FALSE(limit->isEmployed());
    }
}

TEST(JointLimits, ConeWhoseAxesTurnExactlyOppositeKeepsItsLastRow)
{
    IdealWorld world(/*weightless*/ true);
    RigidBody* body = world.addBody();
    auto* cone = world.add<RBAngularJointLimit>(world.ground, xAxis, body, yAxis, 1.0f);
    cone->setBreakThreshold(5);
    world.step();
    // A copy, because the joint hands out a pointer to its own row, which would otherwise be
    // compared with itself.
    RBAngularConstraint const before = *cone->getConstraint();
    ASSERT_TRUE(cone->isEmployed());
    // The axes are a right angle apart: the row closes them about -z, by the angle beyond the maximum.
    EXPECT_TRUE(isNear(before.getAxis1(), -zAxis));
    EXPECT_NEAR(before.getConstraintError(), 1 - pi / 2, 1e-5f);

    body->setFrame(Frame());
    // The axes x and -x have a zero cross product, so there is no one direction in which to close
    // the angle. The row can't be set up anew and has to stay as it was.
    cone->setLocalAxis2(-xAxis);
    cone->setBreakThreshold(7);
    world.step();

    RBAngularConstraint const* const row = cone->getConstraint();
    EXPECT_TRUE(cone->isEmployed());
    EXPECT_EQ(row->getAxis1(), before.getAxis1());
    EXPECT_EQ(row->getAxis2(), before.getAxis2());
    EXPECT_EQ(row->getConstraintError(), before.getConstraintError());
    // The threshold of 7 hasn't arrived: the row as a whole is the old one, its limits included,
    // and not just its axes.
    EXPECT_EQ(row->getMaximumMagnitude(), 5);
    EXPECT_EQ(row->getMinimumMagnitude(), 0);
    EXPECT_EQ(world.module->getSolvedConstraints().getCardinality(), 1u) << "the row is still solved";
}

TEST(JointLimits, OverloadBreaksThemAndRestoringMendsThem)
{
    IdealWorld world(/*weightless*/ true);
    RigidBody* body = world.addBody(Point(1, 0, 0));
    auto* rope = world.add<RBLinearJointLimit>(world.ground, Point(), body, body->getOrigin(), 1.0f);
    // Both limits start exactly at their maximum, the rope at length 1 and the cone at a right
    // angle, so the outward speeds load them at once.
    auto* cone = world.add<RBAngularJointLimit>(world.ground, xAxis, body, yAxis, pi / 2);
    rope->setBreakThreshold(0.5f);
    cone->setBreakThreshold(0.5f);
    body->setVelocity(2, 0, 0, true);
    body->setAngularVelocity(0, 0, 2, true);

    world.step(3);
    EXPECT_TRUE(rope->isBroken() && cone->isBroken());
    EXPECT_EQ(countRows(rope) + countRows(cone), 0u);

    // The body goes back inside the rope's length and the cone's angle and is stopped, so that the
    // restored limits find no load above their thresholds.
    body->setFrame(at(0.5f, 0, 0));
    body->setVelocity({}, true);
    body->setAngularVelocity({}, true);
    rope->setBroken(false);
    cone->setBroken(false);
    world.step(3);
    EXPECT_FALSE(rope->isBroken() || cone->isBroken());
}

TEST(Motors, AngularMotorSpinsBody1UpWithItsTorqueAndCoastsWhenOff)
{
    Random random(4);
    IdealWorld world(/*weightless*/ true);
    Direction const axis = randomDirection(random);
    RigidBody* rotor = world.addBody(randomFrame(random), 1, InertiaTensor(2));
    auto* motor = world.add<RBAngularMotor>(rotor, world.addStaticBody(randomFrame(random)), axis, 3.0f);
    // A torque of 4 on a moment of 2 gives 2 rad/s per second: 2 after the first second, and the
    // target of 3 after one and a half. The second check shows that the motor stops there.
    motor->setMaximumTorque(4);

    world.run(1);
    EXPECT_TRUE(isNear(rotor->getAngularVelocity(), axis * 2, 0.02f));
    world.run(1);
    EXPECT_TRUE(isNear(rotor->getAngularVelocity(), axis * 3, 0.02f));

    motor->setAngularVelocity(0);
    // It is the zero torque that makes the motor coast. A zero target with torque left would brake
    // the rotor instead.
    motor->setMaximumTorque(0);
    world.run(0.5f);
    EXPECT_TRUE(isNear(rotor->getAngularVelocity(), axis * 3, 0.02f));
    EXPECT_EQ(countRows(motor), 0u);
}

TEST(Motors, AngularMotorMakesUpForLagWithinABound)
{
    IdealWorld world(/*weightless*/ true);
    RigidBody* rotor = world.addBody();
    auto* motor = world.add<RBAngularMotor>(rotor, world.ground, zAxis, 1.0f);

    for (int step = 0; step < 20; ++step) {
        // Stopping the rotor before each step makes it fall behind again and again, so the motor's
        // lag would grow without end if it had no bound.
        rotor->setAngularVelocity({}, true);
        world.step();
    }

    EXPECT_FLOAT_EQ(motor->getConstraint()->getConstraintError(), 0.1f);
    // Read straight after a step: the motor asks for its target of 1 plus a correction for the
    // lag.
    EXPECT_GT(rotor->getAngularVelocity().getZ(), 1.1f);
}

TEST(Motors, LinearMotorDrivesBody2AlongBody1sAxisWithItsForce)
{
    IdealWorld world(/*weightless*/ true);
    RigidBody* body1 = world.addBody(Point(0, 0, 0), 4);
    RigidBody* body2 = world.addBody(Point(2, 0, 0), 4);
    // The force of 4 pushes two masses of 4 apart at 1 each per second, so their relative speed
    // grows by 2. The target of 3 is relative as well, and ends at 1.5 for each body.
    world.add<RBLinearMotor>(body1, body2, xAxis, yAxis, 3.0f)->setMaximumForce(4);

    for (float speed : {1.0f, 1.5f}) {
        world.run(1);
        EXPECT_TRUE(isNear(body1->getVelocity(), xAxis * -speed, 0.01f));
        EXPECT_TRUE(isNear(body2->getVelocity(), xAxis * speed, 0.01f));
    }
}

TEST(SpringDampers, SpringsHaveTheirPeriodAndKeepTheirSwingInBothModes)
{
    float const period = twoPi / std::sqrt(40.0f);
    for (auto mode : {RBJoint::SIMULATION_CONSTRAINTS, RBJoint::SIMULATION_FORCES}) {
        SCOPED_TRACE(mode);
        IdealWorld world(/*weightless*/ true);
        // The deepest trough of the last periods: a spring of forces swings as far as it was pulled. The rows of the
        // other mode aim at half the stretch in each step, and so brake it near its rest length.
        bool const keepsItsSwing = mode == RBJoint::SIMULATION_FORCES;
        float trough = 0;
        // Passes the value through unchanged, so that the deepest point can be recorded while
        // `measurePeriod` samples the motion.
        auto const watchTrough = [&](float value) {
            trough = std::min(trough, value);
            return value;
        };

        // The spring starts 0.3 beyond its rest length of 1, which is the depth that the trough
        // must still reach later.
        RigidBody* mass = world.addBody(Point(1.3f, 0, 0));
        world.add<RBSpringDamper>(world.ground, Point(), mass, mass->getOrigin(), 40.0f, 0.0f, 1.0f)
            ->setSimulationMode(mode);
        // Three seconds pass unmeasured, so that a loss of swing has time to show in the trough.
        world.run(3);
        EXPECT_NEAR(measurePeriod(world, 4, [&] { return watchTrough(mass->getOrigin().getX() - 1); }), period,
                    0.01f * period);
        if (keepsItsSwing) {
            EXPECT_NEAR(trough, -0.3f, 0.01f);
        }

        // Cleared so that the mass's swing isn't taken for the rotor's.
        trough = 0;
        RigidBody* rotor = world.addBody();
        world.add<RBAngularSpringDamper>(world.ground, xAxis, rotor, xAxis, 40.0f, 0.0f)->setSimulationMode(mode);
        rotor->rotate(0, 0, 0.5f);
        world.run(3);
        // The y part of the rotor's x axis is the sine of its angle, which is why the trough below
        // is compared with the sine of 0.5.
        EXPECT_NEAR(measurePeriod(world, 4, [&] { return watchTrough(rotor->getFrame().getXAxis().getY()); }), period,
                    0.01f * period);
        if (keepsItsSwing) {
            EXPECT_NEAR(trough, -std::sin(0.5f), 0.01f);
        }
    }
}

TEST(SpringDampers, DampersSlowMotionExponentiallyInBothModes)
{
    for (auto mode : {RBJoint::SIMULATION_CONSTRAINTS, RBJoint::SIMULATION_FORCES}) {
        SCOPED_TRACE(mode);
        IdealWorld world(/*weightless*/ true);
        RigidBody* body = world.addBody(Point(1, 0, 0));
        world.add<RBSpringDamper>(body, body->getOrigin(), world.ground, Point(), 0.0f, 1.0f, 1.0f)
            ->setSimulationMode(mode);
        // The axes start at a right angle. The rotor turns on by 1 - 1/e, about 0.63 radians,
        // which takes the angle from 1.57 to about 2.20. It thus stays clear of 0 and π, where
        // there would be no direction to act in.
        world.add<RBAngularSpringDamper>(body, yAxis, world.ground, xAxis, 0.0f, 1.0f)->setSimulationMode(mode);
        body->setVelocity(1, 0, 0, true);
        body->setAngularVelocity(0, 0, 1, true);

        world.run(1);

        // A damping of 1 on a unit mass makes the speed fall as e to the -t; the same holds for
        // the spin.
        EXPECT_NEAR(body->getVelocity().getX(), std::exp(-1.0f), 0.01f);
        EXPECT_NEAR(body->getAngularVelocity().getZ(), std::exp(-1.0f), 0.01f);
        // Without a spring, each makes its damper's row alone.
        EXPECT_EQ(world.module->getSolvedConstraints().getCardinality(),
                  mode == RBJoint::SIMULATION_CONSTRAINTS ? 2u : 0u);
    }
}

TEST(SpringDampers, TheyBreakOnTheirGeometry)
{
    IdealWorld world(/*weightless*/ true);
    RigidBody* body = world.addBody(Point(1.5f, 0, 0));
    auto* spring = world.add<RBSpringDamper>(world.ground, Point(), body, body->getOrigin(), 2.0f, 1.0f, 1.0f);
    auto* torsion = world.add<RBAngularSpringDamper>(world.ground, xAxis, body, yAxis, 2.0f, 1.0f);
    // At exactly its break length, the spring holds.
    spring->setBreakLength(1.5f);
    // The axes are π / 2, about 1.571, apart, so 1.6 holds and the 1.5 set later breaks.
    torsion->setBreakAngle(1.6f);
    world.step();
    EXPECT_FALSE(spring->isBroken() || torsion->isBroken());

    spring->setBreakLength(1.4f);
    torsion->setBreakAngle(1.5f);
    world.step();
    EXPECT_TRUE(spring->isBroken() && torsion->isBroken());

    world.step();
    EXPECT_TRUE(world.module->getSolvedConstraints().isEmpty());
    // The two kinds differ once broken: the spring still offers its spring and damper rows, though
    // the solver gets none of them, while the angular one offers nothing.
    EXPECT_EQ(countRows(spring), 2u);
    EXPECT_EQ(countRows(torsion), 0u);
}

// A spring between coinciding points has no line to pull along, and opposite axes have no single
// axis to turn about. The body must stay put, free of any invalid numbers from a division by zero
// length.
TEST(SpringDampers, TheyDoNothingWithoutADirectionToActIn)
{
    IdealWorld world(/*weightless*/ true);
    RigidBody* body = world.addBody();
    world.add<RBSpringDamper>(world.ground, Point(), body, Point(), 2.0f, 1.0f, 1.0f);
    world.add<RBAngularSpringDamper>(world.ground, xAxis, body, -xAxis, 2.0f, 1.0f);
    world.add<RBAngularJointLimit>(world.ground, xAxis, body, -xAxis, 1.0f);

    world.step(3);

    EXPECT_TRUE(isNear(body->getFrame(), Frame()));
}

// A solver that treats rows one by one settles them without disturbing the others when their
// responses don't couple. The test therefore works out the response at the joint independently and
// checks that the chosen row axes are free of coupling.
TEST(Joints, BallJointRowsActIndependentlyWhateverTheArmsAndTheBodies)
{
    // With inertias even about every axis a push at the joint answers with K λ, where
    //     K = (1/m1 + 1/m2 + k1 |r1|² + k2 |r2|²) 1 − k1 r1 r1ᵀ − k2 r2 r2ᵀ
    // for the inverse moments k and the arms r from each moving body's centre to the joint.
    struct Case {
        char const* name;
        Point origin1;
        Point origin2;
        /// 0 for a static body 1; body 2 is always dynamic.
        float moment1;
        float moment2;
    };
    // Exact in floats, so that equal arms are equal.
    Point const joint(0.5f, -0.25f, 0.125f);
    // Most of the scenes are special cases for choosing axes: zero arms, a zero moment, or arms in
    // line, opposite or square. With the joint at y = -0.25, for instance, the bodies in line have
    // the arms (0, -2, 0) and (0, 2, 0).
    Case const cases[] = {
        {"a bob on a tilted arm from a static body", {0, 4, 0}, {1.3f, -2.2f, 0.6f}, 0, 0.001f},
        {"a body jointed at its centre", {0, 4, 0}, joint, 0, 0.001f},
        {"a body that nothing turns", {0, 4, 0}, {1.3f, -2.2f, 0.6f}, 0, 0},
        {"two bodies with their arms in line", {0.5f, 1.75f, 0.125f}, {0.5f, -2.25f, 0.125f}, 0.001f, 0.001f},
        {"two bodies with equal arms square to each other",
         {1.5f, -0.25f, 0.125f},
         {0.5f, 0.75f, 0.125f},
         0.001f,
         0.001f},
        {"two bodies with equal arms opposite each other",
         {1.5f, -0.25f, 0.125f},
         {-0.5f, -0.25f, 0.125f},
         0.01f,
         0.01f},
        {"two bodies, one jointed at its centre", joint, {0.5f, -0.25f, 2.125f}, 0.01f, 0.001f},
        {"two bodies with unlike arms", {1.3f, 0.5f, -0.4f}, {0.1f, -1.2f, 0.7f}, 0.02f, 0.002f},
    };
    for (Case const& scene : cases) {
        // The turned scene keeps axes from passing merely because its arms lie along the world's
        // axes.
        for (Vector const& heading : {Vector(), Vector(1, 2, 3).normalize() * 2.5f}) {
            SCOPED_TRACE(std::string(scene.name) + (heading.getLengthSquared() == 0 ? "" : ", turned"));
            IdealWorld world(/*weightless*/ true);
            Frame const turn(Matrix().rotate(heading));
            RigidBody* body1 = scene.moment1 > 0 ? world.addBody(turn.transformToParent(scene.origin1), 2,
                                                                 InertiaTensor(scene.moment1))
                                                 : world.addStaticBody(Frame(turn.transformToParent(scene.origin1)));
            RigidBody* body2 = world.addBody(turn.transformToParent(scene.origin2), 1, InertiaTensor(scene.moment2));
            // The rows start from the axes that they had for another anchor.
            Point const anchor = turn.transformToParent(joint);
            auto* ball = world.add<RBBallJoint>(body1, body2, anchor + Vector(0.4f, 0.9f, -0.5f), false);
            world.step();
            // Both anchors are set to the same world point, so the joint has no drift and the
            // bodies stay at rest; only the arms change, and the axes must follow them in the next
            // step.
            ball->setLocalPoint1(body1->getFrame().transformToLocal(anchor));
            ball->setLocalPoint2(body2->getFrame().transformToLocal(anchor));

            world.step();

            Point const point = ball->getConstraint(0)->getPoint();
            // The velocity that an impulse gives the joint's point, summed over the moving bodies.
            // The sum is right although the bodies are pushed opposite ways, because it is their
            // relative velocity. An arm (2, 0, 0) with k = 1 turns the push (0, 1, 0) into (0, 4,
            // 0) beside the linear part, and a push along the arm adds nothing.
            auto const response = [&](Vector const& impulse) {
                Vector velocity;
                for (RigidBody const* body : {body1, body2}) {
                    if (!body->isDynamic())
                        continue;
                    Vector const arm = point - body->getOrigin();
                    // One entry is enough, since the tensors here are even about every axis.
                    float const moment = body->getInertiaTensor().getMatrix()(0, 0);
                    // A moment of 0 stands for a body that doesn't turn, not for one that turns
                    // without resistance.
                    float const k = moment > 0 ? 1 / moment : 0;
                    velocity += impulse / body->getMass() + (arm.cross(impulse) * k).cross(arm);
                }
                return velocity;
            };
            for (unsigned int row = 0; row < 3; ++row) {
                Vector const axis = ball->getConstraint(row)->getAxis();
                ASSERT_NEAR(axis.getLength(), 1, 1e-5f);
                for (unsigned int other = row + 1; other < 3; ++other) {
                    Vector const otherAxis = ball->getConstraint(other)->getAxis();
                    EXPECT_NEAR(axis.dot(otherAxis), 0, 1e-5f);
                    // A push along one row moves the point along no other.
                    float const coupling = otherAxis.dot(response(axis));
                    // The geometric mean of the two rows' own responses makes the bound relative.
                    // An inverse moment of 1000 would otherwise let plain rounding exceed a fixed
                    // tolerance.
                    float const scale = std::sqrt(axis.dot(response(axis)) * otherAxis.dot(response(otherAxis)));
                    EXPECT_LT(std::fabs(coupling), 1e-4f * scale) << row << " with " << other;
                }
            }
        }
    }
}
