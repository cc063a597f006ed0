// Loads boxes from a scene file, through nested frames and an include. Run it from the examples folder.

#include <tovak.h>

#include <cmath>
#include <cstdio>

using namespace tvk;

// Reads <box name="crate" mass="2"/>. The library knows <tvk>, <frame> and <include>; all else is the host's.
class BoxReader : public TagReader {
public:
    BoxReader(RBBoxGeometry* cube, RBMaterial* surface) : shape(cube), material(surface) {}

    TagReader* clone() const override { return new BoxReader(shape, material); }

    using TagReader::onAttribute;

    void onAttribute(String const& attribute, float value) override
    {
        // A normal float: not 0, not so small that the step flushes it to 0, and finite.
        if (attribute == "mass" && value > 0 && std::isnormal(value))
            mass = value;
    }

    void onAttribute(String const& attribute, String const& value) override
    {
        if (attribute == "name")
            name = value;
    }

    void onEnd() override
    {
        ReaderModule* reader = getReaderModule();
        auto* body = new RigidBody(reader->getOutputFrame(), mass);
        body->insertElement(new RBBoxElement(shape, material));
        RBUtil::computeInertiaTensor(body);
        reader->getOutputItemContainer()->insert(body);

        UserDataEvent event(body, name.getArray());
        reader->getUserDataEventHandler()->handleEvent(&event);
    }

private:
    RBBoxGeometry* shape;
    RBMaterial* material;
    String name;
    float mass = 1;
};

// This is where a game would attach its own object to the body.
class Announcer : public EventHandler {
public:
    void handleEvent(Event* event) override
    {
        auto const* made = static_cast<UserDataEvent*>(event);
        Point const& position = static_cast<RigidBody*>(made->getItem())->getOrigin();
        std::printf("%-6s at (%5.2f, %5.2f, %5.2f)\n", made->getUserData(), position.getX(), position.getY(),
                    position.getZ());
    }
};

static bool load(char const* fileName)
{
    RBMaterial wood(0.8f, 0.7f, 0.2f);
    RBBoxGeometry cube(1, 1, 1);
    Announcer announcer;

    Engine engine(new DefaultProximityDetector);
    engine.insert(new RigidBodyModule(new SorvanicSolver));

    auto* reader = new ReaderModule;
    engine.insert(reader);
    reader->registerTagReader("/box", BoxReader(&cube, &wood));
    reader->setUserDataEventHandler(&announcer);

    bool const loaded = reader->loadXMLFromFile(fileName);
    if (!loaded)
        std::printf("%s: %s\n", fileName, reader->getErrorMessage());

    engine.destroyAll();
    return loaded;
}

int main()
{
    DebugAllocator allocator;
    MemoryManager::setAllocator(&allocator);

    bool const loaded = load("scenes/yard.xml");

    MemoryManager::flush();
    return loaded && allocator.isEmpty() ? 0 : 1;
}
