// The world anchor outlives every joint that may still reach it.
#include "rigidbody/joints/tvk_rbballjoint.h"
#include "support/world.h"

#include <memory>

using namespace tvk;
using namespace test;

// A pendulum's joint waits outside the engine while the module goes and another comes; the joint that it copies, if
// any, is deleted first. Put back, it swings about a live anchor.
TEST(WorldAnchor, AJointMadeOrCopiedOutsideTheEngineKeepsItsAnchorAcrossAModuleChange)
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

        EXPECT_FALSE(waiting->getRigidBody1()->isDynamic());
        EXPECT_NEAR((weight->getOrigin() - Point()).getLength(), 1, 0.01f);
        EXPECT_LT(weight->getOrigin().getY(), -0.5f) << "the pendulum swings about the anchor";
        world.engine.remove(waiting.get());
    }
}
