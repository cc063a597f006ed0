/*
 * Tests how the joints between a character's bones carry, stop, freeze and drive a limb. The tests
 * from the limit cases on use a Pendulum, whose root is held still: join() gives its limb a joint,
 * then torque, gravity or some change acts for a while. getRotation() tells how far the limb has
 * turned from hanging straight down, and getStretch() how far the joint has come apart at the
 * pivot. Where solver rows are read directly, the first three belong to the pivot point and the
 * last three to the angles.
 */
#include "character/tvk_characterjointball.h"
#include "character/tvk_characterjointhinge.h"
#include "rigidbody/joints/tvk_rbfixedjoint.h"
#include "shapes/tvk_rbshapeelements.h"
#include "support/characters.h"
#include "support/matchers.h"

using namespace tvk;
using namespace test;

namespace {

Direction const xAxis(1, 0, 0), zAxis(0, 0, 1), down(0, -1, 0);

/// A limb of length 1 and mass 1 that hangs, by way of an animated mount, from a root that does not move. The root and
/// the limb's own axes are turned, so that no two of the frames that a joint deals with agree.
struct Pendulum : CharacterWorld {
    // transformToLocal() takes the root's turn out again, so the mount stands at (0, -1, 0) with
    // its axes along the world's. The limb's frame within the mount can therefore be read as a
    // rotation in world axes. The tip is placed in the limb's own turned axes, so the direction
    // down first goes back through restAxes.
    Pendulum()
    {
        Matrix const rootAxes = Matrix().rotate({0.4f, -1, 0.7f});
        Bone* const root = new Bone("root", Frame(rootAxes, {}), 1, nullptr);
        mount = new Bone("mount", root->getFrame().transformToLocal(at(0, -1, 0)), root);
        limb = new Bone("limb", Frame(restAxes, {}), 1, mount);
        tip = new Bone("tip", Frame(Point(restAxes.transformTransposed(Vector(down)))), limb);
        character = new Character(root);
        root->getRigidBody()->setDynamic(false);
        engine.insert(character);
        // Without gravity the limb rests until a test pushes it; tests that need a steady load
        // switch gravity on themselves.
        setGravity({});
    }

    // The limb has no joint yet, so setJoint() has no earlier one to hand back. synchronize(0)
    // brings the joint into the engine without a step, so the caller can work with it at once. A
    // freeze that must hold from the very start has to be set before this call.
    template <class Joint>
    Joint* join(Joint* joint)
    {
        limb->setJoint(joint);
        character->synchronize(0);
        return joint;
    }

    /// From the pose that hangs straight down.
    Vector getRotation() const { return restAxes.getRotationVectorTo(limb->getFrame().getBase()); }
    float getStretch() const { return limb->getFrame().getOrigin().getMagnitude(); }

    // The torque is applied anew before each step, which makes it a steady load. A zero torque
    // just lets time pass.
    void runWithTorque(Vector const& torque, float seconds)
    {
        for (float time = 0; time < seconds; time += timeStep) {
            limb->getRigidBody()->applyTorque(torque, true);
            step();
        }
    }

    // Initialised before the constructor's body runs, which already builds the limb and the tip
    // from these axes.
    Matrix const restAxes = Matrix().rotate({1, 0.5f, -0.3f});
    Character* character = nullptr;
    Bone *mount = nullptr, *limb = nullptr, *tip = nullptr;
};

} // namespace

// The tip starts at x = sin(0.1), about 0.1, and passes from positive to negative x once per
// period. With gravity near 9.81 the formula gives 2 pi * sqrt(0.35 / 4.905) = 1.68 s. The first
// passage then comes after a quarter period, at 0.42 s, and the fifth at 7.13 s, within the 2000 /
// 240 = 8.33 s of the run.
TEST(CharacterJoint, ALimbSwingsWithItsPhysicalPeriod)
{
    CharacterWorld world;
    Bone* const root = new Bone("root", Frame(), 1, nullptr);
    Bone* const limb = new Bone("limb", Frame(Matrix().rotate({0, 0, 0.1f}), {0, -1, 0}), 1, root);
    Bone* const tip = new Bone("tip", at(0, -1, 0), limb);
    limb->setJoint(new CharacterJointBall);
    root->getRigidBody()->setDynamic(false);
    world.insertCharacter(new Character(root));

    constexpr float dt = 1.0f / 240;
    std::vector<float> crossings;
    for (int count = 0; count < 2000; ++count) {
        float const before = tip->getAbsoluteFrame().getOrigin().getX();
        world.step(1, dt);
        float const after = tip->getAbsoluteFrame().getOrigin().getX();
        // A straight line between both positions places the passage inside the step: from 0.003 to
        // -0.001 it lies 0.003 / 0.004 = 0.75 of a step in. Counting whole steps would put each
        // passage off by up to 1/240 s.
        if (before > 0 && after <= 0)
            crossings.push_back((static_cast<float>(count) + before / (before - after)) * dt);
    }

    // A ball of radius 0.5 that hangs by a point of its surface.
    float const period = twoPi * std::sqrt((0.4f * 0.25f + 0.25f) / (gravity * 0.5f));
    ASSERT_GE(crossings.size(), 5u);
    EXPECT_NEAR((crossings[4] - crossings[0]) / 4, period, 0.01f * period);
}

// Joint forces act in pairs inside the chain, so they hand momentum on without changing its sum.
// The first body alone is pushed, and with its mass of 1 the sum stays (1, 3, 2) even where the
// joints meet their limits.
TEST(CharacterJoint, AFreeChainKeepsItsMomentumAndHoldsTogether)
{
    CharacterWorld world;
    world.setGravity({});
    Bone* const first = new Bone("first", Frame(), 1, nullptr);
    Bone* const second = new Bone("second", at(1, 0, 0), 2, first);
    Bone* const third = new Bone("third", at(1, 0, 0), 3, second);
    new Bone("tip", at(1, 0, 0), third);
    second->setJoint(new CharacterJointBall(xAxis, xAxis, 0.6f, 0.3f, 0.1f));
    third->setJoint(new CharacterJointHinge(zAxis, -0.5f, 0.5f, 0));
    world.insertCharacter(new Character(first));
    first->getRigidBody()->setVelocity(1, 3, 2, true);
    world.run(3);

    Vector momentum;
    for (Bone const* bone : {first, second, third})
        momentum += bone->getRigidBody()->getVelocity() * bone->getMass();
    EXPECT_TRUE(isNear(momentum, {1, 3, 2}, 0.005f * Vector(1, 3, 2).getLength()));
    for (Bone const* bone : {second, third})
        EXPECT_TRUE(isNear(bone->getFrame().getOrigin(), {1, 0, 0}, 0.005f));
}

// The limb turns until a limit stops it. The hinge takes up the x and y parts of (0.5, 0.5, 1) and
// stops at 1.2 about z. A ball swings 0.5 along the torque, so (-0.6, 0, 0.8) leads to (-0.3, 0,
// 0.4), while a torque along the limb twists it within a range of its own, -0.1 to 0.6.
TEST(CharacterJoint, SteadyTorqueSettlesAtTheLimits)
{
    auto const hinge = []() -> CharacterJoint* { return new CharacterJointHinge(zAxis, -0.3f, 1.2f, 0.5f); };
    // Going on from 2.8 past pi to -2.5 takes just 2 pi - 5.3 = 0.98 rad, far less than the way
    // back through zero. A joint that measured its angle the shorter way round would confuse the
    // two ends.
    auto const wideHinge = []() -> CharacterJoint* { return new CharacterJointHinge(zAxis, -2.5f, 2.8f, 0.5f); };
    auto const ball = []() -> CharacterJoint* { return new CharacterJointBall(down, down, 0.5f, -0.1f, 0.6f, 0.5f); };
    // The cone leans 0.3 rad about z from where the limb hangs, so its half angle of 0.5 ends at
    // 0.3 + 0.5 = 0.8 on one side and at 0.3 - 0.5 = -0.2 on the other.
    auto const leaningBall = []() -> CharacterJoint* {
        return new CharacterJointBall(down.rotate({0, 0, 0.3f}), down, 0.5f, 0.2f, 0.5f);
    };
    struct Case {
        CharacterJoint* (*makeJoint)();
        Vector torque, rotation;
    };
    for (Case const& c : {Case{hinge, {0.5f, 0.5f, 1}, {0, 0, 1.2f}}, Case{hinge, {0, 0, -1}, {0, 0, -0.3f}},
                          Case{wideHinge, {0, 0, 1}, {0, 0, 2.8f}}, Case{ball, {1, 0, 0}, {0.5f, 0, 0}},
                          Case{ball, {-0.6f, 0, 0.8f}, {-0.3f, 0, 0.4f}}, Case{ball, {0, -1, 0}, {0, -0.6f, 0}},
                          Case{ball, {0, 1, 0}, {0, 0.1f, 0}}, Case{leaningBall, {0, 0, 1}, {0, 0, 0.8f}},
                          Case{leaningBall, {0, 0, -1}, {0, 0, -0.2f}}}) {
        SCOPED_TRACE(c.rotation);
        Pendulum pendulum;
        pendulum.join(c.makeJoint());
        // With a damping of 0.5, a torque of 1 drives the limb at no more than 1 / 0.5 = 2 rad/s.
        // The longest way, 2.8 rad, thus takes at least 1.4 s, which leaves time to settle.
        pendulum.runWithTorque(c.torque, 4);
        EXPECT_TRUE(isNear(pendulum.getRotation(), c.rotation, 0.03f));
        EXPECT_LT(pendulum.getStretch(), 0.005f);
    }
}

// Damping resists in proportion to speed, so a torque of 1 against a damping of 2 is used up at 1
// / 2 = 0.5 rad/s.
TEST(CharacterJoint, DampingSetsTheSpeedThatATorqueKeepsUp)
{
    Pendulum pendulum;
    pendulum.join(new CharacterJointHinge(zAxis, 2));
    pendulum.runWithTorque({0, 0, 1}, 2);
    EXPECT_NEAR(pendulum.limb->getRigidBody()->getAngularVelocity().getZ(), 0.5f, 0.02f);
}

TEST(CharacterJoint, HoldsTheLimbWhereItIsWhenItsMassMoves)
{
    Pendulum pendulum;
    pendulum.join(new CharacterJointBall);
    pendulum.run(0.1f);
    ASSERT_LT(pendulum.getStretch(), 1e-4f);

    // A ball to one side of the limb moves its centre of mass, and with it the body.
    auto* const ball = new RBSphereElement(pendulum.make<RBSphereGeometry>(0.5f), pendulum.material, at(0.5f, 0, 0));
    pendulum.limb->insertRBElement(ball, false);
    pendulum.run(1);
    EXPECT_LT(pendulum.getStretch(), 1e-3f);
}

// A joint frozen before insertion must not yield to the torque at all. The others swing freely
// first: 0.5 / 0.35 = 1.4 rad/s² gives about 0.7 rad in one second, well inside the cone of 2, and
// the freeze then has to catch a moving limb.
TEST(CharacterJoint, FreezingHoldsThePoseOfThatMoment)
{
    struct Case {
        float share;
        bool frozenBeforeInsertion;
    };
    for (Case const& c : {Case{0.5f, false}, Case{0.995f, false}, Case{1, false}, Case{0.995f, true}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << c.share << ' ' << c.frozenBeforeInsertion);
        Pendulum pendulum;
        auto* const joint = new CharacterJointBall(down, down, 2, 1, 0);
        joint->setFrozenPct(c.frozenBeforeInsertion ? c.share : 0);
        pendulum.join(joint);
        pendulum.runWithTorque({0.5f, 0, 0}, 1);
        Vector const pose = pendulum.getRotation();
        EXPECT_EQ(pose.getLength() < 0.01f, c.frozenBeforeInsertion);

        // Set at the root, the freeze has to pass down through the mount, which has no body, to
        // reach the limb's joint.
        pendulum.character->getRootBone()->setJointFrozenPercent(c.share);
        pendulum.setGravity({gravity, 0, 0});
        pendulum.run(1);
        EXPECT_TRUE(isNear(pendulum.getRotation(), pose, 0.02f));
        EXPECT_LT(pendulum.getStretch(), 0.005f);

        joint->setFrozenPct(0);
        pendulum.run(0.3f);
        EXPECT_FALSE(isNear(pendulum.getRotation(), pose, 0.2f));
    }
}

// The share scales a limit of 5000, so 0.5 gives 2500 and 0.98 gives 4900; from 0.99 on there is
// no bound. The step comes first so that the rows reflect the share when they are read.
TEST(CharacterJoint, FromNinetyNinePercentTheFreezeLocksWithoutBoundAndBelowThatResistsInProportion)
{
    for (float share : {0.5f, 0.98f, 0.99f}) {
        SCOPED_TRACE(share);
        Pendulum pendulum;
        CharacterJoint* const joint = pendulum.join(new CharacterJointBall(down, down, 2, 1, 0));
        joint->setFrozenPct(share);
        pendulum.step();

        Array<RBConstraint*> rows;
        joint->collectConstraints(&rows);
        ASSERT_EQ(rows.getCardinality(), 6u);
        for (unsigned int index = 3; index < 6; ++index)
            EXPECT_EQ(rows[index]->getMaximumMagnitude(), share >= 0.99f ? FLT_MAX : 5000 * share);
    }
}

// The limb's rest frame, mass and inertia are copied out so that a second world can weld an
// identical body at the same pivot. How far that weld gives is the measure for the character's
// lock.
TEST(CharacterJoint, ALockGivesWayUnderATorqueNoMoreThanAFixedJointOnTheSameBody)
{
    Direction const torqueAxis(0.6f, 0, 0.8f);
    Frame limbFrame;
    Point pivot;
    float mass = 0;
    InertiaTensor inertia;
    {
        Pendulum const pendulum;
        RigidBody const* const body = pendulum.limb->getRigidBody();
        limbFrame = body->getFrame();
        pivot = pendulum.limb->getAbsoluteFrame().getOrigin();
        mass = body->getMass();
        inertia = body->getInertiaTensor();
    }

    for (float torque : {10.0f, 100.0f, 1000.0f, 3000.0f}) {
        SCOPED_TRACE(testing::Message() << "torque " << torque);
        // The limb's body alone, welded to the world at the pivot.
        Vector weldedGiving;
        float settled = 0;
        {
            World reference;
            reference.setGravity({});
            RigidBody* const welded = reference.addBody(limbFrame, mass, inertia);
            reference.add<RBFixedJoint>(reference.module->getWorldAnchor(), welded, pivot, true);
            for (float time = 0; time < 1; time += timeStep) {
                welded->applyTorque(torque * torqueAxis, true);
                reference.step();
            }
            weldedGiving = limbFrame.getBase().getRotationVectorTo(welded->getFrame().getBase());

            // The solver adds the last slice of a step's acceleration after its last pass, so the rows settle where
            // their error reduction cancels that slice: at an angle of acceleration * dt / (passes * errorReduction).
            float const moment = inertia.transform(torqueAxis, limbFrame).dot(torqueAxis);
            settled =
                torque / moment * timeStep /
                (static_cast<float>(reference.solver->getMaximumIterations()) * reference.solver->getErrorReduction());
            // The weld is held against the formula before any lock is held against the weld. The
            // tolerance is a share of the expected angle, so small torques are checked as strictly
            // as large ones.
            ASSERT_TRUE(isNear(weldedGiving, settled * Vector(torqueAxis), 0.01f * settled));
        }

        for (float share : {0.99f, 1.0f}) {
            SCOPED_TRACE(share);
            Pendulum pendulum;
            pendulum.join(new CharacterJointBall)->setFrozenPct(share);
            RigidBody const* const body = pendulum.limb->getRigidBody();
            pendulum.runWithTorque(torque * torqueAxis, 1);
            EXPECT_TRUE(isNear(limbFrame.getBase().getRotationVectorTo(body->getFrame().getBase()), weldedGiving,
                               0.01f * settled));
        }
    }
}

// The joint is locked in the hanging pose, and then the limb is moved 0.3 rad away behind its
// back. If the lock survives the change it pulls the limb back to zero rotation; if it is made
// anew it takes the strained pose as its own and the 0.3 stays.
TEST(CharacterJoint, ALockKeepsItsPoseWhileItJoinsTheSameBodies)
{
    struct Case {
        char const* name;
        void (*change)(Pendulum&);
        bool keepsPose;
    };
    Case const cases[] = {
        {"the centre of mass moves", [](Pendulum& p) { p.tip->setMass(3); }, true},
        {"the joints are rebuilt", [](Pendulum& p) { p.tip->setType(Bone::SIMULATED); }, true},
        {"the figure is reinserted",
         [](Pendulum& p) {
             p.engine.remove(p.character);
             p.engine.insert(p.character);
         },
         true},
        {"it is locked anew outside the engine",
         [](Pendulum& p) {
             p.engine.remove(p.character);
             p.limb->setJointFrozenPercent(0);
             p.limb->setJointFrozenPercent(1);
             p.engine.insert(p.character);
         },
         false},
        {"it is locked fully after a lock short of that",
         [](Pendulum& p) {
             p.engine.remove(p.character);
             p.limb->setJointFrozenPercent(0.995f);
             p.limb->setJointFrozenPercent(1);
             p.engine.insert(p.character);
         },
         false},
        {"the limb gets a new body",
         [](Pendulum& p) {
             // Turning animated costs the limb its body, and turning simulated again makes
             // another, to which the old lock does not apply.
             p.limb->setType(Bone::ANIMATED);
             p.limb->setType(Bone::SIMULATED);
         },
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Pendulum pendulum;
        pendulum.join(new CharacterJointBall)->setFrozenPct(1);
        Vector const strain(0.3f, 0, 0);
        pendulum.limb->setFrame(Frame(pendulum.restAxes.rotate(strain)));
        pendulum.character->reshape();

        c.change(pendulum);
        pendulum.character->synchronize(0);
        pendulum.runWithTorque({}, 1);

        EXPECT_TRUE(isNear(pendulum.getRotation(), c.keepsPose ? Vector() : strain, 0.02f));
        EXPECT_LT(pendulum.getStretch(), 0.005f);
    }
}

// Lock and drive share the three angular rows, and the mount's motion uses the point rows. What
// one of them wrote must not act on once another has taken over, so leftovers have to read exactly
// zero.
TEST(CharacterJoint, ALockAndADriveForgetEachOthersRows)
{
    Pendulum pendulum;
    CharacterJoint* const joint = pendulum.join(new CharacterJointBall);
    auto const expectRowsAt = [&](unsigned int first, float (RBConstraint::*getValue)() const) {
        Array<RBConstraint*> rows;
        joint->collectConstraints(&rows);
        ASSERT_EQ(rows.getCardinality(), 6u);
        for (unsigned int index = first; index < first + 3; ++index)
            EXPECT_EQ((rows[index]->*getValue)(), 0);
    };

    // The mount's motion is the point rows' target, and the limb goes along.
    Frame target = pendulum.mount->getFrame();
    pendulum.mount->setAnimationStrength(1);
    for (int count = 0; count < 30; ++count) {
        target.translate(2 * timeStep, 0, 0);
        pendulum.mount->setAnimationTarget(target);
        pendulum.step();
    }
    EXPECT_LT(pendulum.getStretch(), 0.05f);

    joint->setFrozenPct(1);
    // Turning the body away gives the lock an error to correct, which the drive must not inherit
    // further down.
    pendulum.limb->getRigidBody()->rotate(0.5f, 0, 0);
    pendulum.step();
    expectRowsAt(0, &RBConstraint::getTarget);

    joint->setFrozenPct(0);
    pendulum.limb->setAnimationStrength(1);
    pendulum.step();
    expectRowsAt(3, &RBConstraint::getConstraintError);
}

// The speed limit holds for each axis by itself, hence (0.5, 0.5, -0.5) early on. The longest way,
// 0.9 rad, takes 0.9 / 0.5 = 1.8 s, well within the run. At a strength of 0.01 the drive can no
// longer carry the limb against gravity, and the pose is lost.
TEST(CharacterJoint, TheDriveReachesItsTargetWithinItsSpeedAndStrength)
{
    Pendulum pendulum;
    pendulum.join(new CharacterJointBall);
    Vector const goal(0.9f, 0.3f, -0.6f);
    pendulum.limb->setAnimationTarget(Frame(pendulum.restAxes.rotate(goal)));
    pendulum.limb->setAnimationStrength(3);
    pendulum.limb->setMaximumAngularVelocity(0.5f);
    pendulum.setGravity({0, -gravity, 0});
    pendulum.run(0.25f);
    EXPECT_TRUE(isNear(pendulum.limb->getRigidBody()->getAngularVelocity(), {0.5f, 0.5f, -0.5f}, 0.02f));
    pendulum.run(3);
    EXPECT_TRUE(isNear(pendulum.getRotation(), goal, 0.01f));

    pendulum.limb->setAnimationStrength(0.01f);
    pendulum.run(0.4f);
    EXPECT_FALSE(isNear(pendulum.getRotation(), goal, 0.3f));
}

// No step is taken, so the solver has no part in the correction: synchronize(0) alone has to move
// both the bone and its body back.
TEST(CharacterJoint, ErrorCompensationPutsADriftedBodyBack)
{
    for (bool compensate : {false, true}) {
        Pendulum pendulum;
        pendulum.join(new CharacterJointBall);
        pendulum.character->setJointErrorCompensation(compensate);
        RigidBody* const body = pendulum.limb->getRigidBody();
        body->translate(0.3f, 0, 0);
        pendulum.character->synchronize(0);
        EXPECT_NEAR(pendulum.getStretch(), compensate ? 0 : 0.3f, 1e-5f);
        EXPECT_NEAR(body->getOrigin().getX(), compensate ? 0 : 0.3f, 1e-5f);
    }
}

TEST(CharacterJoint, AFastLimbMeetsItsLimitInTheStepInWhichItCrossesIt)
{
    // At 30 rad/s a step of 1/60 s turns the limb 0.5 rad, past a limit 0.3 rad away.
    constexpr float limit = 0.3f, speed = 30;
    auto const hinge = []() -> CharacterJoint* { return new CharacterJointHinge(zAxis, -limit, limit, 0); };
    auto const ball = []() -> CharacterJoint* { return new CharacterJointBall(down, down, limit, 1, 0); };
    // The unary plus turns both lambdas into plain function pointers, which gives the list a
    // single element type. They can read limit without a capture because it is constexpr.
    for (auto makeJoint : {+hinge, +ball}) {
        Pendulum pendulum;
        pendulum.join(makeJoint());
        // About the hinge's axis, and about the pivot, so that the joint takes nothing of the spin.
        RigidBody* const body = pendulum.limb->getRigidBody();
        Vector const spin = pendulum.mount->getAbsoluteFrame().getBase().transform(zAxis * speed);
        body->setAngularVelocity(spin, true);
        // The centre lies 0.5 below the pivot, so a spin of (0, 0, 30) calls for a velocity of (0,
        // 0, 30) x (0, -0.5, 0) = (15, 0, 0).
        body->setVelocity(spin.cross(body->getOrigin() - pendulum.limb->getAbsoluteFrame().getOrigin()), true);
        float widest = 0;
        // The widest angle of the whole run counts, so an overshoot that is corrected in a later
        // step still fails.
        for (int count = 0; count < 30; ++count) {
            pendulum.step();
            widest = std::max(widest, pendulum.getRotation().getLength());
        }
        EXPECT_LT(widest, limit + 0.05f);
    }
}
