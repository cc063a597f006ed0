// What must hold for every pair of convex shapes. A new shape is a row of `solids`.
#include "core/tvk_entityinteraction.h"
#include "detectors/tvk_rbsinglecontactcollisiondetector.h"
#include "rigidbody/tvk_rbcontactevent.h"
#include "rigidbody/tvk_rbsolveconstraintsevent.h"
#include "support/contacts.h"
#include "support/matchers.h"
#include "support/polyhedra.h"
#include "support/random_geometry.h"
#include "support/shape_oracles.h"

#include <string>

using namespace tvk;
using namespace test;

namespace {

// The numbers in a row have to agree with what `add` builds at scale 1, because the tests work out
// where to put bodies from `extent` times the scale. The flags pick which pairs a test can judge.
struct Solid {
    char const* name;
    /// Half the size of its bounding box.
    Vector extent;
    /// Spheres and capsules are measured exactly, whatever they touch.
    bool isRound;
    /// Whether others can come to rest on its top.
    bool hasFlatTop;
    /// With mass 0 the body is static. `scale` enlarges it.
    RigidBody* (*add)(World& world, Frame const& frame, float scale, float mass);
    // The default lets the other rows leave this field out.
    bool isPolyhedron = false;
};

Solid const solids[] = {
    {"sphere",
     {0.5f, 0.5f, 0.5f},
     true,
     false,
     [](World& world, Frame const& frame, float scale, float mass) {
         // The radius equals the extent in all three directions.
         return world.addSphere(frame, 0.5f * scale, mass);
     }},
    {"capsule",
     {0.3f, 0.7f, 0.3f},
     true,
     false,
     [](World& world, Frame const& frame, float scale, float mass) {
         // Half the core plus the radius gives the extent along y: 0.4 + 0.3 = 0.7. Sideways only
         // the radius counts, so 0.3.
         return world.addCapsule(frame, 0.4f * scale, 0.3f * scale, mass);
     }},
    {"box",
     {0.5f, 0.4f, 0.6f},
     false,
     true,
     [](World& world, Frame const& frame, float scale, float mass) {
         // The box takes whole edge lengths, so these are twice the extents: 1, 0.8 and 1.2 for
         // 0.5, 0.4 and 0.6.
         return world.addBox(frame, Vector(1, 0.8f, 1.2f) * scale, mass);
     }},
    {"polyhedron",
     {0.6f, 0.4f, 0.6f},
     false,
     true,
     [](World& world, Frame const& frame, float scale, float mass) {
         // An octagonal prism, turned so that faces look along the axes.
         PolyhedronData const prism = prismData(8, 0.6f * scale / std::cos(pi / 8), 0.4f * scale);
         // Dividing by cos(pi / 8) sets the corners at about 0.649 from the axis, which leaves the
         // side faces at 0.6, as the extent says. The turn is half the 45 degrees between corners.
         // It goes into the vertices and not into the body's frame, so `frame` still means the
         // same as for the other shapes.
         return world.addPolyhedron(frame, prism.placedAt(Frame(Matrix().rotate({0, pi / 8, 0}))), mass);
     },
     true},
};

/// Each pair comes in both orders.
template <class Test>
void forEachPair(Test test)
{
    // Both loops run over the whole table, so a shape also meets itself, and four rows give 16
    // pairs. The order matters because many tests give the two different roles, such as ground and
    // falling body.
    for (Solid const& first : solids) {
        for (Solid const& second : solids) {
            // The trace names the pair in a failure message. A `return` or a failed ASSERT inside
            // `test` leaves only that call, so the remaining pairs still run.
            SCOPED_TRACE(std::string(first.name) + " and " + second.name);
            test(first, second);
        }
    }
}

/// A body's shape where it is now.
struct Placed {
    explicit Placed(RigidBody const* body)
        : shape(*getElement(body)->getGeometry()), frame(getElement(body)->getGlobalGeometryFrame())
    {}

    float getDistanceTo(Point const& point) const { return signedDistance(shape, frame, point); }
    float getGapTo(Placed const& other, Vector const& shift = {}) const
    {
        // The shift moves only the copy of the other frame, so a position can be tried without
        // touching the body.
        return gapBetween(shape, frame, other.shape, Frame(other.frame.getBase(), other.frame.getOrigin() + shift));
    }

    // The shape is borrowed, so the element must outlive this object. The frame is a copy and
    // keeps the place from the moment of construction, which lets a test compare contacts with the
    // positions from before the step.
    RBGeometry const& shape;
    Frame frame;
};

float getGap(RigidBody const* a, RigidBody const* b)
{
    // Both frames are read afresh on each call, so after a run this gives the gap as it is then.
    return Placed(a).getGapTo(Placed(b));
}

/// Besides its deepest contact, a capsule has one with each edge of a polyhedron that is in reach, along that edge's
/// own normal.
bool isSideContact(RBContactConstraint const* row, Contacts const& contacts)
{
    // The strict comparison keeps the row with the least error out, so the deepest contact is
    // still held to the tight tolerances.
    return row->getElement1()->getElementId() == CONVEX_POLYHEDRON_ELEMENT &&
           row->getElement2()->getElementId() == CAPSULE_ELEMENT && row->getConstraintError() > getLeastError(contacts);
}

/// Brings `moved` up to `fixed` from the given side until they are `gap` apart.
void placeAtGap(RigidBody const* fixed, RigidBody* moved, Vector const& side, float gap)
{
    // With the origins together, `side * distance` is the whole offset between the bodies. The
    // rotation of `moved` stays as it was.
    moved->setOrigin(fixed->getOrigin());
    // The two ends must enclose the wanted gap: at 0 the shapes overlap, and at 4 shapes of scale
    // 1 are well apart.
    float tooNear = 0;
    float tooFar = 4;
    // The interval halves from 4 to about 1.2e-4 in 15 rounds.
    while (tooFar - tooNear > 2e-4f) {
        float const distance = (tooNear + tooFar) / 2;
        (Placed(fixed).getGapTo(Placed(moved), side * distance) < gap ? tooNear : tooFar) = distance;
    }
    // The far end is the one known to give at least `gap`, so the shapes are not left nearer than
    // asked.
    moved->translate(side * tooFar);
}

TEST(Pairs, NearlyTouchingShapesReportTheirDistanceAndTheWayApart)
{
    forEachPair([](Solid const& first, Solid const& second) {
        // The tolerances below are too tight for a pair without a sphere or capsule in it.
        if (!first.isRound && !second.isRound)
            return;
        // Each pair starts from the same seed, so a failing trial can be repeated whichever other
        // pairs run.
        Random random(1);
        Space world;
        for (int trial = 0; trial < 25; ++trial) {
            SCOPED_TRACE(trial);
            RigidBody* const a = first.add(world, randomFrame(random, 3), 1, 1);
            RigidBody* const b = second.add(world, randomFrame(random), 1, 1);
            // This takes the shape off its body's origin, so a body's frame cannot stand in for
            // its element's frame unnoticed.
            getElement(b)->setLocalGeometryFrame(randomFrame(random, 0.1f));
            Vector const side = randomDirection(random);
            placeAtGap(a, b, side, random.uniform(0.003f, 0.015f));
            // Taken before the step, since the step may move the bodies.
            Placed const placedA(a);
            Placed const placedB(b);
            float const gap = placedA.getGapTo(placedB);

            Contacts const contacts = stepAndGetContacts(world);

            // A row's error is zero when the shapes are half a margin apart, so a gap of 0.01
            // should read as 0.01 - margin / 2.
            ASSERT_NEAR(getLeastError(contacts), gap - margin / 2, 2e-3f);
            for (RBContactConstraint const* row : contacts) {
                // The row may name the bodies in either order, but its elements have to follow
                // that same order.
                EXPECT_EQ(row->getElement1(), getElement(row->getBody1()));
                EXPECT_EQ(row->getElement2(), getElement(row->getBody2()));
                // Only along the true normal does a move add its whole length to the gap.
                EXPECT_NEAR(placedA.getGapTo(placedB, getNormalFrom(a, row) * 0.1f), gap + 0.1f,
                            isSideContact(row, contacts) ? margin : 3e-3f);
                EXPECT_NEAR(placedA.getDistanceTo(row->getPoint()), 0, margin);
                EXPECT_NEAR(placedB.getDistanceTo(row->getPoint()), 0, margin);
            }
            // Each trial needs the world to itself, or the next one would collect rows of this
            // pair too.
            world.destroyBody(a);
            world.destroyBody(b);
        }
    });
}

TEST(Pairs, ShapesBeyondTheMarginTouchOnlyIfTheyCloseTheGapInTheStep)
{
    forEachPair([](Solid const& first, Solid const& second) {
        for (float speed : {0.0f, 1.0f, 3.0f}) {
            SCOPED_TRACE(speed);
            Space world;
            first.add(world, Frame(), 1, 0);
            float const gap = 0.05f;
            // The shapes face each other along x, so their extents add up: a sphere beside a box
            // goes to 0.5 + 0.5 + 0.05 = 1.05.
            RigidBody* const mover = second.add(world, at(first.extent[0] + second.extent[0] + gap, 0, 0), 1, 1);
            // A first step at rest gives the engine its time step, and the bounds their sweep.
            world.step();
            mover->setVelocity(-speed, 0, 0, true);
            // The nudge runs across the gap, so the distance to close along x stays 0.05.
            mover->translate(0, 0.001f, 0);

            // Comparing the two truths tests both directions: a contact must appear when the gap
            // can close and must be absent when it cannot.
            EXPECT_EQ(!stepAndGetContacts(world).empty(), speed * timeStep + margin > gap);
        }
    });
}

TEST(Pairs, DroppedShapesComeToRestJustAboveTheGroundAndSleep)
{
    forEachPair([](Solid const& base, Solid const& dropped) {
        if (!base.hasFlatTop)
            return;
        World world;
        float const scale = 10;
        // The centre goes half a height down, so the top lies at y = 0 for either base. For the
        // box that is -0.4 * 10 = -4.
        RigidBody* const ground = base.add(world, at(0, -base.extent[1] * scale, 0), scale, 0);
        // 1.3 radians is some 16 degrees short of a quarter turn, so a shape with edges lands
        // askew and has to tip over before it can rest.
        RigidBody* const body = dropped.add(world, Frame(Matrix().rotate({0, 0, 1.3f}), {0.2f, 1.5f, 0.1f}), 1, 1);

        world.run(5);

        EXPECT_FALSE(body->isActive());
        // The two bounds belong together: the body may neither sink in nor hover.
        EXPECT_GT(getGap(ground, body), 0);
        EXPECT_LT(getGap(ground, body), 0.035f);
    });
}

TEST(Pairs, RestingShapesBearDownWithTheirWeight)
{
    forEachPair([](Solid const& base, Solid const& resting) {
        // A polyhedron rocks a little on its face, and a row that bears nothing in a step still reports its last
        // impulse, so the sum of its events overstates the weight.
        if (!base.hasFlatTop || resting.isPolyhedron)
            return;
        World world;
        // The sum below needs contacts that are solved in each counted step, so the body has to
        // stay awake.
        world.preventSleep();
        float const mass = 3;
        RigidBody* const ground = base.add(world, at(0, -base.extent[1] * 10, 0), 10, 0);
        // The quarter turn makes the shape's x axis upright, so `extent[0]` is the height of its
        // centre: the capsule lies on its side at 0.3. It starts 0.1 above that.
        resting.add(world, Frame(Matrix().rotate({0, 0, pi / 2}), {0, resting.extent[0] + 0.1f, 0}), 1, mass);
        // The landing has to be over before the handler is attached, or its impulse would count as
        // weight.
        world.run(2);

        float impulse = 0;
        Handler<RBContactEvent> sum([&](RBContactEvent& contact) { impulse += contact.getNormalMagnitude(); });
        ground->setContactEventHandler(&sum);
        int const steps = 30;
        world.step(steps);

        // Each step has to cancel what gravity adds in that step. With mass 3, the 30 steps should
        // sum to 90 * gravity * timeStep, within 5 percent.
        EXPECT_NEAR(impulse / steps, mass * gravity * timeStep, 0.05f * mass * gravity * timeStep);
    });
}

TEST(Pairs, OverlappingShapesPartTheShortWay)
{
    forEachPair([](Solid const& first, Solid const& second) {
        // At the greater depths the centre of a sphere, or the end of a capsule's core, lies inside the first shape.
        for (float depth : {0.1f, 0.4f, 0.6f}) {
            // Dead centre is the symmetric case, where direction has to be found without a
            // sideways hint.
            for (float offCentre : {0.0f, 0.15f}) {
                for (float up : {1.0f, -1.0f}) {
                    SCOPED_TRACE(testing::Message() << "depth " << depth << ", off " << offCentre << ", up " << up);
                    Space world;
                    // The static shape is four times as large, so that up or down is the shortest
                    // way out for the small one.
                    float const scale = 4;
                    RigidBody* const a = first.add(world, Frame(), scale, 0);
                    // A box sunk 0.1 into the top of a sphere sits at 0.5 * 4 + 0.4 - 0.1 = 2.3.
                    float const height = up * (first.extent[1] * scale + second.extent[1] - depth);
                    RigidBody* const b = second.add(world, at(offCentre, height, offCentre / 2), 1, 1);
                    Placed const placedA(a);
                    Placed const placedB(b);

                    Contacts const contacts = stepAndGetContacts(world);

                    // The tolerance leaves room for the off-centre cases, where a curved top makes
                    // the overlap a little shallower than `depth`.
                    EXPECT_NEAR(getLeastError(contacts), -depth - margin / 2, 0.03f);
                    for (RBContactConstraint const* row : contacts) {
                        // Multiplying by `up` folds both sides into one check. A cosine of 0.95
                        // allows about 18 degrees of tilt, and 0.5 allows 60.
                        EXPECT_GT(getNormalFrom(a, row).getY() * up, isSideContact(row, contacts) ? 0.5f : 0.95f);
                        EXPECT_LT(placedA.getDistanceTo(row->getPoint()), 0.05f + depth);
                        EXPECT_LT(placedB.getDistanceTo(row->getPoint()), 0.05f + depth);
                    }
                    world.run(2);
                    EXPECT_GT(getGap(a, b), 0);
                    // A positive gap alone would also hold if the body had come out on the far
                    // side, so it must have moved outward from where it began.
                    EXPECT_GT(b->getOrigin().getY() * up, height * up);
                }
            }
        }
    });
}

TEST(Pairs, ContactsCarryTheProductsOfTheMaterialsAndCanBeCollectedByBody)
{
    forEachPair([](Solid const& first, Solid const& second) {
        Space world;
        RigidBody* const a = first.add(world, Frame(), 1, 1);
        RigidBody* const b = second.add(world, at(first.extent[0] + second.extent[0] + 0.005f, 0, 0), 1, 1);
        // It touches nothing, so it covers the case in which both lists are empty.
        RigidBody* const bystander = world.addSphere(at(0, 9, 0));
        getElement(a)->setMaterial(world.make<RBMaterial>(0.8f, 0.6f, 0.4f));
        getElement(b)->setMaterial(world.make<RBMaterial>(0.5f, 0.25f, 0.125f));
        Handler<RBSolveConstraintsEvent> check([&](RBSolveConstraintsEvent& event) {
            for (RigidBody* body : {a, b, bystander}) {
                Array<RBConstraint*> rows;
                event.getContactConstraints(body, &rows);
                Array<RBConstraint*> expected;
                event.getAllConstraints(body, &expected);
                // The pair's contacts are the only constraints here, so both queries must give the
                // same rows. Their order is left open.
                EXPECT_TRUE(std::is_permutation(rows.begin(), rows.end(), expected.begin(), expected.end()));
            }
        });
        world.module->setConstraintEventHandler(&check);

        Contacts const contacts = stepAndGetContacts(world);
        // Without a row the loop below would check nothing and pass.
        ASSERT_FALSE(contacts.empty());
        for (RBContactConstraint const* row : contacts) {
            // The three products are 0.8 * 0.5 = 0.4, 0.6 * 0.25 = 0.15 and 0.4 * 0.125 = 0.05.
            EXPECT_FLOAT_EQ(row->getStaticFriction(), 0.4f);
            EXPECT_FLOAT_EQ(row->getDynamicFriction(), 0.15f);
            EXPECT_FLOAT_EQ(row->getRestitution(), 0.05f);
        }

        // Still within each other's bounds, but out of touch.
        b->translate(0.04f, 0, 0);
        // Speed left over from the first step could carry the bodies back across the gap.
        b->setVelocity(Vector(), false);
        a->setVelocity(Vector(), false);
        EXPECT_TRUE(stepAndGetContacts(world).empty());
    });
}

/// Calls a function once the detectors have run, before the solve.
class BeforeTheSolve : public EntityInteraction {
public:
    BeforeTheSolve(Entity* a, Entity* b, std::function<void()> function)
        : EntityInteraction(a, b), function(std::move(function))
    {}

protected:
    void onInteract(float /*dt*/) override { function(); }

private:
    std::function<void()> function;
};

TEST(Pairs, AShapeRemovedInMidStepTakesItsRowsAlong)
{
    forEachPair([](Solid const& first, Solid const& second) {
        Space world;
        RigidBody* const a = first.add(world, Frame(), 1, 1);
        // An overlap of 0.05 gives the solver something to push apart, which would show in the
        // velocity of `b`.
        RigidBody* const b = second.add(world, at(first.extent[0] + second.extent[0] - 0.05f, 0, 0), 1, 1);
        // The hook lies between two sleepers, so it runs in a later round, when the touch of `a` has woken `b`.
        b->setActive(false);
        world.add<BeforeTheSolve>(b, world.addStaticBody(), [&] {
            // There must be rows at this point, or their absence after the step would prove
            // nothing.
            EXPECT_FALSE(world.module->getConstraints().isEmpty());
            RBElement* const element = getElement(a);
            // The element leaves its body before it is deleted, so the body does not keep a
            // pointer to it.
            a->removeElement(element);
            delete element;
        });

        EXPECT_TRUE(stepAndGetContacts(world).empty());
        // Had a row of the removed shape still been solved, the overlap would have set `b` moving.
        EXPECT_EQ(b->getVelocity(), Vector());
    });
}

TEST(Pairs, BodiesInContactOutliveTheirModuleAndStayInContactUnderTheNext)
{
    for (Solid const& solid : solids) {
        SCOPED_TRACE(solid.name);
        World world;
        world.preventSleep();
        world.addFloor();
        // Half a margin is the distance at which a contact has no error, so the body starts at
        // rest and does not drop.
        RigidBody* const body = solid.add(world, at(0, solid.extent[1] + margin / 2, 0), 1, 1);
        world.step(5);

        world.engine.destroy(world.module);
        EXPECT_TRUE(getElement(body)->getVolatileInteractions()->isEmpty());
        // `world.module` has to be set anew because the old module is gone. The bodies are not
        // added again; the new module has to find them.
        world.module = world.add<RigidBodyModule>(new SorvanicSolver);
        world.run(0.5f);

        // Without contacts under the new module the body would have fallen away from this height.
        EXPECT_NEAR(body->getOrigin().getY(), solid.extent[1] + margin / 2, 5e-3f);
    }
}

TEST(Pairs, SleepersKeepTheirImpulsesUnlessTheModuleFlushes)
{
    for (Solid const& solid : solids) {
        for (bool flush : {false, true}) {
            SCOPED_TRACE(testing::Message() << solid.name << ", flush " << flush);
            World world;
            world.module->setDeactivationFlushing(flush);
            world.addFloor();
            RigidBody* const body = solid.add(world, at(0, solid.extent[1] + margin / 2, 0), 1, 1);
            world.run(2);
            ASSERT_FALSE(body->isActive());

            Array<RBConstraint*> rows;
            // The floor is all that the body touches, so its first interaction is the detector
            // between them.
            auto* const detector = static_cast<RBCollisionDetector*>((*getElement(body)->getVolatileInteractions())[0]);
            detector->collectConstraints(&rows);
            bool const ownsItsRow = detector->hasCapability(RBSingleContactCollisionDetector::classID());
            // Flushing empties only detectors that do not hold their row themselves. Rows
            // therefore remain without flushing, and also with it for a single-contact detector.
            EXPECT_EQ(rows.isEmpty(), flush && !ownsItsRow);

            body->requestActivation();
            world.run(0.3f);
            // Waking must not make the body jump or sink, whether or not its impulses were kept.
            EXPECT_NEAR(body->getOrigin().getY(), solid.extent[1] + margin / 2, 5e-3f);
        }
    }
}

} // namespace
