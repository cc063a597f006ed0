#pragma once

#include "core/tvk_module.h"
#include "sensor/tvk_sensor.h"

namespace tvk {

// A new size takes effect at each pair's next test; unlike `setFrame`, it does not make the queries test again.

/// A ball around the frame's origin.
class TVK_API SphereSensor : public Sensor {
    TVK_ITEM(SphereSensor, Sensor, 9001)

public:
    explicit SphereSensor(float radius, Frame const& frame = Frame());

    float getRadius() const { return radius; }
    void setRadius(float newRadius);

protected:
    /// Without an element.
    SphereSensor() = default;

private:
    template <class, class...>
    friend Item* createOneOf(unsigned int);

    float radius = 0.0f;
};

/// A segment from the frame's origin along its x axis. It overlaps a shape whose surface it crosses, so not one that
/// it lies wholly inside, and not always a capsule that it starts in.
class TVK_API LineSensor : public Sensor {
    TVK_ITEM(LineSensor, Sensor, 9003)

public:
    explicit LineSensor(float length, Frame const& frame = Frame());

    float getLength() const { return length; }
    void setLength(float newLength);

protected:
    /// Without an element.
    LineSensor() = default;

private:
    template <class, class...>
    friend Item* createOneOf(unsigned int);

    float length = 0.0f;
};

/// A box about the frame's origin, along its axes. The corner's coordinates are the half sizes.
class TVK_API BoxSensor : public Sensor {
    TVK_ITEM(BoxSensor, Sensor, 9005)

public:
    explicit BoxSensor(Point const& corner, Frame const& frame = Frame());

    Point const& getCorner() const { return corner; }
    void setCorner(Point const& newCorner);

    /// In world coordinates.
    OBB getBox() const { return getFrame().transformToParent(AABB(corner)); }

protected:
    /// Without an element.
    BoxSensor() = default;

private:
    template <class, class...>
    friend Item* createOneOf(unsigned int);

    Point corner;
};

} // namespace tvk
