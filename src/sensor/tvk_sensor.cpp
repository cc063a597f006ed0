#include "sensor/tvk_sensor.h"

#include "core/tvk_removalwatch.h"
#include "core/tvk_setwalk.h"
#include "foundation/tvk_assert.h"
#include "sensor/tvk_sensorinteraction.h"

namespace tvk {

namespace {

/// `visit` must leave the pairs where they are.
template <class Visit>
void forEachPair(Sensor const* sensor, Visit visit)
{
    if (Element const* const element = sensor->getSensorElement()) {
        for (ElementInteraction* pair : *element->getVolatileInteractions())
            visit(static_cast<SensorInteraction*>(pair));
    }
}

} // namespace

Sensor::Sensor(Frame const& frame) : frame(frame)
{
    setActive(false);
}

void Sensor::setFrame(Frame const& newFrame)
{
    if (!newFrame.isFinite())
        fatalError("Sensor::setFrame: the frame is not finite");
    frame = newFrame;
    forEachPair(this, [](SensorInteraction* pair) { pair->setDirty(); });
    invalidateBounds();
}

// The first two queries test no pair that they do not need, as a test swallows the pair's event.

bool Sensor::isOverlapping(BoundedEntity* entity) const
{
    bool found = false;
    forEachPair(this, [&](SensorInteraction* pair) {
        found = found || (pair->getBoundedEntity2() == entity && pair->isOverlapping());
    });
    return found;
}

bool Sensor::isOverlapping(Element* element) const
{
    bool found = false;
    forEachPair(this, [&](SensorInteraction* pair) {
        found = found || (pair->getElement2() == element && pair->isOverlapping());
    });
    return found;
}

void Sensor::reportOverlaps(Array<BoundedEntity*>& entities) const
{
    forEachPair(this, [&](SensorInteraction* pair) {
        if (pair->isOverlapping())
            entities.insert(pair->getBoundedEntity2());
    });
}

void Sensor::reportOverlaps(Array<Element*>& elements) const
{
    forEachPair(this, [&](SensorInteraction* pair) {
        if (pair->isOverlapping())
            elements.insert(pair->getElement2());
    });
}

void Sensor::forceUpdate()
{
    Element const* const element = getSensorElement();
    if (!element)
        return;

    // The handler may end any of the pairs, or delete the sensor with all of them.
    RemovalWatch const watch(getEngine(), element);
    for (SetWalk walk(*element->getVolatileInteractions()); ElementInteraction* const pair = walk.next();) {
        static_cast<SensorInteraction*>(pair)->forceUpdate();
        if (watch.isRemoved())
            return;
    }
}

} // namespace tvk
