// Where the library calls the game. Each handler reads all that its event names, so that the sanitizers see a stale
// pointer, and then may do a deed.

#include "library/careless_game.h"

#include <algorithm>
#include <utility>

namespace test {

using namespace tvk;

namespace {

constexpr int mostOpenDeeds = 5;

/// The ragdoll that a character joint, bone or body belongs to goes into `ragdoll` (null for a part that has none), and
/// the part's name comes back; for anything else, null.
char const* findRagdollOfPart(Item const* subject, Item const** ragdoll)
{
    Bone const* bone = nullptr;
    char const* part = nullptr;
    if (subject->hasCapability(CharacterJoint::classID())) {
        bone = static_cast<CharacterJoint const*>(subject)->getChildBone();
        part = "joint";
    } else if (subject->hasCapability(Bone::classID())) {
        bone = static_cast<Bone const*>(subject);
        part = "bone";
    } else if (subject->hasCapability(CharacterRigidBody::classID())) {
        bone = static_cast<CharacterRigidBody const*>(subject)->getBone();
        part = "body";
    }
    *ragdoll = bone ? bone->getCharacter() : nullptr;
    return part;
}

} // namespace

/// The game's own module, which also supplies gravity.
class CarelessGame::Hooks : public Module {
public:
    explicit Hooks(CarelessGame& game) : game(game) {}

protected:
    void beforeInteract(float) override
    {
        game.inspectActions();
        if (!game.rigidBodies)
            return react();
        for (RigidBody* body : game.rigidBodies->getActiveRigidBodies()) {
            if (body->isDynamic())
                body->addAcceleration(0, -9.81f, 0, false);
        }
        react();
    }
    void afterInteract(float) override
    {
        game.areSkeletonsAtRest = false;
        react();
    }
    void afterUpdate(float) override { react(); }
    void afterSimulate(float) override
    {
        game.areSkeletonsAtRest = true;
        react();
    }
    void endSimulationStep(float) override { react(); }

    void onItemInserted(Item* item) override
    {
        if (!game.strikeFromCreation(item))
            game.reactToNotice(item);
    }
    void onItemRemoved(Item* item) override
    {
        if (!game.strikeFromDeparture(item, "leaving"))
            game.reactToNotice(item);
    }
    void onEntityActivated(Entity* entity) override
    {
        game.noteActivity(entity);
        game.reactToNotice(entity);
    }
    void onEntityDeactivated(Entity* entity) override
    {
        game.noteActivity(entity);
        if (!game.strikeFromDeparture(entity, "deactivation"))
            game.reactToNotice(entity);
    }
    void onInteractionActivated(Interaction* interaction) override
    {
        if (!(game.inspectNewPair(interaction) && game.strikeFromCreation(interaction)))
            reactTo(interaction);
    }
    void onInteractionDeactivated(Interaction* interaction) override
    {
        if (!game.strikeFromDeparture(interaction, "deactivation"))
            reactTo(interaction);
    }
    void onInteractionCreated(Interaction* interaction) override
    {
        bool const isNew = game.inspectNewPair(interaction);
        if (!(isNew && game.strikeFromCreation(interaction)))
            reactTo(interaction);
    }
    void onInteractionDestroyed(Interaction* interaction) override
    {
        game.pairsMet.erase(interaction);
        reactTo(interaction);
    }

private:
    void react() { game.react("step hook", 0.01f); }
    void reactTo(Interaction const* interaction)
    {
        game.reactToNotice(game.random.chance(0.5f) ? interaction->getEntity1() : interaction->getEntity2());
    }

    CarelessGame& game;
};

class CarelessGame::Script : public Action {
public:
    Script(CarelessGame& game, Entity* entity) : Action(entity), game(game) {}

protected:
    void onUpdate(float) override { game.runScript(this); }

private:
    CarelessGame& game;
};

/// Makes a body for each "prop" of a scene.
class CarelessGame::PropReader : public TagReader {
public:
    explicit PropReader(CarelessGame& game) : game(game) {}
    TagReader* clone() const override { return new PropReader(game); }

    void onEnd() override
    {
        game.spawn(BODY, getReaderModule()->getOutputFrame());
        UserDataEvent event(getReaderModule(), "prop");
        getReaderModule()->getUserDataEventHandler()->handleEvent(&event);
    }

private:
    CarelessGame& game;
};

Module* CarelessGame::makeHooks()
{
    return new Hooks(*this);
}

Module* CarelessGame::makeReader()
{
    auto* const reader = new ReaderModule;
    reader->registerTagReader("/prop", PropReader(*this));
    reader->setUserDataEventHandler(this);
    return reader;
}

void CarelessGame::react(char const* occasion, float probability, Item const* subject)
{
    if (deedsLeftInStep == 0 || openDeeds >= mostOpenDeeds || !random.chance(probability * temper))
        return;

    LinkRef const outerLink = std::exchange(focusLink, findLink(subject));
    ThingRef const outerThing = std::exchange(focus, focusLink ? focusLink->first : findThing(subject));
    Raise const open(openHandlers);
    do
        doDeed(occasion);
    while (deedsLeftInStep > 0 && random.chance(0.4f));
    focus = outerThing;
    focusLink = outerLink;
}

void CarelessGame::reactToNotice(Item const* subject)
{
    read(subject);
    if (areSkeletonsAtRest && openDeeds == 0)
        return react("notice hook", 0.01f, subject);
    Raise const open(openNotices);
    react("notice hook", meddling, subject);
}

/// From the notice of a ragdoll's new joint, bone or body, or of a new pair: deletes the ragdoll, or one side of the
/// pair, there and then. True when it tried, after which the subject may be gone.
bool CarelessGame::strikeFromCreation(Item const* subject)
{
    if (deedsLeftInStep == 0 || openDeeds >= mostOpenDeeds || !random.chance(0.02f * temper))
        return false;
    Item const* victim = nullptr;
    std::string detail;
    if (char const* const part = findRagdollOfPart(subject, &victim)) {
        detail = std::string("a ragdoll at its ") + part + "'s insertion";
    } else if (subject->hasCapability(ElementInteraction::classID())) {
        auto const* const pair = static_cast<ElementInteraction const*>(subject);
        victim = random.chance(0.5f) ? pair->getEntity1() : pair->getEntity2();
        detail = "a side of a new pair";
    }
    ThingRef const thing = findThing(victim);
    if (!thing)
        return false;
    --deedsLeftInStep;
    Raise const open(openDeeds);
    if (destroy(thing))
        count("deleted from a creation: ", detail.c_str());
    return true;
}

/// From the notice that a ragdoll, one of its bones, bodies or joints, a joint of the game's to one of its bodies, or
/// its tie to its root body leaves the engine or goes to sleep (`way` says which): deletes the ragdoll there and then,
/// as a game does that clears away what falls apart or lies still. True when it tried, after which the subject may be
/// gone.
bool CarelessGame::strikeFromDeparture(Item const* subject, char const* way)
{
    if (deedsLeftInStep == 0 || openDeeds >= mostOpenDeeds || !random.chance(0.02f * temper))
        return false;
    Item const* victim = nullptr;
    std::string part;
    if (subject->hasCapability(Character::classID())) {
        victim = subject;
        part = "its own";
    } else if (char const* const ragdollPart = findRagdollOfPart(subject, &victim)) {
        part = std::string("its ") + ragdollPart + "'s";
    } else if (subject->hasCapability(RBJoint::classID())) {
        // One of the game's joints, which may hold either side to a ragdoll's body.
        auto const* const joint = static_cast<RBJoint const*>(subject);
        victim = random.chance(0.5f) ? joint->getEntity1() : joint->getEntity2();
        part = "a game joint's";
    } else if (subject->hasCapability(EntityInteraction::classID())) {
        // The tie between a ragdoll and its root bone's body is of a class of the library's own.
        Entity const* const tied = static_cast<EntityInteraction const*>(subject)->getEntity1();
        victim = tied && tied->hasCapability(Character::classID()) ? tied : nullptr;
        part = "its tie's";
    }
    ThingRef const thing = findThing(victim);
    if (!thing || thing->kind != RAGDOLL)
        return false;
    --deedsLeftInStep;
    Raise const open(openDeeds);
    // The ragdoll, and any other, may be in the middle of a change, which the handlers that this reaches leave alone.
    Raise const notice(openNotices);
    if (destroy(thing))
        count("deleted from a departure: ", ("a ragdoll at " + part + " " + way).c_str());
    return true;
}

void CarelessGame::read(Item const* item)
{
    require(item && item->getClassID() != Item::classID(), "an event names a live item");
}

// Actions

/// Before a step: every action starts it without a run, and nothing has happened yet that lets one off.
void CarelessGame::beginActions()
{
    for (LinkRef const& link : links) {
        link->runs = 0;
        link->excused = false;
    }
    entitiesWoken.clear();
    areActionsCounted = false;
}

bool CarelessGame::isAction(Link const& link)
{
    return link.item && link.item->hasCapability(Action::classID());
}

/// One of the actions that no outer call holds and that pass `test`; null when there is none.
template <class Test>
CarelessGame::LinkRef CarelessGame::pickAction(Test const& test)
{
    std::vector<LinkRef> actions;
    std::copy_if(links.begin(), links.end(), std::back_inserter(actions),
                 [&](LinkRef const& link) { return isAction(*link) && link->pins == 0 && test(*link); });
    return actions.empty() ? nullptr : actions[random.below(static_cast<unsigned int>(actions.size()))];
}

void CarelessGame::runScript(Item* script)
{
    LinkRef const link = findLink(script);
    if (!link)
        return;
    require(++link->runs == 1, "an action runs at most once in a step");
    runningScripts.push_back(link);
    react("action", 0.05f, script);
    runningScripts.pop_back();
}

/// An entity that wakes or sleeps while the actions run may be passed over or met late; so may an action that joins or
/// leaves then, except when an action of the same entity takes it out and puts it back at once.
void CarelessGame::noteActivity(Entity const* entity)
{
    if (!areActionsCounted)
        entitiesWoken.push_back(entity);
}

void CarelessGame::excuse(Link& link)
{
    if (!areActionsCounted)
        link.excused = true;
}

/// Runs right after the actions, at the first of the game's hooks in the step.
void CarelessGame::inspectActions()
{
    if (std::exchange(areActionsCounted, true))
        return;
    for (LinkRef const& link : links) {
        if (!link->inserted || link->excused || !isAction(*link))
            continue;
        Entity const* const entity = static_cast<Action*>(link->item)->getEntity();
        if (!engine.getActiveEntities()->contains(const_cast<Entity*>(entity)) ||
            std::find(entitiesWoken.begin(), entitiesWoken.end(), entity) != entitiesWoken.end())
            continue;
        require(link->runs == 1, "every action of an awake entity runs once in each step");
    }
}

void CarelessGame::handleEvent(Event* event)
{
    char const* const name = event->getClassName();
    auto const reactTo = [&](Entity const* source, float probability) {
        require(source->isInsertedIntoEngine(), "an entity's queued events leave the engine with it");
        react(name, probability, source);
    };

    if (auto* created = as<InteractionCreatedEvent>(event))
        ++pairEventBalance[created->getSource()];
    if (auto* destroyed = as<InteractionDestroyedEvent>(event))
        --pairEventBalance[destroyed->getSource()];

    if (auto* contact = as<RBContactEvent>(event)) {
        handleContact(*contact);
    } else if (auto* motion = as<RBMotionEvent>(event)) {
        reactTo(motion->getSource(), 0.001f);
    } else if (auto* solve = as<RBSolveConstraintsEvent>(event)) {
        handleSolve(*solve);
    } else if (auto* broken = as<RBBrokenJointEvent>(event)) {
        read(broken->getSource());
        react(name, 0.5f, broken->getSource());
    } else if (auto* activation = as<EntityActivationEvent>(event)) {
        reactTo(activation->getSource(), 0.01f);
    } else if (auto* characterMotion = as<CharacterMotionEvent>(event)) {
        reactTo(characterMotion->getCharacter(), 0.01f);
    } else if (auto* ground = as<VWheelGroundContactEvent>(event)) {
        if (RBElement const* const element = ground->getSource()->getGroundElement())
            count("wheel on ", element->getClassName());
        reactTo(ground->getSource()->getVehicle(), 0.1f);
    } else if (auto* driving = as<VMotorDrivingEvent>(event)) {
        reactTo(driving->getSource()->getVehicle(), 0.2f);
    } else if (auto* driven = as<VMotorDrivenEvent>(event)) {
        reactTo(driven->getSource()->getVehicle(), 0.2f);
    } else if (auto* hit = as<ShapeCastEvent>(event)) {
        handleCast(*hit->getSource());
        reactTo(hit->getSource(), 0.01f);
    } else if (as<SensorEnterEvent>(event) || as<SensorLeaveEvent>(event)) {
        auto const* const crossing = static_cast<SensorEvent*>(event);
        count("sensed by ", crossing->getSensor()->getClassName());
        BoundedEntity const* const intruder = crossing->getElement()->getBoundedEntity();
        read(intruder);
        react(name, openDeeds > 0 ? 0.6f : 0.15f, random.chance(0.3f) ? crossing->getSensor() : intruder);
    } else if (as<UserDataEvent>(event)) {
        react(name, 0.3f);
    } else {
        // The source of an interaction's event may be gone by now.
        react(name, 0.002f);
    }
}

void CarelessGame::handleContact(RBContactEvent const& event)
{
    auto const readSide = [&](RigidBody const* body, RBElement const* element, std::intptr_t feature) {
        read(body);
        if (element)
            read(element);
        else if (feature != 0)
            read(reinterpret_cast<CharacterGeometry const*>(feature)->getBone1());
        if (event.getNormalMagnitude() > 0)
            count("contact of ", element ? element->getClassName() : body->getClassName());
    };
    readSide(event.getBody1(), event.getElement1(), event.getGeometryData1());
    readSide(event.getBody2(), event.getElement2(), event.getGeometryData2());
    react(event.getClassName(), 0.002f, random.chance(0.5f) ? event.getBody1() : event.getBody2());
}

void CarelessGame::handleSolve(RBSolveConstraintsEvent& event)
{
    Array<RBConstraint*> rows;
    if (auto* const body = as<RigidBody>(event.getSource())) {
        event.getContactConstraints(body, &rows);
        event.getJointConstraints(body, &rows);
    } else {
        rows = event.getConstraints();
    }
    for (RBConstraint const* row : rows) {
        read(row->getBody1());
        read(row->getBody2());
    }

    Array<RBConstraint*>& list = event.getConstraints();
    if (!list.isEmpty() && random.chance(0.02f * temper))
        list.removeElement(random.below(list.getCardinality()));
    react(event.getClassName(), 0.02f, event.getSource());
}

void CarelessGame::handleCast(ShapeCast const& cast)
{
    if (!cast.hasContact())
        return;
    bool const isRay = cast.getLocalElement()->getElementId() == POINT_CAST_ELEMENT;
    require(isRay || !(cast.getLength() < 0), "only a ray finds a hit behind where it starts");
    count("hit by ", cast.getLocalElement()->getClassName());
    count("hit on ", cast.getRemoteElement()->getClassName());
}

bool CarelessGame::addScript()
{
    ThingRef const thing = pick(anyKind);
    if (!thing)
        return false;
    // An entity with several actions is where one of them can take out another and put it back.
    for (int count = random.chance(0.5f) ? 2 : 1; count > 0 && thing->entity; --count)
        addLink(new Script(*this, thing->entity), thing, nullptr);
    return true;
}

/// From inside an action: takes an action of the same entity out and puts it back at once, the running one itself
/// among them, puts back one that is out, or adds one; each of them then runs once in this step. Elsewhere it takes an
/// action out, for a later one to put back.
bool CarelessGame::putBackAction()
{
    if (runningScripts.empty()) {
        // Half of the time take it from an entity that keeps another action, which can then find it out.
        auto const hasAnotherAction = [&](Link const& link) {
            return std::any_of(links.begin(), links.end(), [&](LinkRef const& other) {
                return other.get() != &link && other->first == link.first && other->inserted && isAction(*other);
            });
        };
        LinkRef link;
        if (random.chance(0.5f))
            link = pickAction([&](Link const& link) { return link.inserted && hasAnotherAction(link); });
        if (!link)
            link = pickAction([](Link const& link) { return link.inserted; });
        if (link)
            remove(link);
        return link != nullptr;
    }

    LinkRef const runner = runningScripts.back();
    ThingRef const thing = runner->first;
    if (!thing->entity || !thing->isInserted())
        return false;
    if (random.chance(0.2f)) {
        addLink(new Script(*this, thing->entity), thing, nullptr, /*isExcused*/ false);
        count("put back: ", "a newcomer");
        return true;
    }
    // An action that something else took out is seldom there to be found at this moment, so look for one first half
    // of the time.
    LinkRef link;
    if (random.chance(0.5f))
        link = pickAction([&](Link const& link) { return link.first == thing && !link.inserted; });
    if (!link)
        link = pickAction([&](Link const& link) { return link.first == thing; });
    if (!link)
        return false;
    count("put back: ", link == runner ? "itself" : link->inserted ? "another action" : "an action from outside");

    Raise const pin(link->pins);
    if (link->inserted && engine.remove(link->item))
        link->inserted = false;
    if (!link->inserted) {
        link->inserted = true;
        engine.insert(link->item);
    }
    return true;
}

bool CarelessGame::loadScene()
{
    auto* const reader = static_cast<ReaderModule*>(engine.findModule(ReaderModule::classID()));
    if (!reader)
        return false;
    std::string scene = R"(<tvk><frame origin="0 2 0"><prop/><frame origin="1 0 1"><prop/></frame></frame></tvk>)";
    bool const isWhole = random.chance(0.7f);
    if (!isWhole)
        scene.resize(scene.size() - 10);
    require(reader->loadXMLFromString(scene.c_str()) == isWhole, "a scene loads if it is whole");
    return true;
}

} // namespace test
