// The engine's dealings with bounds and the proximity detector.
#include "core/tvk_engine.h"

#include "core/tvk_action.h"
#include "core/tvk_elementinteraction.h"
#include "core/tvk_proximitydetector.h"
#include "foundation/tvk_assert.h"

#include <cmath>

namespace tvk {

// Gathers changed bounds and requests for notification, and passes them on when the engine
// commits. Entities wait in `entitiesToRefit` until they report their changed bounds, and elements
// wait in `dirtyElements` until the broad phase update hands them to the detector as one batch. An
// element's `stage` follows it from insertion through its first update to its removal. Without a
// detector the waiting sets are simply emptied and no pairs are sought.
void Engine::setBoundsEnlargementFactor(float factor)
{
    if (!(factor >= 0.0f && std::isfinite(factor)))
        fatalError("Engine::setBoundsEnlargementFactor: the factor must be zero or positive, and finite");
    boundsEnlargementFactor = factor;
}

void Engine::commit()
{
    // Notifications go first, so bounds that an `onNotify` hook invalidates are still refitted in
    // this commit. The refit in turn comes before the broad phase, which takes whatever is dirty
    // by then.
    deliverNotifications(entitiesToNotify);
    deliverNotifications(interactionsToNotify);
    deliverNotifications(actionsToNotify);
    refitEntities();
    updateBroadPhase();
}

// The engine would not hear of the deletion of an item that it does not hold, so it keeps no pointer to one.

void Engine::requestNotification(Interaction* interaction)
{
    // Creating a volatile pair sets its stage but makes no entry in `itemPositions`, so for a pair
    // the stage tells whether the engine holds it.
    bool const isPair = interaction->hasCapability(ElementInteraction::classID());
    if (itemPositions.find(interaction) || (isPair && interaction->stage != Interaction::Stage::OUTSIDE))
        interactionsToNotify.insert(interaction);
    else
        interaction->notifyOnInsertion = true;
}

void Engine::requestNotification(Action* action)
{
    if (itemPositions.find(action))
        actionsToNotify.insert(action);
    else
        action->notifyOnInsertion = true;
}

template <class T>
void Engine::deliverNotifications(Set<T*>& requests)
{
    // The request stays in the set while its hook runs, so one that the requester repeats for
    // itself from `onNotify` is dropped along with it instead of keeping the loop going. Requests
    // that the hook makes for others are delivered by this same loop.
    while (!requests.isEmpty()) {
        T* const requester = requests[0];
        RemovalWatch const watch(this, requester);
        requester->onNotify();
        if (!watch.isRemoved())
            requests.remove(requester);
    }
}

void Engine::invalidateBounds(BoundedEntity* entity)
{
    // An entity on its way out is not queued, but the layout still counts as changed.
    if (!isBeingRemoved(entity))
        entitiesToRefit.insert(entity);
    ++layoutVersion;
}

void Engine::makeElementDirty(Element* element)
{
    dirtyElements.insert(element);
    ++layoutVersion;
}

void Engine::refitEntities()
{
    if (detector) {
        Array<BoundedEntity*> const& entities = entitiesToRefit.getEntries();
        // The count is read anew on each pass, so entities appended meanwhile are reported too
        // before the set is cleared.
        for (unsigned int index = 0; index < entities.getCardinality(); ++index)
            entities[index]->reportChangedBounds();
    }
    entitiesToRefit.clear();
}

void Engine::commit(BoundedEntity* entity)
{
    if (!entity->areBoundsInvalid())
        return;
    entity->reportChangedBounds();
    // Taking the entity out of the set keeps the next full commit from reporting it a second time.
    // The update that follows covers every dirty element, not just those of this entity.
    entitiesToRefit.remove(entity);
    updateBroadPhase();
}

void Engine::updateBroadPhase()
{
    if (!detector || dirtyElements.getEntries().isEmpty()) {
        dirtyElements.clear();
        return;
    }

    // The detector gets a copy: its calls run hooks, and these may make elements dirty for the next update.
    Array<Element*>* const batch = detectorBatches.acquire();
    *batch = dirtyElements.getEntries();
    dirtyElements.clear();
    // The stage is set before the update because `synchronizePair` creates pairs only between
    // elements that have reached it, and hooks run during the update.
    for (Element* element : *batch)
        element->stage = Element::Stage::IN_BROAD_PHASE;
    detector->update(batch);
    detectorBatches.release(batch);
}

void Engine::findMissingPairs(Element* element)
{
    if (!detector)
        return;
    Array<Element*>* const batch = detectorBatches.acquire();
    // A batch may come back from the pool with old entries, since `updateBroadPhase` releases its
    // own without clearing it.
    batch->clear();
    batch->insert(element);
    detector->synchronize(batch);
    detectorBatches.release(batch);
}

void Engine::resetInteractions(BoundedEntity* entity)
{
    // No refit is needed afterwards, as `resetElement` updates the bounds of each registered
    // element itself.
    entitiesToRefit.remove(entity);
    entity->boundsInvalid = false;
    if (detector)
        forEachElement(entity, [this](Element* element, RemovalWatch const& watch) { resetElement(element, watch); });
}

void Engine::resetElement(Element* element, RemovalWatch const& watch)
{
    if (!element->isRegistered())
        return;
    // Destroying a pair changes this list and runs hooks, so the last entry is fetched afresh each
    // time and the element is left alone once it has been removed.
    while (!element->volatileInteractions.isEmpty()) {
        destroyVolatileInteraction(element->volatileInteractions.getLastElement());
        if (watch.isRemoved())
            return;
    }
    detector->onElementRemoved(element);
    detector->onElementInserted(element);
    element->stage = Element::Stage::AWAITING_BOUNDS;
    element->updateBounds();
    makeElementDirty(element);
}

void Engine::synchronize(BoundedEntity* entity)
{
    if (!detector)
        return;
    resetInteractions(entity);
    updateBroadPhase();
}

void Engine::destroyDirtyElements(BoundedEntity* entity)
{
    for (Element* element : entity->elements)
        destroyDirtyElement(element);
}

void Engine::onElementInserted(Element* element)
{
    // An element that has already been taken in is skipped, so a repeated call does not run
    // `onInsert` twice.
    if (element->stage != Element::Stage::OUTSIDE)
        return;
    // The type picks a cell of the table of pools.
    if (element->getElementId() >= ELEMENT_TYPE_COUNT)
        fatalError("insertElement or Engine::insert: an element's getElementId() must lie below ELEMENT_TYPE_COUNT");
    element->stage = Element::Stage::AWAITING_BOUNDS;
    if (detector)
        detector->onElementInserted(element);
    // The bounds of an earlier stay must not pass for current ones.
    element->bounds.setExtent(0.0f, 0.0f, 0.0f);
    element->getBoundedEntity()->invalidateBounds();
    element->onInsert();
}

void Engine::onElementRemoved(Element* element)
{
    if (element->stage == Element::Stage::OUTSIDE)
        return;
    destroyDirtyElement(element);

    // A call made from within `onRemove` finds the stage LEAVING, skips the pairs and the hook,
    // and goes straight to the final steps.
    if (element->stage != Element::Stage::LEAVING) {
        RemovalWatch const watch(this, element);
        element->stage = Element::Stage::RETIRING_PAIRS;
        while (!element->volatileInteractions.isEmpty()) {
            destroyVolatileInteraction(element->volatileInteractions[0]);
            if (watch.isRemoved())
                return;
        }
        element->stage = Element::Stage::LEAVING;
        element->onRemove();
        if (watch.isRemoved())
            return;
    }

    element->stage = Element::Stage::OUTSIDE;
    withdrawEvents(element);
    if (detector)
        detector->onElementRemoved(element);
}

} // namespace tvk
