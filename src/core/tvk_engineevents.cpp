// The engine's event queue.
#include "core/tvk_engine.h"

namespace tvk {

// Holds events with their handlers and delivers them from the front of the queue, while the
// removal of an item discards the queued events that depend on it. Activation events are borrowed
// from a pool and listed in `activationEventsInUse`; they go back only after a delivery has
// emptied the queue, so no queued entry refers to a recycled event.
void Engine::queueEvent(Event* event, EventHandler* handler)
{
    TVK_ASSERT(handler);
    eventQueue.insert({handler, event});
    mayHaveEventsToWithdraw = true;
}

void Engine::withdrawEvents(Item const* source)
{
    if (!mayHaveEventsToWithdraw)
        return;
    // The index stays put after a removal, because another event may now occupy that place.
    for (unsigned int index = 0; index < eventQueue.getCardinality();) {
        Event const* const event = eventQueue[index].getEvent();
        if (event && event->dependsOn(source))
            eventQueue.removeElement(index).discard();
        else
            ++index;
    }
}

void Engine::deliverEvents()
{
    // Each event leaves the queue before its dispatch, so events that a handler queues are
    // delivered by this same loop.
    while (!eventQueue.isEmpty())
        eventQueue.removeElement(0).dispatch();
    mayHaveEventsToWithdraw = false;
    // Not any later: an activation in a module's `endSimulationStep` needs its event until the next delivery.
    recycleActivationEvents();
}

EntityActivationEvent* Engine::getActivationEvent(Entity* source, EntityActivationEvent::EntityActivationEventType type)
{
    EntityActivationEvent* const event = activationEventPool.acquire();
    event->setSource(source);
    event->setType(type);
    activationEventsInUse.insert(event);
    return event;
}

void Engine::queueActivationEvents(Entity* entity, EntityActivationEvent::EntityActivationEventType type)
{
    if (isBeingRemoved(entity))
        return;
    for (EventHandler* handler : {entityEventHandler, entity->getEntityEventHandler()}) {
        if (handler)
            queueEvent(getActivationEvent(entity, type), handler);
    }
}

void Engine::recycleActivationEvents()
{
    for (EntityActivationEvent* event : activationEventsInUse)
        activationEventPool.release(event);
    activationEventsInUse.clear();
}

} // namespace tvk
