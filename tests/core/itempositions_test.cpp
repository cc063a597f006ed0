#include "core/tvk_item.h"
#include "core/tvk_itempositions.h"
#include "support/memory_check.h"
#include "support/random.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <vector>

namespace {

using tvk::Item;
using tvk::ItemPositions;

class ItemPositionsTest : public test::MemoryTest {};

/// Random inserts, second inserts and removals, checked against a standard map after every one: the table has to keep
/// every position through its growth and through the reuse of deleted slots, and find nothing that it does not hold.
TEST_F(ItemPositionsTest, KeepsEveryPositionThroughGrowthAndReuse)
{
    std::vector<Item> items(3000);
    std::unordered_map<Item const*, unsigned int> oracle;
    ItemPositions table;
    test::Random random(18);

    for (unsigned int round = 0; round < 40000; ++round) {
        // Mostly inserts at first, mostly removals later, so that the table both grows and fills with deleted slots.
        Item const* const item = &items[random.below(static_cast<unsigned int>(items.size()))];
        if (random.chance(round < 20000 ? 0.7f : 0.3f)) {
            bool const isNew = oracle.emplace(item, round).second;
            ASSERT_EQ(table.insert(item, round), isNew);
        } else {
            ASSERT_EQ(table.remove(item), oracle.erase(item) == 1);
        }
        ASSERT_EQ(table.getCardinality(), oracle.size());
    }
    for (Item const& item : items) {
        auto const known = oracle.find(&item);
        unsigned int const* const position = table.find(&item);
        if (known == oracle.end())
            EXPECT_EQ(position, nullptr);
        else
            EXPECT_TRUE(position && *position == known->second);
    }
}

TEST_F(ItemPositionsTest, AnEmptyTableHoldsNothing)
{
    Item item;
    ItemPositions table;
    EXPECT_EQ(table.find(&item), nullptr);
    EXPECT_EQ(table.find(nullptr), nullptr);
    EXPECT_FALSE(table.remove(&item));

    EXPECT_TRUE(table.insert(&item, 7));
    EXPECT_FALSE(table.insert(&item, 8)) << "a second insert keeps the first position";
    EXPECT_EQ(*table.find(&item), 7u);
    EXPECT_TRUE(table.remove(&item));
    EXPECT_EQ(table.find(&item), nullptr);
}

} // namespace
