#pragma once

#include "core/tvk_item.h"

namespace tvk {

class Element;
class Engine;

/// Tells code that calls out to a hook or handler whether an object is still there afterwards:
///
///     RemovalWatch const watch(engine, body);
///     handler->handleEvent(&event);
///     if (watch.isRemoved())
///         return;
///
/// It lives on the stack and costs a few stores.
class TVK_API RemovalWatch {
public:
    /// Watches an inserted item or a volatile interaction. With a null engine it never reports a removal.
    RemovalWatch(Engine* engine, Item const* item);
    /// Watches for the element to leave its owner, and for the owner to leave the engine.
    RemovalWatch(Engine* engine, Element const* element);
    RemovalWatch(RemovalWatch const&) = delete;
    RemovalWatch& operator=(RemovalWatch const&) = delete;
    ~RemovalWatch();

    /// True once the object has been removed or retired, even if it has come back since. It may have been deleted.
    bool isRemoved() const { return removed; }

private:
    friend class Engine;

    Engine* engine = nullptr;
    Item const* item = nullptr;
    Item const* owner = nullptr;
    RemovalWatch* outer = nullptr;
    mutable bool removed = false;
};

} // namespace tvk
