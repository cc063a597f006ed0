#pragma once

#include "core/tvk_item.h"

#include <cstdint>

namespace tvk {

class BoundedEntity;
class Element;

/// While inserted, forbids interaction between two things, each an element, a bounded entity or an entity type.
///
/// Inserting or removing a block takes effect at once on overlapping pairs, unless it names a type: that kind counts
/// only for overlaps that begin later. Remove a block before deleting what it names.
class TVK_API InteractionBlock : public Item {
    TVK_ITEM(InteractionBlock, Item, 1014)

public:
    enum Type : unsigned int { ELEMENT_ELEMENT, ELEMENT_ENTITY, ELEMENT_TYPE, ENTITY_ENTITY, ENTITY_TYPE, TYPE_TYPE };

    /// One side of a block. The block's type tells which accessor applies.
    class Feature {
    public:
        Feature() = default;
        explicit Feature(Element* element) : word(reinterpret_cast<std::uintptr_t>(element)) {}
        explicit Feature(BoundedEntity* entity) : word(reinterpret_cast<std::uintptr_t>(entity)) {}
        explicit Feature(unsigned int entityType) : word(entityType) {}

        Element* getElement() const { return reinterpret_cast<Element*>(word); }
        BoundedEntity* getBoundedEntity() const { return reinterpret_cast<BoundedEntity*>(word); }
        unsigned int getEntityType() const { return static_cast<unsigned int>(word); }
        std::uintptr_t getWord() const { return word; }

    private:
        std::uintptr_t word = 0;
    };

    /// A block that matches nothing.
    InteractionBlock() = default;
    InteractionBlock(Element* element1, Element* element2);
    InteractionBlock(Element* element, BoundedEntity* entity);
    InteractionBlock(Element* element, unsigned int entityType);
    InteractionBlock(BoundedEntity* entity1, BoundedEntity* entity2);
    InteractionBlock(BoundedEntity* entity, unsigned int entityType);
    InteractionBlock(unsigned int entityType1, unsigned int entityType2);

    Type getType() const { return type; }
    /// Two features of the same kind are stored in ascending order.
    Feature const* getFeature1() const { return &feature1; }
    Feature const* getFeature2() const { return &feature2; }

    bool equals(InteractionBlock const* other) const;
    bool operator==(InteractionBlock const& other) const { return equals(&other); }
    unsigned int getHashCode() const { return static_cast<unsigned int>(feature1.getWord() + feature2.getWord()); }

private:
    InteractionBlock(Type type, Feature first, Feature second);

    Type type = TYPE_TYPE;
    Feature feature1;
    Feature feature2;
};

} // namespace tvk
