// How items enter and leave an engine.
#include "core/tvk_engine.h"

#include "core/tvk_action.h"
#include "core/tvk_entityinteraction.h"
#include "core/tvk_interactionblockhashtable.h"
#include "core/tvk_module.h"
#include "core/tvk_proximitydetector.h"
#include "foundation/tvk_agent.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tvk {

namespace {

constexpr unsigned int firstCoreClassId = 1000;
constexpr unsigned int lastCoreClassId = 1999;
constexpr unsigned int invalidClassId = ~0u;

template <class Class>
bool is(Item const* item)
{
    return item->hasCapability(Class::classID());
}

bool isNoModule(Item const* item)
{
    return !is<Module>(item);
}

} // namespace

Engine::Engine(ProximityDetector* detector) : detector(detector), blockTable(new InteractionBlockHashTable)
{
    for (unsigned int layer = 0; layer < layerCount; ++layer)
        layerMasks[layer] = 1u << layer;
    if (detector)
        detector->setEngine(this);
}

Engine::~Engine()
{
    for (unsigned int cell = 0; cell < std::size(pools); ++cell)
        deletePool(cell);
    for (EventQueueItem const& undelivered : eventQueue)
        undelivered.discard();
    recycleActivationEvents();
    delete blockTable;
    delete detector;
    Agent::flush();
}

void Engine::insert(Item* item)
{
    if (!item)
        fatalError("Engine::insert: the item is null");
    if (isBeingRemoved(item) && !forgetDeparted(item))
        return;
    listItem(item);

    RemovalWatch const watch(this, item);
    if (is<InteractionBlock>(item))
        applyBlock(static_cast<InteractionBlock*>(item), /*inserted*/ true);
    else if (is<Entity>(item))
        insertEntity(static_cast<Entity*>(item));
    else if (is<EntityInteraction>(item))
        insertPersistentInteraction(static_cast<EntityInteraction*>(item));
    else if (is<Action>(item))
        insertAction(static_cast<Action*>(item));
    else if (is<Module>(item))
        insertModule(static_cast<Module*>(item));

    if (!watch.isRemoved())
        announce(Notice::ITEM_INSERTED, item);
}

bool Engine::remove(Item* item)
{
    if (!isDueForRemoval(item))
        return false;

    // A hook may delete the item on its way out; from then on only its address is used, to forget it.
    RemovalWatch const deletion = RemovalWatch::forDeparture(this, item);
    itemsBeingRemoved.insert(describeDeparture(item, deletion));
    if (is<Entity>(item))
        removeEntity(static_cast<Entity*>(item));
    else if (is<Action>(item))
        removeAction(static_cast<Action*>(item));
    else if (is<EntityInteraction>(item))
        removePersistentInteraction(static_cast<EntityInteraction*>(item));
    else if (is<InteractionBlock>(item))
        applyBlock(static_cast<InteractionBlock*>(item), /*inserted*/ false);
    else if (is<Module>(item))
        removeModule(static_cast<Module*>(item));

    // Unless a hook has deleted the item and a new one has come to its address, which the engine then knows instead.
    Departure* const departure = findDeparture(item);
    if (!departure)
        return true;
    // Its entities have let go of it, and may be deleted unwatched from now on.
    departure->listers[0] = departure->listers[1] = {};
    unlistItem(item);
    RemovalWatch::reportRemoval(this, item);
    for (unsigned int index = 0; index < modules.getCardinality() && !deletion.isRemoved(); ++index)
        modules[index]->onItemRemoved(item);
    endDeparture(item);
    return true;
}

/// Finishes the item's open notices first. Their hooks may take it out, and put it back too (as a module does that
/// binds a new joint to another body): then it is still the caller's to remove. False when it has gone or is leaving.
bool Engine::isDueForRemoval(Item* item)
{
    RemovalWatch const deletion = RemovalWatch::forDeletion(item);
    auto const isDue = [&] { return !deletion.isRemoved() && itemPositions.find(item) && !isBeingRemoved(item); };
    // Each round that does not end the notices has a hook put the item back, which announces it anew.
    while (isDue()) {
        if (finishNotices(item))
            return true;
    }
    return false;
}

/// An address is among `itemsBeingRemoved` once at most: a new item takes it only after the old one is forgotten.
Engine::Departure* Engine::findDeparture(Item const* item)
{
    auto const found = std::find_if(itemsBeingRemoved.begin(), itemsBeingRemoved.end(),
                                    [item](Departure const& departure) { return departure.item == item; });
    return found != itemsBeingRemoved.end() ? &*found : nullptr;
}

/// Asked of every moving body in every step, while nearly always nothing is being removed.
bool Engine::isBeingRemoved(Item const* item) const
{
    for (Departure const& departure : itemsBeingRemoved) {
        if (departure.item == item)
            return true;
    }
    return false;
}

Engine::Departure Engine::describeDeparture(Item* item, RemovalWatch const& deletion) const
{
    Departure departure;
    departure.item = item;
    departure.deletion = &deletion;
    if (is<Entity>(item))
        departure.entity = static_cast<Entity*>(item);
    else if (is<EntityInteraction>(item))
        departure.joint = static_cast<EntityInteraction*>(item);
    else if (is<Action>(item))
        departure.action = static_cast<Action*>(item);
    return departure;
}

void Engine::noteListers(Item const* item, Departure::Lister lister1, Departure::Lister lister2)
{
    Departure* const departure = findDeparture(item);
    departure->listers[0] = lister1;
    departure->listers[1] = lister2;
}

void Engine::endDeparture(Item const* item)
{
    if (Departure const* const departure = findDeparture(item))
        itemsBeingRemoved.removeElement(static_cast<unsigned int>(departure - &*itemsBeingRemoved.begin()));
}

/// A hook has deleted the item while its removal ran, and a new item comes to its address. The engine forgets the old
/// one now, as far as its removal would have, and the removal that was interrupted, which no longer finds the item
/// among `itemsBeingRemoved`, leaves the address alone from then on. False when the item is still there: it is
/// inserted again while it leaves, which does nothing.
bool Engine::forgetDeparted(Item* item)
{
    Departure const departure = *findDeparture(item);
    if (!departure.deletion->isRemoved())
        return false;
    endDeparture(item);

    if (itemPositions.find(item))
        unlistItem(item);
    if (departure.entity)
        forgetEntity(departure.entity, true);
    if (departure.joint)
        forgetInteraction(departure.joint, true);
    if (departure.action)
        actionsToNotify.remove(departure.action);
    for (Departure::Lister const& lister : departure.listers) {
        // A lister that is still there may list the item yet; one that a hook has deleted lists nothing.
        if (!lister.entity || lister.deletion->isRemoved())
            continue;
        if (departure.joint)
            lister.entity->removePersistentInteraction(departure.joint);
        else
            lister.entity->removeAction(departure.action);
    }
    for (Notice& notice : openNotices) {
        if (notice.subject == item)
            notice.subject = nullptr;
    }
    RemovalWatch::reportRemoval(this, item);
    RemovalWatch::forgetDeletion(item);
    return true;
}

/// A hook has deleted a joint or an action whose removal is under way, before the removal has taken it off its
/// entities. They let go of it now: a walk of their joints or actions (to wake them, lull them or ask them) may come
/// before the removal carries on, from the same hook.
void Engine::releaseDeparted(Item const* item)
{
    Departure* const departure = findDeparture(item);
    if (!departure)
        return;
    for (Departure::Lister& lister : departure->listers) {
        if (lister.entity && !lister.deletion->isRemoved()) {
            if (departure->joint)
                lister.entity->removePersistentInteraction(departure->joint);
            else
                lister.entity->removeAction(departure->action);
        }
        lister = {};
    }
}

void Engine::destroyAll()
{
    Array<Remembered> removed;
    {
        // Hooks may delete an item after it has been removed here, or put it back to be removed again.
        DeletionLog const log;
        std::uint64_t const arrivalsBefore = arrivals;
        for (auto isDue : {is<InteractionBlock>, is<Action>, is<Interaction>, is<Entity>, isNoModule, is<Module>})
            removeUnmanagedItems(isDue, removed, log);

        // A pair between managed entities whose prototype is gone may still call one of these items.
        retireOrphanedPairs(nullptr);
        if (!log.getDeletions().isEmpty() || arrivals != arrivalsBefore)
            forgetDeletedAndRepeated(removed, log.getDeletions(), arrivals != arrivalsBefore);
    }
    for (Remembered const& entry : removed) {
        if (entry.item)
            delete entry.item;
    }
}

/// An item that a hook deletes on its way out is not the engine's to delete again; a new item may come to its address,
/// and is removed and remembered in its turn.
void Engine::removeUnmanagedItems(bool (*isDue)(Item const*), Array<Remembered>& removed, DeletionLog const& log)
{
    // A hook that removes other items can move one that is due behind the sweep, so it goes on until it finds none.
    unsigned int countBefore = 0;
    do {
        countBefore = removed.getCardinality();
        for (unsigned int index = 0; index < items.getCardinality();) {
            Item* const item = items[index];
            if (item->isManaged() || !isDue(item)) {
                ++index;
                continue;
            }
            RemovalWatch const deletion = RemovalWatch::forDeletion(item);
            if (!remove(item))
                ++index;
            else if (!deletion.isRemoved())
                removed.insert({item, log.getDeletions().getCardinality()});
        }
    } while (removed.getCardinality() > countBefore);
}

/// Leaves among the items that `destroyAll` has removed only those that are still there to delete. Hooks may have
/// deleted some since, and a new item may have come to such an address and been removed in its turn; and when hooks
/// have put items in, one that was put back may have been removed a second time.
void Engine::forgetDeletedAndRepeated(Array<Remembered>& removed, Array<Item const*> const& deletions, bool mayRepeat)
{
    // An item is deleted already when its address was deleted after the item was removed.
    ItemPositions lastDeletion;
    for (unsigned int index = 0; index < deletions.getCardinality(); ++index) {
        if (!lastDeletion.insert(deletions[index], index))
            *lastDeletion.find(deletions[index]) = index;
    }
    for (Remembered& entry : removed) {
        unsigned int const* const deleted = lastDeletion.find(entry.item);
        if (deleted && *deleted >= entry.deletionsBefore)
            entry.item = nullptr;
    }

    // Of the places of a live item, the last stays.
    if (!mayRepeat)
        return;
    ItemPositions seen;
    for (unsigned int entry = removed.getCardinality(); entry-- > 0;) {
        if (removed[entry].item && !seen.insert(removed[entry].item, entry))
            removed[entry].item = nullptr;
    }
}

Module* Engine::findModule(unsigned int classId) const
{
    for (Module* module : modules) {
        if (module->hasCapability(classId))
            return module;
    }
    return nullptr;
}

Item* Engine::createInstanceOf(unsigned int classId)
{
    if (classId == invalidClassId)
        return nullptr;
    if (classId >= firstCoreClassId && classId <= lastCoreClassId)
        return createOneOf<InteractionBlock>(classId);
    for (Module* module : modules) {
        if (Item* const item = module->createInstanceOf(classId))
            return item;
    }
    return nullptr;
}

void Engine::listItem(Item* item)
{
    itemPositions.insert(item, items.getCardinality());
    items.insert(item);
    ++layoutVersion;
    ++arrivals;
}

void Engine::unlistItem(Item* item)
{
    bool const someItemIsListedTwice = items.getCardinality() > itemPositions.getCardinality();
    if (someItemIsListedTwice) {
        items.remove(item);
        for (unsigned int position = 0; position < items.getCardinality(); ++position)
            *itemPositions.find(items[position]) = position;
    } else {
        unsigned int const position = *itemPositions.find(item);
        *itemPositions.find(items.getLastElement()) = position;
        items.removeElement(position);
    }
    itemPositions.remove(item);
    ++layoutVersion;
}

void Engine::insertEntity(Entity* entity)
{
    if (entity->getEngine() && entity->getEngine() != this)
        fatalError("Engine::insert: the entity is in another engine (remove it from there first)");
    RemovalWatch const watch(this, entity);
    entity->setEngine(this);
    entity->onInsert();
    if (!watch.isRemoved() && entity->isActive() && !activeEntities.contains(entity))
        onEntityActivated(entity);
    // Its activity may have changed while it was outside and its joints were not.
    if (!watch.isRemoved())
        announceJointActivity(entity);
    if (watch.isRemoved() || !is<BoundedEntity>(entity))
        return;

    auto* const bounded = static_cast<BoundedEntity*>(entity);
    if (detector)
        detector->onBoundedEntityInserted(bounded);
    forEachElement(bounded, [this](Element* element, RemovalWatch const&) { onElementInserted(element); });
    if (!watch.isRemoved())
        bounded->invalidateBounds();
}

void Engine::removeEntity(Entity* entity)
{
    auto* const bounded = is<BoundedEntity>(entity) ? static_cast<BoundedEntity*>(entity) : nullptr;
    RemovalWatch const deletion = RemovalWatch::forDeletion(entity);
    // The list of bounds to refit is read through the entity, so it leaves that before a hook can delete it; while
    // its removal runs it is not listed again.
    if (bounded)
        entitiesToRefit.remove(bounded);
    if (activeEntities.contains(entity))
        onEntityDeactivated(entity);
    if (!deletion.isRemoved())
        entity->onRemove();
    if (deletion.isRemoved()) {
        // Its destructor has taken its elements out.
        if (isBeingRemoved(entity))
            forgetEntity(entity, true);
        return;
    }

    if (bounded) {
        if (detector)
            detector->onBoundedEntityRemoved(bounded);
        forEachElement(bounded, [this](Element* element, RemovalWatch const&) { onElementRemoved(element); });
        entitiesToRefit.remove(bounded);
        bounded->boundsInvalid = false;
    }
    entity->setEngine(nullptr);
    forgetEntity(entity, false);

    // This removal may have cut short a change of activity before it reached the joints.
    announceJointActivity(entity);
    releaseLeavingDependants(entity);
}

/// Also from the active set when a hook has deleted the entity: one that its own `onDeactivate` deleted on its way out
/// is still listed there. Any other has left it with its deactivation, and cannot come back while it leaves, so the
/// search is spared the removal of every item.
void Engine::forgetEntity(Entity* entity, bool isDeleted)
{
    if (isDeleted)
        activeEntities.remove(entity);
    entitiesToNotify.remove(entity);
    pendingActivations.remove(entity);
    pendingDeactivations.remove(entity);
    entitiesToWake.remove(entity);
    sleepCandidates.remove(entity);
    std::replace(sleepGroup.begin(), sleepGroup.end(), entity, static_cast<Entity*>(nullptr));
    withdrawEvents(entity);
}

/// When the hook of a leaving joint or action removes its entity, that may be deleted before the hook returns. So the
/// entity lets go of them now, and the removal that was interrupted, whose watch sees the entity gone, leaves it be.
void Engine::releaseLeavingDependants(Entity* entity)
{
    for (Departure const& departure : itemsBeingRemoved) {
        Item* const item = departure.item;
        if (departure.deletion->isRemoved()) {
            // Known by its address alone; the removal that was interrupted takes it off its other entity.
            releaseDeletedDependant(entity, item);
        } else if (is<Action>(item)) {
            entity->removeAction(static_cast<Action*>(item));
        } else if (is<EntityInteraction>(item)) {
            auto* const joint = static_cast<EntityInteraction*>(item);
            if (entity->persistentInteractions.remove(joint))
                joint->getOtherEntity(entity)->removePersistentInteraction(joint);
        }
    }
}

void Engine::releaseDeletedDependant(Entity* entity, Item const* dependant)
{
    for (Action* action : entity->actions) {
        if (action == dependant)
            return entity->removeAction(action);
    }
    for (EntityInteraction* joint : entity->persistentInteractions) {
        if (joint == dependant)
            return entity->removePersistentInteraction(joint);
    }
}

void Engine::insertPersistentInteraction(EntityInteraction* interaction)
{
    if (!interaction->getEntity1() || !interaction->getEntity2())
        fatalError("Engine::insert: the persistent interaction lacks an entity (a joint made without its bodies)");
    interaction->getEntity1()->insertPersistentInteraction(interaction);
    interaction->getEntity2()->insertPersistentInteraction(interaction);
    interaction->stage = Interaction::Stage::LIVE;
    interaction->lastRunStep = 0;
    if (std::exchange(interaction->notifyOnInsertion, false))
        requestNotification(interaction);

    RemovalWatch const watch(this, interaction);
    interaction->onInsert();
    if (!watch.isRemoved())
        announceActivity(interaction);
}

void Engine::removePersistentInteraction(EntityInteraction* interaction)
{
    Entity* const entity1 = interaction->getEntity1();
    Entity* const entity2 = interaction->getEntity2();
    RemovalWatch const watch1(this, entity1);
    RemovalWatch const watch2(this, entity2);
    // An entity outside the engine (a world anchor whose module has gone) may go with the interaction's deletion.
    RemovalWatch const deletion1 = RemovalWatch::forDeletion(entity1);
    RemovalWatch const deletion2 = RemovalWatch::forDeletion(entity2);
    RemovalWatch const deletion = RemovalWatch::forDeletion(interaction);
    noteListers(interaction, {entity1, &deletion1}, {entity2, &deletion2});

    interaction->stage = Interaction::Stage::OUTSIDE;
    onInteractionDeactivated(interaction);
    if (!deletion.isRemoved())
        interaction->onRemove();
    if (!isBeingRemoved(interaction))
        return;

    forgetInteraction(interaction, deletion.isRemoved());
    if (!watch1.isRemoved() && !deletion1.isRemoved())
        entity1->removePersistentInteraction(interaction);
    if (!watch2.isRemoved() && !deletion2.isRemoved())
        entity2->removePersistentInteraction(interaction);
}

/// Also from the active set when a hook has deleted the interaction, as for an entity. A pair retires only after its
/// deactivation, or unannounced, and outside the engine it is no longer live, so nothing lists it again.
void Engine::forgetInteraction(Interaction* interaction, bool isDeleted)
{
    if (isDeleted)
        activeInteractions.remove(interaction);
    interactionsToNotify.remove(interaction);
    interactionsToRun.remove(interaction);
    interactionsActiveBeforePass.remove(interaction);
}

void Engine::insertAction(Action* action)
{
    if (!action->getEntity())
        fatalError("Engine::insert: the action has no entity");
    action->getEntity()->insertAction(action);
    if (std::exchange(action->notifyOnInsertion, false))
        requestNotification(action);

    RemovalWatch const watch(this, action);
    action->onInsert();
    if (!watch.isRemoved() && action->isActive())
        action->onActivate();
}

void Engine::removeAction(Action* action)
{
    Entity* const entity = action->getEntity();
    RemovalWatch const watch(this, entity);
    RemovalWatch const entityDeletion = RemovalWatch::forDeletion(entity);
    RemovalWatch const deletion = RemovalWatch::forDeletion(action);
    noteListers(action, {entity, &entityDeletion}, {});
    if (entity->isActive())
        action->onDeactivate();
    if (!deletion.isRemoved())
        action->onRemove();
    if (!isBeingRemoved(action))
        return;

    actionsToNotify.remove(action);
    if (!watch.isRemoved())
        entity->removeAction(action);
}

void Engine::insertModule(Module* module)
{
    if (module->getEngine() && module->getEngine() != this)
        fatalError("Engine::insert: the module is in another engine (remove it from there first)");
    module->setEngine(this);
    modules.insert(module);
    module->onInsert();
    restoreOrphanedPairs();
}

void Engine::removeModule(Module* module)
{
    modules.remove(module);
    module->onRemove();
    retireOrphanedPairs(module);
    module->setEngine(nullptr);
}

} // namespace tvk
