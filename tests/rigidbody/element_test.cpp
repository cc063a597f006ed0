/*
 * Checks what a collision element reports about itself and what a ray finds among such elements.
 * The element tests work out bounds and contact values by hand and compare them with the engine's.
 * The ray tests cast through the module and compare with a brute-force search, then move, refit,
 * remove and reinsert a body, run one module through two engines in turn, and filter by type and
 * by body. Many casts follow a change with no step between, so the change has to show at once.
 */
#include "core/tvk_defaultproximitydetector.h"
#include "support/matchers.h"
#include "support/random_geometry.h"
#include "support/world.h"

using namespace tvk;
using namespace test;

namespace {

// Gives back the body hit along +x from `origin`, or null on a miss. It also holds each cast to
// its own word: the returned flag must be true exactly when a body was handed out.
RigidBody* castAlongX(World& world, Point const& origin = {})
{
    RigidBody* hit = nullptr;
    bool const found = world.module->raycast(origin, Direction(1, 0, 0), &hit);
    EXPECT_EQ(found, hit != nullptr);
    return hit;
}

} // namespace

TEST(RBElement, BoundsCoverTheComingStepAndTheMargin)
{
    World world;
    RigidBody* body = world.addStaticBody(at(1, 2, 3));
    RBElement* element = world.attach<RBSphereElement>(body, world.make<RBSphereGeometry>(0.5f), at(0, 2, 0));
    // This step runs before the velocities are set, so the body still stands at its starting place
    // when the bounds are taken, and 0.01 s is the step they look ahead by.
    world.step(1, 0.01f);
    body->setVelocity(10, 0, 0, false);
    body->setAngularVelocity(-3, 0, 0, false);

    AABB bounds;
    element->computeBounds(bounds);

    // The shape's centre moves at (10, 0, -6).
    EXPECT_TRUE(isNear(bounds.getOrigin(), {1.05f, 4, 2.97f}));
    // In 0.01 s the centre travels (0.1, 0, -0.06). Half of that widens the radius of 0.5 to
    // (0.55, 0.5, 0.53), and the remaining 0.02 on each axis is the margin.
    EXPECT_TRUE(isNear(bounds.getExtent(), {0.57f, 0.52f, 0.55f}));
}

TEST(RBElement, AContactRowTakesTheProductsOfTheMaterials)
{
    World world;
    RBElement* element1 = getElement(world.addSphere(at(0, 0, 0)));
    RBElement* element2 = getElement(world.addSphere(at(5, 0, 0)));
    element1->setMaterial(world.make<RBMaterial>(0.5f, 0.4f, 0.2f));
    element2->setMaterial(world.make<RBMaterial>(0.8f, 0.5f, 0.5f));
    // A row is used and given back first, so that if the module hands the same one out again, a
    // leftover magnitude of 3 would show in the check for 0 below.
    RBContactConstraint* used = world.module->createContactConstraint();
    used->setMagnitude(3);
    world.module->destroyContactConstraint(used);

    RBContactConstraint* row = world.module->createContactConstraint(element1, element2);

    EXPECT_EQ(row->getBody2(), element2->getRigidBody());
    EXPECT_EQ(row->getElement1(), element1);
    // 0.5 * 0.8 for static friction, 0.4 * 0.5 for dynamic friction and 0.2 * 0.5 for restitution.
    EXPECT_FLOAT_EQ(row->getStaticFriction(), 0.4f);
    EXPECT_FLOAT_EQ(row->getDynamicFriction(), 0.2f);
    EXPECT_FLOAT_EQ(row->getRestitution(), 0.1f);
    EXPECT_EQ(row->getMagnitude(), 0);
    world.module->destroyContactConstraint(row);
}

TEST(Raycast, FindsTheNearestOfManySpheres)
{
    World world;
    Random random(3);
    std::vector<RBElement*> elements;
    // At a radius of 1 the vector from a sphere's centre to the hit point already has unit length,
    // so the normal is compared with it unscaled.
    constexpr float radius = 1;
    for (int count = 0; count < 20; ++count) {
        RigidBody* body = world.addStaticBody(randomFrame(random, 5));
        for (int part = 0; part < 2; ++part)
            elements.push_back(
                world.attach<RBSphereElement>(body, world.make<RBSphereGeometry>(radius), randomFrame(random, 2)));
    }
    world.step();

    int hits = 0;
    for (int ray = 0; ray < 200; ++ray) {
        Point const origin = Point() + randomDirection(random).scale(15);
        Direction const direction(randomPoint(random, 8) - origin);
        RBElement* nearest = nullptr;
        float distance = FLT_MAX;
        // The cross product's length is the centre's distance from the ray's line, which leaves
        // half a chord of the sphere by Pythagoras; stepping back by it from the point nearest the
        // centre gives the entry. A centre 10 ahead and 0.6 aside has a half chord of 0.8 and is
        // entered at 9.2.
        for (RBElement* element : elements) {
            Vector const toCentre = element->getGlobalGeometryFrame().getOrigin() - origin;
            float const halfChordSquared = radius * radius - direction.cross(toCentre).getLengthSquared();
            if (halfChordSquared > 0 && direction.dot(toCentre) - std::sqrt(halfChordSquared) < distance) {
                distance = direction.dot(toCentre) - std::sqrt(halfChordSquared);
                nearest = element;
            }
        }

        RigidBody* body = nullptr;
        RBElement* element = nullptr;
        Point point;
        Direction normal;
        bool const found = world.module->raycast(origin, direction, &body, &point, &normal, nullptr, nullptr, nullptr,
                                                 nullptr, &element);

        // These two stop the test on a mismatch, because the checks after them dereference
        // `nearest`.
        ASSERT_EQ(element, nearest);
        ASSERT_EQ(found, nearest != nullptr);
        if (!found)
            continue;
        ++hits;
        EXPECT_EQ(body, nearest->getRigidBody());
        EXPECT_TRUE(isNear(point, origin + direction.scale(distance), 5e-3f));
        EXPECT_TRUE(isNear(normal, point - nearest->getGlobalGeometryFrame().getOrigin(), 5e-3f));
    }
    // Rays that miss skip the checks on point and normal, so enough of them must hit for the test
    // to mean anything.
    EXPECT_GT(hits, 50);
}

TEST(Raycast, SeesBodiesWhereTheyAreNow)
{
    World world;
    RigidBody* box = world.addBox(at(50, 0, 0), {1, 1, 1}, 0);
    EXPECT_EQ(castAlongX(world), box) << "just inserted";

    world.step();
    EXPECT_EQ(castAlongX(world, {50.4f, 0, 0}), box) << "from inside, past the centre";
    EXPECT_EQ(castAlongX(world, {52, 0, 0}), nullptr);

    box->translate(0, 20, 0);
    EXPECT_EQ(castAlongX(world, {0, 20, 0}), box) << "just moved";
    EXPECT_EQ(castAlongX(world), nullptr);

    world.step();
    EXPECT_EQ(castAlongX(world, {0, 22, 0}), nullptr);
    // Only the shape moves, 2 up within its body, which stays at a height of 20. Synchronizing is
    // what has to bring the new place to the ray, as no step follows.
    static_cast<RBBoxElement*>(box->getElements()->getHead())->setLocalGeometryFrame(at(0, 2, 0));
    world.engine.synchronize(box);
    EXPECT_EQ(castAlongX(world, {0, 22, 0}), box) << "refitted without having moved";

    world.engine.remove(box);
    EXPECT_EQ(castAlongX(world, {0, 22, 0}), nullptr) << "just removed";
    world.engine.insert(box);
    EXPECT_EQ(castAlongX(world, {0, 22, 0}), box) << "back again";
}

TEST(Raycast, ForgetsTheBodiesOfAnEarlierEngine)
{
    MemoryCheck memory;
    RBMaterial material;
    RBSphereGeometry sphere(1);
    // The module, material and sphere are declared outside the loop and outlive both engines. The
    // second pass puts its body at another height, so the ray there must find the new body.
    RigidBodyModule module;
    module.setManaged(true);
    for (float height : {0.0f, 10.0f}) {
        Engine engine(new DefaultProximityDetector);
        engine.insert(&module);
        auto* const body = new RigidBody(at(5, height, 0));
        body->insertElement(new RBSphereElement(&sphere, &material));
        engine.insert(body);
        engine.simulate(timeStep);

        EXPECT_TRUE(module.raycast(Point(0, height, 0), Direction(1, 0, 0))) << height;
        engine.destroyAll();
    }
}

TEST(Raycast, ObeysItsFilters)
{
    World world;
    RigidBody* first = world.addSphere(at(2, 0, 0));
    RigidBody* second = world.addSphere(at(4, 0, 0));
    first->setType(1);
    second->setType(2);
    Array<int> noType, firstType, secondType;
    firstType.insert(1);
    secondType.insert(2);
    Array<RigidBody*> noBody, firstBody, secondBody;
    firstBody.insert(first);
    secondBody.insert(second);

    // A null list filters nothing. An empty list of things to include lets nothing through, while
    // an empty list to exclude stops nothing. A body must pass all the lists given: the last case
    // includes the first body by type and excludes it by name, so nothing is hit.
    struct Case {
        Array<int>*includeTypes, *excludeTypes;
        Array<RigidBody*>*includeBodies, *excludeBodies;
        RigidBody* expected;
    } const cases[] = {
        {nullptr, &noType, nullptr, &noBody, first},     {&secondType, nullptr, nullptr, nullptr, second},
        {nullptr, &firstType, nullptr, nullptr, second}, {nullptr, nullptr, &secondBody, nullptr, second},
        {nullptr, nullptr, nullptr, &firstBody, second}, {&noType, nullptr, nullptr, nullptr, nullptr},
        {nullptr, nullptr, &noBody, nullptr, nullptr},   {&firstType, nullptr, nullptr, &firstBody, nullptr},
    };
    for (Case const& c : cases) {
        RigidBody* hit = nullptr;
        world.module->raycast({}, Direction(1, 0, 0), &hit, nullptr, nullptr, c.includeTypes, c.excludeTypes,
                              c.includeBodies, c.excludeBodies);
        EXPECT_EQ(hit, c.expected) << &c - cases;
    }
}
