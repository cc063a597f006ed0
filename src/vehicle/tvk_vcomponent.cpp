/*
 * Ties a part's lifetime and its queued events to the vehicle that holds it.
 */
#include "vehicle/tvk_vcomponent.h"

#include "core/tvk_engine.h"
#include "vehicle/tvk_vehicle.h"

namespace tvk {

VComponent::~VComponent()
{
    if (vehicle)
        vehicle->removeComponent(this);
}

bool VComponent::eventsDependOn(Item const* item) const
{
    return item == &eventSource || item == vehicle;
}

// The part must be in a vehicle here. Without an engine nothing would take the event over, so it
// is deleted.
void VComponent::queueEvent(Event* event, EventHandler* handler)
{
    if (Engine* const engine = vehicle->getEngine())
        engine->queueEvent(event, handler);
    else
        delete event;
}

} // namespace tvk
