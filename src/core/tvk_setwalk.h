#pragma once

#include "foundation/tvk_set.h"

#include <algorithm>

namespace tvk {

/// Walks a set of pointers that may change between the steps, as long as the set itself lives. No member is visited
/// twice or after its removal, and none that stays is skipped; one inserted ahead of the walk is visited.
///
///     for (SetWalk walk(activeEntities); Entity* entity = walk.next();)
template <class T>
class SetWalk {
public:
    explicit SetWalk(Set<T*> const& walked) : set(walked) {}

    /// Null at the end.
    T* next()
    {
        if (position > 0 && (position > set.getCardinality() || set[position - 1] != visited)) {
            T* const* const following = std::upper_bound(set.begin(), set.end(), visited, Set<T*>::precedes);
            position = static_cast<unsigned int>(following - set.begin());
        }
        if (position == set.getCardinality())
            return nullptr;
        visited = set[position++];
        return visited;
    }

private:
    Set<T*> const& set;
    unsigned int position = 0;
    T* visited = nullptr;
};

} // namespace tvk
