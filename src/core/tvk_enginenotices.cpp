// How an engine tells objects, handlers and modules of a change.
#include "core/tvk_engine.h"

#include "core/tvk_interaction.h"
#include "core/tvk_interactionevents.h"
#include "core/tvk_module.h"

namespace tvk {

namespace {

Entity* asEntity(Item* item)
{
    return static_cast<Entity*>(item);
}

Interaction* asInteraction(Item* item)
{
    return static_cast<Interaction*>(item);
}

} // namespace

void Engine::onEntityActivated(Entity* entity)
{
    announce(Notice::ENTITY_ACTIVATED, entity);
}

void Engine::onEntityDeactivated(Entity* entity)
{
    announce(Notice::ENTITY_DEACTIVATED, entity);
}

void Engine::onInteractionActivated(Interaction* interaction)
{
    if (finishNotices(interaction) && interaction->isLive() && !activeInteractions.contains(interaction))
        announce(Notice::INTERACTION_ACTIVATED, interaction);
}

void Engine::onInteractionDeactivated(Interaction* interaction)
{
    if (finishNotices(interaction) && activeInteractions.contains(interaction))
        announce(Notice::INTERACTION_DEACTIVATED, interaction);
}

void Engine::onInteractionCreated(Interaction* interaction)
{
    RemovalWatch const watch(this, interaction);
    interaction->stage = Interaction::Stage::ANNOUNCING;
    if (interaction->isActive())
        onInteractionActivated(interaction);
    // A destruction from the activation's hooks has announced the creation already.
    if (!watch.isRemoved() && interaction->stage == Interaction::Stage::ANNOUNCING)
        announceCreation(interaction);
}

/// The creation notice proper, after the activation that it may begin with.
void Engine::announceCreation(Interaction* interaction)
{
    interaction->stage = Interaction::Stage::LIVE;
    announce(Notice::INTERACTION_CREATED, interaction);
}

void Engine::onInteractionDestroyed(Interaction* interaction)
{
    RemovalWatch const watch(this, interaction);
    if (interaction->stage == Interaction::Stage::LIVE) {
        interaction->stage = Interaction::Stage::LEAVING;
        wakeTouchingSides(interaction);
    }
    if (!watch.isRemoved())
        onInteractionDeactivated(interaction);
    if (!watch.isRemoved() && interaction->stage == Interaction::Stage::LEAVING) {
        interaction->stage = Interaction::Stage::DESTRUCTION_ANNOUNCED;
        announce(Notice::INTERACTION_DESTROYED, interaction);
    }
}

/// What rested on a contact that is gone must not hang in the air.
void Engine::wakeTouchingSides(Interaction* interaction)
{
    bool const isDestroyedBySleep = deactivating && interactionMode == DESTROY_SLEEPING_PAIRS;
    if (isDestroyedBySleep || !interaction->hasContact())
        return;
    RemovalWatch const watch(this, interaction);
    for (Entity* entity : {interaction->getEntity1(), interaction->getEntity2()}) {
        if (!watch.isRemoved() && entity->canActivate())
            entity->requestActivation();
    }
}

/// Gives out a notice in the order that the objects, handlers and modules rely on: first the subject's own hook
/// (`onActivate`, `onDeactivate`; the other notices have none), then the active set of entities or interactions, then
/// the events for the handlers, and last the modules, in list order.
/// Any hook may remove the subject or give it a new notice; `finishNotice` then takes this one to its end first.
/// The subject must have no unfinished notice.
void Engine::announce(Notice::Kind kind, Item* subject)
{
    unsigned int index = 0;
    openNotices.insert({kind, subject}, &index);
    RemovalWatch const deletion = RemovalWatch::forDeletion(subject);
    tellSubject(openNotices[index]);
    if (!deletion.isRemoved())
        finishNotice(index);
    openNotices.removeElement(index);
}

/// The rest of a notice after the hook: the active set, the events, the modules. It does only what is left, so a
/// module's hook may call it again: the notice is then finished from inside that hook, and the outer call finds
/// nothing more to do. A hook may give out notices of its own and so move `openNotices`, which is why the notice is
/// looked up by its index every time.
void Engine::finishNotice(unsigned int index)
{
    // Those that have not heard of the subject when a hook deletes it do not hear of it.
    RemovalWatch const deletion = RemovalWatch::forDeletion(openNotices[index].subject);
    if (!openNotices[index].isRecorded) {
        // The active set and the events reach no hook, so they are done together and once.
        openNotices[index].isRecorded = true;
        updateActiveSetAndQueueEvents(openNotices[index]);
    }
    while (openNotices[index].subject && !deletion.isRemoved() &&
           openNotices[index].nextModule < modules.getCardinality()) {
        Module* const module = modules[openNotices[index].nextModule++];
        tellModule(openNotices[index], module);
    }
    openNotices[index].subject = nullptr;
}

/// Finishes the subject's open notice, if it has one, before the subject is changed again or removed. False when
/// that removed the subject.
bool Engine::finishNotices(Item const* subject)
{
    for (unsigned int index = 0; index < openNotices.getCardinality(); ++index) {
        if (openNotices[index].subject == subject) {
            RemovalWatch const watch(this, subject);
            finishNotice(index);
            return !watch.isRemoved();
        }
    }
    return true;
}

/// The first part of a notice: the subject's own hook.
void Engine::tellSubject(Notice notice)
{
    switch (notice.kind) {
    case Notice::ENTITY_ACTIVATED:
        return asEntity(notice.subject)->onActivate();
    case Notice::ENTITY_DEACTIVATED:
        return asEntity(notice.subject)->onDeactivate();
    case Notice::INTERACTION_ACTIVATED:
        return asInteraction(notice.subject)->onActivate();
    case Notice::INTERACTION_DEACTIVATED:
        return asInteraction(notice.subject)->onDeactivate();
    default:
        return;
    }
}

template <class EventClass>
void Engine::queueInteractionEvents(Interaction* interaction)
{
    for (EventHandler* handler : {interactionEventHandler, interaction->getInteractionEventHandler()}) {
        if (handler)
            eventQueue.insert({handler, new EventClass(interaction)});
    }
}

/// The middle of a notice: the active set, then the events.
void Engine::updateActiveSetAndQueueEvents(Notice notice)
{
    switch (notice.kind) {
    case Notice::ITEM_INSERTED:
        return;
    case Notice::ENTITY_ACTIVATED:
        activeEntities.insert(asEntity(notice.subject));
        return queueActivationEvents(asEntity(notice.subject), EntityActivationEvent::ACTIVATED);
    case Notice::ENTITY_DEACTIVATED:
        activeEntities.remove(asEntity(notice.subject));
        return queueActivationEvents(asEntity(notice.subject), EntityActivationEvent::DEACTIVATED);
    case Notice::INTERACTION_ACTIVATED:
        activeInteractions.insert(asInteraction(notice.subject));
        return queueInteractionEvents<InteractionActivatedEvent>(asInteraction(notice.subject));
    case Notice::INTERACTION_DEACTIVATED:
        activeInteractions.remove(asInteraction(notice.subject));
        return queueInteractionEvents<InteractionDeactivatedEvent>(asInteraction(notice.subject));
    case Notice::INTERACTION_CREATED:
        return queueInteractionEvents<InteractionCreatedEvent>(asInteraction(notice.subject));
    case Notice::INTERACTION_DESTROYED:
        return queueInteractionEvents<InteractionDestroyedEvent>(asInteraction(notice.subject));
    }
}

/// The last part of a notice, for one module.
void Engine::tellModule(Notice notice, Module* module)
{
    switch (notice.kind) {
    case Notice::ITEM_INSERTED:
        return module->onItemInserted(notice.subject);
    case Notice::ENTITY_ACTIVATED:
        return module->onEntityActivated(asEntity(notice.subject));
    case Notice::ENTITY_DEACTIVATED:
        return module->onEntityDeactivated(asEntity(notice.subject));
    case Notice::INTERACTION_ACTIVATED:
        return module->onInteractionActivated(asInteraction(notice.subject));
    case Notice::INTERACTION_DEACTIVATED:
        return module->onInteractionDeactivated(asInteraction(notice.subject));
    case Notice::INTERACTION_CREATED:
        return module->onInteractionCreated(asInteraction(notice.subject));
    case Notice::INTERACTION_DESTROYED:
        return module->onInteractionDestroyed(asInteraction(notice.subject));
    }
}

} // namespace tvk
