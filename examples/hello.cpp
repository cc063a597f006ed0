// A ball knocks over a stack of boxes. Shows a host from start-up to shut-down.

#include <tovak.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tvk;

// The library has no gravity of its own: an action pulls at its body in every step in which the body is awake.
class Gravity : public Action {
public:
    explicit Gravity(RigidBody* subject) : Action(subject), body(subject) {}

private:
    void onUpdate(float /*dt*/) override { body->addAcceleration(0, -9.81f, 0, /*activate*/ false); }

    RigidBody* body;
};

// A shipping game's allocator, over the C heap, whose blocks are aligned for any type (the library needs 8 bytes).
class HeapAllocator : public Allocator {
public:
    // A request for 0 bytes must still yield a block: realloc of 0 bytes may free it and return null.
    void* allocate(unsigned int size) override { return count(std::malloc(size ? size : 1)); }
    // As realloc does, a failure returns null and keeps the old block.
    void* reallocate(void* pointer, unsigned int size) override
    {
        void* const block = std::realloc(pointer, size ? size : 1);
        return pointer ? block : count(block);
    }
    void deallocate(void* pointer) override
    {
        liveBlocks -= pointer != nullptr;
        std::free(pointer);
    }

    unsigned int getLiveBlocks() const { return liveBlocks; }

private:
    void* count(void* block)
    {
        liveBlocks += block != nullptr;
        return block;
    }

    unsigned int liveBlocks = 0;
};

// Contact events arrive during the step, one for each point of contact.
class HitReporter : public EventHandler {
public:
    void handleEvent(Event* event) override
    {
        auto const* contact = static_cast<RBContactEvent*>(event);
        if (contact->getNormalMagnitude() > 2)
            std::printf("    the ball hits at height %.2f with %.1f N s\n", contact->getPoint().getY(),
                        contact->getNormalMagnitude());
    }
};

static RigidBody* addBody(Engine& engine, RBElement* shape, Point const& position, float mass)
{
    auto* body = new RigidBody(Frame(position), mass);
    body->insertElement(shape);
    RBUtil::computeInertiaTensor(body);
    engine.insert(body);
    engine.insert(new Gravity(body));
    return body;
}

static void play()
{
    // Shapes and materials can be shared, and must outlive the bodies that use them.
    RBMaterial wood(/*static friction*/ 0.8f, /*dynamic friction*/ 0.7f, /*restitution*/ 0.2f);
    RBBoxGeometry slab(100, 2, 100);
    RBBoxGeometry cube(1, 1, 1);
    RBSphereGeometry sphere(0.5f);

    Engine engine(new DefaultProximityDetector);
    engine.insert(new RigidBodyModule(new SorvanicSolver));

    auto* ground = new RigidBody(Frame(Point(0, -1, 0))); // made without a mass: static
    ground->insertElement(new RBBoxElement(&slab, &wood));
    engine.insert(ground);

    std::vector<RigidBody*> boxes;
    for (float height : {0.5f, 1.5f, 2.5f, 3.5f})
        boxes.push_back(addBody(engine, new RBBoxElement(&cube, &wood), Point(0, height, 0), /*mass*/ 1));

    HitReporter reporter;
    RigidBody* ball = addBody(engine, new RBSphereElement(&sphere, &wood), Point(-4, 2.5f, 0), /*mass*/ 3);
    ball->setVelocity(9, 0, 0, /*activate*/ true);
    ball->setContactEventHandler(&reporter);

    for (int second = 1; second <= 20 && !engine.getActiveEntities()->isEmpty(); ++second) {
        for (int frame = 0; frame < 60; ++frame)
            engine.simulate(1.0f / 60);

        std::printf("%2d s: heights", second);
        for (RigidBody const* box : boxes)
            std::printf(" %.2f", box->getOrigin().getY());
        std::printf(", %u bodies awake\n", engine.getActiveEntities()->getCardinality());
    }

    // A sleeping body stays asleep where it is put, even in mid-air, until something wakes it.
    engine.remove(ball);
    ball->setOrigin(0, 6, 0);
    engine.insert(ball);
    ball->requestActivation();
    for (int frame = 0; frame < 120; ++frame)
        engine.simulate(1.0f / 60);
    std::printf("dropped again, the ball is at height %.2f\n", ball->getOrigin().getY());

    engine.destroyAll();
}

int main()
{
    // All of the library's memory comes from the host's allocator; a DefaultAllocator on top pools the small blocks.
    HeapAllocator heap;
    {
        DefaultAllocator pooled(&heap);
        MemoryManager::setAllocator(&pooled);

        play();

        MemoryManager::flush();
    }
    // The pooled allocator has given back all it took, once it is gone.
    std::printf("%u blocks leaked\n", heap.getLiveBlocks());
    return heap.getLiveBlocks() == 0 ? 0 : 1;
}
