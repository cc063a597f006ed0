#include "rigidbody/tvk_rbsolvedrows.h"

#include "foundation/tvk_storage.h"
#include "rigidbody/tvk_rbconstraint.h"

#include <algorithm>
#include <functional>

namespace tvk {

void RBSolvedRows::clear()
{
    rows.clear();
    bodies.clear();
    departed.clear();
}

void RBSolvedRows::reserve(unsigned int count)
{
    if (count <= rows.getCapacity())
        return;
    // The two arrays keep one capacity, so that one test covers both.
    unsigned int const capacity = getCapacityFollowing(rows.getCapacity(), count);
    rows.reserve(capacity);
    bodies.reserve(capacity);
}

Array<RBConstraint*> const& RBSolvedRows::get()
{
    if (!departed.isEmpty())
        strikeOutDeparted();
    return rows;
}

void RBSolvedRows::noteDeparture(void const* rowOrBody)
{
    departed.insert(rowOrBody);
    // Keeps the notes from piling up in a world that is edited but not stepped. A row and its two bodies account for
    // three, so a level can go without the list being searched at all.
    if (departed.getCardinality() / 3 >= rows.getCardinality())
        strikeOutDeparted();
}

void RBSolvedRows::strikeOutDeparted()
{
    std::less<void const*> const byAddress;
    std::sort(departed.begin(), departed.end(), byAddress);
    auto const hasDeparted = [&](void const* address) {
        return std::binary_search(departed.begin(), departed.end(), address, byAddress);
    };

    unsigned int kept = 0;
    for (unsigned int index = 0; index < rows.getCardinality(); ++index) {
        if (hasDeparted(rows[index]) || hasDeparted(bodies[index].body1) || hasDeparted(bodies[index].body2))
            continue;
        rows[kept] = rows[index];
        bodies[kept] = bodies[index];
        ++kept;
    }
    rows.resize(kept);
    bodies.resize(kept);
    departed.clear();
}

} // namespace tvk
