// The engine's volatile interactions and the pools they come from.
#include "core/tvk_engine.h"

#include "core/tvk_elementinteraction.h"
#include "foundation/tvk_assert.h"

#include <algorithm>
#include <utility>

namespace tvk {

namespace {

unsigned int getCell(unsigned int typeA, unsigned int typeB)
{
    TVK_ASSERT(typeA < ELEMENT_TYPE_COUNT && typeB < ELEMENT_TYPE_COUNT);
    return std::min(typeA, typeB) * ELEMENT_TYPE_COUNT + std::max(typeA, typeB);
}

/// Stops the program with `message` when either type lies outside the table of pools, whose cells it would pass for.
void requireTableTypes(unsigned int typeA, unsigned int typeB, char const* message)
{
    if (typeA >= ELEMENT_TYPE_COUNT || typeB >= ELEMENT_TYPE_COUNT)
        fatalError(message);
}

unsigned int getCell(Element const* element1, Element const* element2)
{
    return getCell(element1->getElementId(), element2->getElementId());
}

bool hasSpares(Array<ElementInteraction*> const* pool)
{
    return pool->getCardinality() > 1;
}

ElementInteraction* takeSpare(Array<ElementInteraction*>* pool)
{
    return pool->removeElement(pool->getCardinality() - 1);
}

} // namespace

void Engine::setInteractionMode(InteractionMode mode)
{
    interactionMode = mode == DESTROY_SLEEPING_PAIRS || mode == CREATE_SLEEPING_PAIRS ? mode : KEEP_SLEEPING_PAIRS;
}

void Engine::registerVolatileInteraction(unsigned int typeA, unsigned int typeB, ElementInteraction* prototype)
{
    requireTableTypes(typeA, typeB,
                      "Engine::registerVolatileInteraction: typeA and typeB must lie below ELEMENT_TYPE_COUNT");
    if (!prototype)
        fatalError("Engine::registerVolatileInteraction: the prototype is null");
    unsigned int const cell = getCell(typeA, typeB);
    deletePool(cell);
    pools[cell] = new InteractionPool;
    pools[cell]->insert(prototype);
}

void Engine::unregisterVolatileInteraction(unsigned int typeA, unsigned int typeB)
{
    requireTableTypes(typeA, typeB,
                      "Engine::unregisterVolatileInteraction: typeA and typeB must lie below ELEMENT_TYPE_COUNT");
    deletePool(getCell(typeA, typeB));
}

void Engine::deletePool(unsigned int cell)
{
    InteractionPool* const pool = std::exchange(pools[cell], nullptr);
    if (!pool)
        return;
    cellsWithSpares.remove(cell);
    for (ElementInteraction* interaction : *pool)
        delete interaction;
    delete pool;
}

void Engine::reduceInteractionPool()
{
    for (unsigned int index = 0; index < cellsWithSpares.getCardinality();) {
        unsigned int const cell = cellsWithSpares[index];
        if (hasSpares(pools[cell])) {
            delete takeSpare(pools[cell]);
            ++index;
        } else {
            cellsWithSpares.remove(cell);
        }
    }
}

ElementInteraction* Engine::findVolatileInteractionBetween(Element* element1, Element* element2) const
{
    if (element1->volatileInteractions.getCardinality() >= element2->volatileInteractions.getCardinality())
        std::swap(element1, element2);
    for (ElementInteraction* interaction : element1->volatileInteractions) {
        if (interaction->getOtherElement(element1) == element2)
            return interaction;
    }
    return nullptr;
}

ElementInteraction* Engine::createVolatileInteractionBetween(Element* element1, Element* element2)
{
    bool const areBothAsleep = !element1->getBoundedEntity()->isActive() && !element2->getBoundedEntity()->isActive();
    if ((areBothAsleep && interactionMode != CREATE_SLEEPING_PAIRS) || element1->isLeaving() || element2->isLeaving())
        return nullptr;
    unsigned int const cell = getCell(element1, element2);
    InteractionPool* const pool = pools[cell];
    if (!pool || (cellsBeingRestored && !cellsBeingRestored->contains(cell)))
        return nullptr;

    ElementInteraction* const interaction =
        hasSpares(pool) ? takeSpare(pool) : static_cast<ElementInteraction*>(pool->getElement(0)->createNewInstance());
    element1->insertVolatileInteraction(interaction);
    element2->insertVolatileInteraction(interaction);
    interaction->setElement1(element1);
    interaction->setElement2(element2);
    interaction->stage = Interaction::Stage::INSERTING;
    interaction->lastRunStep = 0;

    RemovalWatch const watch(this, interaction);
    interaction->onInsert();
    if (!watch.isRemoved())
        onInteractionCreated(interaction);
    return watch.isRemoved() ? nullptr : interaction;
}

void Engine::destroyVolatileInteraction(ElementInteraction* interaction)
{
    if (!finishNotices(interaction) || interaction->stage == Interaction::Stage::OUTSIDE)
        return;
    RemovalWatch const watch(this, interaction);
    // A pair that nobody has heard of goes unannounced; one whose creation notice has begun is announced created
    // before it is announced destroyed.
    if (interaction->stage == Interaction::Stage::ANNOUNCING)
        announceCreation(interaction);
    if (!watch.isRemoved() && interaction->stage != Interaction::Stage::INSERTING)
        onInteractionDestroyed(interaction);
    if (!watch.isRemoved())
        retire(interaction);
}

void Engine::retire(ElementInteraction* interaction)
{
    // `onRemove` may delete the elements, so all that concerns them comes first.
    unsigned int const cell = getCell(interaction->getElement1(), interaction->getElement2());
    interaction->getElement1()->removeVolatileInteraction(interaction);
    interaction->getElement2()->removeVolatileInteraction(interaction);
    interaction->stage = Interaction::Stage::OUTSIDE;
    interaction->onRemove();

    interaction->setElement1(nullptr);
    interaction->setElement2(nullptr);
    forgetInteraction(interaction, false);
    RemovalWatch::reportRemoval(this, interaction);
    // A prototype registered in place of another may be of a new class, whose pool the old instances do not fit.
    InteractionPool* const pool = pools[cell];
    if (pool && pool->getElement(0)->getClassID() == interaction->getClassID()) {
        pool->insert(interaction);
        cellsWithSpares.insert(cell);
    } else {
        delete interaction;
    }
}

/// Ends the pairs that have lost their prototype or use the module, since nothing keeps alive what they call.
void Engine::retireOrphanedPairs(Module const* leavingModule)
{
    auto const isOrphaned = [&](ElementInteraction const* pair) {
        return !pools[getCell(pair->getElement1(), pair->getElement2())] ||
               (leavingModule && pair->usesModule(leavingModule));
    };

    // The hooks may reorder the items, so the sweep is repeated until it finds nothing.
    for (bool hasRetired = true; hasRetired;) {
        hasRetired = false;
        forEachElementInWorld([&](Element* element, RemovalWatch const& watch) {
            forEachPair(element, watch, [&](ElementInteraction* pair) {
                if (isOrphaned(pair)) {
                    orphanedCells.insert(getCell(pair->getElement1(), pair->getElement2()));
                    destroyVolatileInteraction(pair);
                    hasRetired = true;
                }
            });
        });
    }
}

void Engine::restoreOrphanedPairs()
{
    if (orphanedCells.isEmpty())
        return;
    Set<unsigned int> restoredCells;
    std::uint64_t restoredTypes = 0;
    for (unsigned int cell : orphanedCells) {
        if (pools[cell]) {
            restoredCells.insert(cell);
            restoredTypes |= std::uint64_t{1} << cell / ELEMENT_TYPE_COUNT | std::uint64_t{1}
                                                                                 << cell % ELEMENT_TYPE_COUNT;
        }
    }
    if (restoredCells.isEmpty())
        return;
    orphanedCells.subtract(&restoredCells);

    // Other pairs that overlap and are missing were kept out by the filter, and stay out.
    Set<unsigned int> const* const outerCells = std::exchange(cellsBeingRestored, &restoredCells);
    // A hook that removes an item can move another behind the sweep.
    unsigned int countBefore = 0;
    do {
        countBefore = items.getCardinality();
        forEachElementInWorld([&](Element* element, RemovalWatch const&) {
            if (restoredTypes >> element->getElementId() & 1)
                findMissingPairs(element);
        });
    } while (items.getCardinality() < countBefore);
    cellsBeingRestored = outerCells;
}

} // namespace tvk
