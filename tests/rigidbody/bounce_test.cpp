// Balls dropped onto floors: where they turn back, and how fast.
#include "rigidbody/joints/tvk_rbballjoint.h"
#include "support/terrain.h"
#include "support/world.h"

#include <cfloat>
#include <cmath>
#include <vector>

using namespace tvk;
using namespace test;

namespace {

enum Floor { BOX, MESH, HEIGHT_FIELD };

/// A level floor with its top at y = 0 and the given restitution against the balls.
RigidBody* addFloor(World& world, Floor kind, float restitution)
{
    RigidBody* floor = nullptr;
    if (kind == BOX) {
        floor = world.addFloor();
    } else {
        Terrain const terrain(8, 8, flatAt(0), 4);
        floor = world.addStaticBody();
        if (kind == MESH)
            world.attach<RBTriangleMeshElement>(floor, world.make<Mesh>(terrain.toMesh()));
        else
            world.attach<RBHeightFieldElement>(floor, world.make<HeightField>(terrain));
    }
    getElement(floor)->setMaterial(world.make<RBMaterial>(1.0f, 1.0f, restitution));
    return floor;
}

/// A ball with all the restitution that the floor gives back, which stays awake.
RigidBody* addBall(World& world, Point const& centre, float radius)
{
    RigidBody* const ball = world.addSphere(at(centre.getX(), centre.getY(), centre.getZ()), radius);
    getElement(ball)->setMaterial(world.make<RBMaterial>(1.0f, 1.0f, 1.0f));
    return ball;
}

/// Kinetic and potential, with the floor's top as the ground level.
float getEnergy(std::vector<RigidBody*> const& bodies)
{
    float energy = 0;
    for (RigidBody const* body : bodies) {
        Vector const spin = body->getFrame().transformToLocal(body->getAngularVelocity());
        energy +=
            body->getMass() * (0.5f * body->getVelocity().getLengthSquared() + gravity * body->getOrigin().getY()) +
            0.5f * spin.dot(body->getInertiaTensor().getMatrix().transform(spin));
    }
    return energy;
}

} // namespace

// The ball starts 0.7 m above the floor, thrown down so fast that it meets the floor at `speed`. Until it touches,
// nothing slows it but the floor's early contact, which may only take it down to the floor; there it leaves at the
// restitution times that speed, or stays.
TEST(Bounce, BeginsWhereTheBallTouchesAndAnswersItsSpeed)
{
    constexpr float radius = 0.25f, drop = 0.7f;
    for (Floor floor : {BOX, MESH, HEIGHT_FIELD}) {
        for (float restitution : {0.0f, 0.5f}) {
            for (float speed : {6.0f, 9.7f, 19.6f, 21.0f}) {
                SCOPED_TRACE(testing::Message()
                             << "floor " << floor << ", restitution " << restitution << ", at " << speed << " m/s");
                World world;
                addFloor(world, floor, restitution);
                RigidBody* const ball = world.addSphere(at(0.3f, radius + drop, 0.2f), radius);
                getElement(ball)->setMaterial(world.make<RBMaterial>(1.0f, 1.0f, 1.0f));
                float const throwSpeed = std::sqrt(square(speed) - 2 * gravity * drop);
                ball->setVelocity(0, -throwSpeed, 0, true);
                // The contacts of all three floors come to rest within the collision margin.
                float const margin = world.module->getCollisionEpsilon();

                // Falling freely it would touch within this many steps; it has one more to turn back or come to rest.
                int const steps = static_cast<int>(std::ceil((speed - throwSpeed) / gravity / timeStep)) + 1;

                float lowest = drop;
                float leavingSpeed = 0;
                for (int step = 0; step < steps && leavingSpeed <= 0; ++step) {
                    world.step();
                    lowest = std::min(lowest, ball->getOrigin().getY() - radius);
                    leavingSpeed = ball->getVelocity().getY();
                }

                EXPECT_GT(lowest, -margin / 2);
                EXPECT_LT(lowest, margin / 2 + 1e-3f);
                // The step in which it leaves takes off one step of gravity.
                float const bounce = restitution > 0 ? restitution * speed - gravity * timeStep : 0.0f;
                EXPECT_NEAR(leavingSpeed, bounce, 0.02f * speed);
            }
        }
    }
}

// A body that lands on a corner or an end is turned by the push there, which brings its other corners down faster than
// their own early contacts foresaw. Those contacts keep slowing the approach, so that no corner sinks deeper than the
// collision margin, to be pushed out again as a hop from a floor that gives back nothing.
TEST(Bounce, ABodyThatLandsOnACornerSinksNoDeeperThanTheMargin)
{
    enum Shape { CUBE, SMALL_CUBE, CAPSULE };
    for (Floor floor : {BOX, MESH, HEIGHT_FIELD}) {
        for (Shape shape : {CUBE, SMALL_CUBE, CAPSULE}) {
            for (float drop : {0.3f, 3.0f}) {
                for (float tilt : {0.0f, 0.03f, 0.2f}) {
                    SCOPED_TRACE(testing::Message() << "floor " << floor << ", shape " << shape << ", dropped " << drop
                                                    << " m, tilted " << tilt);
                    World world;
                    addFloor(world, floor, 0);
                    Matrix const turn = Matrix().rotate({tilt, 0.3f, 0.7f * tilt});
                    float const half = shape == SMALL_CUBE ? 0.1f : 0.5f;
                    Frame const start(turn, Point(0.3f, 1.8f * half + drop, 0.2f));
                    RigidBody* const body =
                        shape == CAPSULE
                            ? world.addCapsule(start.transformToParent(Frame(Matrix().rotate({0, 0, pi / 2}))), 0.3f,
                                               0.5f)
                            : world.addBox(start, Vector(2 * half, 2 * half, 2 * half));
                    float const margin = world.module->getCollisionEpsilon();

                    float deepest = FLT_MAX;
                    for (int step = 0; step < 120; ++step) {
                        world.step();
                        AABB bounds;
                        getElement(body)->computeBounds(bounds, body->getFrame());
                        deepest = std::min(deepest, bounds.getMin().getY());
                    }

                    EXPECT_GT(deepest, -margin);
                }
            }
        }
    }
}

// What a bounce remembers of a ball's arrival holds only while the ball moves as that step left it. A ball held above
// the floor and let go falls from where it was held; one that the game stops, moves or takes out of play and puts back
// just as it reaches the floor is at rest there, and stays.
TEST(Bounce, AnswersOnlyTheArrivalThatTheBallStillHas)
{
    enum Undoing { HELD_THEN_LET_GO, STOPPED, MOVED_AT_REST, PUT_BACK_AT_REST };
    constexpr float radius = 0.25f;
    for (Floor floor : {BOX, MESH, HEIGHT_FIELD}) {
        for (Undoing undoing : {HELD_THEN_LET_GO, STOPPED, MOVED_AT_REST, PUT_BACK_AT_REST}) {
            SCOPED_TRACE(testing::Message() << "floor " << floor << ", undoing " << undoing);
            World world;
            world.preventSleep();
            addFloor(world, floor, 1);
            float fall = 0;
            RigidBody* ball = nullptr;
            if (undoing == HELD_THEN_LET_GO) {
                // Pushed down at 3 m/s, but held 40 mm above the floor for half a second.
                Point const centre(0.3f, radius + 0.04f, 0.2f);
                ball = addBall(world, centre, radius);
                auto* const joint = world.add<RBBallJoint>(world.module->getWorldAnchor(), ball, centre, false);
                world.step();
                ball->setVelocity(0, -3, 0, true);
                world.step(30);
                fall = ball->getOrigin().getY() - radius;
                joint->setBroken(true);
            } else {
                // It reaches the floor at 10 m/s in its first step.
                ball = addBall(world, Point(0.3f, radius + 0.15f, 0.2f), radius);
                ball->setVelocity(0, -10, 0, true);
                world.step();
                if (undoing == PUT_BACK_AT_REST)
                    world.engine.remove(ball);
                if (undoing != STOPPED)
                    ball->setFrame(at(2.3f, ball->getOrigin().getY(), -1.2f));
                if (undoing == PUT_BACK_AT_REST)
                    world.engine.insert(ball);
                ball->setVelocity(0, 0, 0, true);
                ball->setAngularVelocity(0, 0, 0, true);
            }

            float leavingSpeed = 0;
            for (int step = 0; step < 40; ++step) {
                world.step();
                leavingSpeed = std::max(leavingSpeed, ball->getVelocity().getY());
            }

            // Its contact may come to rest up to half the collision margin above the floor. A fall in steps, each of
            // which adds g dt to the speed before it moves the ball, loses (g dt)^2 of the squared speed in each;
            // rising from the floor, the ball loses another step of gravity.
            float const margin = world.module->getCollisionEpsilon();
            float const fallSteps = std::ceil(std::sqrt(2 * fall / gravity) / timeStep);
            float const steppedSquare = 2 * gravity * (fall - margin / 2) - fallSteps * square(gravity * timeStep);
            EXPECT_LE(leavingSpeed, std::sqrt(2 * gravity * fall) + 0.01f);
            EXPECT_GE(leavingSpeed, std::sqrt(std::max(steppedSquare, 0.0f)) - gravity * timeStep - 0.02f);
        }
    }
}

// Where all restitution is 1, a ball dropped onto the floor, onto a ball resting on the floor or onto a resting
// crate bounces on and on, and the energy of the bodies never rises above what they started with.
TEST(Bounce, AFullBounceGivesBackNoMoreThanTheBodiesBrought)
{
    enum Target { FLOOR, BALL, CRATE };
    constexpr float radius = 0.25f;
    for (Target target : {FLOOR, BALL, CRATE}) {
        for (float drop : {0.5f, 2.0f, 8.0f}) {
            SCOPED_TRACE(testing::Message() << "onto " << target << ", dropped " << drop << " m");
            World world;
            world.preventSleep();
            addFloor(world, BOX, 1);
            std::vector<RigidBody*> bodies;
            float top = 0;
            if (target == BALL) {
                bodies.push_back(addBall(world, Point(0, radius, 0), radius));
                top = 2 * radius;
            } else if (target == CRATE) {
                bodies.push_back(world.addBox(at(0, 0.5f, 0), Vector(1.5f, 1, 1.5f), 50));
                getElement(bodies.back())->setMaterial(world.make<RBMaterial>(1.0f, 1.0f, 1.0f));
                top = 1;
            }
            world.step(60);
            bodies.push_back(addBall(world, Point(0, top + drop + radius, 0), radius));
            float const start = getEnergy(bodies);

            float highest = start;
            for (int step = 0; step < 400; ++step) {
                world.step();
                highest = std::max(highest, getEnergy(bodies));
            }

            EXPECT_LE(highest - start, 1e-4f * start);
        }
    }
}

// A light ball that lands on a heavy crate resting on the floor, off its centre, turns the crate too little to bring
// its other points on early: the ball turns back where it touches the crate, as on the floor.
TEST(Bounce, BeginsWhereABallTouchesAHeavyCrateOffItsCentre)
{
    constexpr float radius = 0.25f, drop = 0.7f;
    for (float offset : {0.0f, 0.05f, 0.3f}) {
        for (float speed : {6.0f, 19.6f}) {
            SCOPED_TRACE(testing::Message() << offset << " m off the centre at " << speed << " m/s");
            World world;
            addFloor(world, BOX, 0.5f);
            RigidBody* const crate = world.addBox(at(0, 0.5f, 0), Vector(1.5f, 1, 1.5f), 50);
            getElement(crate)->setMaterial(world.make<RBMaterial>(1.0f, 1.0f, 1.0f));
            world.step(30);
            float const top = crate->getOrigin().getY() + 0.5f;
            RigidBody* const ball = addBall(world, Point(offset, top + radius + drop, 0), radius);
            getElement(ball)->setMaterial(world.make<RBMaterial>(1.0f, 1.0f, 0.5f));
            ball->setVelocity(0, -std::sqrt(square(speed) - 2 * gravity * drop), 0, true);
            float const margin = world.module->getCollisionEpsilon();

            float lowest = drop;
            for (int step = 0; step < 40 && ball->getVelocity().getY() <= 0; ++step) {
                world.step();
                lowest = std::min(lowest, ball->getOrigin().getY() - radius - (crate->getOrigin().getY() + 0.5f));
            }

            EXPECT_GT(ball->getVelocity().getY(), 0);
            EXPECT_LT(lowest, margin / 2 + 1e-3f);
        }
    }
}

// Without gravity a ball strikes a light box that nearly touches a second ball, all with a restitution of 1. The early
// contacts pass some of the speed on while the gap closes; the bounce still answers the speed with which the ball came,
// and the bodies keep their energy.
TEST(Bounce, AnswersTheSpeedWithWhichABodyCameThroughARowOfBodies)
{
    World world;
    world.setGravity({});
    world.preventSleep();
    RigidBody* const first = addBall(world, Point(0, 0, 0), 0.25f);
    RigidBody* const box = world.addBox(at(1, 0, 0), Vector(0.5f, 0.5f, 0.5f), 0.2f);
    getElement(box)->setMaterial(world.make<RBMaterial>(1.0f, 1.0f, 1.0f));
    RigidBody* const last = addBall(world, Point(1.51f, 0, 0), 0.25f);
    first->setVelocity(8, 0, 0, true);
    auto const kineticEnergy = [&] {
        float energy = 0;
        for (RigidBody const* body : {first, box, last})
            energy += 0.5f * body->getMass() * body->getVelocity().getLengthSquared();
        return energy;
    };
    float const start = kineticEnergy();

    world.step(30);

    EXPECT_GT(kineticEnergy(), 0.99f * start);
    EXPECT_LE(kineticEnergy(), 1.0001f * start);
}
