/*
 * Keeps a chain of watches on the stack, innermost first, behind one head pointer that all engines
 * share. Construction pushes a watch and destruction pops it. The report functions walk the whole
 * chain and set a flag in each match, so nested callers waiting on the same object all learn that
 * it has gone.
 */
#include "core/tvk_removalwatch.h"

#include "core/tvk_boundedentity.h"
#include "core/tvk_engine.h"

namespace tvk {

namespace {

/// The innermost watch on the stack; each watch links to the one around it.
RemovalWatch* innermostWatch = nullptr;

} // namespace

RemovalWatch::RemovalWatch(Way way, Engine* engine, Item const* item) : way(way), engine(engine), item(item)
{
    if (isInChain()) {
        outer = innermostWatch;
        innermostWatch = this;
    }
}

RemovalWatch::RemovalWatch(Engine* engine, Item const* item) : RemovalWatch(REMOVAL, engine, item) {}

RemovalWatch::RemovalWatch(Engine* engine, Element const* element)
    : RemovalWatch(REMOVAL, engine, static_cast<Item const*>(element))
{
    // Read now, as the element may be deleted before its owner's removal is reported.
    owner = element->getBoundedEntity();
}

RemovalWatch::~RemovalWatch()
{
    // Watches end in the opposite order to their start, so one in the chain is the innermost.
    if (innermostWatch == this)
        innermostWatch = outer;
    else
        TVK_ASSERT(!isInChain());
}

RemovalWatch RemovalWatch::forUnlinking(Element const* element)
{
    // Built straight in the caller's variable, with no copy, so the address put in the chain stays
    // right.
    return RemovalWatch(UNLINKING, nullptr, element);
}

RemovalWatch RemovalWatch::forDeletion(Item const* item)
{
    return RemovalWatch(DELETION, nullptr, item);
}

RemovalWatch RemovalWatch::forDeparture(Engine* engine, Item const* item)
{
    // The engine is kept for the call in `reportDeleted`; matching a deletion ignores it.
    return RemovalWatch(DELETION, engine, item);
}

void RemovalWatch::reportRemoval(Engine const* engine, Item const* item)
{
    report(REMOVAL, engine, item);
}

void RemovalWatch::reportUnlinked(Element const* element)
{
    report(UNLINKING, nullptr, element);
}

void RemovalWatch::reportDeleted(Item const* item)
{
    // Marks the watches first, so that `hasSeenDeletion` already holds when an engine is called
    // below.
    report(DELETION, nullptr, item);
    for (RemovalWatch* watch = innermostWatch; watch; watch = watch->outer) {
        if (watch->way == DELETION && watch->item == item && watch->engine)
            watch->engine->releaseDeparted(item);
        else if (watch->way == EVERY_DELETION)
            static_cast<DeletionLog*>(watch)->deletions.insert(item);
    }
}

bool RemovalWatch::hasSeenDeletion(Item const* item)
{
    for (RemovalWatch const* watch = innermostWatch; watch; watch = watch->outer) {
        if (watch->way == DELETION && watch->item == item && watch->removed)
            return true;
    }
    return false;
}

void RemovalWatch::forgetDeletion(Item const* item)
{
    for (RemovalWatch* watch = innermostWatch; watch; watch = watch->outer) {
        // A watch that has seen no deletion keeps its item, which may be the new one at this
        // address.
        if (watch->way == DELETION && watch->item == item && watch->removed)
            watch->item = nullptr;
    }
}

void RemovalWatch::report(Way way, Engine const* engine, Item const* item)
{
    for (RemovalWatch* watch = innermostWatch; watch; watch = watch->outer) {
        bool const isWatched = watch->item == item || (way == REMOVAL && watch->owner == item);
        // A deletion is the same to every engine.
        bool const isSameEngine = way == DELETION || watch->engine == engine;
        if (watch->way == way && isSameEngine && isWatched)
            watch->removed = true;
    }
}

} // namespace tvk
