// What can happen to an entity of any kind.

#include "library/careless_game.h"

#include <algorithm>

namespace test {

using namespace tvk;

namespace {

/// Half the side of the square that things are dropped into; it is small, so that they meet.
constexpr float yardExtent = 3;
constexpr float strayDistance = 9;

} // namespace

/// Null when there is none. A hook must leave ragdolls alone while one may be in the middle of a change.
CarelessGame::ThingRef CarelessGame::pick(unsigned int kinds)
{
    if (openNotices > 0)
        kinds &= ~RAGDOLL;
    if (focus && focus->entity && (focus->kind & kinds) && random.chance(0.6f))
        return focus;

    std::vector<ThingRef> candidates;
    std::copy_if(things.begin(), things.end(), std::back_inserter(candidates),
                 [=](ThingRef const& thing) { return thing->kind & kinds; });
    return candidates.empty() ? nullptr : candidates[random.below(static_cast<unsigned int>(candidates.size()))];
}

CarelessGame::ThingRef CarelessGame::findThing(Item const* item) const
{
    if (item && item->hasCapability(CharacterRigidBody::classID()))
        item = static_cast<CharacterRigidBody const*>(item)->getBone()->getCharacter();
    auto const found =
        std::find_if(things.begin(), things.end(), [=](ThingRef const& it) { return it->entity == item; });
    return found != things.end() ? *found : nullptr;
}

/// The body of a solid, or of one of a ragdoll's bones; null for an animated bone.
RigidBody* CarelessGame::pickBody(Thing const& thing)
{
    return thing.kind == RAGDOLL ? pickBone(thing)->getRigidBody() : thing.as<RigidBody>();
}

/// Grounds lie to the left and to the right in turn, and overlap in the middle.
Frame CarelessGame::pickPlace(Kind kind)
{
    if (kind == GROUND) {
        Frame place(Point(groundsPlaced++ % 2 == 0 ? -3.0f : 3.0f, random.uniform(-0.3f, 0), 0));
        place.rotate(randomVector(random, 0.05f));
        return place;
    }
    Frame place = randomFrame(random, yardExtent);
    place.setOrigin(place.getOrigin().getX(), random.uniform(0, kind == SENSOR ? 1 : 2), place.getOrigin().getZ());
    if (kind == CAR && random.chance(0.8f))
        place.setBase(Matrix().rotate(Vector(0, random.uniform(0, twoPi), 0)));
    return place;
}

// Coming and going

namespace {

struct Quota {
    unsigned int least = 0;
    unsigned int most = 0;
};

/// By the bit of the kind: grounds, bodies, ragdolls, cars, sensors and casts.
constexpr Quota quotas[] = {{2, 3}, {6, 10}, {1, 2}, {1, 2}, {3, 4}, {2, 4}};

} // namespace

/// Now and then makes up for what has been destroyed, and puts back a ground that has been removed.
void CarelessGame::populate()
{
    if (stepsPlayed > 0 && !random.chance(0.2f))
        return;
    for (unsigned int bit = 0; bit < std::size(quotas); ++bit) {
        auto const kind = static_cast<Kind>(1u << bit);
        auto const isOfKind = [=](ThingRef const& thing) { return thing->kind == kind; };
        while (static_cast<unsigned int>(std::count_if(things.begin(), things.end(), isOfKind)) < quotas[bit].least)
            spawn(kind, pickPlace(kind));
    }
    if (ThingRef const ground = pick(GROUND); ground && !ground->isInserted())
        engine.insert(ground->entity);
}

/// Makes room first if there are too many of the kind.
bool CarelessGame::spawn(Kind kind, Frame const& place)
{
    unsigned int bit = 0;
    while (1u << bit != kind)
        ++bit;
    auto const isOfKind = [=](ThingRef const& thing) { return thing->kind == kind; };
    if (static_cast<unsigned int>(std::count_if(things.begin(), things.end(), isOfKind)) >= quotas[bit].most) {
        ThingRef const victim = pick(kind);
        if (!victim || !destroy(victim))
            return false;
    }

    auto const thing = std::make_shared<Thing>();
    thing->kind = kind;
    if (kind == GROUND)
        thing->entity = makeGround(*thing, place);
    else if (kind == BODY)
        thing->entity = makeBody(place);
    else if (kind == RAGDOLL)
        thing->entity = makeRagdoll(place);
    else if (kind == CAR)
        thing->entity = makeVehicle(place);
    else if (kind == SENSOR)
        thing->entity = makeSensor(place);
    else
        thing->entity = makeCast(place);
    thing->entity->setType(random.below(3));
    if (random.chance(0.3f))
        thing->entity->setEntityEventHandler(this);

    things.push_back(thing);
    engine.insert(thing->entity);
    // A hook may have deleted it already.
    if (kind == RAGDOLL && random.chance(0.5f) && thing->isInserted())
        synchronizeAtOnce(*thing);
    return true;
}

bool CarelessGame::remove(ThingRef const& thing)
{
    Raise const pin(thing->pins);
    if (!engine.remove(thing->entity))
        return false;
    ++thing->removals;
    require(!thing->isInserted(), "an entity does not come back from a hook of its own removal");
    return true;
}

/// False when an outer call still needs the thing or one of its links; it may have been removed all the same.
bool CarelessGame::destroy(ThingRef const& thing)
{
    if (!cutLinks(thing))
        return false;
    remove(thing);
    if (!cutLinks(thing) || thing->pins > 0 || thing->isInserted())
        return false;

    for (Element const* element : *thing->entity->getElements())
        forget(element);
    if (thing->kind == RAGDOLL) {
        for (Bone const* bone : *thing->as<Character>()->getBones())
            forget(bone);
    }
    things.erase(std::find(things.begin(), things.end(), thing));
    delete std::exchange(thing->entity, nullptr);
    thing->terrain.reset();
    return true;
}

void CarelessGame::forget(Item const* deleted)
{
    for (Hold* hold : holds) {
        if (hold->item == deleted)
            hold->item = nullptr;
    }
}

bool CarelessGame::spawnThing()
{
    constexpr Kind kinds[] = {GROUND, BODY, BODY, BODY, BODY, RAGDOLL, CAR, SENSOR, CAST};
    Kind const kind = kinds[random.below(std::size(kinds))];
    return spawn(kind, pickPlace(kind));
}

bool CarelessGame::removeThing()
{
    ThingRef const thing = pick(anyKind);
    return thing && remove(thing);
}

bool CarelessGame::insertThing()
{
    for (int tries = 0; tries < 8; ++tries) {
        if (ThingRef const thing = pick(anyKind); thing && !thing->isInserted()) {
            engine.insert(thing->entity);
            return true;
        }
    }
    return false;
}

bool CarelessGame::destroyThing()
{
    ThingRef const thing = pick(anyKind);
    return thing && destroy(thing);
}

// Moving

void CarelessGame::moveTo(ThingRef const& thing, Frame const& place)
{
    if (thing->kind == SENSOR) {
        thing->as<Sensor>()->setFrame(place);
    } else if (thing->kind == CAST) {
        thing->as<ShapeCast>()->setFrame(place);
    } else if (thing->kind == RAGDOLL) {
        auto* const ragdoll = thing->as<Character>();
        ragdoll->translate(place.getOrigin() - ragdoll->getRootBone()->getAbsoluteFrame().getOrigin());
        if (thing->entity)
            ragdoll->rotate(randomVector(random));
    } else {
        thing->as<RigidBody>()->setFrame(place);
    }
}

/// Brings back what has fallen off the ground or been flung away.
void CarelessGame::rescueStrays()
{
    for (ThingRef const& thing : std::vector(things)) {
        if (!thing->entity || !(thing->kind & (BODY | CAR | RAGDOLL)))
            continue;
        RigidBody* const body =
            thing->kind == RAGDOLL ? thing->as<Character>()->getRootBone()->getRigidBody() : thing->as<RigidBody>();
        if (Point const& origin = body->getOrigin(); origin.getY() > -3 && Vector(origin).getLength() < strayDistance)
            continue;
        body->setVelocity(Vector(), false);
        body->setAngularVelocity(Vector(), false);
        if (thing->kind == RAGDOLL)
            thing->as<Character>()->resetDynamics();
        moveTo(thing, pickPlace(thing->kind));
    }
}

/// Sometimes onto the very frame of another body, where no contact has a direction.
bool CarelessGame::teleport()
{
    ThingRef const thing = pick(anyKind);
    if (!thing)
        return false;
    ThingRef const other = thing->kind != GROUND && random.chance(0.4f) ? pick(BODY | CAR | RAGDOLL) : nullptr;
    RigidBody const* const target = other ? pickBody(*other) : nullptr;
    moveTo(thing, target ? Frame(target->getFrame()) : pickPlace(thing->kind));
    return true;
}

bool CarelessGame::wakeOrSleep()
{
    ThingRef const thing = pick(anyKind);
    Entity* const entity = !thing                                          ? nullptr
                           : thing->kind == RAGDOLL && random.chance(0.3f) ? pickBody(*thing)
                                                                           : thing->entity;
    if (!entity)
        return false;
    bool const wake = random.chance(0.5f);
    if (random.chance(0.5f))
        entity->setActive(wake);
    else if (wake)
        entity->requestActivation();
    else
        entity->requestDeactivation();
    return true;
}

// Pairs

bool CarelessGame::changeLayer()
{
    ThingRef const thing = pick(anyKind);
    if (!thing)
        return false;
    for (Element* element : *thing->entity->getElements())
        element->setInteractionLayer(random.chance(0.5f) ? 1 : random.below(8));
    return true;
}

bool CarelessGame::updatePairs()
{
    ThingRef const thing = pick(anyKind);
    ThingRef const other = pick(anyKind);
    if (!thing || !thing->isInserted() || !other->isInserted())
        return false;
    switch (random.below(4)) {
    case 0:
        engine.commit(thing->entity);
        break;
    case 1:
        engine.resetInteractions(thing->entity);
        break;
    case 2:
        engine.synchronize(thing->entity);
        break;
    default:
        engine.synchronize(thing->entity, other->entity);
    }
    return true;
}

} // namespace test
