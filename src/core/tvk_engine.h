#pragma once

#include "core/tvk_boundedentity.h"
#include "core/tvk_entityactivationevent.h"
#include "core/tvk_itemcontainer.h"
#include "core/tvk_itempositions.h"
#include "core/tvk_removalwatch.h"
#include "core/tvk_roster.h"
#include "core/tvk_setwalk.h"
#include "foundation/tvk_pool.h"
#include "foundation/tvk_scratch.h"

namespace tvk {

class Interaction;
class InteractionBlock;
class InteractionBlockHashTable;
class Module;
class ProximityDetector;

/// The simulated world. The host inserts modules, entities, joints, actions and blocks, and calls `simulate` once in
/// every frame.
///
/// Hooks and handlers may insert, remove and destroy items, their own included, and may run queries. They must not
/// call `simulate`, or delete the engine or a module that is in the middle of a hook. All engines are driven from one
/// thread.
class TVK_API Engine : public ItemContainer {
    TVK_ALLOCATED(Engine)

public:
    /// What becomes of the volatile interaction between two sleeping entities.
    enum InteractionMode : int {
        /// It is destroyed, and none is created until one of the two wakes.
        DESTROY_SLEEPING_PAIRS,
        /// It is kept, and created just as between active entities. The default.
        CREATE_SLEEPING_PAIRS,
        /// It is kept, but none is created until one of the two wakes.
        KEEP_SLEEPING_PAIRS
    };

    /// Takes over the detector. Without one no bounds are refitted and no pairs found.
    explicit Engine(ProximityDetector* detector);
    Engine(Engine const&) = delete;
    Engine& operator=(Engine const&) = delete;
    /// Leaves the items alone: remove or destroy them first.
    ~Engine() override;

    static constexpr unsigned int getVersionMajor() { return 1; }
    static constexpr unsigned int getVersionMinor() { return 5; }
    static constexpr unsigned int getVersionBuild() { return 4; }

    // Items and modules

    /// The item stays the caller's. One that is being removed cannot come back from a hook of that removal. A null
    /// item stops the program, in every build.
    void insert(Item* item) override;
    /// False for an item that is not inserted or is already being removed. An entity keeps its activity flag, its
    /// joints and actions stay inserted, and the queued events that depend on it are withdrawn. A module takes
    /// its live pairs with it; they are found again when a successor is inserted.
    bool remove(Item* item) override;
    /// Removes every item that is not managed, dependants before what they depend on, and then deletes them all.
    void destroyAll() override;

    Array<Module*> const* getModules() const { return &modules; }
    /// The first module with that capability, or null.
    Module* findModule(unsigned int classId) const;
    /// A new object of that class, owned by the caller; null when neither the engine nor a module makes one.
    Item* createInstanceOf(unsigned int classId);

    // The step

    /// Advances the world by `dt` seconds. Hooks and handlers run with rounding toward zero, denormals flushed and
    /// floating-point exceptions masked; the caller's mode is restored afterwards. A step of 0 moves nothing but runs
    /// every phase; a negative or non-finite `dt` stops the program, in every build.
    virtual void simulate(float dt);
    /// The `dt` of the current or last step.
    float getTimeStep() const { return timeStep; }

    Set<Entity*> const* getActiveEntities() const { return &activeEntities; }
    Set<Interaction*> const* getActiveInteractions() const { return &activeInteractions; }

    /// A flag for the host; the engine never reads it.
    void lock() { locked = true; }
    void unlock() { locked = false; }
    bool isLocked() const { return locked; }

    // Bounds and the broad phase

    ProximityDetector* getProximityDetector() const { return detector; }

    /// How much larger than its tight box an element's bounds are made, so that small moves leave them as they are.
    /// With 0 they are tight, and refitted after every move.
    float getBoundsEnlargementFactor() const { return boundsEnlargementFactor; }
    void setBoundsEnlargementFactor(float factor);

    /// Rises when an item comes or goes, and when an element's bounds change or fall out of date.
    std::uint64_t getLayoutVersion() const { return layoutVersion; }

    /// Brings the bounds and pairs of an entity that has moved up to date at once.
    void commit(BoundedEntity* entity);
    /// Destroys the entity's pairs; the next commit finds them afresh.
    void resetInteractions(BoundedEntity* entity);
    /// Destroys the entity's pairs and finds them afresh at once.
    void synchronize(BoundedEntity* entity);
    /// Creates and destroys the pairs between two inserted entities, as their filters and stored bounds now have it.
    void synchronize(BoundedEntity* entity1, BoundedEntity* entity2);
    /// These two drop elements from those whose new bounds the detector has yet to see.
    void destroyDirtyElements(BoundedEntity* entity);
    void destroyDirtyElement(Element* element) { dirtyElements.remove(element); }

    // Volatile interactions

    /// Lets every layer of one mask interact with every layer of the other. At first a layer interacts only with
    /// itself. Pairs that already overlap stay as they are.
    void enableInteractionLayer(unsigned int layers1, unsigned int layers2);
    void disableInteractionLayer(unsigned int layers1, unsigned int layers2);

    int getInteractionMode() const { return interactionMode; }
    void setInteractionMode(InteractionMode mode);

    /// Takes over the prototype, in place of any that the two element types had. Its class needs a factory.
    void registerVolatileInteraction(unsigned int typeA, unsigned int typeB, ElementInteraction* prototype);
    /// Live interactions of the two types go on until their elements part or a module is removed.
    void unregisterVolatileInteraction(unsigned int typeA, unsigned int typeB);

    /// Neither asks the filter nor looks for an existing interaction. Null when the types have no prototype, the mode
    /// forbids the pair, an element is on its way out, or a hook has retired the pair again. While a module's
    /// insertion restores the pairs that a removal ended, it makes only pairs of the types being restored.
    ElementInteraction* createVolatileInteractionBetween(Element* element1, Element* element2);
    void destroyVolatileInteraction(ElementInteraction* interaction);
    ElementInteraction* findVolatileInteractionBetween(Element* element1, Element* element2) const;

    // Events

    /// Receives the activation events of all entities.
    EventHandler* getEntityEventHandler() const { return entityEventHandler; }
    void setEntityEventHandler(EventHandler* handler) { entityEventHandler = handler; }
    /// Receives the events of all interactions.
    EventHandler* getInteractionEventHandler() const { return interactionEventHandler; }
    void setInteractionEventHandler(EventHandler* handler) { interactionEventHandler = handler; }

    /// Has the event delivered at the end of the step, and takes it over unless it is pooled. The first event queued
    /// arrives first, the others from the last backwards.
    void queueEvent(Event* event, EventHandler* handler);
    /// Drops the queued events that depend on `source` (`Event::dependsOn`). The engine does this for every entity
    /// and element that leaves; any other part calls it itself.
    void withdrawEvents(Item const* source);
    Array<EventQueueItem>* getEventQueue() { return &eventQueue; }

    /// An event from the engine's pool, valid until the end of the current or next step.
    EntityActivationEvent* getActivationEvent(Entity* source, EntityActivationEvent::EntityActivationEventType type);

protected:
    /// Delivers the requested notifications, refits the bounds of all that moved and updates the broad phase.
    void commit();
    void invalidateBounds(BoundedEntity* entity);
    void makeElementDirty(Element* element);
    void onElementInserted(Element* element);
    void onElementRemoved(Element* element);

    bool canInteract(Element* element1, Element* element2) const;
    bool canInteract(BoundedEntity* entity1, BoundedEntity* entity2) const;
    void reduceInteractionPool();

    void requestNotification(Entity* entity) { entitiesToNotify.insert(entity); }
    /// The request of a joint or action that is not inserted waits for its insertion.
    void requestNotification(Interaction* interaction);
    void requestNotification(Action* action);

    void requestActivation(Entity* entity);
    void requestDeactivation(Entity* entity);
    void setActive(Entity* entity, bool active);
    /// Puts to sleep every group of touching entities whose members all agree.
    void handleDeactivation();

    /// The notices. Each calls the object's own hook, updates the active set, queues the events and tells the modules.
    void onEntityActivated(Entity* entity);
    void onEntityDeactivated(Entity* entity);
    void onInteractionActivated(Interaction* interaction);
    void onInteractionDeactivated(Interaction* interaction);
    void onInteractionCreated(Interaction* interaction);
    void onInteractionDestroyed(Interaction* interaction);

private:
    friend class Action;
    friend class BoundedEntity;
    friend class Element;
    friend class Entity;
    friend class Interaction;
    friend class RemovalWatch;

    /// A notice that is being given out: the subject's hook, the active set, the events, the modules (`announce`). Any
    /// of its hooks may remove the subject or change it again. The engine then finishes this notice first, so every
    /// module hears of each change once, in order, and while the subject exists.
    struct Notice {
        enum Kind {
            ITEM_INSERTED,
            ENTITY_ACTIVATED,
            ENTITY_DEACTIVATED,
            INTERACTION_ACTIVATED,
            INTERACTION_DEACTIVATED,
            INTERACTION_CREATED,
            INTERACTION_DESTROYED
        };

        Kind kind = ITEM_INSERTED;
        /// Null once the notice is finished.
        Item* subject = nullptr;
        /// The active set and the events are done.
        bool isRecorded = false;
        /// The first module yet to hear of it.
        unsigned int nextModule = 0;
    };

    /// An item whose removal is under way, and the engine's lists that its removal takes it out of, in case a hook
    /// deletes it meanwhile and a new item comes to its address (`forgetDeparted`).
    struct Departure {
        /// An entity that lists a leaving joint or action, with the watch for its deletion.
        struct Lister {
            Entity* entity = nullptr;
            RemovalWatch const* deletion = nullptr;
        };

        Item* item = nullptr;
        /// The removal's own watch for the item's deletion.
        RemovalWatch const* deletion = nullptr;
        Entity* entity = nullptr;
        EntityInteraction* joint = nullptr;
        Action* action = nullptr;
        /// Filled in while the removal of a joint or an action has yet to take it off its entities.
        Lister listers[2];
    };

    /// An item that `destroyAll` has removed, to delete once all are removed, and the length of its log of deletions
    /// then: a later deletion at the same address may be of this item.
    struct Remembered {
        Item* item = nullptr;
        unsigned int deletionsBefore = 0;
    };

    /// The prototype of a pair of element types, followed by the instances that wait for reuse.
    using InteractionPool = Array<ElementInteraction*>;

    static constexpr unsigned int layerCount = 32;

    template <class Argument>
    void forEachModule(void (Module::*hook)(Argument), Argument argument)
    {
        for (unsigned int index = 0; index < modules.getCardinality(); ++index)
            (modules[index]->*hook)(argument);
    }

    /// Calls `visit(element, watch)` for the elements of an inserted entity, until the entity is removed. The walk
    /// starts over when the element in hand is removed, so a second visit must be harmless.
    template <class Visit>
    void forEachElement(BoundedEntity* entity, Visit visit)
    {
        RemovalWatch const entityWatch(this, entity);
        for (Element* element = entity->elements.getHead(); element;) {
            RemovalWatch const watch(this, element);
            visit(element, watch);
            if (entityWatch.isRemoved())
                return;
            element = watch.isRemoved() ? entity->elements.getHead() : element->getNext();
        }
    }

    /// The same for the elements of all entities. A hook that removes items can make the walk miss some.
    template <class Visit>
    void forEachElementInWorld(Visit visit)
    {
        for (unsigned int index = 0; index < items.getCardinality(); ++index) {
            if (items[index]->hasCapability(BoundedEntity::classID()))
                forEachElement(static_cast<BoundedEntity*>(items[index]), visit);
        }
    }

    /// Calls `visit(pair)` for the volatile interactions of an element, until its watch reports it removed.
    template <class Visit>
    static void forEachPair(Element* element, RemovalWatch const& watch, Visit visit)
    {
        if (watch.isRemoved())
            return;
        for (SetWalk walk(element->volatileInteractions); ElementInteraction* const pair = walk.next();) {
            visit(pair);
            if (watch.isRemoved())
                return;
        }
    }

    // tvk_engine.cpp
    void listItem(Item* item);
    void unlistItem(Item* item);
    Departure* findDeparture(Item const* item);
    bool isBeingRemoved(Item const* item) const;
    bool isDueForRemoval(Item* item);
    Departure describeDeparture(Item* item, RemovalWatch const& deletion) const;
    void noteListers(Item const* item, Departure::Lister lister1, Departure::Lister lister2);
    void endDeparture(Item const* item);
    bool forgetDeparted(Item* item);
    void releaseDeparted(Item const* item);
    void insertEntity(Entity* entity);
    void removeEntity(Entity* entity);
    void releaseLeavingDependants(Entity* entity);
    void releaseDeletedDependant(Entity* entity, Item const* dependant);
    void forgetEntity(Entity* entity, bool isDeleted);
    void insertPersistentInteraction(EntityInteraction* interaction);
    void removePersistentInteraction(EntityInteraction* interaction);
    void forgetInteraction(Interaction* interaction, bool isDeleted);
    void insertAction(Action* action);
    void removeAction(Action* action);
    void insertModule(Module* module);
    void removeModule(Module* module);
    void removeUnmanagedItems(bool (*isDue)(Item const*), Array<Remembered>& removed, DeletionLog const& log);
    static void forgetDeletedAndRepeated(Array<Remembered>& removed, Array<Item const*> const& deletions,
                                         bool mayRepeat);

    // tvk_enginebounds.cpp
    template <class T>
    void deliverNotifications(Set<T*>& requests);
    void refitEntities();
    void resetElement(Element* element, RemovalWatch const& watch);
    void updateBroadPhase();
    void findMissingPairs(Element* element);

    // tvk_enginefilter.cpp
    bool doLayersInteract(unsigned int layers1, unsigned int layers2) const;
    bool isBlocked(InteractionBlock probe) const;
    bool isBlockedFrom(Element* element, BoundedEntity* entity) const;
    bool isBlockedFromTypeOf(BoundedEntity* entity, BoundedEntity* other) const;
    void applyBlock(InteractionBlock* block, bool inserted);
    void synchronizePair(Element* element1, Element* element2);

    // tvk_enginepairs.cpp
    void retire(ElementInteraction* interaction);
    void retireOrphanedPairs(Module const* leavingModule);
    void restoreOrphanedPairs();
    void deletePool(unsigned int cell);

    // tvk_enginenotices.cpp
    void announce(Notice::Kind kind, Item* subject);
    void finishNotice(unsigned int index);
    bool finishNotices(Item const* subject);
    static void tellSubject(Notice notice);
    void updateActiveSetAndQueueEvents(Notice notice);
    static void tellModule(Notice notice, Module* module);
    void announceCreation(Interaction* interaction);
    void wakeTouchingSides(Interaction* interaction);
    template <class EventClass>
    void queueInteractionEvents(Interaction* interaction);

    // tvk_engineevents.cpp
    void queueActivationEvents(Entity* entity, EntityActivationEvent::EntityActivationEventType type);
    void deliverEvents();
    void recycleActivationEvents();

    // tvk_engineactivity.cpp
    void applyPendingActivity();
    void announceActivity(Interaction* interaction);
    void announceJointActivity(Entity* entity);
    void announcePairActivity(BoundedEntity* entity);
    bool gatherSleepGroup(Entity* seed, std::uint64_t pass);
    void putGroupToSleep();

    // tvk_enginestep.cpp
    void updateActions();
    void updateActionsOf(Entity* entity);
    void runInteractions();
    void runInteraction(Interaction* interaction);
    void updateEntities();

    float timeStep = 0.0f;
    /// The serial number of the step in progress or last run, unique among all engines.
    std::uint64_t currentStep = 0;
    float boundsEnlargementFactor = 1.1f;
    InteractionMode interactionMode = CREATE_SLEEPING_PAIRS;
    bool locked = false;
    bool deactivating = false;

    ItemPositions itemPositions;
    std::uint64_t layoutVersion = 0;
    /// How many items have come in so far; `destroyAll` learns from it whether a hook has put one in.
    std::uint64_t arrivals = 0;
    Array<Module*> modules;
    Set<Entity*> activeEntities;
    Set<Interaction*> activeInteractions;

    Set<Entity*> pendingActivations;
    Set<Entity*> pendingDeactivations;
    Set<Entity*> entitiesToNotify;
    Set<Interaction*> interactionsToNotify;
    Set<Action*> actionsToNotify;

    ProximityDetector* detector = nullptr;
    Roster<BoundedEntity> entitiesToRefit;
    /// The elements whose new bounds the detector has yet to see.
    Roster<Element> dirtyElements;
    /// The arrays handed to the detector: more than one is out when a hook runs a query.
    Pool<Array<Element*>> detectorBatches;

    InteractionBlockHashTable* blockTable = nullptr;
    /// For each layer, the layers it interacts with.
    unsigned int layerMasks[layerCount] = {};
    InteractionPool* pools[ELEMENT_TYPE_COUNT * ELEMENT_TYPE_COUNT] = {};
    /// The cells of `pools` that may hold more than their prototype.
    Set<unsigned int> cellsWithSpares;
    /// The cells whose pairs a module took with it while they still overlapped. The broad phase does not report
    /// such a pair a second time, so the first module insertion that finds the cell's prototype back restores them.
    Set<unsigned int> orphanedCells;
    /// While pairs are being restored, the cells in which they may be made; null otherwise.
    Set<unsigned int> const* cellsBeingRestored = nullptr;

    EventHandler* entityEventHandler = nullptr;
    EventHandler* interactionEventHandler = nullptr;
    Array<EventQueueItem> eventQueue;
    /// False while only interaction events are queued, which spares the teardown of a level a search per entity.
    bool mayHaveEventsToWithdraw = false;
    Pool<EntityActivationEvent> activationEventPool;
    Array<EntityActivationEvent*> activationEventsInUse;

    // What the calls now on the stack are in the middle of, and a removal from a hook has to put right: the notices
    // being given out, and the items whose removal is under way. `RemovalWatch` and docs/architecture.md ("Hooks that
    // remove what is being walked") give the whole of it.
    Array<Notice> openNotices;
    Array<Departure> itemsBeingRemoved;
    Scratch<Set<Interaction*>> interactionsToRun;
    Scratch<Set<Interaction*>> interactionsActiveBeforePass;
    Scratch<Set<Entity*>> entitiesToWake;
    Scratch<Set<Entity*>> sleepCandidates;
    Scratch<Array<Entity*>> sleepGroup;
};

} // namespace tvk
