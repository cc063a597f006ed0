#pragma once

#include "core/tvk_boundedentity.h"
#include "core/tvk_interaction.h"

#include <utility>

namespace tvk {

class Module;

/// A volatile interaction, such as a collision detector: the engine makes one from a registered prototype when the
/// bounds of two elements begin to overlap, and retires it for reuse when they part.
///
/// The elements arrive in either order; a class that minds sorts them in `onInsert`, with `swapElements`. A hook that
/// calls the host may find the pair retired and its elements deleted when the call returns.
class TVK_API ElementInteraction : public Interaction {
    TVK_ITEM(ElementInteraction, Interaction, 1013)

public:
    Entity* getEntity1() const override { return getOwner(element1); }
    Entity* getEntity2() const override { return getOwner(element2); }
    virtual BoundedEntity* getBoundedEntity1() const { return getOwner(element1); }
    virtual BoundedEntity* getBoundedEntity2() const { return getOwner(element2); }

    Element* getElement1() const { return element1; }
    Element* getElement2() const { return element2; }
    Element* getOtherElement(Element const* element) const { return element == element1 ? element2 : element1; }

    void setElement1(Element* element) { element1 = element; }
    void setElement2(Element* element) { element2 = element; }
    void swapElements() { std::swap(element1, element2); }

protected:
    ElementInteraction() = default;
    ElementInteraction(Element* first, Element* second) : element1(first), element2(second) {}

    /// True when the pair must be retired before that module goes. The one that registered it need not be named.
    virtual bool usesModule(Module const* /*module*/) const { return false; }

private:
    friend class Engine;

    static BoundedEntity* getOwner(Element const* element) { return element ? element->getBoundedEntity() : nullptr; }

    Element* element1 = nullptr;
    Element* element2 = nullptr;
};

} // namespace tvk
