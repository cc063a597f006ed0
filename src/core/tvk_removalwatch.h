#pragma once

#include "core/tvk_item.h"
#include "foundation/tvk_array.h"

namespace tvk {

class DeletionLog;
class Element;
class Engine;

/// Tells code that calls out to a hook or handler whether an object is still there afterwards:
///
///     RemovalWatch const watch(engine, body);
///     handler->handleEvent(&event);
///     if (watch.isRemoved())
///         return;
///
/// A watch looks out for one way of going: removal from its engine (or the retirement of a volatile interaction), an
/// element's leaving its owner's list, or deletion. All watches of all engines form one chain on the stack, and the
/// code that removes, unlinks or deletes an object reports it to the chain. A watch lives on the stack and costs a
/// few stores. `docs/architecture.md` ("Hooks that remove what is being walked") shows how the engine builds on it.
class TVK_API RemovalWatch {
public:
    /// Watches an inserted item or a volatile interaction. With a null engine it never reports a removal.
    RemovalWatch(Engine* engine, Item const* item);
    /// Watches for the element to leave its owner, and for the owner to leave the engine.
    RemovalWatch(Engine* engine, Element const* element);
    RemovalWatch(RemovalWatch const&) = delete;
    RemovalWatch& operator=(RemovalWatch const&) = delete;
    ~RemovalWatch();

    /// Watches only for the element to leave its owner's list, in or out of an engine; the owner's leaving the engine
    /// does not count.
    static RemovalWatch forUnlinking(Element const* element);
    /// Watches for the deletion of the item, which `Item`'s destructor reports.
    static RemovalWatch forDeletion(Item const* item);
    /// Watches for the deletion of an item whose removal from the engine is under way, as `forDeletion` does, and has
    /// the engine take a deleted joint or action off the entities that still list it there and then, before any walk
    /// of theirs can meet it.
    static RemovalWatch forDeparture(Engine* engine, Item const* item);

    /// True once the object has gone the watched way, even if it has come back since. It may have been deleted.
    bool isRemoved() const { return removed; }

    /// True when a watch on the stack has seen the item deleted. `Engine::remove` watches each item that it removes,
    /// so for an item whose removal is still running this tells whether a hook has deleted it.
    static bool hasSeenDeletion(Item const* item);

    /// Called by the engine when it forgets a deleted item whose address a new item takes: the watches that saw the
    /// deletion stay removed, and no longer stand for the address.
    static void forgetDeletion(Item const* item);

    /// Called by the engine when an item leaves it or a volatile interaction retires; `item` may be an element's owner.
    static void reportRemoval(Engine const* engine, Item const* item);
    /// Called by a bounded entity when the element has left its list.
    static void reportUnlinked(Element const* element);
    /// Called by `Item`'s destructor.
    static void reportDeleted(Item const* item);

private:
    friend class DeletionLog;

    /// `EVERY_DELETION` is a `DeletionLog`'s.
    enum Way : unsigned char { REMOVAL, UNLINKING, DELETION, EVERY_DELETION };

    RemovalWatch(Way way, Engine* engine, Item const* item);
    static void report(Way way, Engine const* engine, Item const* item);
    /// A removal watch without an engine has nothing to hear from.
    bool isInChain() const { return way != REMOVAL || engine; }

    Way way = REMOVAL;
    bool removed = false;
    Engine* engine = nullptr;
    Item const* item = nullptr;
    /// The owner of a watched element, whose removal from the engine counts too.
    Item const* owner = nullptr;
    RemovalWatch* outer = nullptr;
};

/// A watch that notes every item deleted while it lives, whoever deletes it, in the order of deletion. One log stands
/// for any number of items, so a deletion costs the same however many items its keeper looks out for
/// (`Engine::destroyAll` learns from one which of the items that it has removed a later hook deletes).
class DeletionLog : public RemovalWatch {
public:
    DeletionLog() : RemovalWatch(EVERY_DELETION, nullptr, nullptr) {}

    /// The addresses of the deleted items, first deleted first. An address may come again, for a new item.
    Array<Item const*> const& getDeletions() const { return deletions; }

private:
    friend class RemovalWatch;

    Array<Item const*> deletions{0};
};

/// A change that must reach hooks before it can look at what there is to change (to finish a notice given out
/// earlier, or to take elements off their bodies) asks again afterwards whether it is still due: a hook may have made
/// it, undone it or made it needless meanwhile. `reachHooks` returns false when the subject has gone.
template <class IsDue, class ReachHooks>
bool isDueAfterHooks(IsDue const& isDue, ReachHooks const& reachHooks)
{
    return isDue() && reachHooks() && isDue();
}

} // namespace tvk
