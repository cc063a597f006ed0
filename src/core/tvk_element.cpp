/*
 * Covers copying an element, its pair filter and the refit of its box. The box is enlarged by the
 * engine's factor, so that small moves of an active entity stay inside it and need no report.
 */
#include "core/tvk_element.h"

#include "core/tvk_boundedentity.h"
#include "core/tvk_engine.h"

namespace tvk {

Element::Element(Element const& other) : Item(other), interactionLayer(other.interactionLayer), version(other.version)
{}

Element& Element::operator=(Element const& other)
{
    Item::operator=(other);
    interactionLayer = other.interactionLayer;
    changeVersion();
    return *this;
}

bool Element::canInteractWith(Element* other)
{
    TVK_ASSERT(isInsertedIntoEngine());
    return getEngine()->canInteract(this, other);
}

Engine* Element::getEngine() const
{
    return owner ? owner->getEngine() : nullptr;
}

bool Element::updateBounds()
{
    float const factor = getEngine()->getBoundsEnlargementFactor();
    if (factor == 0.0f) {
        computeBounds(bounds);
        return true;
    }

    AABB tight;
    computeBounds(tight);
    if (owner->isActive() && bounds.contains(tight)) {
        // The bounds are `factor` times the box they were made from; they stay until that has shrunk by the same.
        float const factorSquared = factor * factor;
        // With factor 2, a tight extent of length 2 is stored as 4; 16 / (4 * 4) = 1, so the box
        // is refitted once the tight length falls below 1.
        float const shrunkSquared = bounds.getExtent().getLengthSquared() / (factorSquared * factorSquared);
        if (!(shrunkSquared > tight.getExtent().getLengthSquared()))
            return false;
    }
    bounds = tight;
    bounds.scale(factor);
    return true;
}

} // namespace tvk
