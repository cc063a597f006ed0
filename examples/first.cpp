// A ball falls onto the ground, bounces and comes to rest: a whole program, from start-up to shut-down.

#include <tovak.h>

#include <cstdio>

using namespace tvk;

// The library has no gravity of its own: an action pulls at its body in every step in which the body is awake.
class Gravity : public Action {
public:
    explicit Gravity(RigidBody* subject) : Action(subject), body(subject) {}

private:
    void onUpdate(float /*dt*/) override { body->addAcceleration(0, -9.81f, 0, /*activate*/ false); }

    RigidBody* body;
};

int main()
{
    // All of the library's memory comes from the host's allocator, installed before anything else.
    DebugAllocator allocator;
    MemoryManager::setAllocator(&allocator);
    {
        // Shapes and materials must outlive the bodies that use them.
        RBMaterial rubber(/*static friction*/ 0.9f, /*dynamic friction*/ 0.8f, /*restitution*/ 0.7f);
        RBBoxGeometry slab(100, 2, 100);
        RBSphereGeometry sphere(0.5f);

        Engine engine(new DefaultProximityDetector);
        engine.insert(new RigidBodyModule(new SorvanicSolver));

        auto* ground = new RigidBody(Frame(Point(0, -1, 0))); // made without a mass: static
        ground->insertElement(new RBBoxElement(&slab, &rubber));
        engine.insert(ground);

        auto* ball = new RigidBody(Frame(Point(0, 5, 0)), /*mass*/ 2);
        ball->insertElement(new RBSphereElement(&sphere, &rubber));
        RBUtil::computeInertiaTensor(ball);
        engine.insert(ball);
        engine.insert(new Gravity(ball));

        float const timeStep = 1.0f / 60;
        for (int frame = 1; frame <= 240; ++frame) {
            engine.simulate(timeStep);
            if (frame % 30 == 0) {
                Point const& position = ball->getOrigin();
                std::printf("%.1f s: the ball is at height %.2f\n", frame * timeStep, position.getY());
            }
        }

        // The engine deletes nothing itself; destroyAll deletes what was inserted, in the right order.
        engine.destroyAll();
    }
    // With the engine, shapes and materials gone, the flush returns the library's last blocks.
    MemoryManager::flush();
    std::printf("%u blocks leaked\n", allocator.getAllocationCount());
    return allocator.isEmpty() ? 0 : 1;
}
