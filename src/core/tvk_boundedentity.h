#pragma once

#include "core/tvk_element.h"
#include "core/tvk_entity.h"
#include "foundation/tvk_list.h"

namespace tvk {

/// An entity with a shape: a list of elements, which it owns and deletes.
class TVK_API BoundedEntity : public Entity {
    TVK_ITEM(BoundedEntity, Entity, 1005)

public:
    BoundedEntity() = default;
    /// The copy has no elements.
    BoundedEntity(BoundedEntity const& other) : Entity(other) {}
    /// The target keeps its own elements.
    BoundedEntity& operator=(BoundedEntity const& other);
    ~BoundedEntity() override;

    /// Takes over an element that has no owner. A null element stops the program, in every build.
    void insertElement(Element* element);
    /// Hands one of this entity's elements back to the caller.
    void removeElement(Element* element);
    List<Element> const* getElements() const { return &elements; }

    /// Rises when the entity moves or changes, so that others can tell whether what they know of it still holds.
    unsigned int getVersion() const { return version; }

    /// False when a block between the two entities or their types is inserted. This entity must be in an engine.
    bool canInteractWith(BoundedEntity* other);

protected:
    /// These two run only while the entity is in an engine.
    virtual void onElementInserted() {}
    virtual void onElementRemoved() {}

    void changeVersion() { ++version; }

    bool areBoundsInvalid() const { return boundsInvalid; }
    /// Has the elements' bounds refitted at the next commit. Call it after every move.
    void invalidateBounds();

private:
    friend class Engine;
    friend class Roster<BoundedEntity>;

    void reportChangedBounds();

    unsigned int getInteractionBlockCount() const { return interactionBlockCount; }
    void addInteractionBlock() { ++interactionBlockCount; }
    void subtractInteractionBlock() { --interactionBlockCount; }

    List<Element> elements;
    bool boundsInvalid = false;
    unsigned int interactionBlockCount = 0;
    unsigned int version = 0;
    unsigned int rosterPosition = 0;
};

} // namespace tvk
