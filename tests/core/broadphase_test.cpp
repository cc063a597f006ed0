/*
 * Drives an engine's overlap detection through its public interface and compares the pairs it
 * keeps with a brute-force search or a hand-written list. Tests place boxes in a Space, call
 * step(), which simulates and reads the live pairs back from the elements, then move the boxes for
 * the next step. The answer depends on history: boxes that merely touch are a pair only if they
 * were one before, so the order of moves and steps matters. Pairs are ordered by address and held
 * in a multiset, so an interaction made twice shows up as a difference.
 */
#include "support/memory_check.h"
#include "support/random.h"
#include "tovak.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

using namespace tvk;

namespace {

// An element whose bounds are simply the value in `box`. Writing to that field alone does not
// invalidate the old bounds; Box::place() does both.
class PlacedElement : public Element {
public:
    unsigned int getElementId() const override { return BOX_ELEMENT; }

    AABB box;

protected:
    void computeBounds(AABB& out) override { out = box; }
};

/// An entity that is nothing but one box.
class Box : public BoundedEntity {
public:
    Box() { insertElement(element); }

    // Leaving out `halfExtent` does not keep the current size but sets it back to 1 on each axis.
    // Some tests rely on this to turn an extreme box into an ordinary one.
    void place(Point const& centre, Vector const& halfExtent = {1, 1, 1})
    {
        element->box = {centre, halfExtent};
        invalidateBounds();
    }

    // Initialised before the constructor body runs, although declared after it, so insertElement()
    // gets a finished element.
    PlacedElement* const element = new PlacedElement;
};

/// Runs a test's hook, once, when the next pair is created.
class HookedPair : public ElementInteraction {
public:
    // Holds a pointer to the function rather than a copy, so a hook assigned long after
    // registration still reaches the pairs cloned from the prototype.
    explicit HookedPair(std::function<void()>* hook) : hook(hook) {}
    Item* createNewInstance() const override { return new HookedPair(hook); }

protected:
    void onInsert() override
    {
        // The hook is taken out and cleared before it is called, so a pair that the hook itself
        // creates finds it empty and does not run it again.
        if (*hook)
            std::exchange(*hook, nullptr)();
    }

private:
    std::function<void()>* hook;
};

using Pairs = std::multiset<std::pair<Entity*, Entity*>>;

// Gives the same key for either order of the arguments. std::minmax returns references to the
// parameters, and the conversion to value_type copies the pointers while those still exist.
Pairs::value_type pairOf(Entity* a, Entity* b)
{
    return std::minmax(a, b, std::less<>());
}

/// An engine with tight bounds, in which every overlap makes an interaction.
struct Space {
    Space()
    {
        // With a margin around the bounds, boxes could pair before they overlap, and the results
        // would no longer match the arithmetic in overlapsByBruteForce().
        engine.setBoundsEnlargementFactor(0);
        engine.registerVolatileInteraction(BOX_ELEMENT, BOX_ELEMENT, new HookedPair(&onNextPair));
    }

    // Reaches what the engine holds at this point. A box that a test has removed and not put back
    // must be deleted by that test.
    ~Space() { engine.destroyAll(); }

    Box* add(Point const& centre, Vector const& halfExtent = {1, 1, 1})
    {
        auto* const box = new Box;
        box->place(centre, halfExtent);
        engine.insert(box);
        return box;
    }

    std::vector<Box*> boxes() const
    {
        std::vector<Box*> found;
        for (Item* item : *engine.getItems()) {
            // The cast takes each bounded entity for a Box. A test that inserts another kind must
            // not call boxes(), nor livePairs(), step() or overlapsByBruteForce(), which build on
            // it.
            if (item->hasCapability(BoundedEntity::classID()))
                found.push_back(static_cast<Box*>(item));
        }
        return found;
    }

    Pairs livePairs() const
    {
        Pairs pairs;
        for (Box* box : boxes()) {
            for (ElementInteraction* interaction : *box->element->getVolatileInteractions()) {
                // An interaction is listed under both of its elements. Counting it from the side
                // of the first one gives one entry for each interaction.
                if (interaction->getElement1() == box->element)
                    pairs.insert(pairOf(box, interaction->getEntity2()));
            }
        }
        return pairs;
    }

    /// Boxes pair once they overlap, and part only once they stand apart: those of `kept` that touch stay pairs.
    Pairs overlapsByBruteForce(Pairs const& kept = {}) const
    {
        Pairs pairs;
        std::vector<Box*> const all = boxes();
        for (auto a = all.begin(); a != all.end(); ++a) {
            // Stopping at `a` compares each two boxes once and never a box with itself.
            for (auto b = all.begin(); b != a; ++b) {
                // Per axis, the distance between centres is held against the sum of the half
                // extents. Two unit boxes 2 apart have a reach of 2: they touch but do not
                // overlap, and count only if `kept` has them.
                Vector const distance = ((*a)->element->box.getOrigin() - (*b)->element->box.getOrigin()).abs();
                Vector const reach = (*a)->element->box.getExtent() + (*b)->element->box.getExtent();
                bool const overlap = distance[0] < reach[0] && distance[1] < reach[1] && distance[2] < reach[2];
                bool const touch = distance[0] <= reach[0] && distance[1] <= reach[1] && distance[2] <= reach[2];
                if (overlap || (touch && kept.count(pairOf(*a, *b))))
                    pairs.insert(pairOf(*a, *b));
            }
        }
        return pairs;
    }

    Pairs step()
    {
        engine.simulate(1.0f / 60);
        return livePairs();
    }

    // Declared before the engine, and so destroyed after it, because the registered prototype and
    // its clones point here.
    std::function<void()> onNextPair;
    Engine engine{new DefaultProximityDetector};
};

class BroadPhase : public test::MemoryTest {
protected:
    Space space;
};

/// Moves, resizes, removes or reinserts a box, on a half-unit grid so that many coordinates are equal.
/// A box that leaves the engine loses its pairs, also if it comes back at once; `removed` hears of it.
void disturb(Engine& engine, Box* box, test::Random& random, std::set<Box*>* removed)
{
    // Yields multiples of one half: halves(-10, 20) runs from -5 to 4.5, halves(1, 4) from 0.5 to
    // 2. The cast keeps the sum signed, as `least` may be negative.
    auto const halves = [&](int least, unsigned int choices) {
        return 0.5f * (least + static_cast<int>(random.below(choices)));
    };
    Point centre = box->element->box.getOrigin();
    Vector halfExtent = box->element->box.getExtent();
    // Of eight values, 0 and 1 send the box to a new place, 2 and 3 resize it, and 4 to 7 nudge it
    // by at most half a unit per axis; 7 also takes it out of the engine.
    unsigned int const change = random.below(8);
    for (int axis = 0; axis < 3; ++axis) {
        if (change < 2)
            centre[axis] = halves(-10, 20);
        else if (change < 4)
            halfExtent[axis] = halves(1, 4);
        else
            centre[axis] += halves(-1, 3);
    }
    box->place(centre, halfExtent);

    if (change == 7 && box->isInsertedIntoEngine()) {
        engine.remove(box);
        removed->insert(box);
    }
    // Applies to a box removed just above as well as to one left out by an earlier call, so boxes
    // may stay away for several rounds.
    if (!box->isInsertedIntoEngine() && random.chance(0.5f))
        engine.insert(box);
}

TEST_F(BroadPhase, InterleavedEnginesKeepExactlyTheOverlapsThatBruteForceFinds)
{
    constexpr unsigned int boxCount = 200;
    test::Random random(4);
    // Both engines are filled, disturbed and stepped in turn, so state leaking from one into the
    // other would show as a wrong pair.
    Space other;
    Space* const spaces[] = {&space, &other};
    std::vector<Box*> boxes[2];
    for (unsigned int index = 0; index < 2 * boxCount; ++index)
        boxes[index % 2].push_back(spaces[index % 2]->add({0.5f * random.below(20), 0.5f * random.below(20), 0}));

    // A few changes are sorted in one by one; an upheaval is merged.
    for (int round = 0; round < 40; ++round) {
        // An upheaval is 800 changes, or 400 for the 200 boxes of each space; the other rounds
        // make 15 per space.
        unsigned int const changes = round % 4 == 1 ? 4 * boxCount : 30;
        // Must be read before the boxes are disturbed: which touching boxes stay pairs depends on
        // the pairs that the last step left.
        Pairs kept[2] = {space.livePairs(), other.livePairs()};
        std::set<Box*> removed;
        for (unsigned int change = 0; change < changes; ++change)
            disturb(spaces[change % 2]->engine, boxes[change % 2][random.below(boxCount)], random, &removed);
        for (int index = 0; index < 2; ++index) {
            // A removed box starts afresh even if it is back in the same place, so its old pairs
            // must not excuse mere touching. erase() returns the next iterator, which keeps the
            // loop valid.
            for (auto pair = kept[index].begin(); pair != kept[index].end();) {
                bool const lost = removed.count(static_cast<Box*>(pair->first)) > 0 ||
                                  removed.count(static_cast<Box*>(pair->second)) > 0;
                pair = lost ? kept[index].erase(pair) : std::next(pair);
            }
            ASSERT_EQ(spaces[index]->step(), spaces[index]->overlapsByBruteForce(kept[index])) << "round " << round;
        }
    }

    // Boxes that are out of their engine at the end are not reached by ~Space().
    for (auto const& list : boxes) {
        for (Box* box : list) {
            if (!box->isInsertedIntoEngine())
                delete box;
        }
    }
}

TEST_F(BroadPhase, BoxesPairOnceTheyOverlapAndPartOnceTheyStandApart)
{
    // The still box spans [-1, 1]; the mover spans [x - 1, x + 1] and touches it at |x| = 2.
    struct Move {
        float x;
        bool paired;
    };
    // The sequence matters: x = 2 is no pair when the mover comes from outside, but stays one when
    // it comes from x = 1.
    Move const moves[] = {{2, false}, {1, true},  {2, true},  {3, false},  {2, false}, {0, true},
                          {-2, true}, {-1, true}, {-2, true}, {-3, false}, {-2, false}};
    for (bool stillMovesToo : {false, true}) {
        SCOPED_TRACE(stillMovesToo ? "both move" : "one moves");
        Space fresh;
        Box* const still = fresh.add({0, 0, 0});
        Box* const mover = fresh.add({2, 0, 0});
        for (Move const& move : moves) {
            // Moving both by the same amount leaves the same boxes apart, touching or overlapping.
            float const shift = stillMovesToo ? move.x : 0;
            still->place({shift, 0, 0});
            mover->place({move.x + shift, 0, 0});
            EXPECT_EQ(fresh.step().size(), move.paired ? 1u : 0u) << "at " << move.x;
        }
    }
}

TEST_F(BroadPhase, BoxesThatComeToTouchStayPairsWhetherSortedOrMerged)
{
    // A row of boxes of half extent 1, overlapping neighbours, that spreads out to touch and then to stand apart. Far
    // off, every box passes all the others on its way, and the sweep merges them in rather than sort them one by one.
    constexpr int count = 200;
    for (float far : {0.0f, 1000.0f}) {
        SCOPED_TRACE(far > 0 ? "merged" : "sorted");
        Space fresh;
        std::vector<Box*> row;
        for (int index = 0; index < count; ++index)
            row.push_back(fresh.add({1.5f * index, 0, 0}));
        Pairs const neighbours = fresh.step();
        // At a spacing of 1.5 each box overlaps the next, while the one after that is 3 away and
        // clear, so 200 boxes make 199 pairs.
        ASSERT_EQ(neighbours.size(), count - 1u);

        for (float spacing : {2.0f, 2.5f}) {
            for (int index = 0; index < count; ++index)
                row[index]->place({far + spacing * index, 0, 0});
            EXPECT_EQ(fresh.step(), spacing == 2 ? neighbours : Pairs{}) << "spacing " << spacing;
            // Sends the row from around 1000 to around -1000 for the second spacing, so that this
            // move is a long one too. For the sorted case zero stays zero.
            far = -far;
        }
    }
}

TEST_F(BroadPhase, ExtremeBoxesPairAndPart)
{
    struct Case {
        char const* name;
        float x;
        float halfExtent;
    };
    // The expected pairs are written out because brute force would not find them all: the
    // inside-out box has a reach of 1 + -1 = 0, and no distance is below that. The lower face of
    // the largest one, about -4.4e38, is beyond the range of a float.
    for (Case const& row : {Case{"point", 0, 0}, Case{"inside out", 0, -1}, Case{"thinner than a float step", 1e6f, 0},
                            Case{"largest", -1e38f, FLT_MAX}, Case{"infinite", 0, INFINITY}}) {
        SCOPED_TRACE(row.name);
        Space fresh;
        // A box with a huge extent covers x = 5 anyway; one without any width needs its partner
        // placed right on top of it.
        Box* const plain = fresh.add({row.halfExtent > 0 ? 5 : row.x, 0, 0});
        Box* const extreme = fresh.add({row.x, 0, 0}, {row.halfExtent, row.halfExtent, row.halfExtent});
        fresh.add({NAN, 0, 0}); // Never gets bounds.
        EXPECT_EQ(fresh.step(), Pairs{pairOf(plain, extreme)});

        Box* const late = fresh.add(plain->element->box.getOrigin());
        EXPECT_EQ(fresh.step(), (Pairs{pairOf(plain, extreme), pairOf(plain, late), pairOf(late, extreme)}));

        // Also resets the half extent to 1; an infinite box would still overlap the others from
        // here.
        extreme->place({-50, 0, 0});
        EXPECT_EQ(fresh.step(), Pairs{pairOf(plain, late)});
    }
}

TEST_F(BroadPhase, UnsoundBoundsLeaveABoxWhereItWasAndHinderNoOther)
{
    for (AABB const& unsound : {AABB({NAN, 0, 0}, {1, 1, 1}), AABB({0, 0, 0}, {NAN, 1, 1}),
                                AABB({INFINITY, 0, 0}, {INFINITY, 1, 1}), AABB({30, 0, -INFINITY}, {1, 1, 1})}) {
        Space fresh;
        Box* const mover = fresh.add({-10, 0, 0});
        Box* const broken = fresh.add({0, 0, 0});
        Box* const beyond = fresh.add({10, 0, 0});
        fresh.step();

        // From now on the element's own box is unusable, so the expected pairs are listed by hand.
        // The engine is to go on using the bounds from the first step, around the origin.
        broken->place(unsound.getOrigin(), unsound.getExtent());
        mover->place({10, 0, 0});
        EXPECT_EQ(fresh.step(), Pairs{pairOf(mover, beyond)});
        // Meets the broken box at its old place. In the last case this also shows that the sound x
        // of 30 was not adopted on its own.
        mover->place({0, 0, 0});
        EXPECT_EQ(fresh.step(), Pairs{pairOf(mover, broken)});
    }
}

TEST_F(BroadPhase, ElementsOfOneEntityNeverPair)
{
    // Accepts any partner, so the element's filter cannot be what keeps the pairs from forming.
    class Unfiltered : public PlacedElement {
        bool canInteractWith(Element*) override { return true; }
    };
    for (int count : {2, 20}) {
        auto* const entity = new BoundedEntity;
        for (int index = 0; index < count; ++index)
            entity->insertElement(new Unfiltered);
        space.engine.insert(entity);
        // Not Space::step(), which would cast this plain BoundedEntity to Box.
        space.engine.simulate(1);
        for (Element* element : *entity->getElements())
            EXPECT_TRUE(element->getVolatileInteractions()->isEmpty()) << count << " elements";
        space.engine.destroy(entity);
    }
}

TEST_F(BroadPhase, ABatchOfNewBoxesPairsAsTheyWouldOneByOne)
{
    struct Recorder : Module {
        void onInteractionCreated(Interaction* pair) override
        {
            // The types are the boxes' indices, so records from two separate engines can be
            // compared, including the order of the reports and which entity comes first.
            created.emplace_back(pair->getEntity1()->getType(), pair->getEntity2()->getType());
        }
        std::vector<std::pair<unsigned int, unsigned int>> created;
    };
    auto const load = [](bool oneByOne) {
        Space fresh;
        auto* const recorder = new Recorder;
        fresh.engine.insert(recorder);
        test::Random random(7);
        for (unsigned int index = 0; index < 80; ++index) {
            fresh.add({random.below(9) - 4.0f, random.below(9) - 4.0f, 0})->setType(index);
            // The batch run steps after the first 31 boxes and again after the remaining 49, so
            // the second batch meets boxes that are already known.
            if (oneByOne || index == 30)
                fresh.step();
        }
        fresh.step();
        return recorder->created;
    };
    EXPECT_EQ(load(false), load(true));
}

TEST_F(BroadPhase, ALevelOnOneFloorLoadsLiftsAndUnloads)
{
    constexpr int side = 40;
    // The floor's top is at y = 0 and the boxes reach down to -0.5, so each overlaps it by half a
    // unit. Neighbours stand 2 apart and merely touch, which makes no pairs among them.
    Box* const floor = space.add({0, -1, 0}, {500, 1, 500});
    std::vector<Box*> boxes;
    Pairs onFloor;
    for (int index = 0; index < side * side; ++index) {
        boxes.push_back(space.add({2.0f * (index / side), 0.5f, 2.0f * (index % side)}));
        onFloor.insert(pairOf(floor, boxes.back()));
    }
    EXPECT_EQ(space.step(), onFloor);

    // Lifted by 3, the boxes span 2.5 to 4.5 and are clear of the floor; the second pass puts them
    // back.
    for (float lift : {3.0f, -3.0f}) {
        for (Box* box : boxes)
            box->place(box->element->box.getOrigin() + Vector(0, lift, 0));
        EXPECT_EQ(space.step(), lift > 0 ? Pairs{} : onFloor);
    }

    // The newcomers take over the ids of the boxes that have gone, and none of their overlaps.
    for (std::size_t index = 0; index < boxes.size(); index += 2) {
        // The expectation is updated first, while the pointer still refers to a living box.
        onFloor.erase(pairOf(floor, boxes[index]));
        space.engine.destroy(boxes[index]);
    }
    space.add({0, 50, 0});
    EXPECT_EQ(space.step(), onFloor);
    for (int index = 0; index < side; ++index)
        onFloor.insert(pairOf(floor, space.add({-2.0f * (index + 1), 0.5f, 0})));
    EXPECT_EQ(space.step(), onFloor);
}

TEST_F(BroadPhase, AFilteredPairIsNotMadeButALivePairEndsWhateverTheFilterSays)
{
    space.add({0, 0, 0});
    Box* const mover = space.add({1, 0, 0});
    ASSERT_EQ(space.step().size(), 1u);

    // The pair already exists when the layer changes. It must still end when the boxes part, and
    // must not return when they overlap again.
    mover->element->setInteractionLayer(0);
    mover->place({5, 0, 0});
    EXPECT_EQ(space.step(), Pairs{});
    mover->place({1, 0, 0});
    EXPECT_EQ(space.step(), Pairs{});
}

TEST_F(BroadPhase, AWakingSleeperFindsItsNeighboursButNotADeletedOne)
{
    for (auto mode : {Engine::DESTROY_SLEEPING_PAIRS, Engine::KEEP_SLEEPING_PAIRS}) {
        Space fresh;
        fresh.engine.setInteractionMode(mode);
        Box* const below = fresh.add({0, -1.5f, 0});
        Box* const sleeper = fresh.add({0, 0, 0});
        Box* const above = fresh.add({0, 1.5f, 0});
        for (Box* box : {below, sleeper, above})
            box->setActive(false);
        // The boxes overlap but fell asleep before their first step, so there is no pair to keep
        // in either mode.
        ASSERT_EQ(fresh.step(), Pairs{});

        fresh.engine.destroy(below);
        sleeper->setActive(true);
        // Reads the pairs without a step: waking the box must find the neighbour at once.
        EXPECT_EQ(fresh.livePairs(), Pairs{pairOf(sleeper, above)});
    }
}

TEST_F(BroadPhase, AHookMayChangeTheWorldWhilePairsAreBeingReported)
{
    using Hook = std::function<void(Space&, std::vector<Box*> const&)>;
    // Commits straight away, so that the change takes effect in the middle of the running step.
    auto const moveNow = [](Space& at, Box* box, Point const& centre) {
        box->place(centre);
        at.engine.commit(box);
    };
    std::pair<char const*, Hook> const hooks[] = {
        {"deletes boxes",
         [](Space& at, auto const& row) {
             for (int index : {0, 4, 6})
                 at.engine.destroy(row[index]);
         }},
        {"replaces a box and runs a query",
         [](Space& at, auto const& row) {
             at.engine.destroy(row[4]);
             at.engine.commit(at.add({0, 20, 0}));
             at.engine.commit(at.add({0, 21, 0}));
         }},
        {"parts a pair that has just met",
         [&](Space& at, auto const& row) {
             moveNow(at, row[4], {0, 20, 0});
         }},
        {"reunites a pair that has just parted",
         [&](Space& at, auto const& row) {
             moveNow(at, row[6], {0, 50, 0});
         }},
        {"rebuilds a box's pairs", [](Space& at, auto const& row) { at.engine.synchronize(row[3]); }},
        {"uses another engine",
         [](Space&, auto const&) {
             Space other;
             other.engine.commit(other.add({0, 0, 0}));
         }},
    };
    for (auto const& [name, hook] : hooks) {
        SCOPED_TRACE(name);
        Space fresh;
        std::vector<Box*> row;
        // Boxes 0 to 5 stand 10 apart along x. Box 6 goes to (0, 50), where it overlaps the extra
        // box at y = 51: the single pair before the move.
        for (int index = 0; index < 7; ++index)
            row.push_back(fresh.add({10.0f * (index % 6), index == 6 ? 50.0f : 0.0f, 0}));
        fresh.add({0, 51, 0});
        ASSERT_EQ(fresh.step().size(), 1u);

        // In one step the row closes up into a chain and its last box leaves its partner.
        for (int index = 0; index < 7; ++index)
            row[index]->place({1.5f * index, 0, 0});
        // The init-capture is needed because C++17 does not let a lambda capture a structured
        // binding directly.
        fresh.onNextPair = [&, &hook = hook] { hook(fresh, row); };
        Pairs const pairs = fresh.step();
        // Nothing here ends up just touching, so brute force needs no `kept` and judges by where
        // the hook has left the boxes.
        EXPECT_EQ(pairs, fresh.overlapsByBruteForce());
        // An empty function proves that the hook ran.
        EXPECT_FALSE(fresh.onNextPair);
    }
}

TEST_F(BroadPhase, LiftingABlockMakesOnlyPairsThatTheSweepWillEnd)
{
    struct Case {
        char const* name;
        float x;
        float halfExtent;
        bool stepFirst;
    };
    std::vector<Case> cases = {
        {"before the first step", 10, 1, false}, {"touching", 2, 1, true}, {"unsound", NAN, 1, true}};
    // Whether these touch or overlap depends on the rounding mode, which differs inside and outside a step.
    for (int tenths = 1; tenths < 40; ++tenths)
        cases.push_back({"within rounding of touching", 1 + 0.1f * tenths, 0.1f * tenths, true});

    for (Case const& row : cases) {
        Space fresh;
        Box* const still = fresh.add({0, 0, 0});
        Box* const mover = fresh.add({row.x, 0, 0}, {row.halfExtent, 1, 1});
        if (row.stepFirst)
            fresh.step();
        InteractionBlock block(still, mover);
        Pairs const before = fresh.livePairs();
        fresh.engine.insert(&block);
        // The block lives on the stack, so it has to leave the engine before the scope ends.
        fresh.engine.remove(&block);
        EXPECT_EQ(fresh.livePairs(), before) << row.name << " at " << row.x;

        // A pair made by lifting the block that the sweep did not know of would survive this move.
        // The default extent also gives the unsound mover valid bounds again.
        mover->place({20, 0, 0});
        EXPECT_EQ(fresh.step(), Pairs{}) << row.name << " at " << row.x;
    }
}

TEST_F(BroadPhase, AThinBoxFarFromTheOriginKeepsItsWidthAndItsPairs)
{
    // At 10 km a float steps by about a millimetre, so both faces of a box a tenth of a millimetre thick round to one
    // value: that of the lower face of its neighbour above, which it overlaps.
    constexpr float far = 1e4f, thin = 1e-4f;
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        Space fresh;
        Vector along;
        along[axis] = 1;
        // Leaves a half extent of about 0.0001 along the tested axis and 1 along the others.
        Box* const middle = fresh.add(Point(along * far), Vector(1, 1, 1) - along * (1 - thin));
        Box* const above = fresh.add(Point(along * (far + 1)));
        // Its upper face is at 9998, well below the thin box, so it must stay without a pair.
        fresh.add(Point(along * (far - 3)));
        EXPECT_EQ(fresh.step(), Pairs{pairOf(middle, above)});

        // The lower face rises from 10000 to 10001, a gap that a float can tell apart at this
        // distance.
        above->place(Point(along * (far + 2)));
        EXPECT_EQ(fresh.step(), Pairs{});
    }
}

} // namespace
