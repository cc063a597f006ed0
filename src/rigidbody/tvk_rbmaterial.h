#pragma once

#include "core/tvk_item.h"

#include <cmath>

namespace tvk {

/// The coefficients of a surface. A contact uses the products of its two materials' values.
/// Any number of elements may share a material; none of them owns it.
class TVK_API RBMaterial : public Item {
    TVK_ITEM(RBMaterial, Item, 2005)

public:
    RBMaterial() = default;
    /// Each coefficient is zero or positive and finite, or the program stops.
    RBMaterial(float staticFriction, float dynamicFriction, float restitution)
        : nominalStaticFriction(requireCoefficient(staticFriction, "RBMaterial::RBMaterial: the static friction")),
          nominalDynamicFriction(requireCoefficient(dynamicFriction, "RBMaterial::RBMaterial: the dynamic friction")),
          nominalRestitution(requireCoefficient(restitution, "RBMaterial::RBMaterial: the restitution"))
    {}

    float getNominalStaticFriction() const { return nominalStaticFriction; }
    void setNominalStaticFriction(float friction)
    {
        nominalStaticFriction = requireCoefficient(friction, "RBMaterial::setNominalStaticFriction: the friction");
    }
    float getNominalDynamicFriction() const { return nominalDynamicFriction; }
    void setNominalDynamicFriction(float friction)
    {
        nominalDynamicFriction = requireCoefficient(friction, "RBMaterial::setNominalDynamicFriction: the friction");
    }
    float getNominalRestitution() const { return nominalRestitution; }
    void setNominalRestitution(float restitution)
    {
        nominalRestitution = requireCoefficient(restitution, "RBMaterial::setNominalRestitution: the restitution");
    }

protected:
    /// Stops the program, naming the call and the argument in `message`, unless `value` is zero or positive and
    /// finite. A contact multiplies two materials' values, so an infinite one meets a zero one as NaN.
    static float requireCoefficient(float value, char const* message)
    {
        if (!(value >= 0.0f && std::isfinite(value)))
            fatalCoefficient(message);
        return value;
    }
    [[noreturn]] static void fatalCoefficient(char const* message);

private:
    float nominalStaticFriction = 0;
    float nominalDynamicFriction = 0;
    float nominalRestitution = 0;
};

} // namespace tvk
