#pragma once

#include "core/tvk_element.h"

namespace tvk {

/// A sensor's place in the broad phase. It reads its size and frame from its owner, which must be the sensor of the
/// same shape.
class TVK_API SensorElement : public Element {
    TVK_ITEM_WITHOUT_FACTORY(SensorElement, Element, 9010)
};

class TVK_API SphereSensorElement : public SensorElement {
    TVK_ITEM(SphereSensorElement, SensorElement, 9002)

public:
    unsigned int getElementId() const override { return SPHERE_SENSOR_ELEMENT; }

protected:
    void computeBounds(AABB& bounds) override;
    void onInsert() override;
};

class TVK_API LineSensorElement : public SensorElement {
    TVK_ITEM(LineSensorElement, SensorElement, 9004)

public:
    unsigned int getElementId() const override { return LINE_SENSOR_ELEMENT; }

protected:
    void computeBounds(AABB& bounds) override;
    void onInsert() override;
};

class TVK_API BoxSensorElement : public SensorElement {
    TVK_ITEM(BoxSensorElement, SensorElement, 9006)

public:
    unsigned int getElementId() const override { return BOX_SENSOR_ELEMENT; }

protected:
    void computeBounds(AABB& bounds) override;
    void onInsert() override;
};

} // namespace tvk
