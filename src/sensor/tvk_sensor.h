#pragma once

#include "core/tvk_boundedentity.h"
#include "math/tvk_frame.h"
#include "sensor/tvk_sensorelement.h"

namespace tvk {

/// A trigger volume: it tells when rigid-body spheres, capsules, boxes and convex polyhedra enter and leave it, and
/// never pushes or wakes anything. The engine needs a `SensorModule`.
///
/// A sensor is always asleep, so a step tests it only against awake bodies and those that have just come near. After
/// moving or resizing it among sleeping bodies, call `Engine::commit` on it and then `forceUpdate`.
///
/// A copy has the handler, the frame and the size, but no element.
class TVK_API Sensor : public BoundedEntity {
    TVK_ITEM_WITHOUT_FACTORY(Sensor, BoundedEntity, 9009)

public:
    /// Gets each `SensorEnterEvent` and `SensorLeaveEvent` as it happens: in a step, in `forceUpdate`, or while either
    /// side is being removed. It may destroy the body or the sensor; a leave event then arrives from inside that call.
    EventHandler* getSensorEventHandler() const { return sensorEventHandler; }
    void setSensorEventHandler(EventHandler* handler) { sensorEventHandler = handler; }

    /// In world coordinates.
    Frame getFrame() const { return frame; }
    void setFrame(Frame const& newFrame);

    /// Null for a sensor that was made by class ID or copied, until it is given one of its own shape.
    SensorElement* getSensorElement() const { return static_cast<SensorElement*>(getElements()->getHead()); }

    /// The queries answer from each pair's last test, or test again if the sensor has been moved since. No event is
    /// ever sent for a change that a query finds.
    bool isOverlapping(BoundedEntity* entity) const;
    bool isOverlapping(Element* element) const;
    /// These two append to the array. An entity is listed once for each of its overlapping elements.
    void reportOverlaps(Array<BoundedEntity*>& entities) const;
    void reportOverlaps(Array<Element*>& elements) const;

    /// Tests every pair at once, and sends the events.
    void forceUpdate();

protected:
    Sensor() : Sensor(Frame()) {}
    explicit Sensor(Frame const& frame);

private:
    EventHandler* sensorEventHandler = nullptr;
    Frame frame;
};

} // namespace tvk
