#pragma once

#include "support/random_geometry.h"
#include "tovak.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace test {

/// Null for an item of another class.
template <class Class>
Class* as(tvk::Item* item)
{
    return item->hasCapability(Class::classID()) ? static_cast<Class*>(item) : nullptr;
}

/// A small world with all six modules, and a host that does at random whatever the headers allow: between steps, from
/// handlers and hooks, and from the handlers that those deeds set off in turn. It keeps every documented precondition
/// and takes no other care. On an allocator with rising addresses the seed decides everything.
///
/// Any call into the engine may come back through a handler that deletes what the caller was working on. So a deed
/// holds its subjects by `ThingRef`, `LinkRef` or `Hold`, and looks again after each such call.
class CarelessGame : public tvk::EventHandler {
public:
    /// How often each deed, event and kind of contact has come about, by name.
    using Tally = std::map<std::string, unsigned int>;

    /// Counts into `tally` unless that is null.
    explicit CarelessGame(unsigned int seed, Tally* tally = nullptr);
    CarelessGame(CarelessGame const&) = delete;
    CarelessGame& operator=(CarelessGame const&) = delete;
    virtual ~CarelessGame();

    /// Stops early at the first fault.
    void play(unsigned int steps);
    /// The first thing that the library got wrong, or nothing.
    std::string const& getFault() const { return fault; }
    /// A hash of every frame and velocity after every step so far.
    std::uint64_t getDigest() const { return digest; }

    static std::vector<std::string> getDeedNames();

    void handleEvent(tvk::Event* event) override;

private:
    enum Kind : unsigned int { GROUND = 1, BODY = 2, RAGDOLL = 4, CAR = 8, SENSOR = 16, CAST = 32 };
    static constexpr unsigned int solids = GROUND | BODY | RAGDOLL | CAR;
    static constexpr unsigned int anyKind = solids | SENSOR | CAST;

    /// An entity of the game's, in the engine or out of it.
    struct Thing {
        template <class Class>
        Class* as() const
        {
            return static_cast<Class*>(entity);
        }
        bool isInserted() const { return entity && entity->isInsertedIntoEngine(); }

        Kind kind = BODY;
        /// Null once deleted.
        tvk::BoundedEntity* entity = nullptr;
        /// A ground's own shape.
        std::unique_ptr<tvk::RBGeometry> terrain;
        /// The calls on the stack that still need the entity, its own removal for one.
        int pins = 0;
        /// The calls on the stack that may delete a bone's body or an element, which no new link may then name.
        int surgeries = 0;
        unsigned int removals = 0;
    };
    using ThingRef = std::shared_ptr<Thing>;

    /// A joint, a block or an action: an item that has to leave before the things it names are deleted.
    struct Link {
        /// Null once deleted.
        tvk::Item* item = nullptr;
        ThingRef first;
        /// Null for a link to the world, or one with a single side.
        ThingRef second;
        bool inserted = false;
        int pins = 0;
        /// For an action: how often it has run in this step, and whether a deed of the step lets it off that count.
        unsigned int runs = 0;
        bool excused = false;
        /// For a joint to the world: whether its first body is the world anchor, rather than its second.
        bool worldFirst = false;
    };
    using LinkRef = std::shared_ptr<Link>;

    /// Raises a count for as long as it lives.
    class Raise {
    public:
        explicit Raise(int& count) : count(++count) {}
        Raise(Raise const&) = delete;
        ~Raise() { --count; }

    private:
        int& count;
    };

    /// Tells whether the game has deleted an element or a bone since.
    struct Hold {
        Hold(CarelessGame& game, tvk::Item* item) : game(game), item(item) { game.holds.push_back(this); }
        Hold(Hold const&) = delete;
        ~Hold() { game.holds.pop_back(); }

        CarelessGame& game;
        tvk::Item* item = nullptr;
    };

    /// A deed answers false when it found nothing to do.
    struct Deed {
        char const* name = nullptr;
        unsigned int weight = 0;
        bool (CarelessGame::*perform)() = nullptr;
    };
    static Deed const deeds[];

    class Hooks;
    class Script;
    class PropReader;

    // careless_game.cpp: the course of the game, and the engine's settings
    void chooseHabits();
    void step();
    void doDeed(char const* occasion);
    void count(char const* what, char const* detail = "");
    void require(bool condition, char const* what);
    void inspectActiveSets();
    void inspect(Thing const& thing);
    void record(tvk::Frame const& frame);
    void record(tvk::Vector const& vector);
    void insertRigidBodyModule();
    void insertModule(unsigned int index);
    void registerPair(unsigned int type1, unsigned int type2, tvk::ElementInteraction* prototype);
    bool inspectNewPair(tvk::Interaction const* interaction);
    void inspectPairEvents();
    void handOverWorldAnchor(LinkRef const& link, tvk::RigidBody* anchor);
    void moveBodiesWithoutModule();
    bool replaceModule();
    bool replaceRigidBodyModule();
    bool reregisterPair();
    bool switchFrictionModel();
    bool switchInteractionMode();
    bool switchLayers();
    bool tuneEngine();
    bool flushMemory();

    // careless_handlers.cpp: where the library calls the game
    void react(char const* occasion, float probability, tvk::Item const* subject = nullptr);
    void reactToNotice(tvk::Item const* subject);
    bool strikeFromCreation(tvk::Item const* subject);
    bool strikeFromDeparture(tvk::Item const* subject, char const* way);
    void handleContact(tvk::RBContactEvent const& event);
    void handleSolve(tvk::RBSolveConstraintsEvent& event);
    void handleCast(tvk::ShapeCast const& cast);
    void beginActions();
    void runScript(tvk::Item* script);
    void noteActivity(tvk::Entity const* entity);
    void inspectActions();
    void excuse(Link& link);
    void read(tvk::Item const* item);
    tvk::Module* makeHooks();
    tvk::Module* makeReader();
    static bool isAction(Link const& link);
    template <class Test>
    LinkRef pickAction(Test const& test);
    bool addScript();
    bool putBackAction();
    bool loadScene();

    // careless_things.cpp: what can happen to any entity
    ThingRef pick(unsigned int kinds);
    ThingRef findThing(tvk::Item const* item) const;
    tvk::RigidBody* pickBody(Thing const& thing);
    tvk::Frame pickPlace(Kind kind);
    void populate();
    bool spawn(Kind kind, tvk::Frame const& place);
    bool remove(ThingRef const& thing);
    bool destroy(ThingRef const& thing);
    void forget(tvk::Item const* deleted);
    void moveTo(ThingRef const& thing, tvk::Frame const& place);
    void rescueStrays();
    bool spawnThing();
    bool removeThing();
    bool insertThing();
    bool destroyThing();
    bool teleport();
    bool wakeOrSleep();
    bool changeLayer();
    bool updatePairs();

    // careless_bodies.cpp: bodies, grounds and their shapes
    void makeShapes();
    tvk::RBElement* makeElement(tvk::RBGeometry* shape, tvk::Frame const& frame);
    tvk::RBElement* makeElement();
    tvk::RigidBody* makeBody(tvk::Frame const& place);
    tvk::RigidBody* makeGround(Thing& thing, tvk::Frame const& place);
    void listenTo(tvk::RigidBody* body);
    void reload(tvk::RBGeometry* shape, float cellSize);
    bool reloadShape();
    bool reloadGround();
    bool replaceGroundShape();
    bool addElement();
    bool deleteElement();
    bool changeBody();
    bool kick();
    bool changeMaterial();

    // careless_links.cpp: joints and blocks
    LinkRef pickLink();
    LinkRef findLink(tvk::Item const* item) const;
    tvk::RBJoint* makeJoint(tvk::RigidBody* body1, tvk::RigidBody* body2);
    LinkRef addLink(tvk::Item* item, ThingRef const& first, ThingRef const& second, bool isExcused = true);
    bool canPutBack(Link const& link) const;
    void remove(LinkRef const& link);
    bool destroy(LinkRef const& link);
    bool cutLinks(ThingRef const& thing);
    bool addJoint() { return joinBodies(random.chance(0.2f)); }
    bool joinBodies(bool toWorld);
    bool addBlock();
    bool destroyLink();
    bool removeOrInsertLink();
    bool setJointBroken(bool broken);
    bool breakJoint() { return setJointBroken(true); }
    bool restoreJoint() { return setJointBroken(false); }

    // careless_ragdolls.cpp
    tvk::Character* makeRagdoll(tvk::Frame const& place);
    void synchronizeAtOnce(Thing const& ragdoll);
    void inspectRagdoll(Thing const& ragdoll);
    tvk::Bone* pickBone(Thing const& ragdoll);
    void deleteLimb(tvk::Bone* bone);
    bool poseRagdoll();
    bool equipRagdoll();
    bool switchBoneType();
    bool addBareCapsules(tvk::Character* ragdoll);
    bool moveLimb();
    bool severLimb();

    // careless_cars.cpp
    tvk::Vehicle* makeVehicle(tvk::Frame const& place);
    bool driveCar();
    bool changeCarPart();

    // careless_queries.cpp: sensors, casts and rays
    tvk::Sensor* makeSensor(tvk::Frame const& place);
    tvk::ShapeCast* makeCast(tvk::Frame const& place);
    tvk::Element* makeCastElement();
    bool querySensor();
    bool aimCast();
    bool forceCast();
    bool castRays();

    Random random;
    Tally* tally = nullptr;
    std::string fault;
    std::uint64_t digest = 0;
    unsigned int stepsPlayed = 0;

    /// Each deed's index, as often as this game likes it. A game with a few obsessions reaches combinations that an
    /// even mix would not.
    std::vector<unsigned int> deedLots;
    /// The chance that a notice which one deed causes is answered with another.
    float meddling = 0;
    /// Scales the chance of every deed. It changes now and then, so that there are lulls in which things fall asleep.
    float temper = 0;
    unsigned int deedsLeftInStep = 0;
    // How many of each are on the stack.
    int openDeeds = 0;
    int openHandlers = 0;
    /// Only those notices count that may come from the middle of a character's own work.
    int openNotices = 0;
    /// True in the parts of a step in which the library does not synchronize characters.
    bool areSkeletonsAtRest = false;
    /// What the innermost event is about; deeds prefer it to anything else.
    ThingRef focus;
    LinkRef focusLink;

    std::vector<std::unique_ptr<tvk::RBMaterial>> materials;
    std::vector<std::unique_ptr<tvk::VWheelMaterial>> tyres;
    /// Shared by all but the grounds.
    std::vector<std::unique_ptr<tvk::RBGeometry>> shapes;
    std::vector<ThingRef> things;
    std::vector<LinkRef> links;
    std::vector<Hold*> holds;
    std::vector<tvk::Bone*> bonesBeingDeleted;
    std::vector<tvk::VComponent*> partsInHand;
    unsigned int groundsPlaced = 0;
    /// The actions whose `onUpdate` is on the stack, innermost last.
    std::vector<LinkRef> runningScripts;
    /// From the start of a step until its actions have been counted: the entities whose activity changed meanwhile,
    /// whose actions may then be passed over or come late.
    bool areActionsCounted = true;
    std::vector<tvk::Entity const*> entitiesWoken;
    /// The class of the prototype that the game registered last for a pair of element types, by the pair's cell.
    std::map<unsigned int, unsigned int> registeredClasses;
    /// The pairs that the game has heard of and that have not been destroyed since.
    std::set<tvk::Interaction const*> pairsMet;
    /// For each pair, its creation events less its destruction events so far. A step may deliver them in any order,
    /// so only the balance after a step tells.
    std::map<tvk::Interaction const*, int> pairEventBalance;

    /// Rigid-body modules that have left the engine; those still here when the game ends outlive it.
    std::vector<std::unique_ptr<tvk::Item>> removedModules;
    tvk::Engine engine;
    tvk::SorvanicSolver* solver = nullptr;
    tvk::RigidBodyModule* rigidBodies = nullptr;
};

} // namespace test
