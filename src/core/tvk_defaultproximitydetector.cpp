/*
 * Feeds element bounds to a sweep and prune, and turns the pairs it reports into volatile
 * interactions of the engine. An element carries its sweep id, and the sweep carries the element's
 * address, so an id left over from earlier can be told from a current one. An update hands over
 * bounds, runs the sweep, queues the pairs that met and then those that parted, and works through
 * the queue. Hooks run during that work and may call back in here, so each pair is checked against
 * the sweep again at its turn.
 */
#include "core/tvk_defaultproximitydetector.h"

#include "core/tvk_boundedentity.h"
#include "core/tvk_element.h"
#include "core/tvk_engine.h"
#include "foundation/tvk_memorymanager.h"

#include "tk_memory.h"
#include "tk_sap.h"

namespace tvk {

namespace {

std::uintptr_t toWord(void const* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

/// A bounds id means nothing outside the sweep: it is 0 at first and stays behind after a removal.
bool isInSweep(Element* element)
{
    return tk_sap_has_object(element->getBoundsId(), toWord(element));
}

} // namespace

DefaultProximityDetector::DefaultProximityDetector()
{
    // The hooks go in first, so that the context itself is allocated through the memory manager.
    tk_set_memory_hooks(MemoryManager::allocate, MemoryManager::deallocate, MemoryManager::reallocate);
    context = tk_sap_create_context();
}

DefaultProximityDetector::~DefaultProximityDetector()
{
    tk_sap_set_current_context(context);
    tk_sap_update();
    tk_sap_destroy_context(context);
}

void DefaultProximityDetector::onElementInserted(Element* element)
{
    // The sweep calls name no context and act on the current one, which another detector may have
    // set.
    tk_sap_set_current_context(context);
    if (isInSweep(element))
        return;
    int const id = tk_sap_add_object();
    tk_sap_set_user_data(id, toWord(element));
    tk_sap_set_group(id, toWord(element->getBoundedEntity()));
    element->setBoundsId(id);
}

void DefaultProximityDetector::onElementRemoved(Element* element)
{
    tk_sap_set_current_context(context);
    if (isInSweep(element))
        tk_sap_remove_object(element->getBoundsId());
}

void DefaultProximityDetector::update(Array<Element*> const* elements)
{
    tk_sap_set_current_context(context);
    for (Element* element : *elements) {
        AABB const& bounds = element->getBounds();
        if (isInSweep(element))
            tk_sap_set_bounds(element->getBoundsId(), bounds.getOrigin().getData(), bounds.getExtent().getData());
    }
    tk_sap_update();
    if (!tk_sap_has_changes())
        return;

    // Entries below this index belong to calls still in progress further up the stack and must
    // stay untouched.
    unsigned int const first = pairs.getCardinality();
    queuePairs(tk_sap_get_added_pairs(), true);
    queuePairs(tk_sap_get_removed_pairs(), false);
    handlePairsFrom(first);
}

void DefaultProximityDetector::synchronize(Array<Element*> const* elements)
{
    tk_sap_set_current_context(context);
    unsigned int const first = pairs.getCardinality();
    for (Element* element : *elements) {
        // With both elements of a pair in the list, the pair is queued twice; the second time, the
        // interaction made by the first is found and no other is created.
        if (isInSweep(element))
            queuePairs(tk_sap_get_pairs_of(element->getBoundsId()), true);
    }
    handlePairsFrom(first);
}

bool DefaultProximityDetector::areOverlapping(Element* element1, Element* element2) const
{
    tk_sap_set_current_context(context);
    return isInSweep(element1) && isInSweep(element2) &&
           tk_sap_has_pair(element1->getBoundsId(), element2->getBoundsId());
}

void DefaultProximityDetector::queuePairs(BroadPhasePair const* list, bool overlap)
{
    for (BroadPhasePair const* pair = list; pair; pair = pair->next) {
        pairs.insert(Pair{reinterpret_cast<Element*>(pair->firstUser), reinterpret_cast<Element*>(pair->secondUser),
                          pair->firstObject, pair->secondObject, overlap});
    }
}

void DefaultProximityDetector::handlePairsFrom(unsigned int first)
{
    Engine* const world = getEngine();
    for (unsigned int index = first; index < pairs.getCardinality(); ++index) {
        // A copy, because a query from a hook inserts into the same array and may move its
        // storage.
        Pair const pair = pairs[index];
        if (!isStillTrue(pair))
            continue;

        if (pair.overlaps) {
            if (pair.element1->canInteractWith(pair.element2) &&
                !world->findVolatileInteractionBetween(pair.element1, pair.element2))
                world->createVolatileInteractionBetween(pair.element1, pair.element2);
        } else if (ElementInteraction* parted = world->findVolatileInteractionBetween(pair.element1, pair.element2)) {
            // The filter is not asked: it may have changed since the two met.
            world->destroyVolatileInteraction(parted);
        }
    }
    // Cutting back to the start restores the caller's view: if an outer call handles entries 0 to
    // 4, a nested query starts at 5 and leaves 5 entries again.
    pairs.resize(first);
}

/// The hooks of earlier pairs may have removed either element, moved it and run a query, or used another engine.
bool DefaultProximityDetector::isStillTrue(Pair const& pair) const
{
    tk_sap_set_current_context(context);
    // The ids are compared with the addresses before either element is dereferenced. A pair queued
    // as met that has since parted gives false against true and is skipped.
    return tk_sap_has_object(pair.id1, toWord(pair.element1)) && tk_sap_has_object(pair.id2, toWord(pair.element2)) &&
           tk_sap_has_pair(pair.id1, pair.id2) == pair.overlaps;
}

} // namespace tvk
