/*
 * Turns the overlap answer of a derived class into enter and leave events by comparing it with the
 * remembered one.
 */
#include "sensor/tvk_sensorinteraction.h"

#include "sensor/tvk_sensor.h"
#include "sensor/tvk_sensorevents.h"

namespace tvk {

Sensor* SensorInteraction::getSensor() const
{
    return static_cast<Sensor*>(getBoundedEntity1());
}

bool SensorInteraction::isOverlapping()
{
    if (dirty) {
        overlapping = computeOverlap();
        dirty = false;
    }
    return overlapping;
}

void SensorInteraction::forceUpdate()
{
    setDirty();
    performInteraction();
}

/// The handler may delete either element and retire the pair, so this is the last thing that any caller does.
template <class EventClass>
void SensorInteraction::send() const
{
    if (EventHandler* const handler = getSensor()->getSensorEventHandler()) {
        EventClass event(getSensor(), getElement2());
        handler->handleEvent(&event);
    }
}

void SensorInteraction::performInteraction()
{
    // Must be read before `isOverlapping`, which overwrites the member when the pair is dirty.
    bool const wasOverlapping = overlapping;
    if (isOverlapping() == wasOverlapping)
        return;
    if (overlapping)
        send<SensorEnterEvent>();
    else
        send<SensorLeaveEvent>();
}

void SensorInteraction::onInsert()
{
    // `getSensor` casts the entity of element 1, so the swap has to precede the first test.
    if (!getElement1()->hasCapability(SensorElement::classID()))
        swapElements();
    // Starting from false makes a pair that already overlaps send its enter event.
    overlapping = false;
    forceUpdate();
}

void SensorInteraction::onInteract(float /*dt*/)
{
    forceUpdate();
}

void SensorInteraction::onRemove()
{
    // Goes by the last stored answer, without a new test.
    if (overlapping)
        send<SensorLeaveEvent>();
}

} // namespace tvk
