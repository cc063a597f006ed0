#pragma once

#include "core/tvk_elementinteraction.h"
#include "shapecast/tvk_shapecastelement.h"

namespace tvk {

/// A cast's element (element 1) and a target near its sweep (element 2). The step only notes whether the target may
/// have moved; the test runs when the cast asks for it.
class TVK_API ShapeCastInteraction : public ElementInteraction {
    TVK_ITEM_WITHOUT_FACTORY(ShapeCastInteraction, ElementInteraction, 11008)

public:
    ShapeCastElement* getShapeCastElement() const { return static_cast<ShapeCastElement*>(getElement1()); }
    Element* getNonShapeCastElement() const { return getElement2(); }
    ShapeCast* getShapeCast() const { return getShapeCastElement()->getShapeCast(); }

    /// Reports the hits up to `length` to the cast, and returns whether there were any. Without `force`, a pair that
    /// has missed over at least that length, with no change since, is not tested again.
    bool cast(float length, bool force);

protected:
    void onInsert() override;
    void onRemove() override;
    void onInteract(float dt) override;
    /// True while the target is awake, which wakes the cast and keeps it so.
    bool hasContact() const override { return getEntity2()->isActive(); }

    /// The test itself: hands each hit up to `length` to `ShapeCastElement::noteContact`; false when there is none.
    virtual bool forceCast(float length) = 0;

private:
    /// Stays set after a hit, since every cast has to be told of its hits anew.
    bool dirty = true;
    float lastLength = 0.0f;
};

} // namespace tvk
