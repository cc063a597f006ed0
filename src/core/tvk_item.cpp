#include "core/tvk_item.h"

#include "core/tvk_removalwatch.h"

namespace tvk {

// A hook may delete an item that the engine or a module is still working on; they watch for it.
Item::~Item()
{
    RemovalWatch::reportDeleted(this);
}

} // namespace tvk
