/*
 * Builds blocks from two sides through one private constructor, which checks and orders them, so
 * that blocks naming the same things compare equal whichever way round they were given. Each side
 * is a single word, made from a pointer or a type number.
 */
#include "core/tvk_interactionblock.h"

#include "foundation/tvk_assert.h"

#include <utility>

namespace tvk {

InteractionBlock::InteractionBlock(Type type, Feature first, Feature second)
    : type(type), feature1(first), feature2(second)
{
    // The first side is a pointer in every kind but TYPE_TYPE. Type numbers are not checked, so 0
    // passes.
    bool const namesAnElementOrEntity = type != TYPE_TYPE;
    bool const namesTwo = type == ELEMENT_ELEMENT || type == ELEMENT_ENTITY || type == ENTITY_ENTITY;
    if (namesAnElementOrEntity && (!first.getWord() || (namesTwo && !second.getWord())))
        fatalError("InteractionBlock::InteractionBlock: an element or entity is null");
    bool const isSymmetric = type == ELEMENT_ELEMENT || type == ENTITY_ENTITY || type == TYPE_TYPE;
    // Types 7 and 3 are stored as 3 and 7, and so equal a block made from 3 and 7. Mixed kinds
    // keep their order, since the block's type fixes what each side holds.
    if (isSymmetric && feature2.getWord() < feature1.getWord())
        std::swap(feature1, feature2);
}

InteractionBlock::InteractionBlock(Element* element1, Element* element2)
    : InteractionBlock(ELEMENT_ELEMENT, Feature(element1), Feature(element2))
{}

InteractionBlock::InteractionBlock(Element* element, BoundedEntity* entity)
    : InteractionBlock(ELEMENT_ENTITY, Feature(element), Feature(entity))
{}

InteractionBlock::InteractionBlock(Element* element, unsigned int entityType)
    : InteractionBlock(ELEMENT_TYPE, Feature(element), Feature(entityType))
{}

InteractionBlock::InteractionBlock(BoundedEntity* entity1, BoundedEntity* entity2)
    : InteractionBlock(ENTITY_ENTITY, Feature(entity1), Feature(entity2))
{}

InteractionBlock::InteractionBlock(BoundedEntity* entity, unsigned int entityType)
    : InteractionBlock(ENTITY_TYPE, Feature(entity), Feature(entityType))
{}

InteractionBlock::InteractionBlock(unsigned int entityType1, unsigned int entityType2)
    : InteractionBlock(TYPE_TYPE, Feature(entityType1), Feature(entityType2))
{}

bool InteractionBlock::equals(InteractionBlock const* other) const
{
    // A word does not show whether it holds a pointer or a number, so the types must match too.
    return type == other->type && feature1.getWord() == other->feature1.getWord() &&
           feature2.getWord() == other->feature2.getWord();
}

} // namespace tvk
