// How an engine wakes entities and puts them to sleep.
#include "core/tvk_engine.h"

#include "core/tvk_elementinteraction.h"
#include "core/tvk_entityinteraction.h"

#include <algorithm>
#include <utility>

namespace tvk {

namespace {

/// One count for all engines, so that the mark an entity brings from another engine is never mistaken.
std::uint64_t lastSleepGroup = 0;

/// Calls `visit(link, other)` for each volatile and then each persistent interaction of the entity, with the entity at
/// its other end, until `visit` returns false.
template <class Visit>
void forEachLink(Entity* entity, Visit visit)
{
    if (entity->hasCapability(BoundedEntity::classID())) {
        for (Element* element : *static_cast<BoundedEntity*>(entity)->getElements()) {
            for (ElementInteraction* pair : *element->getVolatileInteractions()) {
                if (!visit(pair, pair->getOtherElement(element)->getBoundedEntity()))
                    return;
            }
        }
    }
    for (EntityInteraction* joint : *entity->getPersistentInteractions()) {
        if (!visit(joint, joint->getOtherEntity(entity)))
            return;
    }
}

} // namespace

void Engine::requestActivation(Entity* entity)
{
    pendingDeactivations.remove(entity);
    pendingActivations.insert(entity);
}

void Engine::requestDeactivation(Entity* entity)
{
    pendingActivations.remove(entity);
    pendingDeactivations.insert(entity);
}

void Engine::applyPendingActivity()
{
    while (!pendingActivations.isEmpty())
        setActive(pendingActivations.getLastElement(), true);
    while (!pendingDeactivations.isEmpty())
        setActive(pendingDeactivations.getLastElement(), false);
}

void Engine::setActive(Entity* entity, bool active)
{
    pendingActivations.remove(entity);
    pendingDeactivations.remove(entity);
    // Finishing a notice given out earlier runs hooks, and one of them may get there first.
    auto const isDue = [&] { return entity->active != active; };
    if (!isDueAfterHooks(isDue, [&] { return finishNotices(entity); }))
        return;
    entity->active = active;
    if (isBeingRemoved(entity))
        return;

    RemovalWatch const watch(this, entity);
    if (active)
        onEntityActivated(entity);
    else
        onEntityDeactivated(entity);
    if (!watch.isRemoved())
        announceJointActivity(entity);
    if (!watch.isRemoved() && entity->hasCapability(BoundedEntity::classID()))
        announcePairActivity(static_cast<BoundedEntity*>(entity));
}

/// Gives the notice, if any, that brings the active set into line with the interaction's entities.
void Engine::announceActivity(Interaction* interaction)
{
    if (interaction->isActive())
        onInteractionActivated(interaction);
    else
        onInteractionDeactivated(interaction);
}

void Engine::announceJointActivity(Entity* entity)
{
    RemovalWatch const watch(this, entity);
    for (SetWalk walk(entity->persistentInteractions); EntityInteraction* const joint = walk.next();) {
        // A joint stays behind when its entity moves to another engine.
        if (itemPositions.find(joint))
            announceActivity(joint);
        if (watch.isRemoved())
            return;
    }
}

void Engine::announcePairActivity(BoundedEntity* entity)
{
    if (entity->isActive() && interactionMode == CREATE_SLEEPING_PAIRS)
        entity->invalidateBounds();

    forEachElement(entity, [&](Element* element, RemovalWatch const& watch) {
        if (entity->isActive() && interactionMode != CREATE_SLEEPING_PAIRS)
            findMissingPairs(element);
        forEachPair(element, watch, [this](ElementInteraction* pair) {
            RemovalWatch const pairWatch(this, pair);
            announceActivity(pair);
            if (interactionMode == DESTROY_SLEEPING_PAIRS && !pairWatch.isRemoved() && !pair->isActive())
                destroyVolatileInteraction(pair);
        });
    });
}

void Engine::handleDeactivation()
{
    deactivating = true;
    std::uint64_t const pass = ++lastSleepGroup;
    // A group sleeps only when every member agrees, so a pass in which nobody agrees has no groups to look for.
    if (askEveryActiveEntityToSleep(pass)) {
        Set<Entity*>& candidates = sleepCandidates;
        candidates = activeEntities;
        while (!candidates.isEmpty()) {
            Entity* const seed = candidates.takeLast();
            if (seed->isActive() && !seed->refusesSleep && seed->sleepGroup <= pass && gatherSleepGroup(seed, pass))
                putGroupToSleep();
            sleepGroup.clear();
        }
    }
    deactivating = false;
}

/// Asks each active entity once whether it is ready to sleep and marks it with `pass`; true when one agrees.
bool Engine::askEveryActiveEntityToSleep(std::uint64_t pass)
{
    bool anyAgrees = false;
    for (SetWalk walk(activeEntities); Entity* const entity = walk.next();) {
        entity->sleepGroup = pass;
        entity->refusesSleep = !entity->canDeactivate();
        anyAgrees = anyAgrees || !entity->refusesSleep;
    }
    return anyAgrees;
}

/// Collects the active entities connected to `seed` by contact; true when they all agree to sleep. The walk stops at
/// the first member that refuses, or that belongs to a group that has refused in this pass, and marks every member
/// found as refusing: the rest of that group is then turned down as soon as a later walk reaches one of them.
bool Engine::gatherSleepGroup(Entity* seed, std::uint64_t pass)
{
    std::uint64_t const serial = ++lastSleepGroup;
    bool allAgree = true;
    auto const join = [&](Entity* entity) {
        // An entity that has become active since the pass began has not been asked yet.
        if (entity->sleepGroup < pass)
            entity->refusesSleep = !entity->canDeactivate();
        entity->sleepGroup = serial;
        allAgree = allAgree && !entity->refusesSleep;
        sleepGroup.insert(entity);
    };
    auto const follow = [&](Interaction const* link, Entity* other) {
        if (other->isActive() && other->sleepGroup != serial && link->hasContact())
            join(other);
    };

    join(seed);
    for (unsigned int index = 0; allAgree && index < sleepGroup.getCardinality(); ++index) {
        if (Entity* const member = sleepGroup[index])
            forEachLink(member, [&](Interaction const* link, Entity* other) {
                follow(link, other);
                return allAgree;
            });
    }
    if (!allAgree) {
        for (Entity* const member : sleepGroup) {
            if (member)
                member->refusesSleep = true;
        }
    }
    return allAgree;
}

void Engine::putGroupToSleep()
{
    std::sort(sleepGroup.begin(), sleepGroup.end(), Set<Entity*>::precedes);

    // A joint can hold a removed entity in the group. That goes first, since it tells its joints nothing.
    for (Entity*& member : sleepGroup) {
        if (member && !member->isInsertedIntoEngine())
            std::exchange(member, nullptr)->setActive(false);
    }
    for (unsigned int index = 0; index < sleepGroup.getCardinality(); ++index) {
        if (Entity* const member = sleepGroup[index])
            member->setActive(false);
    }
}

} // namespace tvk
