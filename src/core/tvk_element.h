#pragma once

#include "core/tvk_item.h"
#include "core/tvk_roster.h"
#include "foundation/tvk_list.h"
#include "foundation/tvk_set.h"
#include "math/tvk_aabb.h"

namespace tvk {

class BoundedEntity;
class ElementInteraction;
class Engine;

/// What `Element::getElementId` answers. A host's elements may take any free number below `ELEMENT_TYPE_COUNT`.
enum ElementType : unsigned int {
    SPHERE_ELEMENT = 2,
    CONVEX_POLYHEDRON_ELEMENT = 3,
    HEIGHT_FIELD_ELEMENT = 4,
    TRIANGLE_MESH_ELEMENT = 5,
    CAPSULE_ELEMENT = 6,
    BOX_ELEMENT = 7,
    CUSTOM_TRIANGLE_MESH_ELEMENT = 8,
    WHEEL_ELEMENT = 10,
    CHARACTER_ELEMENT = 15,
    SPHERE_SENSOR_ELEMENT = 16,
    LINE_SENSOR_ELEMENT = 17,
    BOX_SENSOR_ELEMENT = 18,
    POINT_CAST_ELEMENT = 21,
    SPHERE_CAST_ELEMENT = 22,
    CAPSULE_CAST_ELEMENT = 23,
    BOX_CAST_ELEMENT = 24,
    ELEMENT_TYPE_COUNT = 37
};

/// One part of a bounded entity's shape, with a box of its own in the broad phase.
class TVK_API Element : public Item {
    TVK_ITEM_WITHOUT_FACTORY(Element, Item, 1006)

public:
    Element() = default;
    /// The copy has no owner and no interactions.
    Element(Element const& other);
    /// The target keeps its owner, bounds and interactions.
    Element& operator=(Element const& other);

    /// The pair filter; by default the engine's layers and blocks. This element must be in an engine.
    virtual bool canInteractWith(Element* other);
    /// The `ElementType`, by which the engine chooses the class of a pair's interaction.
    virtual unsigned int getElementId() const = 0;

    BoundedEntity* getBoundedEntity() const { return owner; }
    Engine* getEngine() const;
    bool isInsertedIntoEngine() const { return getEngine() != nullptr; }

    /// The neighbours in the owner's list.
    Element* getNext() const { return next; }
    Element* getPrevious() const { return previous; }

    Set<ElementInteraction*> const* getVolatileInteractions() const { return &volatileInteractions; }

    /// The enlarged box of the last refit, in world coordinates.
    AABB const& getBounds() const { return bounds; }

    /// The layers the element is on, one bit each. A change leaves the pairs that already overlap as they are.
    unsigned int getInteractionLayer() const { return interactionLayer; }
    void setInteractionLayer(unsigned int mask) { interactionLayer = mask; }
    void addInteractionLayer(unsigned int mask) { interactionLayer |= mask; }
    void subInteractionLayer(unsigned int mask) { interactionLayer &= ~mask; }

    /// The proximity detector's handle for this element.
    int getBoundsId() const { return boundsId; }
    void setBoundsId(int id) { boundsId = id; }

    unsigned int getVersion() const { return version; }

protected:
    /// Writes the tight box, in world coordinates.
    virtual void computeBounds(AABB& out) = 0;
    /// These two run when the element enters or leaves an engine, alone or with its owner.
    virtual void onInsert() {}
    virtual void onRemove() {}

    void changeVersion() { ++version; }

private:
    friend class BoundedEntity;
    friend class Engine;
    friend class List<Element>;
    friend class Roster<Element>;

    /// The element's way through an engine. A removal calls out twice, and a second removal started from there
    /// carries on from the stage that the first has reached.
    enum class Stage : unsigned char { OUTSIDE, AWAITING_BOUNDS, IN_BROAD_PHASE, RETIRING_PAIRS, LEAVING };

    bool isRegistered() const { return stage == Stage::AWAITING_BOUNDS || stage == Stage::IN_BROAD_PHASE; }
    bool isLeaving() const { return stage == Stage::RETIRING_PAIRS || stage == Stage::LEAVING; }

    /// True when the stored bounds changed.
    bool updateBounds();

    void setNext(Element* element) { next = element; }
    void setPrevious(Element* element) { previous = element; }
    void setBoundedEntity(BoundedEntity* entity) { owner = entity; }
    void insertVolatileInteraction(ElementInteraction* interaction) { volatileInteractions.insert(interaction); }
    void removeVolatileInteraction(ElementInteraction* interaction) { volatileInteractions.remove(interaction); }

    unsigned int getInteractionBlockCount() const { return interactionBlockCount; }
    void addInteractionBlock() { ++interactionBlockCount; }
    void subtractInteractionBlock() { --interactionBlockCount; }

    // The small fields first, in the padding at the end of `Item`.
    Stage stage = Stage::OUTSIDE;
    unsigned int interactionLayer = 1;
    Element* next = nullptr;
    Element* previous = nullptr;
    BoundedEntity* owner = nullptr;
    Set<ElementInteraction*> volatileInteractions;
    unsigned int interactionBlockCount = 0;
    AABB bounds;
    int boundsId = 0;
    unsigned int version = 0;
    unsigned int rosterPosition = 0;
};

} // namespace tvk
