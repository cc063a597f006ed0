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

/// Gives the notice, if any, that brings the active set into line with the interaction's entities. Finishing the
/// interaction's open notice runs hooks, which may wake or lull either entity, so its activity is read after that.
/// One that is being made or ended is announced active by nothing but its creation, and a hook may have deleted an
/// entity of a joint that leaves, so its entities are not asked.
void Engine::announceActivity(Interaction* interaction)
{
    if (!finishNotices(interaction))
        return;
    if (interaction->isLive() && interaction->isActive())
        onInteractionActivated(interaction);
    else
        onInteractionDeactivated(interaction);
}

void Engine::announceJointActivity(Entity* entity)
{
    RemovalWatch const watch(this, entity);
    for (SetWalk walk(entity->persistentInteractions); EntityInteraction* const joint = walk.next();) {
        // A joint stays behind when its entity moves to another engine. One that a hook has deleted on its way out
        // is still listed until its removal ends, by its address alone.
        if (itemPositions.find(joint) && !RemovalWatch::hasSeenDeletion(joint))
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
    // Entities grouped in this pass carry a mark above `pass`, which stands in for their leaving the remaining set.
    std::uint64_t const pass = ++lastSleepGroup;
    Set<Entity*>& remaining = sleepCandidates;
    remaining = activeEntities;
    while (!remaining.isEmpty()) {
        Entity* const seed = remaining.takeLast();
        if (seed->isActive() && seed->sleepGroup <= pass && gatherSleepGroup(seed, pass))
            putGroupToSleep();
        sleepGroup.clear();
    }
    deactivating = false;
}

/// Collects the active entities connected to `seed` by contact, asking each whether it is ready to sleep as it is
/// reached, after the groups found before it have been put to sleep; true when they all agree.
///
/// Once a member refuses, the group stays awake whoever else it holds, so its contacts are no longer followed: the
/// members found so far are still asked, and stay marked as refusing. The rest of the group are found from the
/// remaining set later, each asked once, and a walk that reaches a member of a group that has refused in this pass
/// refuses too. So every active entity is asked once a step, and exactly the groups without a refuser fall asleep.
bool Engine::gatherSleepGroup(Entity* seed, std::uint64_t pass)
{
    std::uint64_t const serial = ++lastSleepGroup;
    // A member counts as refusing until the whole group agrees; meanwhile its mark tells the walk that it is in.
    auto const join = [&](Entity* entity) {
        entity->sleepGroup = serial;
        entity->refusesSleep = true;
        sleepGroup.insert(entity);
    };
    bool allAgree = true;
    join(seed);
    for (unsigned int index = 0; index < sleepGroup.getCardinality(); ++index) {
        if (Entity* const member = sleepGroup[index])
            allAgree = member->canDeactivate() && allAgree;
        // The question may reach a hook that removes the member.
        Entity* const member = sleepGroup[index];
        if (!allAgree || !member)
            continue;
        forEachLink(member, [&](Interaction const* link, Entity* other) {
            if (!other->isActive() || other->sleepGroup == serial || !link->hasContact())
                return true;
            if (other->sleepGroup > pass && other->refusesSleep) {
                allAgree = false;
                return false;
            }
            join(other);
            return true;
        });
    }
    if (allAgree) {
        for (Entity* const member : sleepGroup) {
            if (member)
                member->refusesSleep = false;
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
