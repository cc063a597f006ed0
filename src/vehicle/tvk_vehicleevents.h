// The events of a vehicle's parts. Each is withdrawn if its part leaves the vehicle, or the vehicle the engine, before
// it is delivered.
#pragma once

#include "core/tvk_event.h"
#include "vehicle/tvk_vmotor.h"
#include "vehicle/tvk_vwheel.h"

namespace tvk {

/// The motor has begun to drive its load. A new motor counts as driven, so this is its first event.
class TVK_API VMotorDrivingEvent : public Event {
    TVK_ITEM(VMotorDrivingEvent, Event, 5009)

public:
    VMotorDrivingEvent() = default;
    explicit VMotorDrivingEvent(VMotor* motor) : source(motor) {}

    VMotor* getSource() const { return source; }

    bool dependsOn(Item const* item) const override { return source && source->eventsDependOn(item); }

private:
    VMotor* source = nullptr;
};

/// The load has begun to turn the motor faster than the throttle alone would.
class TVK_API VMotorDrivenEvent : public Event {
    TVK_ITEM(VMotorDrivenEvent, Event, 5010)

public:
    VMotorDrivenEvent() = default;
    explicit VMotorDrivenEvent(VMotor* motor) : source(motor) {}

    VMotor* getSource() const { return source; }

    bool dependsOn(Item const* item) const override { return source && source->eventsDependOn(item); }

private:
    VMotor* source = nullptr;
};

/// The wheel has landed, lifted off or rolled onto another element; ask it which. None is sent when the ground is lost
/// because the pair itself ends: when the ground is removed, or the two bounds part before a ray has missed.
class TVK_API VWheelGroundContactEvent : public Event {
    TVK_ITEM(VWheelGroundContactEvent, Event, 5008)

public:
    VWheelGroundContactEvent() = default;
    explicit VWheelGroundContactEvent(VWheel* grounded) : source(grounded) {}

    VWheel* getSource() const { return source; }

    bool dependsOn(Item const* item) const override { return source && source->eventsDependOn(item); }

private:
    VWheel* source = nullptr;
};

} // namespace tvk
