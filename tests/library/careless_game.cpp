// The course of the game, what it checks, and its deeds on the engine as a whole.

#include "library/careless_game.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace test {

using namespace tvk;

namespace {

constexpr unsigned int mostDeedsInStep = 20;
constexpr unsigned int stepsPerTemper = 100;

/// The modules that come after the rigid-body module, in any order.
constexpr unsigned int moduleIds[] = {CharacterModule::classID(), VehicleModule::classID(), SensorModule::classID(),
                                      ShapeCastModule::classID(), ReaderModule::classID()};
constexpr unsigned int moduleCount = std::size(moduleIds);

/// The engine keeps the prototype of a pair of element types in one cell of a square table of this side.
constexpr unsigned int elementTypeCount = 37;

unsigned int getCell(unsigned int type1, unsigned int type2)
{
    return std::min(type1, type2) * elementTypeCount + std::max(type1, type2);
}

/// A shape against a height field has two detectors that fit: the one for any triangle mesh, and its own.
struct FieldDetectors {
    ElementType shape = SPHERE_ELEMENT;
    ElementInteraction* (*makeMeshDetector)() = nullptr;
    ElementInteraction* (*makeFieldDetector)() = nullptr;
};

template <class Detector>
ElementInteraction* make()
{
    return new Detector;
}

constexpr FieldDetectors fieldDetectors[] = {
    {BOX_ELEMENT, make<RBBoxCustomTriangleMeshDetector>, make<RBBoxHeightFieldDetector>},
    {SPHERE_ELEMENT, make<RBSphereCustomTriangleMeshDetector>, make<RBHeightFieldSphereDetector>},
    {CAPSULE_ELEMENT, make<RBCapsuleCustomTriangleMeshDetector>, make<RBCapsuleHeightFieldDetector>},
    {CONVEX_POLYHEDRON_ELEMENT, make<RBConvexPolyhedronCustomTriangleMeshDetector>,
     make<RBConvexPolyhedronHeightFieldDetector>},
};

/// A detector for the pair that fits it as well as `classId` does but is of another class; null when there is none.
ElementInteraction* makeOtherDetector(unsigned int type1, unsigned int type2, unsigned int classId)
{
    for (FieldDetectors const& detectors : fieldDetectors) {
        if (getCell(type1, type2) != getCell(detectors.shape, HEIGHT_FIELD_ELEMENT))
            continue;
        ElementInteraction* const detector = detectors.makeMeshDetector();
        if (detector->getClassID() != classId)
            return detector;
        delete detector;
        return detectors.makeFieldDetector();
    }
    return nullptr;
}

} // namespace

CarelessGame::Deed const CarelessGame::deeds[] = {
    {"spawn", 10, &CarelessGame::spawnThing},
    {"remove", 6, &CarelessGame::removeThing},
    {"insert", 10, &CarelessGame::insertThing},
    {"destroy", 8, &CarelessGame::destroyThing},
    {"teleport", 10, &CarelessGame::teleport},
    {"wake or sleep", 6, &CarelessGame::wakeOrSleep},
    {"change a layer", 2, &CarelessGame::changeLayer},
    {"update pairs", 6, &CarelessGame::updatePairs},
    {"reload a shape", 4, &CarelessGame::reloadShape},
    {"reload a ground", 3, &CarelessGame::reloadGround},
    {"replace a ground's shape", 2, &CarelessGame::replaceGroundShape},
    {"add an element", 4, &CarelessGame::addElement},
    {"delete an element", 4, &CarelessGame::deleteElement},
    {"change a body", 3, &CarelessGame::changeBody},
    {"kick", 3, &CarelessGame::kick},
    {"add a joint", 12, &CarelessGame::addJoint},
    {"add a block", 3, &CarelessGame::addBlock},
    {"add a script", 2, &CarelessGame::addScript},
    {"destroy a link", 4, &CarelessGame::destroyLink},
    {"remove or insert a link", 4, &CarelessGame::removeOrInsertLink},
    {"break a joint", 4, &CarelessGame::breakJoint},
    {"restore a joint", 6, &CarelessGame::restoreJoint},
    {"pose a ragdoll", 3, &CarelessGame::poseRagdoll},
    {"equip a ragdoll", 5, &CarelessGame::equipRagdoll},
    {"switch a bone's type", 3, &CarelessGame::switchBoneType},
    {"move a limb", 2, &CarelessGame::moveLimb},
    {"sever a limb", 2, &CarelessGame::severLimb},
    {"drive", 3, &CarelessGame::driveCar},
    {"change a car's part", 3, &CarelessGame::changeCarPart},
    {"query a sensor", 4, &CarelessGame::querySensor},
    {"aim a cast", 3, &CarelessGame::aimCast},
    {"force a cast", 6, &CarelessGame::forceCast},
    {"cast rays", 2, &CarelessGame::castRays},
    {"load a scene", 2, &CarelessGame::loadScene},
    {"switch the friction model", 2, &CarelessGame::switchFrictionModel},
    {"switch the interaction mode", 3, &CarelessGame::switchInteractionMode},
    {"switch layers", 2, &CarelessGame::switchLayers},
    {"tune the engine", 2, &CarelessGame::tuneEngine},
    {"replace a module", 2, &CarelessGame::replaceModule},
    {"replace the rigid-body module", 1, &CarelessGame::replaceRigidBodyModule},
    {"re-register a pair", 3, &CarelessGame::reregisterPair},
    {"put back an action", 10, &CarelessGame::putBackAction},
    {"change a material", 4, &CarelessGame::changeMaterial},
    {"flush memory", 4, &CarelessGame::flushMemory},
};

std::vector<std::string> CarelessGame::getDeedNames()
{
    std::vector<std::string> names;
    for (Deed const& deed : deeds)
        names.emplace_back(deed.name);
    return names;
}

CarelessGame::CarelessGame(unsigned int seed, Tally* tally)
    : random(seed), tally(tally), engine(new DefaultProximityDetector)
{
    // The game's own module comes before the solve in some games, and after it in the others.
    bool const hooksComeFirst = random.chance(0.5f);
    if (hooksComeFirst)
        engine.insert(makeHooks());
    insertRigidBodyModule();
    if (!hooksComeFirst)
        engine.insert(makeHooks());
    for (unsigned int index = 0; index < moduleCount; ++index)
        insertModule(index);

    engine.setEntityEventHandler(this);
    engine.setInteractionEventHandler(this);
    makeShapes();
    chooseHabits();
}

CarelessGame::~CarelessGame()
{
    // Some games take their world apart by hand, with the handlers still meddling.
    if (random.chance(0.5f)) {
        temper = 1;
        deedsLeftInStep = mostDeedsInStep;
        while (!things.empty())
            destroy(ThingRef(things.back()));
    }
    deedsLeftInStep = 0;

    std::vector<std::unique_ptr<Item>> outsiders;
    for (LinkRef const& link : links) {
        if (!link->inserted)
            outsiders.emplace_back(link->item);
    }
    for (ThingRef const& thing : things) {
        if (!thing->isInserted())
            outsiders.emplace_back(thing->entity);
    }
    engine.destroyAll();
}

void CarelessGame::chooseHabits()
{
    constexpr unsigned int likings[] = {0, 1, 1, 1, 1, 8};
    for (unsigned int index = 0; index < std::size(deeds); ++index)
        deedLots.insert(deedLots.end(), deeds[index].weight * likings[random.below(std::size(likings))], index);
    meddling = random.chance(0.5f) ? 0.01f : 0.15f;
}

void CarelessGame::play(unsigned int steps)
{
    for (unsigned int done = 0; done < steps && fault.empty(); ++done)
        step();
}

void CarelessGame::step()
{
    constexpr float tempers[] = {0.02f, 0.3f, 1, 1, 3};
    constexpr float oddTimeSteps[] = {0, 1.0f / 240, 1.0f / 30, 1.0f / 20};

    if (stepsPlayed % stepsPerTemper == 0)
        temper = tempers[random.below(std::size(tempers))];
    deedsLeftInStep = mostDeedsInStep;
    populate();
    while (deedsLeftInStep > 0 && random.chance(0.2f * temper))
        doDeed("between steps");

    areSkeletonsAtRest = true;
    beginActions();
    engine.simulate(random.chance(0.02f) ? oddTimeSteps[random.below(std::size(oddTimeSteps))] : 1.0f / 60);
    areSkeletonsAtRest = false;
    areActionsCounted = true;
    ++stepsPlayed;

    inspectActiveSets();
    inspectPairEvents();
    for (ThingRef const& thing : things)
        inspect(*thing);
    rescueStrays();
}

void CarelessGame::doDeed(char const* occasion)
{
    Deed const& deed = deeds[deedLots[random.below(static_cast<unsigned int>(deedLots.size()))]];
    --deedsLeftInStep;
    Raise const open(openDeeds);
    if (!(this->*deed.perform)())
        return;
    count(deed.name, openHandlers > 0 ? " in a handler" : " between steps");
    count("deed: ", occasion);
    if (openDeeds > 2)
        count("deed: ", "two others deep");
}

// Checks

void CarelessGame::count(char const* what, char const* detail)
{
    if (tally)
        ++(*tally)[std::string(what) + detail];
}

void CarelessGame::require(bool condition, char const* what)
{
    if (!condition && fault.empty())
        fault = "step " + std::to_string(stepsPlayed) + ": expected that " + what;
}

void CarelessGame::inspectActiveSets()
{
    for (Interaction const* interaction : *engine.getActiveInteractions()) {
        // A removed entity does not tell its joints when it is put to sleep.
        if (interaction->getEntity1()->isInsertedIntoEngine() && interaction->getEntity2()->isInsertedIntoEngine())
            require(interaction->isActive(), "an active interaction has an awake side");
    }
    if (!rigidBodies)
        return;
    for (RigidBody* body : rigidBodies->getActiveRigidBodies())
        require(engine.getActiveEntities()->contains(body), "the module's active bodies are the engine's");
}

void CarelessGame::inspect(Thing const& thing)
{
    auto const recordBody = [this](RigidBody const* body) {
        record(body->getFrame());
        record(body->getVelocity());
        record(body->getAngularVelocity());
    };

    require(engine.getActiveEntities()->contains(thing.entity) == (thing.isInserted() && thing.entity->isActive()),
            "the active set holds the entities that are inserted and awake");
    for (Element const* element : *thing.entity->getElements()) {
        for (ElementInteraction* pair : *element->getVolatileInteractions()) {
            require(thing.isInserted(), "an entity's pairs leave the engine with it");
            require(engine.getActiveInteractions()->contains(pair) == pair->isActive(),
                    "a pair runs while it is awake");
        }
    }

    if (thing.kind & (GROUND | BODY | CAR))
        recordBody(thing.as<RigidBody>());
    if (thing.kind == RAGDOLL) {
        inspectRagdoll(thing);
        for (Bone const* bone : *thing.as<Character>()->getBones()) {
            record(bone->getAbsoluteFrame());
            if (RigidBody const* const body = bone->getRigidBody()) {
                require(body->isInsertedIntoEngine() == thing.isInserted(), "a ragdoll's bodies come and go with it");
                recordBody(body);
            }
        }
    } else if (thing.kind == CAR) {
        for (VComponent* part : *thing.as<Vehicle>()->getComponents()) {
            if (part->hasCapability(VWheel::classId()))
                record(static_cast<VWheel*>(part)->getGlobalWheelFrame());
        }
    } else if (thing.kind == CAST && thing.as<ShapeCast>()->hasContact()) {
        record(thing.as<ShapeCast>()->getPoint());
        record(thing.as<ShapeCast>()->getNormal());
    }
}

/// Every pair that the engine makes after the game has registered a prototype for its kind is of that class. A hook
/// that hears of the pair before this one may register another prototype, so the pair is judged at its first notice.
/// True for a pair that the game has not heard of before.
bool CarelessGame::inspectNewPair(Interaction const* interaction)
{
    if (!interaction->hasCapability(ElementInteraction::classID()) || !pairsMet.insert(interaction).second)
        return false;
    auto const* const pair = static_cast<ElementInteraction const*>(interaction);
    if (!pair->getElement1() || !pair->getElement2())
        return true;
    auto const registered =
        registeredClasses.find(getCell(pair->getElement1()->getElementId(), pair->getElement2()->getElementId()));
    if (registered != registeredClasses.end())
        require(pair->getClassID() == registered->second, "a new pair is of the class last registered for its kind");
    return true;
}

void CarelessGame::inspectPairEvents()
{
    for (auto entry = pairEventBalance.begin(); entry != pairEventBalance.end();) {
        require(entry->second == 0 || entry->second == 1, "a pair is announced destroyed once for each creation");
        entry = entry->second == 0 ? pairEventBalance.erase(entry) : std::next(entry);
    }
}

void CarelessGame::record(Frame const& frame)
{
    record(frame.getOrigin());
    record(frame.getXAxis());
    record(frame.getYAxis());
    record(frame.getZAxis());
}

void CarelessGame::record(Vector const& vector)
{
    constexpr std::uint64_t prime = 1099511628211u;
    for (float const value : {vector.getX(), vector.getY(), vector.getZ()}) {
        require(std::isfinite(value), "every frame and velocity is finite");
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        digest = (digest ^ bits) * prime;
    }
}

// Deeds

void CarelessGame::insertRigidBodyModule()
{
    solver = new SorvanicSolver;
    rigidBodies = new RigidBodyModule(solver);
    rigidBodies->setContactEventHandler(this);
    rigidBodies->setConstraintEventHandler(this);
    rigidBodies->setMotionEventHandler(this);
    // The module registers its own prototypes, over any that the game registered.
    registeredClasses.clear();
    engine.insert(rigidBodies);
    if (random.chance(0.3f)) {
        for (FieldDetectors const& detectors : fieldDetectors)
            registerPair(detectors.shape, HEIGHT_FIELD_ELEMENT, detectors.makeFieldDetector());
    }
}

void CarelessGame::registerPair(unsigned int type1, unsigned int type2, ElementInteraction* prototype)
{
    registeredClasses[getCell(type1, type2)] = prototype->getClassID();
    engine.registerVolatileInteraction(type1, type2, prototype);
}

void CarelessGame::insertModule(unsigned int index)
{
    switch (moduleIds[index]) {
    case CharacterModule::classID():
        return engine.insert(new CharacterModule);
    case VehicleModule::classID():
        return engine.insert(new VehicleModule);
    case SensorModule::classID():
        return engine.insert(new SensorModule);
    case ShapeCastModule::classID():
        return engine.insert(new ShapeCastModule);
    default:
        return engine.insert(makeReader());
    }
}

/// Not from a handler, as the module may be in the middle of a hook.
bool CarelessGame::replaceModule()
{
    if (openHandlers > 0)
        return false;
    unsigned int const index = random.below(moduleCount);
    engine.destroy(engine.findModule(moduleIds[index]));
    registeredClasses.clear();
    insertModule(index);
    return true;
}

/// The handlers keep still while there is no such module, also through the steps that some games play without it,
/// with their cars and ragdolls inside. Joints to the world's anchor, in the engine or held outside, go over to the
/// next module's anchor; some held outside hand the anchor on to a new joint first. The module that left is deleted at
/// once, later, or after the engine.
bool CarelessGame::replaceRigidBodyModule()
{
    if (openHandlers > 0 || openDeeds > 1)
        return false;
    deedsLeftInStep = 0;
    auto const isWorldJoint = [](LinkRef const& link) {
        return link->item->hasCapability(RBJoint::classID()) && !link->second;
    };
    auto const isInsertedWorldJoint = [&](LinkRef const& link) { return isWorldJoint(link) && link->inserted; };
    if (std::none_of(links.begin(), links.end(), isInsertedWorldJoint))
        joinBodies(/*toWorld*/ true);
    if (std::any_of(links.begin(), links.end(), isInsertedWorldJoint))
        count("module: ", "replaced under a world joint");
    if (random.chance(0.5f)) {
        for (LinkRef const& link : std::vector(links)) {
            if (isInsertedWorldJoint(link) && link->pins == 0 && random.chance(0.5f)) {
                remove(link);
                count("module: ", "replaced under a world joint held outside");
            }
        }
    }

    // Every joint held outside that joins the anchor keeps it alive once the module has gone.
    RigidBody* const formerAnchor = rigidBodies->getWorldAnchor();
    std::vector<LinkRef> waiting;
    for (LinkRef const& link : links) {
        if (!isWorldJoint(link) || link->inserted)
            continue;
        auto const* const joint = static_cast<RBJoint*>(link->item);
        if ((link->worldFirst ? joint->getRigidBody1() : joint->getRigidBody2()) == formerAnchor)
            waiting.push_back(link);
    }

    engine.remove(rigidBodies);
    if (random.chance(0.5f))
        delete rigidBodies;
    else
        removedModules.emplace_back(rigidBodies);
    rigidBodies = nullptr;
    solver = nullptr;
    for (LinkRef const& link : waiting) {
        if (link->pins == 0 && random.chance(0.5f))
            handOverWorldAnchor(link, formerAnchor);
    }
    moveBodiesWithoutModule();
    if (random.chance(0.3f)) {
        for (unsigned int steps = 1 + random.below(3); steps > 0; --steps) {
            areSkeletonsAtRest = true;
            beginActions();
            engine.simulate(1.0f / 60);
            areSkeletonsAtRest = false;
            areActionsCounted = true;
        }
        count("module: ", "absent while the world steps");
    }
    // Some removed modules go while the engine is still there; the others outlive it.
    if (!removedModules.empty() && random.chance(0.5f))
        removedModules.erase(removedModules.begin());
    insertRigidBodyModule();
    for (LinkRef const& link : std::vector(links)) {
        if (!isWorldJoint(link) || link->inserted)
            continue;
        if (canPutBack(*link) && random.chance(0.5f)) {
            auto const* const joint = static_cast<RBJoint*>(link->item);
            RigidBody const* const world = link->worldFirst ? joint->getRigidBody1() : joint->getRigidBody2();
            if (!world->isInsertedIntoEngine())
                count("module: ", "world joint put back with the anchor of a module that has gone");
            link->inserted = true;
            excuse(*link);
            engine.insert(link->item);
            count("module: ", "world joint put back after the replacement");
        }
    }
    return true;
}

/// A new joint outside the engine takes the anchor of a module that has gone from the world joint of `link`, given it
/// as a body or made with it, and that joint is deleted.
void CarelessGame::handOverWorldAnchor(LinkRef const& link, RigidBody* anchor)
{
    auto const* const joint = static_cast<RBJoint*>(link->item);
    bool const anchorFirst = link->worldFirst;
    RigidBody* const body = anchorFirst ? joint->getRigidBody2() : joint->getRigidBody1();
    RBJoint* taker = nullptr;
    if (random.chance(0.5f)) {
        RigidBody stand(anchor->getFrame());
        taker = anchorFirst ? makeJoint(&stand, body) : makeJoint(body, &stand);
        if (anchorFirst)
            taker->setEntity1(anchor);
        else
            taker->setEntity2(anchor);
        count("module: ", "world anchor given to a joint outside");
    } else {
        taker = anchorFirst ? makeJoint(anchor, body) : makeJoint(body, anchor);
        count("module: ", "joint made outside with the world anchor");
    }
    if (taker->hasCapability(RBBreakableJoint::classID()))
        static_cast<RBBreakableJoint*>(taker)->setJointEventHandler(this);
    ThingRef const first = link->first;
    destroy(link);
    LinkRef const handed = std::make_shared<Link>(Link{taker, first, nullptr, /*inserted*/ false});
    handed->worldFirst = anchorFirst;
    links.push_back(handed);
}

/// Bodies stay in the engine without a module, and may be moved and brought up to date meanwhile.
void CarelessGame::moveBodiesWithoutModule()
{
    for (ThingRef const& thing : std::vector(things)) {
        if (!(thing->kind & (GROUND | BODY | CAR)) || !thing->isInserted() || !random.chance(0.5f))
            continue;
        if (random.chance(0.7f))
            moveTo(thing, pickPlace(thing->kind));
        switch (random.below(4)) {
        case 0:
            engine.commit(thing->entity);
            break;
        case 1:
            engine.synchronize(thing->entity);
            break;
        case 2:
            engine.resetInteractions(thing->entity);
            break;
        default:
            // Its bounds are refitted when the next step begins.
            break;
        }
        count("module: ", "absent while bodies move");
    }
}

/// A fresh prototype, of the class of a live pair or of another that fits it, for the kind of that pair.
bool CarelessGame::reregisterPair()
{
    ThingRef const thing = pick(anyKind);
    if (!thing || !thing->isInserted())
        return false;
    std::vector<ElementInteraction*> pairs;
    for (Element const* element : *thing->entity->getElements())
        pairs.insert(pairs.end(), element->getVolatileInteractions()->begin(),
                     element->getVolatileInteractions()->end());
    if (pairs.empty())
        return false;

    ElementInteraction const* const live = pairs[random.below(static_cast<unsigned int>(pairs.size()))];
    unsigned int const type1 = live->getElement1()->getElementId();
    unsigned int const type2 = live->getElement2()->getElementId();
    ElementInteraction* prototype = random.chance(0.5f) ? makeOtherDetector(type1, type2, live->getClassID()) : nullptr;
    if (prototype)
        count("prototype: ", "of another class");
    else
        prototype = static_cast<ElementInteraction*>(live->createNewInstance());
    registerPair(type1, type2, prototype);
    return true;
}

bool CarelessGame::switchFrictionModel()
{
    constexpr SorvanicSolver::FrictionModel models[] = {
        SorvanicSolver::NO_FRICTION, SorvanicSolver::SLIDING_DIRECTION_FRICTION, SorvanicSolver::TANGENT_BASIS_FRICTION,
        SorvanicSolver::PRESTEP_FRICTION, SorvanicSolver::PRESTEP_FRICTION};
    solver->setFrictionModel(models[random.below(std::size(models))]);
    return true;
}

bool CarelessGame::switchInteractionMode()
{
    engine.setInteractionMode(static_cast<Engine::InteractionMode>(random.below(3)));
    return true;
}

/// The first layer, which most elements are on, always interacts with itself.
bool CarelessGame::switchLayers()
{
    unsigned int const layers = 1 + random.below(7);
    unsigned int const upperLayer = 2u << random.below(2);
    if (random.chance(0.6f))
        engine.enableInteractionLayer(layers, upperLayer);
    else
        engine.disableInteractionLayer(layers, upperLayer);
    return true;
}

bool CarelessGame::tuneEngine()
{
    engine.setBoundsEnlargementFactor(random.chance(0.3f) ? 0 : random.uniform(1, 1.5f));
    rigidBodies->setDeactivationFlushing(random.chance(0.5f));
    rigidBodies->setDeactivationThreshold(random.chance(0.5f) ? 0.05f : 2);
    rigidBodies->setDeactivationTimer(random.uniform(0.05f, 0.5f));
    rigidBodies->setCollisionEpsilon(random.uniform(0.01f, 0.05f));
    solver->setMaximumIterations(1 + random.below(10));
    return true;
}

bool CarelessGame::flushMemory()
{
    if (openHandlers > 0)
        return false;
    MemoryManager::flush();
    return true;
}

} // namespace test
