// The values that no game may pass: each stops the program, in every build, with a message that names the call and
// the argument. The values that have a meaning stay accepted.

#include "support/world.h"
#include "tovak.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace tvk;
using namespace test;

namespace {

float const notANumber = std::numeric_limits<float>::quiet_NaN();
float const infinity = std::numeric_limits<float>::infinity();

struct BadInput {
    char const* message;
    std::function<void(World&)> call;
};

RigidBody* bodyWithSphere(World& world)
{
    RigidBody* const body = world.addBody();
    world.attach<RBSphereElement>(body, world.make<RBSphereGeometry>(0.5f));
    return body;
}

} // namespace

TEST(BadInputDeathTest, StopsTheProgramNamingTheCallAndTheArgument)
{
    Frame const offFrame(Point(notANumber, 0, 0));
    Frame const infiniteBase(Matrix(Vector(infinity, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Point());
    BadInput const rows[] = {
        // Elements, and what they hold
        {"RBSphereElement::RBSphereElement: the geometry is null",
         [](World& world) { delete new RBSphereElement(nullptr, world.material); }},
        {"RBBoxElement::RBBoxElement: the geometry is null",
         [](World& world) { delete new RBBoxElement(nullptr, world.material, Frame()); }},
        {"RBTriangleMeshElement::RBTriangleMeshElement: the geometry is null",
         [](World& world) { delete new RBTriangleMeshElement(nullptr, world.material); }},
        {"an RBElement without a material enters an engine",
         [](World& world) {
             world.addBody()->insertElement(new RBSphereElement(world.make<RBSphereGeometry>(1.0f), nullptr));
         }},
        {"an RBElement without a geometry enters an engine",
         [](World& world) {
             auto* const body = new RigidBody(Frame(), 1);
             body->insertElement(new RBBoxElement());
             world.engine.insert(body);
         }},
        {"RBElement::setMaterial: the material is null",
         [](World& world) {
             static_cast<RBElement*>(bodyWithSphere(world)->getElements()->getHead())->setMaterial(nullptr);
         }},
        {"RBElement::setGeometry: the geometry is null",
         [](World& world) {
             static_cast<RBElement*>(bodyWithSphere(world)->getElements()->getHead())->setGeometry(nullptr);
         }},
        {"BoundedEntity::insertElement: the element is null",
         [](World& world) { world.addBody()->insertElement(nullptr); }},
        {"Engine::insert: the item is null", [](World& world) { world.engine.insert(nullptr); }},

        // Mass
        {"RigidBody::RigidBody: the mass of a dynamic body", [](World&) { RigidBody(Frame(), 0); }},
        {"RigidBody::RigidBody: the mass of a dynamic body", [](World&) { RigidBody(Frame(), -1); }},
        {"RigidBody::RigidBody: the mass of a dynamic body", [](World&) { RigidBody(Frame(), notANumber); }},
        {"RigidBody::RigidBody: the mass of a dynamic body",
         [](World&) { RigidBody(Frame(), infinity, InertiaTensor(1)); }},
        {"RigidBody::setMass: the mass of a dynamic body", [](World& world) { world.addBody()->setMass(0); }},
        {"RigidBody::setMass: the mass of a dynamic body", [](World& world) { world.addBody()->setMass(notANumber); }},
        {"RigidBody::setDynamic: a dynamic body needs a positive, finite mass",
         [](World& world) { world.addStaticBody()->setDynamic(true); }},

        // The time step
        {"Engine::simulate: the time step dt", [](World& world) { world.engine.simulate(-0.01f); }},
        {"Engine::simulate: the time step dt", [](World& world) { world.engine.simulate(notANumber); }},
        {"Engine::simulate: the time step dt", [](World& world) { world.engine.simulate(infinity); }},

        // Placement and motion
        {"RigidBody::RigidBody: the frame is not finite", [=](World&) { RigidBody{offFrame}; }},
        {"RigidBody::RigidBody: the frame is not finite", [=](World&) { RigidBody(infiniteBase, 1); }},
        {"RigidBody::setFrame: the frame is not finite", [=](World& world) { world.addBody()->setFrame(offFrame); }},
        {"RigidBody::setOrigin: the origin is not finite",
         [](World& world) { world.addBody()->setOrigin(0, notANumber, 0); }},
        {"RigidBody::setBase: the base is not finite",
         [=](World& world) { world.addBody()->setBase(infiniteBase.getBase()); }},
        {"RigidBody::translate: the offset is not finite",
         [](World& world) { world.addBody()->translate(0, 0, infinity); }},
        {"RigidBody::rotate: the rotation is not finite",
         [](World& world) { world.addBody()->rotate(notANumber, 0, 0); }},
        {"RigidBody::rotate: the pivot is not finite",
         [](World& world) { world.addBody()->rotate(Vector(0, 1, 0), Point(infinity, 0, 0)); }},
        {"RigidBody::setTargetFrame: the target is not finite",
         [=](World& world) { world.addBody()->setTargetFrame(offFrame, 0.01f, true); }},
        {"RigidBody::setFrameWithDynamics: the target is not finite",
         [=](World& world) { world.addBody()->setFrameWithDynamics(offFrame, 0.01f, true); }},
        {"RigidBody::setVelocity: the velocity is not finite",
         [](World& world) { world.addBody()->setVelocity(notANumber, 0, 0, true); }},
        {"RigidBody::setAngularVelocity: the angular velocity is not finite",
         [](World& world) { world.addBody()->setAngularVelocity(Vector(0, infinity, 0), true); }},

        // Sizes of shapes
        {"RBSphereGeometry::RBSphereGeometry: the radius", [](World&) { RBSphereGeometry(-1); }},
        {"RBSphereGeometry::setRadius: the radius", [](World&) { RBSphereGeometry(1).setRadius(notANumber); }},
        {"RBCapsuleGeometry::RBCapsuleGeometry: the radius", [](World&) { RBCapsuleGeometry(Vector(1, 0, 0), -0.5f); }},
        {"RBCapsuleGeometry::RBCapsuleGeometry: the extent",
         [](World&) { RBCapsuleGeometry(Vector(notANumber, 0, 0), 0.5f); }},
        {"RBCapsuleGeometry::setRadius: the radius",
         [](World&) { RBCapsuleGeometry(Vector(1, 0, 0), 0.5f).setRadius(-1); }},
        {"RBCapsuleGeometry::setExtent: the extent",
         [](World&) { RBCapsuleGeometry(Vector(1, 0, 0), 0.5f).setExtent(Vector(0, infinity, 0)); }},
        {"RBBoxGeometry::RBBoxGeometry: the sizes x, y and z", [](World&) { RBBoxGeometry(1, -2, 1); }},
        {"RBBoxGeometry::RBBoxGeometry: the sizes x, y and z", [](World&) { RBBoxGeometry(1, 1, notANumber); }},
        {"RBBoxGeometry::RBBoxGeometry: the half extents", [](World&) { RBBoxGeometry(Point(-1, 1, 1)); }},
        {"RBBoxGeometry::setYSize: the size", [](World&) { RBBoxGeometry(1, 1, 1).setYSize(-2); }},
        {"RBBoxGeometry::setCorner: the half extents",
         [](World&) { RBBoxGeometry(1, 1, 1).setCorner(Point(1, infinity, 1)); }},
    };

    for (BadInput const& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_DEATH_IF_SUPPORTED(
            {
                World world;
                row.call(world);
            },
            row.message);
    }
}

TEST(BadInput, ValuesWithAMeaningAreKept)
{
    World world;
    // A body made without a mass is static, whatever mass it is given; it moves once it has one and is made dynamic.
    RigidBody* const body = world.addStaticBody();
    body->setMass(0);
    body->setMass(2);
    body->setDynamic(true);
    body->setDynamic(false);
    body->setMass(-1);
    EXPECT_FALSE(body->isDynamic());

    // A step of no time moves nothing.
    RigidBody* const ball = world.addSphere(Frame(Point(0, 5, 0)));
    ball->setVelocity(1, 0, 0, true);
    world.engine.simulate(0);
    EXPECT_EQ(ball->getOrigin(), Point(0, 5, 0));

    // Shapes of no size: a point, and a flat or empty box.
    EXPECT_EQ(RBSphereGeometry(0).getRadius(), 0.0f);
    EXPECT_EQ(RBCapsuleGeometry(Vector(), 0).getLength(), 0.0f);
    EXPECT_EQ(RBBoxGeometry(0, 1, 0).getYSize(), 1.0f);

    // An element may be made without a material, to measure its shape, so long as it stays out of the engine.
    RBSphereGeometry sphere(1);
    RBSphereElement loose(&sphere, nullptr);
    loose.setMaterial(nullptr);
    EXPECT_EQ(loose.getMaterial(), nullptr);
}
