// Balls dropped onto floors: where they turn back, and how fast.
#include "support/terrain.h"
#include "support/world.h"

#include <cfloat>
#include <cmath>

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
