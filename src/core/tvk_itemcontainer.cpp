#include "core/tvk_itemcontainer.h"

namespace tvk {

void ItemContainer::insert(Item* item)
{
    items.insert(item);
}

bool ItemContainer::remove(Item* item)
{
    return items.remove(item);
}

bool ItemContainer::destroy(Item* item)
{
    if (!remove(item))
        return false;
    delete item;
    return true;
}

// Both loops pass over an item whose removal is refused, as an engine refuses one that is already on its way out.

void ItemContainer::destroyAll()
{
    for (unsigned int index = 0; index < items.getCardinality();) {
        if (!destroy(items[index]))
            ++index;
    }
}

void ItemContainer::removeAll()
{
    for (unsigned int index = 0; index < items.getCardinality();) {
        if (!remove(items[index]))
            ++index;
    }
}

} // namespace tvk
