// What is particular to the detectors of convex polyhedra.
#include "support/contacts.h"
#include "support/matchers.h"
#include "support/polyhedra.h"
#include "support/random_geometry.h"
#include "support/shape_oracles.h"

using namespace tvk;
using namespace test;

namespace {

using AddShape = RigidBody* (*)(World&, Frame const&);

/// A cube of each kind, a sphere and an upright capsule. Each reaches 0.5 up and down.
AddShape const partners[] = {
    [](World& world, Frame const& frame) { return world.addPolyhedron(frame, cubeData()); },
    [](World& world, Frame const& frame) { return world.addBox(frame); },
    [](World& world, Frame const& frame) { return world.addSphere(frame); },
    [](World& world, Frame const& frame) { return world.addCapsule(frame, 0.25f, 0.25f); },
};

template <class Test>
void forEachPartner(Test test)
{
    for (AddShape const& add : partners) {
        SCOPED_TRACE(testing::Message() << "partner " << &add - partners);
        test(add);
    }
}

RBConvexPolyhedronGeometry& getPolyhedron(RigidBody const* body)
{
    return *static_cast<RBConvexPolyhedronGeometry*>(getElement(body)->getGeometry());
}

TEST(Polyhedra, OneModelledAwayFromItsOriginStillPushesOthersOut)
{
    forEachPartner([](AddShape add) {
        for (bool partnerFirst : {false, true}) {
            Space world;
            RigidBody* partner = partnerFirst ? add(world, at(0.1f, 0.9f, 0)) : nullptr;
            // The slab lies about the world's origin, and its own origin above the partner's.
            RigidBody* const slab = world.addPolyhedron(at(0, 5, 0), boxData(2, 0.5f, 2).placedAt(at(0, -5, 0)), 0);
            partner = partner ? partner : add(world, at(0.1f, 0.9f, 0));

            Contacts const contacts = stepAndGetContacts(world);

            ASSERT_FALSE(contacts.empty());
            for (RBContactConstraint const* row : contacts)
                EXPECT_TRUE(isNear(getNormalFrom(slab, row), Vector(0, 1, 0), 0.01f));
            world.run(1);
            EXPECT_GT(partner->getOrigin().getY(), 1);
        }
    });
}

TEST(Polyhedra, ExactTouchesAndCentredOverlapsStayFinite)
{
    forEachPartner([](AddShape add) {
        // The surfaces touch; a capsule's core, then a centre, lies on the face; the centres coincide.
        for (float height : {1.0f, 0.75f, 0.5f, 0.0f}) {
            SCOPED_TRACE(height);
            Space world;
            RigidBody* const cube = world.addPolyhedron(Frame(), cubeData(), 0);
            RigidBody* const partner = add(world, at(0, height, 0));

            Contacts const contacts = stepAndGetContacts(world);

            EXPECT_TRUE(height == 0 || getLeastError(contacts) < 0);
            for (RBContactConstraint const* row : contacts) {
                EXPECT_TRUE(row->getPoint().isFinite());
                EXPECT_NEAR(row->getAxis1().getLength(), 1, 1e-4f);
                EXPECT_TRUE(std::isfinite(row->getConstraintError()));
                EXPECT_TRUE(height < 0.75f || getNormalFrom(cube, row).getY() > 0.99f);
            }
            world.run(0.5f);
            EXPECT_TRUE(partner->getOrigin().isFinite());
        }
    });
}

TEST(Polyhedra, ContactsFollowAReloadAndAnEmptyShapeHasNone)
{
    forEachPartner([](AddShape add) {
        for (bool partnerFirst : {false, true}) {
            Space world;
            RigidBody* partner = partnerFirst ? add(world, at(0, 0.51f, 0)) : nullptr;
            RigidBody* const slab = world.addPolyhedron(Frame(), boxData(2, 0.5f, 2).placedAt(at(0, -0.5f, 0)), 0);
            partner = partner ? partner : add(world, at(0, 0.51f, 0));
            EXPECT_FALSE(stepAndGetContacts(world).empty());

            // The vertices that the detector's hints point at are freed.
            ASSERT_TRUE(prismData(5, 3).placedAt(at(0, -0.5f, 0)).loadInto(getPolyhedron(slab)));
            EXPECT_NEAR(getLeastError(stepAndGetContacts(world)), 0, 2e-3f);

            ASSERT_FALSE(PolyhedronData().loadInto(getPolyhedron(slab)));
            EXPECT_TRUE(stepAndGetContacts(world).empty());

            // A pair that begins with the empty shape.
            world.destroyBody(partner);
            add(world, at(0, 0.1f, 0));
            slab->setFrame(slab->getFrame());
            EXPECT_TRUE(stepAndGetContacts(world).empty());
        }
    });
}

TEST(Polyhedra, FlatSidedPairsReportTheirGapInAnyPose)
{
    Random random(3);
    for (AddShape add : {partners[0], partners[1]}) {
        for (int trial = 0; trial < 20; ++trial) {
            SCOPED_TRACE(trial);
            Space world;
            RigidBody* const tetrahedron = world.addPolyhedron(Frame(randomRotation(random)), tetrahedronData(), 0);
            Vector const side = randomDirection(random);
            RigidBody* const cube = add(world, Frame(randomRotation(random), side * 2));
            auto const getGap = [&] {
                return gapBetween(getPolyhedron(tetrahedron), tetrahedron->getFrame(), *getElement(cube)->getGeometry(),
                                  cube->getFrame());
            };
            // No velocity tells of these moves, so a detector that trusted its last gap would skip its test.
            for (float gap = getGap(); gap > 0.025f; gap = getGap()) {
                world.step();
                cube->translate(side * (0.015f - gap));
            }
            float const gap = getGap();

            EXPECT_NEAR(getLeastError(stepAndGetContacts(world)), gap - margin / 2, 2e-3f);
        }
    }
}

/// Slabs of each kind, much wider than what they carry, with their top face at y = 0.5.
AddShape const slabs[] = {
    [](World& world, Frame const& frame) { return world.addPolyhedron(frame, boxData(3, 0.5f, 3), 0); },
    [](World& world, Frame const& frame) {
        return world.addBox(frame, {6, 1, 6}, 0);
    },
};

/// A cube and a hexagonal prism standing on an end, each reaching 0.5 down.
AddShape const standingPolyhedra[] = {
    [](World& world, Frame const& frame) { return world.addPolyhedron(frame, cubeData()); },
    [](World& world, Frame const& frame) { return world.addPolyhedron(frame, prismData(6)); },
};

// Shapes that overlap are apart by minus the depth; a row asks for that less half the margin, as it does of shapes
// that are apart, so that the solver lifts a sunken body to where a gently placed one rests.
TEST(Polyhedra, PressedIntoAFaceTheyReportTheirDepth)
{
    for (AddShape const& addSlab : slabs) {
        for (AddShape const& add : standingPolyhedra) {
            for (float depth : {0.002f, 0.01f, 0.05f}) {
                SCOPED_TRACE(testing::Message() << "slab " << &addSlab - slabs << ", polyhedron "
                                                << &add - standingPolyhedra << ", depth " << depth);
                Space world;
                addSlab(world, Frame());
                add(world, at(0.2f, 1 - depth, -0.1f));

                EXPECT_NEAR(getLeastError(stepAndGetContacts(world)), -depth - margin / 2, 1e-3f);
            }
        }
    }
}

TEST(Polyhedra, ComeToRestHalfAMarginAboveAFaceTheyLandedOnOrSankInto)
{
    for (AddShape const& addSlab : slabs) {
        for (AddShape const& add : standingPolyhedra) {
            // Sunk, and dropped at a slant so that one corner strikes first and sinks.
            for (auto const& [height, tilt] : {std::pair(0.99f, 0.0f), {0.95f, 0}, {1.5f, 0.1f}, {2.5f, 0.2f}}) {
                SCOPED_TRACE(testing::Message()
                             << "slab " << &addSlab - slabs << ", polyhedron " << &add - standingPolyhedra << ", from "
                             << height << ", tilted " << tilt);
                World world;
                world.preventSleep();
                RigidBody* const slab = addSlab(world, Frame());
                RigidBody* const body = add(world, Frame(Matrix().rotate({tilt, 0, tilt}), Point(0.2f, height, -0.1f)));

                world.run(3);

                EXPECT_NEAR(gapBetween(*getElement(body)->getGeometry(), body->getFrame(),
                                       *getElement(slab)->getGeometry(), slab->getFrame()),
                            margin / 2, 3e-3f);
                EXPECT_NEAR(body->getOrigin().getY(), 1 + margin / 2, 3e-3f);
            }
        }
    }
}

// A body sunk into three faces at once leaves along each of their normals at the error reduction's rate of its row's
// error, as a box does.
TEST(Polyhedra, ACubeSunkIntoACornerOfBoxesLeavesItAsABoxDoes)
{
    float const depth = margin / 2;
    for (bool isPolyhedron : {true, false}) {
        SCOPED_TRACE(isPolyhedron ? "polyhedron" : "box");
        World world;
        world.addBox(at(0, -0.5f, 0), {10, 1, 10}, 0);
        world.addBox(at(1.5f, 1, 0), {1, 2, 10}, 0);
        world.addBox(at(0, 1, 1.5f), {10, 2, 1}, 0);
        Frame const inCorner = at(0.5f + depth, 0.5f - depth, 0.5f + depth);
        RigidBody* const cube = isPolyhedron ? world.addPolyhedron(inCorner, cubeData()) : world.addBox(inCorner);

        world.step();

        float const leavingSpeed = world.solver->getErrorReduction() * (depth + margin / 2);
        Vector const velocity = cube->getVelocity();
        EXPECT_NEAR(-velocity.getX(), leavingSpeed, 0.05f * leavingSpeed);
        EXPECT_NEAR(velocity.getY(), leavingSpeed, 0.05f * leavingSpeed);
        EXPECT_NEAR(-velocity.getZ(), leavingSpeed, 0.05f * leavingSpeed);
    }
}

TEST(PolyhedronAndCapsule, ContactsComeFromTheEndsTheEdgesOrTheAxisInside)
{
    struct Contact {
        Point point;
        float error;
    };
    struct Case {
        char const* name;
        Point from, to;
        Vector normal;
        std::vector<Contact> contacts;
    };
    // A capsule of radius 0.2 and a cube that reaches 1 each way.
    Case const cases[] = {
        {"lying on a face",
         {-0.5f, 1.21f, 0},
         {0.5f, 1.21f, 0},
         {0, 1, 0},
         {{{-0.5f, 1.005f, 0}, 0}, {{0.5f, 1.005f, 0}, 0}}},
        {"one end overhanging",
         {0.5f, 1.21f, 0},
         {2, 1.21f, 0},
         {0, 1, 0},
         {{{0.5f, 1.005f, 0}, 0}, {{1, 1.005f, 0}, 0}}},
        {"both ends overhanging",
         {-2, 1.1f, 0},
         {2, 1.1f, 0},
         {0, 1, 0},
         {{{-1, 0.95f, 0}, -0.11f}, {{1, 0.95f, 0}, -0.11f}}},
        {"stuck in from above", {0, 0.7f, 0}, {0, 2, 0}, {0, 1, 0}, {{{0, 0.7f, 0}, -0.5f}, {{0, 1, 0}, -0.2f}}},
        {"stuck in by its other end", {0, 2, 0}, {0, 0.7f, 0}, {0, 1, 0}, {{{0, 1, 0}, -0.2f}, {{0, 0.7f, 0}, -0.5f}}},
        // Once the axis is inside, one face pushes it out: that of the only end that sticks out, or else that of
        // the end that sticks out further or lies less deep, whichever end of the axis that is.
        {"wholly inside", {0.6f, 0, 0}, {0, 0, 0.9f}, {0, 0, 1}, {{{0.6f, 0, 0}, -0.6f}, {{0, 0, 0.9f}, -0.3f}}},
        {"wholly inside, the other way round",
         {0, 0, 0.9f},
         {0.6f, 0, 0},
         {0, 0, 1},
         {{{0.6f, 0, 0}, -0.6f}, {{0, 0, 0.9f}, -0.3f}}},
        {"through a corner",
         {0.1f, 1.5f, 0},
         {1.1f, 0.5f, 0},
         {0, 1, 0},
         {{{0.6f, 1, 0}, -0.2f}, {{1, 0.6f, 0}, -0.6f}}},
        {"through a corner, the other way round",
         {1.1f, 0.5f, 0},
         {0.1f, 1.5f, 0},
         {0, 1, 0},
         {{{0.6f, 1, 0}, -0.2f}, {{1, 0.6f, 0}, -0.6f}}},
    };
    for (Case const& row : cases) {
        SCOPED_TRACE(row.name);
        Space world;
        Frame const frame(Matrix().rotate({0.3f, -0.5f, 0.8f}), {3, 1, -2});
        RigidBody* const body = world.addBody(frame.transformToParent(Frame(row.from.getMidpointTo(row.to))));
        world.attach<RBCapsuleElement>(body, world.make<RBCapsuleGeometry>((row.to - row.from) / 2, 0.2f));
        RigidBody* const cube = world.addPolyhedron(frame, cubeData(1), 0);

        Contacts const contacts = stepAndGetContacts(world);

        ASSERT_EQ(contacts.size(), row.contacts.size());
        for (Contact const& expected : row.contacts) {
            auto const found = std::find_if(contacts.begin(), contacts.end(), [&](RBContactConstraint const* contact) {
                return frame.transformToLocal(contact->getPoint()).getDistanceTo(expected.point) < 1e-3f;
            });
            ASSERT_NE(found, contacts.end());
            EXPECT_EQ((*found)->getBody1(), cube);
            EXPECT_TRUE(isNear(frame.transformToLocal((*found)->getAxis1()), row.normal, 1e-3f));
            EXPECT_NEAR((*found)->getConstraintError(), expected.error, 1e-3f);
        }
    }
}

TEST(Polyhedra, ThreeStackedCubesFallAsleepStanding)
{
    World world;
    world.addFloor();
    std::vector<RigidBody*> cubes;
    for (float height : {0.5f, 1.5f, 2.5f})
        cubes.push_back(world.addPolyhedron(at(0, height, 0), cubeData()));

    world.run(3);

    float top = 0;
    for (RigidBody const* cube : cubes) {
        Point const& origin = cube->getOrigin();
        EXPECT_FALSE(cube->isActive());
        EXPECT_NEAR(origin.getY() - 0.5f, top, 0.04f);
        EXPECT_LT(std::hypot(origin.getX(), origin.getZ()), 0.15f);
        top = origin.getY() + 0.5f;
    }
}

} // namespace
