#pragma once

#include "core/tvk_item.h"
#include "foundation/tvk_array.h"

namespace tvk {

/// A list of items. It deletes them only when asked to, never with itself.
class TVK_API ItemContainer {
    TVK_ALLOCATED(ItemContainer)

public:
    virtual ~ItemContainer() = default;

    virtual void insert(Item* item);
    /// Takes out every entry of the item, moving the last entry into its place; false when there was none.
    virtual bool remove(Item* item);
    virtual void destroyAll();
    virtual void removeAll();

    /// Removes and deletes the item. When `remove` refuses, the item is left alive and the result is false.
    bool destroy(Item* item);

    Array<Item*> const* getItems() const { return &items; }

protected:
    Array<Item*> items;
};

} // namespace tvk
