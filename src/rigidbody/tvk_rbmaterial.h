#pragma once

#include "core/tvk_item.h"

namespace tvk {

/// The coefficients of a surface. A contact uses the products of its two materials' values.
/// Any number of elements may share a material; none of them owns it.
class TVK_API RBMaterial : public Item {
    TVK_ITEM(RBMaterial, Item, 2005)

public:
    RBMaterial() = default;
    RBMaterial(float staticFriction, float dynamicFriction, float restitution)
        : nominalStaticFriction(staticFriction), nominalDynamicFriction(dynamicFriction),
          nominalRestitution(restitution)
    {}

    float getNominalStaticFriction() const { return nominalStaticFriction; }
    void setNominalStaticFriction(float friction) { nominalStaticFriction = friction; }
    float getNominalDynamicFriction() const { return nominalDynamicFriction; }
    void setNominalDynamicFriction(float friction) { nominalDynamicFriction = friction; }
    float getNominalRestitution() const { return nominalRestitution; }
    void setNominalRestitution(float restitution) { nominalRestitution = restitution; }

private:
    float nominalStaticFriction = 0;
    float nominalDynamicFriction = 0;
    float nominalRestitution = 0;
};

} // namespace tvk
