// A crate breaks the latch of a trapdoor and drops into a pit. Shows joints, a sensor and a shape cast.

#include <tovak.h>

#include <cstdio>

using namespace tvk;

constexpr float timeStep = 1.0f / 60;

class Gravity : public Action {
public:
    explicit Gravity(RigidBody* subject) : Action(subject), body(subject) {}

private:
    void onUpdate(float /*dt*/) override { body->addAcceleration(0, -9.81f, 0, false); }

    RigidBody* body;
};

// The body of an element. Sensors see only rigid bodies, and in this scene so does the cast.
static RigidBody* bodyOf(Element* element)
{
    return static_cast<RBElement*>(element)->getRigidBody();
}

// One handler can serve several sources: the event's class tells them apart, and then a cast is safe.
class Narrator : public EventHandler {
public:
    void handleEvent(Event* event) override
    {
        if (event->hasCapability(RBBrokenJointEvent::classID())) {
            std::printf("    the latch breaks\n");
        } else if (event->hasCapability(SensorEnterEvent::classID())) {
            auto const* entry = static_cast<SensorEnterEvent*>(event);
            std::printf("    a body of mass %.0f enters the pit\n", bodyOf(entry->getElement())->getMass());
        } else if (event->hasCapability(SensorLeaveEvent::classID())) {
            std::printf("    something leaves the pit\n");
        }
    }
};

static RigidBody* addBox(Engine& engine, RBBoxGeometry* shape, RBMaterial* material, Point const& position, float mass)
{
    auto* body = new RigidBody(Frame(position), mass);
    body->insertElement(new RBBoxElement(shape, material));
    RBUtil::computeInertiaTensor(body);
    engine.insert(body);
    engine.insert(new Gravity(body));
    return body;
}

// True when the crate has ended up in the pit.
static bool play()
{
    RBMaterial wood(0.6f, 0.5f, 0);
    RBBoxGeometry slab(20, 2, 20);
    RBBoxGeometry leaf(2, 0.1f, 2);
    RBBoxGeometry cube(0.6f, 0.6f, 0.6f);
    Narrator narrator;

    Engine engine(new DefaultProximityDetector);
    auto* rigidBodies = new RigidBodyModule(new SorvanicSolver);
    engine.insert(rigidBodies);
    engine.insert(new SensorModule);
    engine.insert(new ShapeCastModule);

    auto* ground = new RigidBody(Frame(Point(0, -1, 0)));
    ground->insertElement(new RBBoxElement(&slab, &wood));
    engine.insert(ground);

    RigidBody* door = addBox(engine, &leaf, &wood, Point(0, 4, 0), 10);
    RigidBody* crate = addBox(engine, &cube, &wood, Point(0.3f, 6, 0), 20);

    RigidBody* world = rigidBodies->getWorldAnchor();
    engine.insert(new RBHingeJoint(world, door, Point(-1, 4, 0), Direction(0, 0, 1), /*blockInteractions*/ true));

    auto* latch = new RBBallJoint(world, door, Point(1, 4, 0), /*blockInteractions*/ false);
    latch->setBreakThreshold(/*newtons*/ 300 * timeStep);
    latch->setJointEventHandler(&narrator);
    engine.insert(latch);

    auto* pit = new BoxSensor(/*half extents*/ Point(8, 0.4f, 8), Frame(Point(0, 0.5f, 0)));
    pit->setSensorEventHandler(&narrator);
    engine.insert(pit);

    auto* probe =
        new ShapeCast(Frame(Point(0.3f, 8, 0)), Direction(0, -1, 0), /*length*/ 10, ShapeCast::NEAREST_CONTACT);
    probe->insertElement(new SphereShapeCastElement(0.25f));
    engine.insert(probe);

    for (int frame = 1; frame <= 150; ++frame) {
        engine.simulate(timeStep);
        if (frame % 30 != 0)
            continue;
        probe->forceUpdate(ShapeCast::COMMIT_AND_CAST);
        if (probe->hasContact())
            std::printf("%.1f s: the probe drops %.2f and hits %s\n", frame * timeStep, probe->getLength(),
                        bodyOf(probe->getRemoteElement()) == crate ? "the crate" : "something else");
    }

    // The ray starts above the pit and has no end. It passes over the bodies in the exclude list, and fills in only
    // the outputs that are asked for: the body and the point, not the normal.
    Array<RigidBody*> ignored;
    ignored.insert(door);
    RigidBody* below = nullptr;
    Point hit;
    if (rigidBodies->raycast(Point(0.3f, 8, 0), Direction(0, -1, 0), &below, &hit, /*hitNormal*/ nullptr,
                             /*includeTypes*/ nullptr, /*excludeTypes*/ nullptr, /*includeBodies*/ nullptr, &ignored))
        std::printf("the ray meets %s at height %.2f\n", below == crate ? "the crate" : "the ground", hit.getY());

    bool const isInPit = pit->isOverlapping(crate);
    engine.destroyAll();
    return isInPit;
}

int main()
{
    DebugAllocator allocator;
    MemoryManager::setAllocator(&allocator);

    bool const isInPit = play();

    MemoryManager::flush();
    return isInPit && allocator.isEmpty() ? 0 : 1;
}
