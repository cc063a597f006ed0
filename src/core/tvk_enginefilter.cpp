// The engine's pair filter: layers and interaction blocks.
#include "core/tvk_engine.h"

#include "core/tvk_interactionblockhashtable.h"
#include "core/tvk_proximitydetector.h"

namespace tvk {

namespace {

// Decides whether two elements may form a pair: their layers must be enabled for each other, and
// no block may name them, their entities or the entities' types. Elements and entities count the
// blocks that name them, which spares a table lookup when a count is zero. Inserting or removing a
// block changes the table and the counts first, and then brings the pairs between two named sides
// into line.
bool hasBit(unsigned int mask, unsigned int bit)
{
    return (mask >> bit & 1u) != 0;
}

} // namespace

// Both arguments are bit masks, and the link is stored in both directions. With `layers1` = 1 and
// `layers2` = 6, the mask of layer 0 gains 6, while those of layers 1 and 2 each gain 1. Bits at
// or above `layerCount` are ignored.
void Engine::enableInteractionLayer(unsigned int layers1, unsigned int layers2)
{
    for (unsigned int layer = 0; layer < layerCount; ++layer) {
        if (hasBit(layers1, layer))
            layerMasks[layer] |= layers2;
        if (hasBit(layers2, layer))
            layerMasks[layer] |= layers1;
    }
}

void Engine::disableInteractionLayer(unsigned int layers1, unsigned int layers2)
{
    for (unsigned int layer = 0; layer < layerCount; ++layer) {
        if (hasBit(layers1, layer))
            layerMasks[layer] &= ~layers2;
        if (hasBit(layers2, layer))
            layerMasks[layer] &= ~layers1;
    }
}

// One enabled combination is enough. Enabling and disabling change both directions together, so
// the masks are read from the first side only. If either argument is 0, the result is false.
bool Engine::doLayersInteract(unsigned int layers1, unsigned int layers2) const
{
    for (unsigned int layer = 0; layer < layerCount; ++layer) {
        if (hasBit(layers1, layer) && (layerMasks[layer] & layers2) != 0)
            return true;
    }
    return false;
}

bool Engine::canInteract(Element* element1, Element* element2) const
{
    BoundedEntity* const entity1 = element1->getBoundedEntity();
    BoundedEntity* const entity2 = element2->getBoundedEntity();
    if (!doLayersInteract(element1->getInteractionLayer(), element2->getInteractionLayer()) || entity1 == entity2)
        return false;
    // A block between two elements is counted on both, so a zero on either side rules it out
    // without a lookup.
    if (element1->getInteractionBlockCount() > 0 && element2->getInteractionBlockCount() > 0 &&
        isBlocked({element1, element2}))
        return false;
    return !isBlockedFrom(element1, entity2) && !isBlockedFrom(element2, entity1) && canInteract(entity1, entity2);
}

bool Engine::canInteract(BoundedEntity* entity1, BoundedEntity* entity2) const
{
    if (entity1->getInteractionBlockCount() > 0 && entity2->getInteractionBlockCount() > 0 &&
        isBlocked({entity1, entity2}))
        return false;
    if (isBlockedFromTypeOf(entity1, entity2) || isBlockedFromTypeOf(entity2, entity1))
        return false;
    // A block between two types is counted nowhere, so it is looked up whenever both types are
    // nonzero. An entity of type 0 is matched by no block on types.
    return entity1->getType() == 0 || entity2->getType() == 0 || !isBlocked({entity1->getType(), entity2->getType()});
}

bool Engine::isBlocked(InteractionBlock probe) const
{
    return blockTable->find(&probe) != nullptr;
}

bool Engine::isBlockedFrom(Element* element, BoundedEntity* entity) const
{
    if (element->getInteractionBlockCount() == 0)
        return false;
    // The entity's count matters only for a block that names the entity. A block on its type is
    // counted on the element alone, so the second lookup must not depend on the entity's count.
    return (entity->getInteractionBlockCount() > 0 && isBlocked({element, entity})) ||
           (entity->getType() != 0 && isBlocked({element, entity->getType()}));
}

bool Engine::isBlockedFromTypeOf(BoundedEntity* entity, BoundedEntity* other) const
{
    return entity->getInteractionBlockCount() > 0 && other->getType() != 0 && isBlocked({entity, other->getType()});
}

void Engine::applyBlock(InteractionBlock* block, bool inserted)
{
    if (inserted)
        blockTable->insert(block);
    else
        blockTable->remove(block);

    auto const count = [inserted](auto* named) {
        if (inserted)
            named->addInteractionBlock();
        else
            named->subtractInteractionBlock();
    };
    InteractionBlock::Feature const first = *block->getFeature1();
    InteractionBlock::Feature const second = *block->getFeature2();
    switch (block->getType()) {
    case InteractionBlock::ELEMENT_ELEMENT:
        count(first.getElement());
        count(second.getElement());
        synchronize(first.getElement()->getBoundedEntity(), second.getElement()->getBoundedEntity());
        break;
    case InteractionBlock::ELEMENT_ENTITY:
        count(first.getElement());
        count(second.getBoundedEntity());
        synchronize(first.getElement()->getBoundedEntity(), second.getBoundedEntity());
        break;
    // A type names no particular entity to synchronize with, so blocks that involve one leave
    // existing pairs as they are and act when the filter is next asked.
    case InteractionBlock::ELEMENT_TYPE:
        count(first.getElement());
        break;
    case InteractionBlock::ENTITY_ENTITY:
        count(first.getBoundedEntity());
        count(second.getBoundedEntity());
        synchronize(first.getBoundedEntity(), second.getBoundedEntity());
        break;
    case InteractionBlock::ENTITY_TYPE:
        count(first.getBoundedEntity());
        break;
    case InteractionBlock::TYPE_TYPE:
        break;
    }
}

void Engine::synchronize(BoundedEntity* entity1, BoundedEntity* entity2)
{
    if (entity1 == entity2 || !entity1 || !entity2 || entity1->getEngine() != this || entity2->getEngine() != this)
        return;

    // Creating or destroying a pair runs hooks that may remove either entity, so both sides are
    // watched and checked before their elements are used again.
    RemovalWatch const watch2(this, entity2);
    forEachElement(entity1, [&](Element* element1, RemovalWatch const& watch1) {
        if (watch2.isRemoved())
            return;
        forEachElement(entity2, [&](Element* element2, RemovalWatch const&) {
            if (!watch1.isRemoved())
                synchronizePair(element1, element2);
        });
    });
}

void Engine::synchronizePair(Element* element1, Element* element2)
{
    // A wanted pair that exists is kept and an unwanted one is destroyed. Without a detector no
    // pair is wanted, so an existing one ends here. A wanted pair that is missing is created only
    // if both elements have been through a broad phase update.
    ElementInteraction* const interaction = findVolatileInteractionBetween(element1, element2);
    bool const isWanted =
        detector && element1->canInteractWith(element2) && detector->areOverlapping(element1, element2);
    // The broad phase could never retire a pair of which it has not seen both boxes.
    bool const areBothTracked =
        element1->stage == Element::Stage::IN_BROAD_PHASE && element2->stage == Element::Stage::IN_BROAD_PHASE;

    if (interaction && !isWanted)
        destroyVolatileInteraction(interaction);
    else if (!interaction && isWanted && areBothTracked)
        createVolatileInteractionBetween(element1, element2);
}

} // namespace tvk
