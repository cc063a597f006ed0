// The world anchor outlives every joint that may still reach it.
#include "rigidbody/joints/tvk_rbballjoint.h"
#include "support/world.h"

#include <memory>
#include <utility>

using namespace tvk;
using namespace test;

// A pendulum's joint waits outside the engine while the module goes and another comes; the joint that it copies, if
// any, is deleted first, so that no joint in the engine holds the old anchor. Put back, it swings about the anchor of
// the module that is there.
TEST(WorldAnchor, AJointMadeOrCopiedOutsideTheEngineGoesOverToTheNextModulesAnchor)
{
    enum Way { MADE_OUTSIDE, COPIED_BEFORE_THE_MODULE_GOES, COPIED_AFTER_THE_MODULE_GOES, ASSIGNED };
    for (Way way : {MADE_OUTSIDE, COPIED_BEFORE_THE_MODULE_GOES, COPIED_AFTER_THE_MODULE_GOES, ASSIGNED}) {
        SCOPED_TRACE(way);
        World world;
        world.preventSleep();
        RigidBody* const weight = world.addBody(Point(1, 0, 0));
        RigidBody* const anchor = world.module->getWorldAnchor();
        std::unique_ptr<RBBallJoint> waiting;
        RBBallJoint* original = nullptr;
        if (way == MADE_OUTSIDE)
            waiting = std::make_unique<RBBallJoint>(anchor, weight, Point(), false);
        else
            original = world.add<RBBallJoint>(anchor, weight, Point(), false);
        if (way == COPIED_BEFORE_THE_MODULE_GOES)
            waiting = std::make_unique<RBBallJoint>(*original);
        if (way == ASSIGNED)
            waiting = std::make_unique<RBBallJoint>(world.addBody(Point(0, 5, 0)), weight, Point(), false);
        world.step();

        world.engine.remove(world.module);
        if (way == COPIED_AFTER_THE_MODULE_GOES)
            waiting = std::make_unique<RBBallJoint>(*original);
        if (way == ASSIGNED)
            *waiting = *original;
        if (original)
            world.engine.destroy(original);
        delete world.module;
        world.module = world.add<RigidBodyModule>(new SorvanicSolver);
        world.engine.insert(waiting.get());
        world.run(0.5f);

        RigidBody* const nextAnchor = world.module->getWorldAnchor();
        EXPECT_EQ(waiting->getRigidBody1(), nextAnchor);
        EXPECT_TRUE(nextAnchor->getPersistentInteractions()->contains(waiting.get()));
        EXPECT_NEAR((weight->getOrigin() - Point()).getLength(), 1, 0.01f);
        EXPECT_LT(weight->getOrigin().getY(), -0.5f) << "the pendulum swings about the anchor";
        world.engine.remove(waiting.get());
    }
}

// A joint outside the engine takes the anchor, given it as a body or made with it, while the module is there or after
// it has gone, when the anchor lives on for another joint outside alone. That joint is deleted, and the first is put
// back under the next module.
TEST(WorldAnchor, AJointThatTakesTheAnchorOutsideTheEngineHoldsIt)
{
    enum Way { SET_AS_BODY_1, SET_AS_BODY_2, MADE_WITH_IT, SET_WHILE_THE_MODULE_IS_THERE };
    for (Way way : {SET_AS_BODY_1, SET_AS_BODY_2, MADE_WITH_IT, SET_WHILE_THE_MODULE_IS_THERE}) {
        SCOPED_TRACE(way);
        World world;
        world.preventSleep();
        RigidBody* const weight = world.addBody(Point(1, 0, 0));
        RigidBody* const stand = world.addStaticBody();
        auto held = std::make_unique<RBBallJoint>(world.module->getWorldAnchor(), weight, Point(), false);
        std::unique_ptr<RBBallJoint> taker;
        if (way == SET_WHILE_THE_MODULE_IS_THERE) {
            taker = std::make_unique<RBBallJoint>(stand, weight, Point(), false);
            taker->setEntity1(world.module->getWorldAnchor());
            held.reset();
        }
        world.step();

        world.engine.remove(world.module);
        delete world.module;
        world.module = nullptr;
        RigidBody* const orphan = held ? held->getRigidBody1() : nullptr;
        if (way == SET_AS_BODY_1) {
            taker = std::make_unique<RBBallJoint>(stand, weight, Point(), false);
            taker->setEntity1(orphan);
        } else if (way == SET_AS_BODY_2) {
            taker = std::make_unique<RBBallJoint>(weight, stand, Point(), false);
            taker->setEntity2(orphan);
        } else if (way == MADE_WITH_IT) {
            taker = std::make_unique<RBBallJoint>(orphan, weight, Point(), false);
        }
        held.reset();
        world.module = world.add<RigidBodyModule>(new SorvanicSolver);
        world.engine.insert(taker.get());
        world.run(0.5f);

        RigidBody* const fixed = way == SET_AS_BODY_2 ? taker->getRigidBody2() : taker->getRigidBody1();
        EXPECT_EQ(fixed, world.module->getWorldAnchor());
        EXPECT_NEAR((weight->getOrigin() - Point()).getLength(), 1, 0.01f);
        EXPECT_LT(weight->getOrigin().getY(), -0.5f) << "the pendulum swings about the anchor";
        world.engine.remove(taker.get());
    }
}

namespace {

/// Destroys a joint, or deletes it while it leaves, when it first hears the one joint leave, or when it hears it come
/// back after that.
struct JointBreaker : Module {
    void onInteractionDeactivated(Interaction* interaction) override
    {
        if (interaction == watched && !heardLeave++ && !atReturn)
            destroyVictim();
    }
    void onInteractionActivated(Interaction* interaction) override
    {
        if (interaction == watched && heardLeave && atReturn && victim)
            destroyVictim();
    }
    /// A joint on its way out can no longer be removed, and is only deleted.
    void destroyVictim()
    {
        Item* const item = std::exchange(victim, nullptr);
        if (!getEngine()->destroy(item))
            delete item;
    }

    Item* watched = nullptr;
    Item* victim = nullptr;
    bool atReturn = false;
    int heardLeave = 0;
};

} // namespace

// On its way over to the next module's anchor a joint is taken out and put back, and a hook destroys it, or another
// joint that is to go over too, as it leaves or as it comes back. Whatever is left holds the new anchor.
TEST(WorldAnchor, AJointThatAHookDestroysOnItsWayOverIsForgotten)
{
    enum When { PUT_BACK, STAYING_WHILE_THE_MODULE_COMES };
    struct Case {
        When when;
        bool destroysTheOther;
        bool atReturn;
    } const cases[] = {
        {PUT_BACK, false, false},
        {PUT_BACK, false, true},
        {STAYING_WHILE_THE_MODULE_COMES, false, false},
        {STAYING_WHILE_THE_MODULE_COMES, false, true},
        {STAYING_WHILE_THE_MODULE_COMES, true, false},
    };
    for (Case const& row : cases) {
        SCOPED_TRACE(testing::Message() << row.when << row.destroysTheOther << row.atReturn);
        World world;
        world.preventSleep();
        RigidBody* const weight = world.addBody(Point(1, 0, 0));
        auto* const first = world.add<RBBallJoint>(world.module->getWorldAnchor(), weight, Point(), false);
        auto* const second = world.add<RBBallJoint>(world.module->getWorldAnchor(), weight, Point(0, 1, 0), false);
        world.step();

        if (row.when == PUT_BACK)
            world.engine.remove(first);
        world.engine.remove(world.module);
        delete world.module;
        world.module = nullptr;
        auto* const breaker = world.add<JointBreaker>();
        breaker->atReturn = row.atReturn;
        if (row.when == PUT_BACK) {
            breaker->watched = breaker->victim = first;
            world.engine.destroy(second);
            world.module = world.add<RigidBodyModule>(new SorvanicSolver);
            world.engine.insert(first);
        } else {
            // The joint that goes over first is the one heard leaving first; either may be.
            struct Watcher : Module {
                void onInteractionDeactivated(Interaction* interaction) override
                {
                    if (!breaker->watched && (interaction == a || interaction == b)) {
                        breaker->watched = interaction;
                        breaker->victim = !destroysTheOther ? interaction : interaction == a ? b : a;
                    }
                }
                JointBreaker* breaker;
                Item* a;
                Item* b;
                bool destroysTheOther;
            } watcher;
            watcher.breaker = breaker;
            watcher.a = first;
            watcher.b = second;
            watcher.destroysTheOther = row.destroysTheOther;
            world.engine.remove(breaker);
            world.engine.insert(&watcher);
            world.engine.insert(breaker);
            world.module = world.add<RigidBodyModule>(new SorvanicSolver);
            world.engine.remove(&watcher);
        }
        EXPECT_EQ(breaker->victim, nullptr) << "the hook was reached";
        world.run(0.2f);

        int joints = 0;
        for (Item* item : *world.engine.getItems()) {
            if (item->hasCapability(RBBallJoint::classID())) {
                ++joints;
                EXPECT_EQ(static_cast<RBBallJoint*>(item)->getRigidBody1(), world.module->getWorldAnchor());
            }
        }
        EXPECT_EQ(joints, row.when == PUT_BACK ? 0 : 1);
    }
}
