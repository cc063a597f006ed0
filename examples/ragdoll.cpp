// Builds a humanoid with the character factory and drops it down a flight of steps.

#include <tovak.h>

#include <algorithm>
#include <cstdio>

using namespace tvk;

// The library has no gravity of its own. An action runs only while its entity is awake, so the figure can sleep.
class Gravity : public Action {
public:
    explicit Gravity(Character* figure) : Action(figure), character(figure) {}

protected:
    void onUpdate(float /*dt*/) override
    {
        for (Bone const* bone : *character->getBones()) {
            if (RigidBody* body = bone->getRigidBody())
                body->addAcceleration(0, -9.81f, 0, false);
        }
    }

private:
    Character* character;
};

// Upright and facing +z, with its feet at the origin.
static Character* buildHumanoid()
{
    constexpr float damping = 0.5f;
    constexpr unsigned int allGroups = ~0u;
    Direction const up(0, 1, 0);
    Direction const down(0, -1, 0);
    Direction const across(1, 0, 0);

    // A bone sits at a joint, and its body is what lies between it and its children. A massless, animated bone marks
    // where a limb ends.
    CharacterFactory factory(CharacterFactory::CHARACTER_COORDINATES);
    auto const addBone = [&](String const& name, String const& parent, Point const& place, float mass, float radius) {
        factory.insertBone(name.getArray(), parent.getArray(), Frame(place), mass, mass > 0);
        if (radius > 0)
            factory.insertGeometry(parent.getArray(), name.getArray(), radius, allGroups);
    };

    addBone("pelvis", "", {0, 1, 0}, 12, 0);
    addBone("chest", "pelvis", {0, 1.25f, 0}, 18, 0.13f);
    addBone("head", "chest", {0, 1.55f, 0}, 5, 0.12f);
    addBone("crown", "head", {0, 1.72f, 0}, 0, 0.09f);
    factory.setBallJoint("chest", up, up, /*cone*/ 0.5f, /*twist*/ 0.4f, damping);
    factory.setBallJoint("head", up, up, 0.6f, 0.8f, damping);

    for (float const x : {-1.0f, 1.0f}) {
        auto const side = [x](char const* part) { return String(x > 0 ? "left " : "right ") + part; };
        addBone(side("shoulder"), "chest", {0.24f * x, 1.48f, 0}, 3, 0);
        addBone(side("elbow"), side("shoulder"), {0.28f * x, 1.18f, 0}, 2, 0.05f);
        addBone(side("hand"), side("elbow"), {0.3f * x, 0.88f, 0}, 0, 0.05f);
        factory.setBallJoint(side("shoulder").getArray(), Direction(x, -1, 0), down, 1.4f, 0.8f, damping);
        factory.setHingeJoint(side("elbow").getArray(), across, -2.4f, 0, damping);

        addBone(side("hip"), "pelvis", {0.11f * x, 0.82f, 0}, 8, 0);
        addBone(side("knee"), side("hip"), {0.11f * x, 0.45f, 0}, 5, 0.07f);
        addBone(side("foot"), side("knee"), {0.11f * x, 0.06f, 0}, 0, 0.06f);
        factory.setBallJoint(side("hip").getArray(), Direction(0, -1, 0.5f), down, 1, 0.4f, damping);
        factory.setHingeJoint(side("knee").getArray(), across, 0, 2.4f, damping);
    }
    return factory.computeCharacter();
}

// True when the whole figure has stayed above the floor.
static bool dropFigure()
{
    constexpr int stepCount = 5;
    constexpr float rise = 0.25f;
    constexpr float tread = 0.3f;
    constexpr int framesPerSecond = 60;

    RBMaterial stone(0.5f, 0.4f, 0.1f);
    RBBoxGeometry floor(40, 2, 40);
    RBBoxGeometry slab(4, rise, 4);

    Engine engine(new DefaultProximityDetector);
    engine.insert(new RigidBodyModule(new SorvanicSolver));
    engine.insert(new CharacterModule);

    // The floor's top is at y = 0, and the steps lead down to it along +z from the edge of a landing at z = 0.
    auto* stairs = new RigidBody;
    stairs->insertElement(new RBBoxElement(&floor, &stone, Frame(Point(0, -1, 0))));
    for (float step = 0; step < stepCount; ++step) {
        Point const centre(0, (stepCount - step - 0.5f) * rise, step * tread - slab.getZSize() / 2);
        stairs->insertElement(new RBBoxElement(&slab, &stone, Frame(centre)));
    }
    engine.insert(stairs);

    Character* figure = buildHumanoid();
    figure->setInternalCollisions(true);
    engine.insert(figure);
    engine.insert(new Gravity(figure));
    figure->translate(Vector(0, stepCount * rise + 0.05f, -0.1f));
    // A push in the back: an impulse at the chest's centre of mass, which gives the chest alone 4 m/s.
    RigidBody* chest = figure->getBone("chest")->getRigidBody();
    chest->applyImpulse(chest->getOrigin(), Vector(0, 0, 4 * chest->getMass()), /*activate*/ true);

    for (int frame = 0; frame <= 4 * framesPerSecond; ++frame) {
        if (frame % (framesPerSecond / 2) == 0) {
            Point const head = figure->getBone("head")->getAbsoluteFrame().getOrigin();
            std::printf("%.1f s: head at (%5.2f, %5.2f, %5.2f)%s\n", static_cast<double>(frame) / framesPerSecond,
                        head.getX(), head.getY(), head.getZ(), figure->isActive() ? "" : ", asleep");
        }
        engine.simulate(1.0f / framesPerSecond);
    }

    Array<Bone*> const& bones = *figure->getBones();
    bool const isAboveFloor = std::all_of(
        bones.begin(), bones.end(), [](Bone const* bone) { return bone->getAbsoluteFrame().getOrigin().getY() > 0; });

    engine.destroyAll();
    return isAboveFloor;
}

int main()
{
    DebugAllocator allocator;
    MemoryManager::setAllocator(&allocator);

    bool const isAboveFloor = dropFigure();

    MemoryManager::flush();
    return isAboveFloor && allocator.isEmpty() ? 0 : 1;
}
