/*
 * Checks how a RigidBodyModule takes constraint rows through a step, and what becomes of bodies,
 * joints, rows and handlers when one of them comes or goes. A test typically fills a World with
 * bodies, hands it rows through feed or insertConstraint, steps, and then reads velocities, events
 * and the list of solved rows. Within a step, constraint events come before the solve, so their
 * handlers can still take rows away, and contact events come after it, with impulses and final
 * velocities. The module refers to a test's rows by address, so these must stay in place while it
 * lists them. Several tests depend on the order in which solved rows are listed: the first, then
 * the others from the end.
 */
#include "core/tvk_defaultproximitydetector.h"
#include "core/tvk_entityinteraction.h"
#include "math/tvk_aabb.h"
#include "rigidbody/joints/tvk_rbballjoint.h"
#include "rigidbody/row_feeder.h"
#include "rigidbody/tvk_rbcontactevent.h"
#include "rigidbody/tvk_rbsolveconstraintsevent.h"
#include "support/matchers.h"
#include "support/random_geometry.h"

#include <algorithm>
#include <memory>
#include <string>

using namespace tvk;
using namespace test;

namespace {

using Rows = std::vector<RBConstraint*>;

// Copies the pointers in their order, so that a whole list can be compared with an expected one in
// a single check. The rows themselves are not copied, so a match means the same row objects and
// not just equal ones.
Rows listOf(Array<RBConstraint*> const& rows)
{
    return {rows.begin(), rows.end()};
}

/// The least that a joint is: an item that refers to two bodies for as long as it is inserted.
class Link : public EntityInteraction {
public:
    Link(RigidBody* body1, RigidBody* body2) : EntityInteraction(body1, body2) {}
};

} // namespace

// A module made without a solver still reports contacts, but it leaves the integration of
// positions undone: the body has a velocity of 1 along x and is at the origin after three steps.
TEST(RigidBodyModule, WithoutASolverReportsButMovesNothing)
{
    World world;
    world.engine.destroy(world.module);
    world.module = world.add<RigidBodyModule>();
    RigidBody* body = world.addBody();
    RBContactConstraint row = makeSupport(world.module->getWorldAnchor(), body);
    feed(world, {&row});
    int events = 0;
    Handler<RBContactEvent> handler([&](RBContactEvent&) { ++events; });
    body->setContactEventHandler(&handler);
    body->setVelocity(1, 0, 0, true);

    world.step(3);

    // One event for each step, so the row has to be present in all three of them. A row inserted
    // by hand would serve for one step only, since a step empties the list of constraints.
    EXPECT_EQ(events, 3);
    EXPECT_EQ(body->getOrigin(), Point());
}

// A step frees few of the rows that lie unused in the pool. Of 3 spare rows it deletes none, of 5
// one, of 6 two, and of 8 again two, although 6 are then left.
TEST(RigidBodyModule, ShrinksItsPoolOfRowsSlowly)
{
    for (auto [spare, left] : {std::pair(3u, 3u), {5, 4}, {6, 4}, {8, 6}}) {
        World world;
        std::vector<RBContactConstraint*> rows(spare);
        for (RBContactConstraint*& row : rows) {
            row = world.module->createContactConstraint();
            // The counter serves as a mark. It survives the stay in the pool, so a row that comes
            // back with the value 1 is a reused one, while a newly made row does not carry it.
            row->setDetectorCounter(1);
        }
        for (RBContactConstraint* row : rows)
            world.module->destroyContactConstraint(row);

        world.step();

        unsigned int reused = 0;
        // Asks for as many rows as were given back. The pool hands out what it has left and makes
        // the rest anew: with 5 spare rows, 4 come back marked and 1 does not.
        for (RBContactConstraint*& row : rows) {
            row = world.module->createContactConstraint();
            reused += row->getDetectorCounter() == 1;
        }
        EXPECT_EQ(reused, left);
        for (RBContactConstraint* row : rows)
            world.module->destroyContactConstraint(row);
    }
}

// Bodies that are in the engine before a module arrives must be picked up by it, whether the
// module was there before or is new.
TEST(RigidBodyModule, TakesOverTheBodiesOfAnEarlierModule)
{
    World world;
    RigidBody* ground = world.addStaticBody();
    RigidBody* falling = world.addBody();
    RigidBody* doomed = world.addBody();
    world.step();

    // The same module first: its solver must not remember a body that was deleted while it was away.
    world.engine.remove(world.module);
    // The body goes while the module is out of the engine, so the module gets no chance to drop it
    // at that moment. The next step would touch freed memory if the solver had kept a pointer to
    // it.
    world.destroyBody(doomed);
    world.engine.insert(world.module);
    world.step();

    world.engine.destroy(world.module);
    world.module = world.add<RigidBodyModule>(new SorvanicSolver);
    world.step();

    EXPECT_EQ(ground->getRigidBodyModule(), world.module);
    // Three steps have run, one before the removal, one after the return and one under the new
    // module. A velocity of three steps of gravity shows that none was lost or counted twice in
    // the exchange.
    EXPECT_NEAR(falling->getVelocity().getY(), -3 * gravity * timeStep, 1e-4f);
}

// A row that refers to a dynamic body outside the engine is left out of the solve as a whole.
// Otherwise the outsider's speed of 5 along x would pass into the other body, which has to stay at
// rest here because gravity is off.
TEST(RigidBodyModule, SolvesNoDynamicBodyThatIsInNoEngine)
{
    World world;
    world.setGravity({});
    RigidBody* body = world.addBody();
    RigidBody outsider(Frame(), 1);
    outsider.setVelocity(5, 0, 0, false);
    auto row = makeRow<RBLinearConstraint>(&outsider, body, {1, 0, 0});
    feed(world, {&row});

    world.step();

    EXPECT_EQ(outsider.getOrigin(), Point());
    EXPECT_EQ(body->getVelocity(), Vector());
    EXPECT_TRUE(world.module->getSolvedConstraints().isEmpty());
}

// Unlike a dynamic body, a static one need not be in the engine to support another. Nor does its
// deletion have to be announced, even though a row that has been solved still points to it.
TEST(RigidBodyModule, AStaticBodyInNoEngineIsAPartnerAndMayBeDeletedUnannounced)
{
    World world;
    RigidBody* body = world.addBody();
    auto ground = std::make_unique<RigidBody>();
    RBContactConstraint row = makeSupport(ground.get(), body, 0.5f);
    // Inserted directly and not through feed, so the row counts for one step. The second step must
    // not look at it again, because its first body is gone by then.
    world.module->insertConstraint(&row);

    world.step();
    EXPECT_NEAR(body->getVelocity().getY(), 0, 0.02f);

    ground.reset();
    world.step();
    // The first step left the body almost at rest, so a single step of free fall is all the speed
    // it can have now.
    EXPECT_NEAR(body->getVelocity().getY(), -gravity * timeStep, 0.02f);
}

namespace {

/// How a module leaves the engine: removed, and kept in `removed` until the test ends, or destroyed.
enum ModuleLeaving { REMOVE, DESTROY };

// A removed module passes to the caller's pointer, and only after the engine has let go of it. In
// both cases world.module keeps its old value, so a caller must set it to a new module before
// using it again. Callers declare `removed` after the World, so the old module is deleted while
// the world still exists.
void takeAway(World& world, ModuleLeaving way, std::unique_ptr<Item>& removed)
{
    if (way == REMOVE) {
        world.engine.remove(world.module);
        removed.reset(world.module);
    } else {
        world.engine.destroy(world.module);
    }
}

} // namespace

// Covers the three states of a body's link to its module: served by one, without any, and taken up
// by the next. The bounding box shows which collision margin the body's element uses in each.
TEST(RigidBodyModule, ItsBodiesLetGoOfItWhenItGoesAndTakeUpTheNextOne)
{
    for (ModuleLeaving way : {REMOVE, DESTROY}) {
        SCOPED_TRACE(way);
        World world;
        std::unique_ptr<Item> removedModule;
        world.setGravity({});
        RigidBody* ball = world.addSphere(at(0, 0, 0), 0.5f);
        world.step();

        takeAway(world, way, removedModule);
        EXPECT_EQ(ball->getRigidBodyModule(), nullptr);
        ball->setOrigin(0, 3, 0);
        ball->setVelocity(0, 6, 0, true);
        world.engine.commit(ball);
        world.step();

        // With no module to ask, the margin is that of a new module.
        AABB bounds;
        getElement(ball)->computeBounds(bounds);
        // The box covers the path of one step, so its centre lies half a step ahead of the body:
        // at 3 plus half of 6 * timeStep. The body is still at 3 because no module moved it in the
        // step before.
        EXPECT_TRUE(isNear(bounds.getOrigin(), {0, 3 + 0.5f * 6 * timeStep, 0}));
        float const margin = RigidBodyModule().getCollisionEpsilon();
        // Half sizes: the radius of 0.5 plus the margin on each axis, and along y also half the
        // path, so that the box reaches from the start of the motion to its end.
        EXPECT_TRUE(
            isNear(bounds.getExtent(), Vector(0.5f + margin, 0.5f + 0.5f * 6 * timeStep + margin, 0.5f + margin)));

        world.module = world.add<RigidBodyModule>(new SorvanicSolver);
        world.module->setCollisionEpsilon(0.1f);
        world.step();
        EXPECT_EQ(ball->getRigidBodyModule(), world.module);
        getElement(ball)->computeBounds(bounds);
        // The motion is along y, so the x axis shows radius and margin alone: 0.5 + 0.1 = 0.6.
        EXPECT_NEAR(bounds.getExtent().getX(), 0.5f + 0.1f, 1e-5f);
    }
}

// A joint that stays in the engine while the module changes must not keep the old anchor, which
// belongs to the module that left. It is tied to the anchor of the next module without any call on
// the joint.
TEST(WorldAnchor, JointsToItMoveToTheAnchorOfTheNextModule)
{
    for (ModuleLeaving way : {REMOVE, DESTROY}) {
        SCOPED_TRACE(way);
        World world;
        std::unique_ptr<Item> removedModule;
        world.preventSleep();
        RigidBody* weight = world.addBody(Point(1, 0, 0));
        auto* joint = world.add<RBBallJoint>(world.module->getWorldAnchor(), weight, Point(), false);
        world.step();

        takeAway(world, way, removedModule);
        world.module = world.add<RigidBodyModule>(new SorvanicSolver);
        world.run(0.5f);

        EXPECT_EQ(joint->getRigidBody1(), world.module->getWorldAnchor());
        // The weight starts at distance 1 from the anchor point and must keep it while it swings.
        // If the joint had lost its anchor, the weight would fall freely and the distance would
        // grow.
        EXPECT_NEAR((weight->getOrigin() - Point()).getLength(), 1, 0.01f);
        EXPECT_LT(weight->getOrigin().getY(), -0.5f) << "the pendulum swings about the anchor";
        // The module, its anchor, the weight with its gravity, and the joint.
        EXPECT_EQ(world.engine.getItems()->getCardinality(), 5u);
    }
}

// Compares two joints to the same anchor, one inside the engine during the exchange and one
// outside. The outer one cannot be reached through the engine when the new module arrives, so it
// has to find the new anchor when it is inserted again.
TEST(WorldAnchor, AJointHeldOutsideTheEngineAcrossAModuleChangeTakesTheNextAnchor)
{
    for (ModuleLeaving way : {REMOVE, DESTROY}) {
        SCOPED_TRACE(way);
        World world;
        world.preventSleep();
        RigidBody* weight1 = world.addBody(Point(1, 0, 0));
        RigidBody* weight2 = world.addBody(Point(0, 0, 1));
        auto* inside = world.add<RBBallJoint>(world.module->getWorldAnchor(), weight1, Point(), false);
        std::unique_ptr<RBBallJoint> outside(
            world.add<RBBallJoint>(world.module->getWorldAnchor(), weight2, Point(), false));
        world.step();

        // The order differs on purpose between the two ways. With REMOVE the module leaves while
        // both joints are still inserted, and with DESTROY the outer joint is already out when the
        // module is deleted.
        if (way == REMOVE)
            world.engine.remove(world.module);
        world.engine.remove(outside.get());
        if (way == REMOVE)
            delete world.module;
        else
            world.engine.destroy(world.module);
        world.module = world.add<RigidBodyModule>(new SorvanicSolver);
        world.engine.insert(outside.get());
        world.run(0.5f);

        RigidBody* const anchor = world.module->getWorldAnchor();
        EXPECT_EQ(inside->getRigidBody1(), anchor);
        EXPECT_EQ(outside->getRigidBody1(), anchor);
        for (RigidBody* weight : {weight1, weight2}) {
            EXPECT_NEAR((weight->getOrigin() - Point()).getLength(), 1, 0.01f);
            EXPECT_LT(weight->getOrigin().getY(), -0.5f) << "each pendulum swings about the anchor";
        }
        // The unique_ptr owns this joint and is destroyed before the world, so the joint has to
        // leave the engine first. Otherwise the engine would be left with a pointer to a deleted
        // item.
        world.engine.remove(outside.get());
    }
}

// No module follows here that could offer a new anchor. The body that the joint refers to must
// therefore outlive both its module and destroyAll, or the checks at the end would read freed
// memory.
TEST(WorldAnchor, AJointHeldOutsideAnEngineWithoutModulesKeepsItsAnchorUntilItGoes)
{
    World world;
    std::unique_ptr<RBBallJoint> joint(
        world.add<RBBallJoint>(world.module->getWorldAnchor(), world.addBody(Point(1, 0, 0)), Point(), false));
    world.step();

    world.engine.remove(joint.get());
    world.engine.destroy(world.module);
    world.module = nullptr;
    world.engine.destroyAll();

    // The joint still holds a whole static body, which goes when the joint does.
    EXPECT_FALSE(joint->getRigidBody1()->isDynamic());
    EXPECT_FALSE(joint->getRigidBody1()->isInsertedIntoEngine());
}

// Takes apart engine and module in the less usual order, the engine first. The destructor of the
// module must then not turn to the engine it was once in.
TEST(WorldAnchor, AModuleDeletedAfterItsEngineLeavesTheEngineBe)
{
    // Declared first and so destroyed last, after the engine and the module have released what
    // they own.
    MemoryCheck memory;
    auto engine = std::make_unique<Engine>(new DefaultProximityDetector);
    auto module = std::make_unique<RigidBodyModule>(new SorvanicSolver);
    engine->insert(module.get());
    auto* body = new RigidBody(Frame(Point(1, 0, 0)), 1.0f);
    engine->insert(body);
    engine->insert(new RBBallJoint(module->getWorldAnchor(), body, Point(), false));
    engine->simulate(timeStep);

    // The module has to be taken out before destroyAll, since its unique_ptr owns it and it would
    // otherwise be deleted twice. The body and the joint are left to the engine.
    engine->remove(module.get());
    engine->destroyAll();
    EXPECT_TRUE(engine->getItems()->isEmpty()) << "no joint holds the anchor any longer";
    engine.reset();
    module.reset();
}

// Uses a bare Link in place of a joint, so the anchor has to last whatever kind of interaction
// refers to it. The anchor must be the same object afterwards and be back in the engine together
// with its module.
TEST(WorldAnchor, OutlivesTheJointsToItHoweverTheEngineIsEmptied)
{
    enum Way { REMOVE_ALL, DESTROY_ALL_BUT_THE_MODULE };
    for (Way way : {REMOVE_ALL, DESTROY_ALL_BUT_THE_MODULE}) {
        SCOPED_TRACE(way);
        World world;
        RigidBody* const anchor = world.module->getWorldAnchor();
        EXPECT_FALSE(anchor->isDynamic());
        // A plain add, because addBody brings a gravity item along. That item would be counted at
        // the end, and after removeAll the test would have no pointer with which to delete it.
        RigidBody* body = world.add<RigidBody>(Frame(), 1.0f);
        Link* link = world.add<Link>(anchor, body);
        world.step();

        if (way == REMOVE_ALL) {
            world.engine.removeAll();
            EXPECT_FALSE(anchor->isInsertedIntoEngine());
            delete link;
            delete body;
            world.engine.insert(world.module);
        } else {
            // A managed item is spared by destroyAll. The mark is taken back at once, so that the
            // module is again deleted with the other items of the world.
            world.module->setManaged(true);
            world.engine.destroyAll();
            world.module->setManaged(false);
        }

        EXPECT_EQ(world.module->getWorldAnchor(), anchor);
        EXPECT_EQ(world.module->getWorldAnchor()->getEngine(), &world.engine);
        // The module and its anchor. A count of 1 would mean that the anchor did not return, and a
        // larger one that the body or the link is still there.
        EXPECT_EQ(world.engine.getItems()->getCardinality(), 2u);
    }
}

// Sleeping alone does not keep a body out of the solve: touchedSleeper gets an event because a row
// ties it to a body that is awake. loneSleeper has no row and gets none, although it has the same
// handler.
TEST(SolveEvent, GoesToTheModuleThenToEachBodyThatIsSolved)
{
    World world;
    RigidBody* awake = world.addBody();
    RigidBody* ground = world.addStaticBody();
    RigidBody* touchedSleeper = world.addBody();
    RigidBody* loneSleeper = world.addBody();
    touchedSleeper->setActive(false);
    loneSleeper->setActive(false);
    RBContactConstraint onGround = makeSupport(ground, awake);
    auto sideways = makeRow<RBLinearConstraint>(awake, touchedSleeper, {1, 0, 0});
    feed(world, {&onGround, &sideways});

    std::vector<Item*> sources;
    Handler<RBSolveConstraintsEvent> handler([&](RBSolveConstraintsEvent& event) {
        sources.push_back(event.getSource());
        EXPECT_EQ(world.module->getSolverRigidBodies()->getCardinality(), 3u);
        // Only the event for the ground goes on to change anything. It removes the row that
        // supports the awake body, which works because the solve has not yet begun.
        if (event.getSource() != ground)
            return;
        Array<RBConstraint*> rows;
        event.getAllConstraints(ground, &rows);
        EXPECT_EQ(listOf(rows), Rows{&onGround});
        event.getConstraints().remove(&onGround);
    });
    world.module->setConstraintEventHandler(&handler);
    std::vector<Item*> expected{awake, ground, touchedSleeper};
    for (RigidBody* body : {awake, ground, touchedSleeper, loneSleeper})
        body->setConstraintEventHandler(&handler);

    world.step();

    // The bodies are expected in descending order of address: sorting through reverse iterators
    // puts the smallest last. std::less gives a total order even for pointers to unrelated
    // objects, which the plain operator does not promise.
    std::sort(expected.rbegin(), expected.rend(), std::less<>());
    expected.insert(expected.begin(), world.module);
    EXPECT_EQ(sources, expected);
    EXPECT_NEAR(awake->getVelocity().getY(), -gravity * timeStep, 1e-5f) << "the handler took its support away";
    // The set of bodies exists only during the solve, so a caller outside a handler must be ready
    // for null.
    EXPECT_EQ(world.module->getSolverRigidBodies(), nullptr);
}

// Each handler call may destroy bodies that have had their event, bodies that still wait for it,
// and the very body the event is for. The module must skip the dead ones and still reach each
// survivor exactly once.
TEST(SolveEvent, HandlersMayDestroyAnyBodies)
{
    for (unsigned int seed = 0; seed < 30; ++seed) {
        SCOPED_TRACE(seed);
        Random random(seed);
        World world;
        RigidBody* ground = world.addStaticBody();
        std::map<RigidBody*, int> calls;
        Handler<RBSolveConstraintsEvent> handler([&](RBSolveConstraintsEvent& event) {
            // at() throws for a key that is missing, so an event for a body that was already
            // destroyed fails the test and does not quietly add an entry. The cast holds because
            // the handler is set on bodies only.
            ++calls.at(static_cast<RigidBody*>(event.getSource()));
            for (auto entry = calls.begin(); entry != calls.end();) {
                if (random.chance(0.15f)) {
                    world.destroyBody(entry->first);
                    entry = calls.erase(entry);
                } else {
                    ++entry;
                }
            }
        });
        // Sized once and never grown, because the module keeps the addresses of the elements.
        std::vector<RBContactConstraint> rows(10);
        for (RBContactConstraint& row : rows) {
            RigidBody* body = world.addBody();
            body->setConstraintEventHandler(&handler);
            calls[body] = 0;
            row = makeSupport(ground, body);
            world.module->insertConstraint(&row);
        }

        world.step();

        for (auto [body, count] : calls)
            EXPECT_EQ(count, 1);
        // There is one row for each body, so the rows left must be as many as the bodies left. A
        // row goes from the list together with its body.
        EXPECT_EQ(world.module->getSolvedConstraints().getCardinality(), calls.size());
    }
}

TEST(ContactEvent, DescribesTheImpact)
{
    World world(SorvanicSolver::TANGENT_BASIS_FRICTION);
    world.setGravity({});
    world.solver->setRotationEpsilon(1);
    RigidBody* body1 = world.addBody({0, -0.5f, 0}, 2, InertiaTensor(1, 2, 3));
    RigidBody* body2 = world.addBody({0.2f, 0.5f, 0}, 3, InertiaTensor(2));
    body2->setVelocity(2, -3, 1, false);
    RBContactConstraint row = makeSupport(body1, body2, 0.2f);
    row.setPoint({0.1f, 0, 0.3f});
    row.setRestitution(0.5f);
    row.setGeometryData1(reinterpret_cast<std::intptr_t>(&row));
    row.setExtraGeometryData2(7);
    feed(world, {&row});

    std::string calls;
    Handler<RBContactEvent> first([&](RBContactEvent&) { calls += "1"; });
    Handler<RBContactEvent> second([&](RBContactEvent&) { calls += "2"; });
    Handler<RBContactEvent> last([&](RBContactEvent& event) {
        calls += "m";
        EXPECT_EQ(event.getBody1(), body1);
        EXPECT_EQ(event.getPoint(), row.getPoint());
        EXPECT_EQ(event.getGeometryData1(), reinterpret_cast<std::intptr_t>(&row));
        EXPECT_EQ(event.getExtraGeometryData2(), 7);
        // The impulse is the one on body2, and body1 receives its opposite. Without gravity and
        // starting from rest, body1 with mass 2 gains the momentum 2 * v, so the event must report
        // -2 * v.
        EXPECT_TRUE(isNear(event.getNormalImpulse() + event.getFrictionImpulse(), body1->getVelocity() * -2, 1e-4f));
        EXPECT_NEAR(event.getRelativeNormalVelocityBefore(), -3, 0.01f);
        // The restitution of 0.5 turns the approach at -3 into a separation at 0.5 * 3 = 1.5.
        EXPECT_NEAR(event.getRelativeNormalVelocityAfter(), 1.5f, 0.02f);
        EXPECT_TRUE(isNear(event.getRelativeTangentialVelocityBefore(), {2, 0, 1}, 0.01f));
        // Friction must have slowed the sliding, which began at the length of (2, 0, 1), about
        // 2.24.
        EXPECT_LT(event.getRelativeTangentialVelocityAfter().getLength(), 1.5f);
    });
    body1->setContactEventHandler(&first);
    body2->setContactEventHandler(&second);
    world.module->setContactEventHandler(&last);

    // A short step, in which the arms hardly change.
    world.step(1, 1e-4f);

    // The handler of the first body is called before that of the second, and the module's comes
    // last.
    EXPECT_EQ(calls, "12m");
}

TEST(ContactEvent, IsForContactRowsOnly)
{
    World world;
    RigidBody* ground = world.addStaticBody();
    RigidBody* body = world.addBody();
    RBContactConstraint contact = makeSupport(ground, body);
    auto sideways = makeRow<RBLinearConstraint>(ground, body, {1, 0, 0});
    world.module->insertConstraint(&sideways);
    world.module->insertConstraint(&contact);
    int events = 0;
    Handler<RBContactEvent> count([&](RBContactEvent&) { ++events; });
    body->setContactEventHandler(&count);

    world.step();

    EXPECT_EQ(events, 1);
    EXPECT_EQ(listOf(world.module->getSolvedConstraints()), (Rows{&sideways, &contact}));
}

// The handler for a row is looked up when that row is reported and not at the start of the report,
// so changes made by one handler count for the calls that follow, even within the same row.
TEST(ContactEvent, HandlersSetOrRemovedByAHandlerHearTheRestOfTheReport)
{
    World world;
    RigidBody* ground = world.addStaticBody();
    RigidBody* bodies[] = {world.addBody(), world.addBody(), world.addBody()};
    RBContactConstraint rows[] = {makeSupport(ground, bodies[0]), makeSupport(ground, bodies[1]),
                                  makeSupport(ground, bodies[2])};
    for (RBContactConstraint& row : rows)
        world.module->insertConstraint(&row);
    std::string calls;
    auto const name = [&](RBContactEvent const& event) {
        return std::to_string(std::find(std::begin(bodies), std::end(bodies), event.getBody2()) - bodies);
    };
    Handler<RBContactEvent> late([&](RBContactEvent& event) { calls += "l" + name(event); });
    Handler<RBContactEvent> watch([&](RBContactEvent& event) {
        calls += "w" + name(event);
        if (event.getBody2() == bodies[2]) {
            world.module->setContactEventHandler(nullptr);
            bodies[1]->setContactEventHandler(&late);
        }
    });
    Handler<RBContactEvent> starter([&](RBContactEvent& event) {
        calls += "s" + name(event);
        world.module->setContactEventHandler(&watch);
    });
    bodies[0]->setContactEventHandler(&starter);

    world.step();

    // The rows go first, last, middle, and each asks for its handlers as its turn comes.
    EXPECT_EQ(calls, "s0w0w2l1");
}

// The first row's handler destroys the body of that row. The module's handler must not hear of
// this contact any more, nor of the third row, which refers to the same body. The row of the
// sturdy body is still reported.
TEST(ContactEvent, EndsWhenAHandlerDestroysABody)
{
    World world;
    RigidBody* ground = world.addStaticBody();
    RigidBody* fragile = world.addBody();
    RigidBody* sturdy = world.addBody();
    RBContactConstraint rows[] = {makeSupport(ground, fragile), makeSupport(ground, sturdy),
                                  makeSupport(ground, fragile)};
    for (RBContactConstraint& row : rows)
        world.module->insertConstraint(&row);
    Handler<RBContactEvent> shatter([&](RBContactEvent&) { world.destroyBody(fragile); });
    std::vector<RigidBody*> seen;
    Handler<RBContactEvent> watch([&](RBContactEvent& event) { seen.push_back(event.getBody2()); });
    fragile->setContactEventHandler(&shatter);
    world.module->setContactEventHandler(&watch);

    world.step();

    EXPECT_EQ(seen, std::vector{sturdy});
    EXPECT_EQ(listOf(world.module->getSolvedConstraints()), Rows{&rows[1]});
}

TEST(SolvedRows, ComeFirstThenFromTheEndAndLeaveWithTheirOwnerOrBody)
{
    World world;
    RigidBody* ground = world.addStaticBody();
    std::vector<RBContactConstraint> rows(4);
    for (RBContactConstraint& row : rows) {
        row = makeSupport(ground, world.addBody());
        world.module->insertConstraint(&row);
    }

    world.step();
    EXPECT_TRUE(world.module->getConstraints().isEmpty());
    EXPECT_EQ(listOf(world.module->getSolvedConstraints()), (Rows{&rows[0], &rows[3], &rows[2], &rows[1]}));

    // A row that has been solved can still be withdrawn by its owner, although it is no longer
    // among the constraints to be solved. An owner must do this before it deletes a row that the
    // list still holds.
    world.module->removeConstraint(&rows[3]);
    world.destroyBody(rows[2].getBody2());
    EXPECT_EQ(listOf(world.module->getSolvedConstraints()), (Rows{&rows[0], &rows[1]}));

    // The ground is the first body of all four rows, so its end takes the two that remain. Either
    // body of a row is enough to remove it.
    world.destroyBody(ground);
    EXPECT_TRUE(world.module->getSolvedConstraints().isEmpty());
}

TEST(SolvedRows, HoldNoRowThatWentBackToThePoolDuringTheStep)
{
    enum When { BEFORE_THE_SOLVE, IN_A_CONSTRAINT_HANDLER, IN_A_CONTACT_HANDLER };
    for (When when : {BEFORE_THE_SOLVE, IN_A_CONSTRAINT_HANDLER, IN_A_CONTACT_HANDLER}) {
        SCOPED_TRACE(when);
        World world;
        RBContactConstraint const model = makeSupport(world.addStaticBody(), world.addBody());
        std::vector<RBContactConstraint*> rows(6);
        for (RBContactConstraint*& row : rows) {
            row = world.module->createContactConstraint();
            *row = model;
            world.module->insertConstraint(row);
        }
        // Gives back all six rows at once, whichever event calls it. It must run just once in a
        // step, since a second call would return rows that are already in the pool.
        auto const giveBack = [&](Event&) {
            for (RBContactConstraint* row : rows)
                world.module->destroyContactConstraint(row);
        };
        // A handler for the base class Event can be set for constraint events and for contact
        // events alike, so one object serves both cases.
        Handler<Event> handler(giveBack);
        if (Event none; when == BEFORE_THE_SOLVE)
            giveBack(none);
        else if (when == IN_A_CONSTRAINT_HANDLER)
            world.module->setConstraintEventHandler(&handler);
        else
            world.module->setContactEventHandler(&handler);

        world.step();

        // The step has deleted two of the six.
        EXPECT_EQ(world.module->getSolvedConstraints().getCardinality(), when == BEFORE_THE_SOLVE ? 4u : 0u);
    }
}
