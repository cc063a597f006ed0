/*
 * Runs the containers through long random sequences of operations beside a standard container as
 * the model, and compares contents, order and return values after each step or burst. The seeds
 * are fixed, so a failure repeats. Other tests pin down what a model cannot show: capacities, hash
 * values, probe order, the reuse of pooled objects and what a flush frees. Many steps pass a
 * container a reference into its own storage, or the container itself, because growing or moving
 * elements could spoil such an argument.
 */
#include "foundation/tvk_arraypoolinstance.h"
#include "foundation/tvk_hashmap.h"
#include "foundation/tvk_hashtable.h"
#include "foundation/tvk_list.h"
#include "foundation/tvk_queue.h"
#include "support/memory_check.h"
#include "support/random.h"

#include <algorithm>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace tvk;

namespace {

using Containers = test::MemoryTest;

constexpr int rounds = 5000;

// The braces choose the vector's range constructor, because neither a pointer nor a set's iterator
// converts to int. With iterators that did convert, they would make a vector of two numbers.
template <class Range>
std::vector<int> toVector(Range const& range)
{
    return {range.begin(), range.end()};
}

/// Each capacity that a container passes through as `add` is called with 0 to 19.
template <class Container, class Add>
std::vector<int> getCapacities(Container&& container, Add add)
{
    // The set drops repeats, and because the capacities only grow here, its ascending order is
    // also the order in which they occurred.
    std::set<int> capacities;
    for (int value = 0; value < 20; ++value) {
        // Read before adding, so the capacities belong to 0 to 19 elements and the growth that the
        // last addition may cause does not count.
        capacities.insert(container.getCapacity());
        add(container, value);
    }
    return toVector(capacities);
}

TEST_F(Containers, GrowByTheirRules)
{
    using Sizes = std::vector<int>;
    auto const insert = [](auto& container, int value) { container.insert(value); };
    // A full array of capacity n grows to 2n + 1, hence 4, 9, 19, or 0, 1, 3, 7 when it starts
    // without storage. The queue doubles instead.
    EXPECT_EQ(getCapacities(Array<int>(), insert), (Sizes{4, 9, 19}));
    EXPECT_EQ(getCapacities(Array<int>(0), insert), (Sizes{0, 1, 3, 7, 15, 31}));
    EXPECT_EQ(getCapacities(Set<int>(), insert), (Sizes{4, 9, 19}));
    EXPECT_EQ(getCapacities(Queue<int>(), [](auto& queue, int value) { queue.enqueue(value); }), (Sizes{4, 8, 16, 32}));
    auto const insertKey = [](auto& map, int value) { map.insert(std::to_string(value).c_str(), value); };
    // The map reaches 64 entries with no more than 19 keys, so it grows well before it is full.
    EXPECT_EQ(getCapacities(HashMap<String, int>(), insertKey), (Sizes{8, 16, 32, 64}));

    Array<int> two(9);
    two.insert(1);
    two.insert(2);
    // Copying takes over the spare capacity, but assigning to an array that is too small makes
    // room for just the two elements. Appending two more then needs four places and takes ten.
    EXPECT_EQ(Array<int>(two).getCapacity(), 9u);
    Array<int> assigned(1);
    assigned = two;
    EXPECT_EQ(assigned.getCapacity(), 2u);
    assigned.insert(&two);
    EXPECT_EQ(assigned.getCapacity(), 10u);
}

TEST_F(Containers, ArrayAgreesWithAVector)
{
    test::Random random(1);
    Array<int> array;
    std::vector<int> model;
    // Removal fills the gap with the last element instead of shifting the rest, so the model has
    // to change its order in the same way.
    auto const removeAt = [&](std::size_t index) {
        model[index] = model.back();
        model.pop_back();
    };

    for (int round = 0; round < rounds; ++round) {
        int const value = static_cast<int>(random.below(12));
        // An empty array has no index to draw, so it goes straight to an insertion, which
        // overwrites the index with the new element's position.
        unsigned int index = model.empty() ? 0 : random.below(array.getCardinality());
        switch (model.empty() ? 0 : random.below(10)) {
        default:
            array.insert(value, &index);
            ASSERT_EQ(index, model.size());
            model.push_back(value);
            break;
        case 1: // The argument lies in the storage that growing frees.
            // Flushing leaves no spare place, so the insertion has to grow.
            array.flush();
            array.insert(array[index]);
            model.push_back(int{model[index]});
            break;
        case 2:
            ASSERT_EQ(array.removeElement(index), model[index]);
            removeAt(index);
            break;
        case 3: { // The argument is overwritten by the first removal.
            int const removed = model[index];
            ASSERT_TRUE(array.remove(array[index]));
            // One call removes each equal element. Taking 1 from 1, 2, 1, 3 first moves the 3 to
            // the front, giving 3, 2, 1, and then drops the last 1, which leaves 3, 2.
            ASSERT_FALSE(array.remove(removed));
            while (std::count(model.begin(), model.end(), removed) > 0)
                removeAt(std::find(model.begin(), model.end(), removed) - model.begin());
            break;
        }
        case 4:
            // Appending the array to itself doubles it, so the limit keeps it from growing
            // exponentially over the rounds.
            if (model.size() < 30) {
                array.insert(&array);
                // A vector may not insert a range of its own elements, so the model needs a copy.
                std::vector<int> const half = model;
                model.insert(model.end(), half.begin(), half.end());
            }
            break;
        case 5: {
            Array<int> const copy(array);
            // Clearing and then flushing gives up the storage, so the assignment starts from a
            // null block.
            array.clear();
            array.flush();
            ASSERT_EQ(array.getArray(), nullptr);
            array = copy;
            break;
        }
        }
        ASSERT_EQ(toVector(array), model);
        // Of several equal elements, the first one's index must be found.
        auto const first = std::find(model.begin(), model.end(), value);
        ASSERT_EQ(array.find(value),
                  first == model.end() ? notFound : static_cast<unsigned int>(first - model.begin()));
    }
}

TEST_F(Containers, SetAgreesWithAStandardSet)
{
    test::Random random(2);
    Set<int> sets[2];
    std::set<int> models[2];
    for (int round = 0; round < rounds; ++round) {
        unsigned int const target = random.below(2);
        // May equal the target, so uniting a set with itself and subtracting it from itself are
        // covered too.
        unsigned int const other = random.below(2);
        Set<int>& set = sets[target];
        std::set<int>& model = models[target];
        // Copied before the model changes, because erasing from a set while walking through it
        // would invalidate the iterator when both are the same.
        std::vector<int> const operand = toVector(models[other]);
        int const value = static_cast<int>(random.below(40)) - 20;
        // The rank of the value in the sorted model. It reads the model at the time of the call,
        // so it has to be called after the model has made the same change.
        auto const getPosition = [&] {
            return static_cast<unsigned int>(std::distance(model.begin(), model.find(value)));
        };

        unsigned int index = notFound;
        switch (random.below(24)) {
        default:
            // The index is also set when the value was there already and the insertion returns
            // false.
            ASSERT_EQ(set.insert(value, &index), model.insert(value).second);
            ASSERT_EQ(index, getPosition());
            break;
        case 0:
        case 1:
        case 2:
            ASSERT_EQ(set.remove(value), model.erase(value) == 1);
            break;
        case 3:
            set.unite(&sets[other]);
            model.insert(operand.begin(), operand.end());
            break;
        case 4:
            set.subtract(&sets[other]);
            for (int const removed : operand)
                model.erase(removed);
            break;
        case 5:
            set = Set<int>(sets[other]);
            model = {operand.begin(), operand.end()};
            break;
        case 6:
            set.flush();
            // A null operand counts as an empty set and changes nothing.
            set.unite(nullptr);
            set.subtract(nullptr);
            break;
        case 7:
            if (!model.empty()) {
                // The argument refers to the element that is being removed, whose place the next
                // one may take.
                ASSERT_TRUE(set.remove(set[0]));
                model.erase(model.begin());
            }
            break;
        }
        ASSERT_EQ(toVector(set), toVector(model));
        ASSERT_EQ(set.find(value), model.count(value) ? getPosition() : notFound);
    }
}

TEST_F(Containers, LargeSetChangesAtEitherEndWithinItsCapacity)
{
    test::Random random(3);
    Set<int> set;
    std::set<int> model;
    for (int burst = 0; burst < 200; ++burst) {
        bool const inserts = random.chance(0.6f);
        int const stride = random.chance(0.5f) ? 3 : -3;
        // A burst walks 60 values up or down in steps of 3, from -177 to 776 at the extremes, so
        // that changes gather at one end of the set or the other.
        for (int value = static_cast<int>(random.below(600)), left = 60; left > 0; value += stride, --left) {
            unsigned int const capacity = set.getCapacity();
            if (inserts)
                ASSERT_EQ(set.insert(value), model.insert(value).second);
            else
                ASSERT_EQ(set.remove(value), model.erase(value) == 1);
            // The block grows only when the count exceeds it, for example from 4 to 9, and
            // removals never shrink it.
            ASSERT_EQ(set.getCapacity(), model.size() > capacity ? 2 * capacity + 1 : capacity);
        }

        // All that resizes the block has to cope with spare slots at its front.
        Set<int> const copy(set);
        ASSERT_EQ(copy.getCapacity(), set.getCapacity());
        // Half of the draws match no case, so the spare slots of one burst are often still there
        // in the next.
        switch (random.below(8)) {
        case 0:
            set.flush();
            break;
        case 1:
            set.reserve(set.getCapacity() + 1);
            break;
        case 2:
            set.unite(&copy);
            break;
        case 3:
            // Emptied by a copy of itself, the set must then take the same elements back by
            // assignment.
            set.subtract(&copy);
            set = copy;
            break;
        }
        ASSERT_EQ(toVector(set), toVector(model));
    }
}

TEST_F(Containers, LargeSetShowsEveryChangeHoweverSeldomItIsRead)
{
    test::Random random(4);
    Set<int> set;
    std::set<int> model;
    // Bursts of up to 2,048 changes, in phases that fill the set to some 4,000 and drain it to under 1,000.
    for (int burst = 0; burst < 400; ++burst) {
        // Bursts 0 to 99 and 200 to 299 mostly insert, and the others mostly remove.
        float const insertionShare = burst / 100 % 2 == 0 ? 0.7f : 0.1f;
        int value = 0;
        for (int left = 1 << random.below(12); left > 0; --left) {
            // One time in five the value stays the same, so that a burst often inserts and removes
            // one value in succession.
            if (random.chance(0.8f))
                value = static_cast<int>(random.below(6000));
            // Membership and count must be right in the middle of a burst, before anything has
            // walked through the elements.
            ASSERT_EQ(set.contains(value), model.count(value) == 1);
            if (random.chance(insertionShare))
                ASSERT_EQ(set.insert(value), model.insert(value).second);
            else
                ASSERT_EQ(set.remove(value), model.erase(value) == 1);
            ASSERT_EQ(set.getCardinality(), model.size());
        }

        // Whichever operation comes first has to take in the whole burst.
        Set<int> other;
        unsigned int index = notFound;
        // The draw 6 matches no case and leaves it to the comparison below to be the first to read
        // the set.
        switch (random.below(7)) {
        case 0:
            ASSERT_EQ(toVector(Set<int>(set)), toVector(model));
            break;
        case 1:
            other = set;
            ASSERT_EQ(toVector(other), toVector(model));
            break;
        case 2:
            other.unite(&set);
            ASSERT_EQ(toVector(other), toVector(model));
            break;
        case 3:
            ASSERT_EQ(set.insert(value, &index), model.insert(value).second);
            ASSERT_EQ(index, static_cast<unsigned int>(std::distance(model.begin(), model.find(value))));
            break;
        case 4:
            set.flush();
            ASSERT_EQ(set.getCapacity(), model.size());
            break;
        case 5:
            for (int const member : model)
                other.insert(member);
            // Subtracting has to see all current members of its operand, or some would be left
            // over.
            other.subtract(&set);
            ASSERT_TRUE(other.isEmpty());
            break;
        }
        ASSERT_EQ(toVector(set), toVector(model));
    }
}

TEST_F(Containers, SetOrdersPointersAsUnsignedAndKeepsItsOwnOfTwoEqualRecords)
{
    // The two addresses lie on either side of the sign bit. Compared as signed numbers, the upper
    // one would be negative and come first, at index 0 instead of 1.
    auto* const low = reinterpret_cast<char*>(UINTPTR_MAX / 2);
    auto* const high = reinterpret_cast<char*>(UINTPTR_MAX / 2 + 1);
    Set<char*> pointers;
    pointers.insert(high);
    pointers.insert(low);
    EXPECT_EQ(pointers.find(high), 1u);

    // Two records are equal when neither is less, so the owner does not take part in the
    // comparison and shows which set a record came from.
    struct Record {
        bool operator<(Record const& other) const { return key < other.key; }
        int key;
        char owner;
    };
    Set<Record> ours;
    Set<Record> theirs;
    ours.insert({3, 'o'});
    theirs.insert({2, 't'});
    theirs.insert({3, 't'});
    // Both sets have a record with key 3. The union gains the one with key 2 and must keep its own
    // 3.
    ours.unite(&theirs);
    EXPECT_EQ(ours.getCardinality(), 2u);
    EXPECT_EQ(ours.getLastElement().owner, 'o');
}

TEST_F(Containers, QueueAgreesWithADeque)
{
    test::Random random(3);
    // Short lives, so that growing and copying often meet a ring that has wrapped.
    for (int life = 0; life < 100; ++life) {
        Queue<int> queue;
        std::deque<int> model;
        for (int round = 0; round < 50; ++round) {
            if (model.empty() || random.chance(0.6f)) {
                queue.enqueue(round);
                model.push_back(round);
            } else {
                ASSERT_EQ(queue.dequeue(), model.front());
                model.pop_front();
            }
            if (random.chance(0.05f))
                queue.reserve(queue.getCapacity() + 1);
        }

        Queue<int> copy(queue);
        Queue<int> assigned;
        // One element in and out leaves the queue empty but already used, so the assignment cannot
        // rely on a fresh state.
        assigned.enqueue(-1);
        assigned.dequeue();
        assigned = queue;
        // The original is drained first, so a copy that shared its storage or its positions would
        // show it.
        for (Queue<int>* const each : {&queue, &copy, &assigned}) {
            for (int const value : model)
                ASSERT_EQ(each->dequeue(), value);
            ASSERT_TRUE(each->isEmpty());
        }
    }
}

TEST_F(Containers, ListAgreesWithAStandardList)
{
    // The links live in the node itself, so a node can be in the list only once. That is why the
    // loop below removes a node that is present instead of inserting it again.
    struct Node {
        Node* getNext() const { return next; }
        void setNext(Node* node) { next = node; }
        Node* getPrevious() const { return previous; }
        void setPrevious(Node* node) { previous = node; }
        Node* next = nullptr;
        Node* previous = nullptr;
    };
    test::Random random(4);
    Node nodes[5];
    List<Node> list;
    std::list<Node*> model;
    for (int round = 0; round < 1000; ++round) {
        Node* const node = &nodes[random.below(5)];
        // Both calls return the node they were given, which the model then takes over.
        if (std::count(model.begin(), model.end(), node) > 0)
            model.remove(list.remove(node));
        else
            model.push_back(list.insert(node));

        ASSERT_EQ(list.getCardinality(), model.size());
        ASSERT_EQ(list.getTail(), model.empty() ? nullptr : model.back());
        List<Node>::Iterator cursor(list);
        int index = 0;
        for (Node* const expected : model) {
            ASSERT_EQ(cursor.next(), expected);
            ASSERT_EQ(list.getElement(index++), expected);
        }
        ASSERT_EQ(cursor.next(), nullptr);
    }
}

TEST_F(Containers, HashTableStoresByPointerAndFindsByValue)
{
    struct ByValue : HashTable<int*> {
        unsigned int hash(int* element) const override { return *element % getBucketCount(); }
    };
    constexpr int valueCount = 300;
    // Each value occurs twice, 300 places apart: 7 is in records 7 and 307. Both can be in the
    // table at once, because insertion and removal go by the pointer.
    std::vector<int> records(2 * valueCount);
    for (int index = 0; index < 2 * valueCount; ++index)
        records[index] = index % valueCount;

    test::Random random(5);
    ByValue table;
    std::set<int*> model;
    for (int round = 0; round < rounds; ++round) {
        int* const record = &records[random.below(2 * valueCount)];
        if (random.chance(0.7f))
            ASSERT_EQ(table.insert(record), model.insert(record).second);
        else
            ASSERT_EQ(table.remove(record), model.erase(record) == 1);
        ASSERT_EQ(table.getCardinality(), model.size());

        // A variable outside the records, so its address is not in the table and only its value
        // can match.
        int probe = static_cast<int>(random.below(valueCount));
        int* const lower = &records[probe];
        int* const upper = lower + valueCount;
        // When both records of a value are present, the one at the lower address is found,
        // whichever was inserted first.
        ASSERT_EQ(table.find(&probe), model.count(lower) ? lower : model.count(upper) ? upper : nullptr);
    }

    HashTable<int*> byAddress;
    for (int index = 0; index < 300; ++index) {
        byAddress.insert(&records[index]);
        // The table grows when it holds more than two elements per bucket, from n buckets to 2n -
        // 1. The 129th element turns 64 into 127, and the 255th turns 127 into 253.
        ASSERT_EQ(byAddress.getBucketCount(), index < 128 ? 64u : index < 254 ? 127u : 253u);
    }
}

TEST_F(Containers, HashMapAgreesWithAStandardMap)
{
    test::Random random(6);
    HashMap<String, int> map;
    std::map<std::string, int> model;
    for (int round = 0; round < rounds; ++round) {
        // Half of the keys are too long for a string's own buffer.
        std::string const key = std::to_string(random.below(60)) + (random.chance(0.5f) ? "" : " and a longer tail");
        if (random.chance(0.002f)) {
            map.clear();
            model.clear();
        } else if (random.chance(0.55f)) {
            // Inserting a key that is present returns false and keeps the old value, as emplace
            // does.
            ASSERT_EQ(map.insert(key.c_str(), round), model.emplace(key, round).second);
        } else {
            ASSERT_EQ(map.remove(key.c_str()), model.erase(key) == 1);
        }
        ASSERT_EQ(map.getCardinality(), model.size());
        int const* const value = map.find(key.c_str());
        // Stored values are round numbers from 0 up, so -1 can stand for a missing key.
        ASSERT_EQ(value ? *value : -1, model.count(key) ? model[key] : -1);
    }

    std::multiset<int> values;
    // The values are numbered without gaps, and the first index past the end yields null.
    for (unsigned int index = 0; int const* const value = map.getValueAt(index); ++index)
        values.insert(*value);
    EXPECT_EQ(values.size(), model.size());
    // Each round inserts one value at most, its own number, so no two entries share a value.
    for (auto const& [key, value] : model)
        EXPECT_EQ(values.count(value), 1u) << key;
}

TEST_F(Containers, HashMapProbesInAFixedOrderAndPurgesWithoutGrowing)
{
    EXPECT_EQ(StringHashFunc()(""), 0u);
    EXPECT_EQ(StringHashFunc()("abc"), 590u);
    EXPECT_EQ(StringHashFunc()("a\xFF"), 97u - 2);

    // All three hash to 6 modulo 8, so they land in the entries 6, 3 and 0.
    HashMap<String, int> map;
    map.insert("abc", 1);
    map.insert("f", 2);
    map.insert("n", 3);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(*map.getValueAt(index), 3 - index);

    // At most four keys are present at any time, so the entries that removed keys leave behind
    // must not count towards growth.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        map.insert(String(letter), 0);
        map.remove(String(letter));
    }
    EXPECT_EQ(map.getCapacity(), 8u);
}

TEST_F(Containers, PoolReusesTheLatestReleaseAndReducesWithinBothLimits)
{
    // Of the ten idle objects, reduce deletes those beyond `keep`, but at most `most` in one call.
    // Keeping 2 would allow 8 deletions, which the limit cuts to 3; keeping 8 allows 2, below the
    // limit of 5.
    struct Case {
        unsigned int keep, most, deleted;
    };
    for (auto const [keep, most, deleted] :
         {Case{2, 3, 3}, Case{8, 5, 2}, Case{0, 99, 10}, Case{10, 5, 0}, Case{0, 0, 0}}) {
        Pool<String> pool;
        String* objects[10];
        for (String*& object : objects)
            object = pool.acquire();
        for (String* const object : objects)
            pool.release(object);
        EXPECT_EQ(pool.acquire(), objects[9]);
        // Returned so that ten objects are idle again before the reduction.
        pool.release(objects[9]);

        EXPECT_EQ(pool.reduce(keep, most), deleted);
        EXPECT_EQ(pool.flush(), 10 - deleted);
    }
}

TEST_F(Containers, ScratchKeepsItsStorageUntilTheHostFlushes)
{
    Scratch<Array<int>> idle;
    Scratch<Set<int>> inUse;
    idle.reserve(100);
    inUse.insert(7);

    // An empty container gives up its block altogether, while one in use is trimmed to its single
    // element and keeps it.
    MemoryManager::flush();
    EXPECT_EQ(idle.getArray(), nullptr);
    EXPECT_EQ(inUse.getCapacity(), 1u);
    EXPECT_EQ(inUse[0], 7);
}

using Borrowed = ArrayPoolInstance<int, 1>;

// The fixture's flush has to free the arrays and the pool itself, or it reports a leak.
TEST_F(Containers, BorrowedArraysComeBackEmptyAndSurviveAFlush)
{
    Borrowed outer;
    outer.insert(5);
    // Serves for comparing addresses alone; the array goes back to the pool when the inner scope
    // ends.
    Array<int> const* returned = nullptr;
    {
        Borrowed inner;
        returned = inner.getInstance();
        EXPECT_NE(returned, outer.getInstance());
        for (int value = 0; value < 100; ++value)
            inner.insert(value);
    }
    {
        Borrowed const next;
        EXPECT_EQ(next.getInstance(), returned);
        EXPECT_TRUE(next.isEmpty());
        // The elements are gone but the storage has stayed, which is what borrowing an array
        // saves.
        EXPECT_GE((*next).getCapacity(), 100u);
    }

    // The idle array is freed, so the next one starts with the default capacity of 4. The outer
    // array is still on loan and keeps its element.
    MemoryManager::flush();
    EXPECT_EQ((*Borrowed()).getCapacity(), 4u);
    EXPECT_EQ(outer[0], 5);
}

TEST_F(Containers, ThreadsNeverBorrowTheSameArray)
{
    // Each thread writes its own mark, so a shared array would show a second element or the
    // other's mark. The lambda returns nothing, as a fatal assertion requires.
    auto const borrowRepeatedly = [](int mark) {
        for (int round = 0; round < 20000; ++round) {
            Borrowed array;
            array.insert(mark);
            ASSERT_TRUE(array.getCardinality() == 1 && array[0] == mark);
        }
    };
    std::thread other(borrowRepeatedly, 1);
    borrowRepeatedly(2);
    other.join();
}

} // namespace
