#pragma once

#include "core/tvk_event.h"

namespace tvk {

class Element;
class Sensor;

/// What the two events of a sensor share. It has no class ID of its own.
class TVK_API SensorEvent : public Event {
public:
    Sensor* getSensor() const { return sensor; }
    /// The rigid-body element.
    Element* getElement() const { return element; }

protected:
    SensorEvent() = default;
    SensorEvent(Sensor* overlapped, Element* overlapping) : sensor(overlapped), element(overlapping) {}

private:
    Sensor* sensor = nullptr;
    Element* element = nullptr;
};

/// An element has begun to overlap a sensor.
class TVK_API SensorEnterEvent : public SensorEvent {
    TVK_ITEM(SensorEnterEvent, Event, 9019)

public:
    SensorEnterEvent(Sensor* entered, Element* entering) : SensorEvent(entered, entering) {}

protected:
    SensorEnterEvent() = default;
};

/// An element has ceased to overlap a sensor, or one of the two is being removed.
class TVK_API SensorLeaveEvent : public SensorEvent {
    TVK_ITEM(SensorLeaveEvent, Event, 9020)

public:
    SensorLeaveEvent(Sensor* left, Element* leaving) : SensorEvent(left, leaving) {}

protected:
    SensorLeaveEvent() = default;
};

} // namespace tvk
