/*
 * Runs rigid bodies in small worlds and compares their motion, sleep and events with values worked
 * out by hand. The first tests check integration, forces, placement and copying, the middle ones
 * when a resting body falls asleep and what wakes it. The last ones check that motion events reach
 * their handlers, and stop when a handler destroys their bodies or the module. Most tests prepare
 * a body first and step the world afterwards, because placement, velocity and thresholds take
 * effect in the next step.
 */
#include "rigidbody/tvk_rbmotionevent.h"
#include "support/matchers.h"
#include "support/random_geometry.h"
#include "support/world.h"

#include <algorithm>

using namespace tvk;
using namespace test;

namespace {

/// Turned a quarter about z, so that the body's x axis lies along the world's y.
Frame quarterTurned(Point const& origin = {})
{
    return {Matrix().rotate(Vector(0, 0, pi / 2)), origin};
}

// Gives 0 for a body already asleep and the limit for one that stays awake, so callers read 100 as
// "never slept".
int countStepsUntilAsleep(World& world, RigidBody const* body, int limit = 100)
{
    int steps = 0;
    for (; body->isActive() && steps < limit; ++steps)
        world.step();
    return steps;
}

} // namespace

TEST(RigidBody, FallsAsSemiImplicitEulerPredicts)
{
    // A body without contacts or joints has nothing to solve, so the number of iterations must not
    // change its fall.
    for (unsigned int iterations : {1u, 20u}) {
        SCOPED_TRACE(iterations);
        World world;
        world.preventSleep();
        world.solver->setMaximumIterations(iterations);
        RigidBody* body = world.addBody(Point(), 3);

        constexpr int steps = 120;
        world.step(steps);

        float const speed = gravity * steps * timeStep;
        // Velocity is updated before position, so step k moves the body by k * g * dt². The sum
        // over n steps is g * dt² * n(n + 1) / 2; two steps give 3 * g * dt².
        float const drop = gravity * timeStep * timeStep * steps * (steps + 1) / 2;
        EXPECT_NEAR(body->getVelocity().getY(), -speed, 1e-4f * speed);
        EXPECT_NEAR(body->getOrigin().getY(), -drop, 1e-4f * drop);
        // Gravity must not remain in the body's acceleration, or it would be added up from step to
        // step.
        EXPECT_EQ(body->getAcceleration(), Vector());
    }
}

TEST(RigidBody, SpinsFreelyWithoutLosingSpeedOrShape)
{
    World world;
    world.setGravity({});
    Random random(1);
    Frame const start = randomFrame(random);
    // The moments differ, so a real body would tumble. The test expects the angular velocity to
    // stay constant in world space, which means that no gyroscopic effect is simulated.
    RigidBody* body = world.addBody(start, 1, InertiaTensor(1, 2, 3));
    Vector const spin(3, -4, 5);
    body->setAngularVelocity(spin, true);
    unsigned int const version = body->getVersion();

    world.run(5);

    EXPECT_TRUE(isNear(body->getAngularVelocity(), spin, 1e-4f));
    EXPECT_TRUE(isNear(body->getBase(), start.getBase().rotate(spin * 5), 1e-3f));
    // Motion from stepping leaves the version alone; placing the body by hand changes it.
    EXPECT_EQ(body->getVersion(), version);
}

TEST(RigidBody, ForcesAndImpulsesActThroughTheWorldInertia)
{
    // Declared first, so it is destroyed after all the bodies below.
    MemoryCheck memory;
    // The world moments are (2, 1, 4). The push gives the torque (0, 0, 1) x (4, 6, 0) = (-6, 4, 0).
    RigidBody const model(quarterTurned({1, 2, 3}), 2, InertiaTensor(1, 2, 4));
    Point const point(1, 2, 4);
    Vector const push(4, 6, 0);
    Vector const linear(2, 3, 0);
    // The torque (-6, 4, 0) divided by the world moments (2, 1, 4); the linear part is the push
    // divided by the mass of 2.
    Vector const angular(-3, 4, 0);

    RigidBody forced = model;
    forced.applyForce(point, push, false);
    // The second force acts at the center of mass, so it doubles the linear acceleration and adds
    // no torque.
    forced.applyForce(push, false);
    EXPECT_TRUE(isNear(forced.getAcceleration(), linear * 2));
    EXPECT_TRUE(isNear(forced.getAngularAcceleration(), angular));
    EXPECT_EQ(forced.getVelocity(), Vector());

    RigidBody struck = model;
    struck.applyImpulse(point, push, false);
    EXPECT_TRUE(isNear(struck.getVelocity(), linear));
    EXPECT_TRUE(isNear(struck.getAngularVelocity(), angular));
    // v + w x r = (2, 3, 0) + (-3, 4, 0) x (0, 0, 1) = (2, 3, 0) + (4, 3, 0).
    EXPECT_TRUE(isNear(struck.getGlobalPointVelocity(point), {6, 6, 0}));
    // The quarter turn takes the local point (1, 0, 0) to (0, 1, 0), which is (1, 3, 3) in the
    // world.
    EXPECT_TRUE(isNear(struck.getLocalPointVelocity({1, 0, 0}), struck.getGlobalPointVelocity({1, 3, 3})));
    // An impulse on a body at rest does the work J . u / 2.
    EXPECT_NEAR(struck.getKineticEnergy(), push.dot(6, 6, 0) / 2, 1e-4f);

    // A body without an inertia tensor takes the linear part of an impulse but does not turn.
    RigidBody withoutTensor(model.getFrame(), 2);
    withoutTensor.applyImpulse(point, push, false);
    EXPECT_EQ(withoutTensor.getAngularVelocity(), Vector());

    // A body made without a mass does not move, and not even the request to wake it makes it
    // active.
    RigidBody fixed;
    fixed.applyImpulse(point, push, true);
    fixed.applyForce(point, push, true);
    EXPECT_EQ(fixed.getVelocity(), Vector());
    EXPECT_EQ(fixed.getAcceleration(), Vector());
    EXPECT_FALSE(fixed.isActive());
}

TEST(RigidBody, PlacingItChangesItsVersionAndDoesNotWakeIt)
{
    struct Case {
        void (*place)(RigidBody&);
        Frame expected;
    } const cases[] = {
        {[](RigidBody& body) {
             body.setFrame(quarterTurned({4, 5, 6}));
         },
         quarterTurned({4, 5, 6})},
        {[](RigidBody& body) { body.setOrigin(4, 5, 6); }, at(4, 5, 6)},
        {[](RigidBody& body) { body.setBase(quarterTurned().getBase()); }, quarterTurned({1, 0, 0})},
        {[](RigidBody& body) { body.translate(1, 2, 3); }, at(2, 2, 3)},
        {[](RigidBody& body) { body.rotate(0, 0, pi / 2); }, quarterTurned({1, 0, 0})},
        {[](RigidBody& body) { body.rotate(Vector(0, 0, pi / 2), Point()); }, quarterTurned({0, 1, 0})},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(&c - cases);
        World world;
        RigidBody* body = world.addBody({1, 0, 0});
        body->setActive(false);
        unsigned int const version = body->getVersion();

        c.place(*body);
        // Gravity is on, so a body woken by its placement would fall in this step and miss the
        // expected frame.
        world.step();

        EXPECT_TRUE(isNear(body->getFrame(), c.expected));
        EXPECT_NE(body->getVersion(), version);
        EXPECT_FALSE(body->isActive());
    }
}

TEST(RigidBody, ReachesATargetFrameInOneStep)
{
    World world;
    world.setGravity({});
    RigidBody* body = world.addBody(quarterTurned());
    Frame const target(body->getBase().rotate(Vector(0.3f, -0.2f, 0.1f)), Point(1, 2, 3));
    world.step();

    // A duration of 0 has no finite velocity that would reach the target, so the body is left at
    // rest.
    body->setTargetFrame(target, 0, true);
    EXPECT_EQ(body->getVelocity(), Vector());

    body->setTargetFrame(target, /*the engine's step*/ -1, true);
    world.step();
    EXPECT_TRUE(isNear(body->getFrame(), target, 1e-4f));

    // Places the body at once and derives the velocity from the move: 1 along x in 0.5 seconds
    // gives 2. The tolerance allows for the body having reached (1, 2, 3) only approximately.
    body->setFrameWithDynamics(at(2, 2, 3), 0.5f, true);
    EXPECT_EQ(body->getFrame(), at(2, 2, 3));
    EXPECT_TRUE(isNear(body->getVelocity(), {2, 0, 0}, 1e-3f));
}

TEST(RigidBody, ACopyHasTheMotionButNotThePlaceInTheEngine)
{
    World world;
    RigidBody* body = world.addBody({1, 2, 3}, 5);
    world.step();

    RigidBody const copy = *body;
    EXPECT_EQ(copy.getVelocity(), body->getVelocity());
    EXPECT_EQ(copy.getMass(), 5);
    // The copy belongs to no engine, although its source does.
    EXPECT_FALSE(copy.isInsertedIntoEngine());
    EXPECT_EQ(copy.getRigidBodyModule(), nullptr);

    *body = RigidBody(at(0, 7, 0), 2);
    world.step();
    // The assigned body has no velocity, so its first step drops it by g * dt² from 7. That it
    // falls at all shows that assignment leaves it in the engine.
    EXPECT_NEAR(body->getOrigin().getY(), 7 - gravity * timeStep * timeStep, 1e-5f);
}

TEST(Sleep, ComesAfterTheTimerToBodiesBelowTheirThreshold)
{
    // The energy is per unit of mass: with a mass of 4, the first case has a kinetic energy of
    // 0.16 and still sleeps, while 0.06 per unit is already too much. A threshold of -1 selects
    // the module's. Energy has to be strictly below the threshold, as the case with 0.125 shows.
    struct Case {
        char const* name;
        float energy;
        float ownThreshold;
        float acceleration;
        bool sleeps;
    } const cases[] = {
        {"below the module's threshold", 0.04f, -1, 0, true},
        {"above it", 0.06f, -1, 0, false},
        {"below its own", 0.06f, 0.1f, 0, true},
        {"above its own", 0.02f, 0, 0, false},
        {"exactly at its own", 0.125f, 0.125f, 0, false},
        {"still, though its threshold is 0", 0.009f, 0, 0, true},
        {"slow but gaining", 0.02f, -1, 0.01f, false},
        {"slow and losing", 0.04f, -1, -0.01f, true},
        {"gaining below a twentieth of its own", 0.03f, 1, 0.01f, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.setGravity({c.acceleration, 0, 0});
        RigidBody* body = world.addBody(Point(), 4);
        body->setDeactivationThreshold(c.ownThreshold);
        // Half the square of this speed is the energy of the case; 0.125 gives exactly 0.5, so the
        // comparison at the threshold is not blurred by rounding.
        body->setVelocity(std::sqrt(2 * c.energy), 0, 0, false);

        int const steps = countStepsUntilAsleep(world, body);

        EXPECT_NEAR(steps, c.sleeps ? 0.5f / timeStep + 1 : 100, 1.5f);
        // Falling asleep sets the velocity to exactly zero, whereas a body that stays awake keeps
        // some motion.
        EXPECT_EQ(body->getVelocity() == Vector(), c.sleeps);
    }
}

TEST(Sleep, WaitsTheModulesTimerAfterTheLastMotionUnderTheModulesThreshold)
{
    struct Case {
        char const* name;
        float timer;
        float threshold;
        float energy;
        bool sleeps;
    } const cases[] = {
        {"a short timer", 0.2f, RigidBodyModule::defaultDeactivationThreshold, 0.04f, true},
        {"a low threshold keeps it awake", 0.5f, 0.02f, 0.04f, false},
        {"a high threshold lets it sleep", 0.5f, 0.2f, 0.1f, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.setGravity({});
        world.module->setDeactivationTimer(c.timer);
        world.module->setDeactivationThreshold(c.threshold);
        RigidBody* body = world.addBody(Point(), 4);
        // At speed 2 the energy per unit of mass is 2, above every threshold in the table. The
        // body stays awake for this second, and the timer counts from the slowdown below.
        body->setVelocity(2, 0, 0, true);
        world.run(1);
        ASSERT_TRUE(body->isActive());

        body->setVelocity(std::sqrt(2 * c.energy), 0, 0, false);
        int const steps = countStepsUntilAsleep(world, body);

        EXPECT_NEAR(steps, c.sleeps ? c.timer / timeStep + 1 : 100, 1.5f);
    }
}

TEST(Sleep, EndsOnAnImpulseThatAsksForIt)
{
    World world;
    world.setGravity({});
    RigidBody* body = world.addBody();
    // One second is longer than the default timer, so the body is asleep from here on.
    world.run(1);

    // Does not wake the body, so it does not move yet, but the momentum is kept for later.
    body->addLinearMomentum({0.05f, 0, 0}, false);
    world.step();
    EXPECT_FALSE(body->isActive());
    EXPECT_EQ(body->getOrigin(), Point());

    body->applyImpulse({}, {0.05f, 0, 0}, true);
    world.step();
    // The kept 0.05 and the new 0.05 add up to a velocity of 0.1.
    EXPECT_NEAR(body->getOrigin().getX(), 0.1f * timeStep, 1e-6f);
    EXPECT_GE(countStepsUntilAsleep(world, body), 28) << "waking refills the timer";

    body->setVelocity(1, 0, 0, true);
    world.step();
    body->setActive(false);
    // Falling asleep through the timer clears the velocity; switching the body off by hand does
    // not.
    EXPECT_EQ(body->getVelocity(), Vector(1, 0, 0)) << "a body stopped in mid-motion keeps that motion";
}

TEST(MotionEvents, ReachTheBodysAndTheModulesHandlerWithoutAllocating)
{
    World world;
    RigidBody* watched = world.addBody();
    RigidBody* other = world.addBody();
    // Static and therefore without motion, so it must not send events even when it is made active.
    world.addStaticBody()->setActive(true);
    std::vector<RigidBody*> own, all;
    // Handlers are set by address and have to live until the last step is done.
    Handler<RBMotionEvent> ownHandler([&](RBMotionEvent& event) { own.push_back(event.getSource()); });
    Handler<RBMotionEvent> moduleHandler([&](RBMotionEvent& event) { all.push_back(event.getSource()); });
    watched->setMotionEventHandler(&ownHandler);
    world.module->setMotionEventHandler(&moduleHandler);

    world.step();
    EXPECT_EQ(own, std::vector{watched});
    EXPECT_EQ(all.size(), 2u);
    // The order in which bodies report is left open, so the test counts instead of comparing
    // lists.
    EXPECT_EQ(std::count(all.begin(), all.end(), other), 1);

    world.step();
    // Taken after two steps, so that storage set up by the first events is not counted. Later
    // steps have to manage with what is there.
    unsigned int const allocations = world.memory.getAllocationCount();
    world.step(5);
    EXPECT_EQ(world.memory.getAllocationCount(), allocations);
}

TEST(MotionEvents, AreWithdrawnWithTheirBodyOrTheModule)
{
    for (bool removeModule : {false, true}) {
        SCOPED_TRACE(removeModule);
        World world;
        std::vector<RigidBody*> const bodies{world.addBody(), world.addBody(), world.addBody()};
        int events = 0;
        // Runs in the middle of the step, with three events due. The first call removes the bodies
        // or the module, so the other two must not be delivered, not even the one whose source is
        // being destroyed right now.
        Handler<RBMotionEvent> handler([&](RBMotionEvent&) {
            ++events;
            if (removeModule) {
                world.engine.destroy(world.module);
                return;
            }
            for (RigidBody* body : bodies)
                world.destroyBody(body);
        });
        world.module->setMotionEventHandler(&handler);

        world.step();

        EXPECT_EQ(events, 1);
    }
}
