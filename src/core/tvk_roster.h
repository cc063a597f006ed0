#pragma once

#include "foundation/tvk_array.h"

namespace tvk {

/// A list of distinct objects that adds and removes in constant time, because each remembers its position in the
/// field `rosterPosition`. An object is on one roster at most. Removal moves the last entry into the hole.
template <class T>
class Roster {
public:
    Array<T*> const& getEntries() const { return entries; }

    void insert(T* object)
    {
        if (!contains(object))
            entries.insert(object, &object->rosterPosition);
    }

    void remove(T* object)
    {
        if (!contains(object))
            return;
        entries.getLastElement()->rosterPosition = object->rosterPosition;
        entries.removeElement(object->rosterPosition);
    }

    void clear() { entries.clear(); }

private:
    bool contains(T const* object) const
    {
        return object->rosterPosition < entries.getCardinality() && entries[object->rosterPosition] == object;
    }

    Array<T*> entries;
};

} // namespace tvk
