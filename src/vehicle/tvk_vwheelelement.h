#pragma once

#include "core/tvk_element.h"

namespace tvk {

class VWheel;

/// A wheel's presence in the broad phase: a box around its suspension ray. It is in the chassis's list of elements,
/// but belongs to the wheel. Its layers and blocks decide what the wheel can stand on.
class TVK_API VWheelElement : public Element {
    TVK_ITEM(VWheelElement, Element, 5003)

public:
    unsigned int getElementId() const override { return WHEEL_ELEMENT; }

    VWheel* getWheel() const { return wheel; }

protected:
    VWheelElement() = default;
    explicit VWheelElement(VWheel* owningWheel) : wheel(owningWheel) {}

    void computeBounds(AABB& out) override;

    void setWheel(VWheel* owningWheel) { wheel = owningWheel; }

private:
    friend class VWheel;

    VWheel* wheel = nullptr;
};

} // namespace tvk
