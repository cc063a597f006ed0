// Sensors, casts and rays.

#include "library/careless_game.h"

namespace test {

using namespace tvk;

// The odds are tried in turn, so a line comes up a quarter of the time, and a sphere or a box in
// half of the remainder, 37.5% each. Whatever the shape, its events come to this object.
Sensor* CarelessGame::makeSensor(Frame const& place)
{
    Sensor* sensor = nullptr;
    if (random.chance(0.25f))
        sensor = new LineSensor(random.uniform(2, 6), place);
    else if (random.chance(0.5f))
        sensor = new SphereSensor(random.uniform(0.5f, 3), place);
    else
        sensor = new BoxSensor(randomVector(random, 0.5f, 3), place);
    sensor->setSensorEventHandler(this);
    return sensor;
}

Element* CarelessGame::makeCastElement()
{
    Frame const frame = random.chance(0.5f) ? Frame() : randomFrame(random, 0.3f);
    // One vector serves every shape: the sphere takes only the first component as its size, the
    // capsule the first two, the box all three.
    Vector const size = randomVector(random, 0.1f, 0.6f);
    switch (random.below(4)) {
    case 0:
        return new PointShapeCastElement(frame);
    case 1:
        return new SphereShapeCastElement(frame, size[0]);
    case 2:
        return new CapsuleShapeCastElement(frame, size[0], size[1]);
    default:
        return new BoxShapeCastElement(frame, Point(size));
    }
}

ShapeCast* CarelessGame::makeCast(Frame const& place)
{
    Direction const direction(Vector(0, -0.5f, 0) + randomVector(random));
    float const length = random.chance(0.2f) ? FLT_MAX : random.uniform(0, 6);
    auto* const cast = new ShapeCast(place, direction, length, static_cast<ShapeCast::ShapeCastMode>(random.below(3)));
    cast->insertElement(makeCastElement());
    // A fifth of the casts have no handler. Their results still reach handleCast when forceCast
    // calls it directly.
    cast->setShapeCastEventHandler(random.chance(0.8f) ? this : nullptr);
    return cast;
}

// Deeds

bool CarelessGame::querySensor()
{
    ThingRef const thing = pick(SENSOR);
    if (!thing)
        return false;
    auto* const sensor = thing->as<Sensor>();
    // The move comes before either kind of query, so both are also tried on a sensor that has just
    // changed place.
    if (random.chance(0.5f))
        sensor->setFrame(pickPlace(SENSOR));
    if (random.chance(0.7f)) {
        sensor->forceUpdate();
        return true;
    }
    Array<Element*> overlaps;
    sensor->reportOverlaps(overlaps);
    for (Element* element : overlaps)
        require(sensor->isOverlapping(element->getBoundedEntity()), "a sensor overlaps what it reports");
    return true;
}

bool CarelessGame::aimCast()
{
    ThingRef const thing = pick(CAST);
    if (!thing)
        return false;
    auto* const cast = thing->as<ShapeCast>();
    cast->setDirection(random.chance(0.3f) ? Direction(0, -1, 0) : randomDirection(random));
    cast->setMaximumLength(random.chance(0.2f) ? FLT_MAX : random.uniform(0, 6));
    cast->setSpeed(random.uniform(0, 5));
    cast->setShapeCastMode(static_cast<ShapeCast::ShapeCastMode>(random.below(3)));
    return true;
}

bool CarelessGame::forceCast()
{
    ThingRef const thing = pick(CAST);
    // A hook that runs during the pinned update below can start another deed, and this test stops
    // that deed from forcing the same cast again.
    if (!thing || thing->pins > 0)
        return false;
    auto* const cast = thing->as<ShapeCast>();

    if (!thing->isInserted()) {
        // This ends with a removal, whose hooks could delete what was hit.
        Raise const pin(thing->pins);
        cast->forceUpdate(&engine);
    } else if (random.chance(0.2f)) {
        // This is asked before getAllContacts, which may itself run the cast. Contacts kept from
        // an earlier cast could name elements deleted since, so they are read only when the cast
        // was dirty.
        bool const castsAnew = cast->isDirty();
        auto const* const contacts = cast->getAllContacts();
        if (contacts && castsAnew) {
            for (ShapeCast::ShapeCastContact const& contact : *contacts)
                read(contact.remoteElement);
        }
    } else {
        // Hooks may remove the cast during the update, or even put it back. Comparing counts
        // catches both: with 2 before and 3 after, the cast is not touched again.
        unsigned int const removalsBefore = thing->removals;
        cast->forceUpdate(static_cast<ShapeCast::ForceUpdateType>(random.below(4)));
        if (thing->removals == removalsBefore) {
            // An event may come after a hook has changed the cast, but this result is fresh.
            require(!(cast->getLength() > cast->getMaximumLength()), "a cast's result lies within its sweep");
            handleCast(*cast);
        }
    }
    return true;
}

// Both rays share one origin and direction, and a miss still counts as a deed done.
bool CarelessGame::castRays()
{
    Point const origin = pickPlace(CAST).getOrigin();
    Direction const direction = randomDirection(random);
    RigidBody* body = nullptr;
    Point point;
    if (rigidBodies->raycast(origin, direction, &body, &point)) {
        read(body);
        // Recorded at once, because the second ray writes to the same point.
        record(point);
    }
    auto const* const characters = static_cast<CharacterModule*>(engine.findModule(CharacterModule::classID()));
    CharacterGeometry* capsule = nullptr;
    // The engine may have no character module, and then the second ray is skipped.
    if (characters && characters->raycast(origin, direction, &capsule, &point)) {
        read(capsule->getBone1());
        record(point);
    }
    return true;
}

} // namespace test
