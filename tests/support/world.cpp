/*
 * Sets up an engine with one solver module, fills it with bodies and steps it. The shape functions
 * work out an inertia, let `addSolid` choose a moving or a static body, and attach the shape's
 * element. Gravity is an action per body, recorded in a map so that `destroyBody` can take it down
 * too.
 */
#include "support/world.h"

#include "core/tvk_action.h"
#include "core/tvk_defaultproximitydetector.h"

#include "shapes/tvk_rbshapeelements.h"
#include "support/polyhedra.h"
#include <algorithm>
#include <cmath>

using namespace tvk;

namespace test {

// Reads the world's vector on each update, so a change to it takes effect in mid-run.
class World::Gravity : public Action {
public:
    Gravity(World const& world, RigidBody* body) : Action(body), world(world), body(body) {}

protected:
    void onUpdate(float /*dt*/) override { body->addAcceleration(world.gravityVector, false); }
    bool canDeactivate() const override { return !world.sleepPrevented; }

private:
    World const& world;
    RigidBody* body = nullptr;
};

World::World(SorvanicSolver::FrictionModel model) : engine(new DefaultProximityDetector), solver(new SorvanicSolver)
{
    setUp(model);
}

World::World(RisingAllocator& arena, SorvanicSolver::FrictionModel model)
    : memory(arena), engine(new DefaultProximityDetector), solver(new SorvanicSolver)
{
    setUp(model);
}

void World::setUp(SorvanicSolver::FrictionModel model)
{
    solver->setFrictionModel(model);
    module = add<RigidBodyModule>(solver);
    material = make<RBMaterial>(std::sqrt(0.5f), std::sqrt(0.5f), 0.0f);
}

World::~World()
{
    // The gravity actions refer to this world, so they must go while its members still exist.
    engine.destroyAll();
}

void World::step(int count, float dt)
{
    for (int done = 0; done < count; ++done)
        engine.simulate(dt);
}

void World::run(float seconds)
{
    // Rounding keeps a quotient just under a whole number, such as 59.9999, from losing a step.
    step(static_cast<int>(std::lround(seconds / timeStep)));
}

void World::addGravity(RigidBody* body)
{
    gravityActions[body] = add<Gravity>(*this, body);
}

void World::destroyBody(RigidBody* body)
{
    // The action points at the body and so goes first. Extracting it also clears the map entry,
    // which a later body at the same address could otherwise match.
    if (auto const action = gravityActions.extract(body))
        engine.destroy(action.mapped());
    engine.remove(body);
    delete body;
}

RigidBody* World::addBody(Frame const& frame, float mass, InertiaTensor const& inertia)
{
    return insertBody(new RigidBody(frame, mass, inertia));
}

RigidBody* World::addBody(Point const& origin, float mass, InertiaTensor const& inertia)
{
    return addBody(Frame(origin), mass, inertia);
}

RigidBody* World::addStaticBody(Frame const& frame)
{
    return add<RigidBody>(frame);
}

// A mass of zero or less makes a static body, and the inertia is ignored.
RigidBody* World::addSolid(Frame const& frame, float mass, InertiaTensor const& inertia)
{
    return mass > 0 ? addBody(frame, mass, inertia) : addStaticBody(frame);
}

RigidBody* World::addSphere(Frame const& frame, float radius, float mass)
{
    RigidBody* const body = addSolid(frame, mass, InertiaTensor(0.4f * mass * radius * radius));
    attach<RBSphereElement>(body, make<RBSphereGeometry>(radius));
    return body;
}

RigidBody* World::addBox(Frame const& frame, Vector const& size, float mass)
{
    RigidBody* const body = addSolid(frame, mass, getBoxInertia(size, mass));
    attach<RBBoxElement>(body, make<RBBoxGeometry>(size[0], size[1], size[2]));
    return body;
}

RigidBody* World::addCapsule(Frame const& frame, float halfLength, float radius, float mass)
{
    // The inertia is that of the enclosing box: a half length of 1 and a radius of 0.5 give 1 by 3
    // by 1.
    Vector const size = Vector(radius, halfLength + radius, radius) * 2;
    RigidBody* const body = addSolid(frame, mass, getBoxInertia(size, mass));
    attach<RBCapsuleElement>(body, make<RBCapsuleGeometry>(Vector(0, halfLength, 0), radius));
    return body;
}

RigidBody* World::addPolyhedron(Frame const& frame, PolyhedronData const& data, float mass)
{
    // The box is symmetric about the frame's origin: corners from x = -1 to 3 give a width of 6.
    Point extent;
    for (Point const& point : data.points)
        extent = componentMax(extent, Vector(point).abs());
    RigidBody* const body = addSolid(frame, mass, getBoxInertia(extent.scale(2), mass));
    attach<RBConvexPolyhedronElement>(body, make<Polyhedron>(data));
    return body;
}

RigidBody* World::addFloor(float friction)
{
    // Centred at y = -1 and 2 thick, so the top is at y = 0.
    RigidBody* const floor = addBox(at(0, -1, 0), {1000, 2, 1000}, 0);
    // Relies on a contact's friction being the product of both coefficients: for 0.3 the floor
    // gets 0.3 / 0.7071 = 0.424, and 0.424 * 0.7071 is 0.3 again.
    getElement(floor)->setMaterial(make<RBMaterial>(friction / material->getNominalStaticFriction(),
                                                    friction / material->getNominalDynamicFriction(), 0.0f));
    return floor;
}

InertiaTensor World::getBoxInertia(Vector const& size, float mass)
{
    // Size (1, 2, 3) and mass 12 give squares (1, 4, 9) and inertia (13, 10, 5).
    Vector const squares = size.multiplyComponentWise(size) * (mass / 12);
    return {squares[1] + squares[2], squares[0] + squares[2], squares[0] + squares[1]};
}

Escape watchEscape(World& world, RigidBody* body, Frame const& ground)
{
    Point const start = ground.transformToLocal(body->getOrigin());
    Escape escape;
    for (int step = 0; step < 60; ++step) {
        world.step();
        Vector const travel = ground.transformToLocal(body->getOrigin()) - start;
        escape.peakSpeed = std::max(escape.peakSpeed, body->getVelocity().getLength());
        // Travel along the ground's y is left out: (3, 5, 4) counts as 5. The maximum is kept, so
        // a body that slides back still shows how far it went.
        escape.sidewaysTravel = std::max(escape.sidewaysTravel, std::hypot(travel.getX(), travel.getZ()));
    }
    return escape;
}

} // namespace test
